// container.h - CContainer: one node of a parsed script, with the typed
// readers every effect's Init uses.
//
// Each node is one script line: value 0 is its keyword, values 1.. its
// arguments; a line that opened a block owns the block's lines as children.
// Nodes remember where they came from (file and line) and whether any reader
// looked at them, so a check can name the lines no effect read.
// Depends on: variant, string, dynamic array, streams, error.
#pragma once

#include "script/variant.h"

#include <vorn/base/error.h>
#include <vorn/func/dynamicarray.h>
#include <vorn/func/stream.h>
#include <vorn/func/string.h>

// One note about a script: a parse warning, a line no reader looked at, or
// an effect block whose keyword has no class.
struct CScriptFinding {
    NVorn::String file;
    int line = 0;
    int column = 0;       // 1-based; 0 when the note is about a whole line
    NVorn::String text;   // what happened, or the line's keyword
};

// A raised script error that also knows where it happened. Its text stays the
// constant message ("error", "Variant type error", "CContainer::ReadVars
// error"), so whoever catches a plain CError sees exactly that; the location
// is extra for those who want to point an author at the line.
class CScriptError : public NVorn::CError {
public:
    CScriptError(const char* text, const char* file, int line, int column, const char* detail);
    // "file:line:column: text" (column left out when 0), plus ": detail".
    NVorn::String Describe() const;

    NVorn::String file;
    int line;
    int column;
    NVorn::String detail;    // why, in words; may be empty
    NVorn::String effect;    // keyword of the effect whose Init raised, if any
    NVorn::String effectName;
    bool logged = false;     // the located line is already in the log
};

class CContainer;

// Someone who wants to know which keys the readers ask a node for, present
// or not (the effect reference's test and its generator). At most one
// listener; it is told on the reading thread. kind names the reader: "int",
// "float", "string", "vec2", "vec3" (typed readers, with their default
// printed), "find" (Find: a flag line or a block) or "line" (KeywordIs on a
// child: lines picked out while walking a block).
class CKeyListener {
public:
    virtual ~CKeyListener() {}
    virtual void OnKeyAsked(const CContainer& node, const char* key, const char* kind, const char* defaultText) = 0;
};
// Null stops listening.
void SetKeyListener(CKeyListener* listener);

class CContainer {
public:
    CContainer();
    ~CContainer();
    CContainer(const CContainer&) = delete;
    CContainer& operator=(const CContainer&) = delete;

    // Reads the stream to its end and builds the tree under this (fresh) node.
    // sourceName names the stream in messages and in each node's origin; when
    // null, a file reader's own name is used. Malformed text logs the file,
    // line and column with the line quoted, then raises "error" (as a
    // CScriptError); nothing of the text is kept.
    void Parse(NVorn::CStream& stream, const char* sourceName = nullptr);
    // Opens and parses a file; false (with no node added) when it cannot be
    // opened. Parse errors raise as above.
    bool ParseFile(const char* path);

    // --- look-up and typed readers -------------------------------------------
    // First child whose value 0, printed, equals name; marks it read.
    CContainer* Find(const char* name);
    bool GetInt(const char* key, int& out, int defaultValue);
    bool GetFloat(const char* key, float& out, float defaultValue);
    bool GetString(const char* key, NVorn::String& out, const char* defaultValue);
    bool GetVec2(const char* key, CVector2& out, CVector2 defaultValue);
    bool GetVec3(const char* key, CVector3& out, CVector3 defaultValue);
    // Reads values 1, 2, ... into the pointers that follow, one per format
    // character: i int*, f float*, s NVorn::String*, 2/3/4 CVector2/3/4*.
    void ReadVars(const char* format, ...);

    // --- value-level access --------------------------------------------------
    int GetValueCount() const { return m_values.Count(); }
    // Value i; marks the node read. Out of range gives a value of kind none.
    const CVariant& GetValue(int i);
    int GetChildCount() const { return m_children.Count(); }
    CContainer* GetChild(int i) { return (i >= 0 && i < m_children.Count()) ? m_children[i] : nullptr; }
    CContainer* GetParent() const { return m_parent; }
    // Value 0 printed, without marking the node read ("" when there is none):
    // code that acts on a line it found this way calls GetValue or MarkRead,
    // or the line is reported as unread.
    NVorn::String GetKeyword() const;
    bool KeywordIs(const char* name) const;

    // --- origin and reading record ------------------------------------------
    const NVorn::String& GetFile() const { return m_file; }
    int GetLine() const { return m_line; }
    enum Mark { kUnread = 0, kRead = 1, kUnknownEffect = 2 };
    void MarkRead() { if (m_mark == kUnread) m_mark = kRead; }
    void MarkUnknownEffect() { m_mark = kUnknownEffect; }
    Mark GetMark() const { return static_cast<Mark>(m_mark); }
    // Appends the lines under this node no reader looked at (a whole unread
    // block counts once, by its first line); blocks marked as unknown effects
    // are left out with everything inside them.
    void CollectUnread(NVorn::CDynamicArray<CScriptFinding>& out) const;

    // Warnings the parse gave (truncations, a stray '}', a missing include...),
    // in the order they were logged; kept on the root the parse ran on.
    const NVorn::CDynamicArray<CScriptFinding>& GetWarnings() const { return m_warnings; }

    // --- building (the parser's side) ----------------------------------------
    void AddValue(const CVariant& v);
    // Takes ownership of child and sets its parent.
    void AddChild(CContainer* child);
    // Moves every child of other to the end of this node's children.
    void TakeChildren(CContainer& other);
    void SetOrigin(const char* file, int line);
    void AddWarning(const CScriptFinding& w);
    // Destroys every child (and warning).
    void Clear();

private:
    // Child lookup without marking; used by the readers before they mark.
    CContainer* FindChild(const char* name) const;
    // Raises "Variant type error" located at this node's line.
    [[noreturn]] void RaiseTypeError(const char* what) const;

    CContainer* m_parent = nullptr;
    NVorn::CDynamicArray<CContainer*> m_children; // owned
    NVorn::CDynamicArray<CVariant> m_values;
    NVorn::String m_file;
    int m_line = 0;
    int m_mark = kUnread;
    NVorn::CDynamicArray<CScriptFinding> m_warnings;
};
