// lwscene_text.h - the line and token primitives the scene reader parses with.
//
// A view into text owned elsewhere (the scene's file buffer). Popping moves
// the front of the view, so reading a section is linear in its length. Line
// ends are "\n" only: a "\r" before it stays part of the line.
#pragma once

#include <vorn/func/string.h>

class CSceneText {
public:
    CSceneText() = default;
    CSceneText(const char* begin, const char* end) : m_begin(begin), m_end(end) {}
    explicit CSceneText(const NVorn::String& s) : m_begin(s.CStr()), m_end(s.CStr() + s.Length()) {}

    const char* Begin() const { return m_begin; }
    const char* End() const { return m_end; }
    int Length() const { return static_cast<int>(m_end - m_begin); }
    bool IsEmpty() const { return m_begin >= m_end; }

    // Takes the text before the first separator off the front (and the
    // separator with it); without a separator takes everything.
    CSceneText PopToken(const char* separator);
    CSceneText PopLine() { return PopToken("\n"); }
    // Drops leading spaces, tabs and newlines.
    void StripLeading();
    bool Contains(const char* part) const { return Find(part) >= 0; }
    // Offset of the first occurrence of part, -1 if none.
    int Find(const char* part) const;
    // The text after the first space (empty when there is none).
    CSceneText AfterFirstSpace() const;
    NVorn::String ToString() const;
    // C library conversions (leading white space skipped, trailing text
    // ignored); values that are not finite numbers read as 0.
    int ToInt() const;
    float ToFloat() const;

private:
    const char* m_begin = nullptr;
    const char* m_end = nullptr;
};

// A LightWave item id: an optional "0x", then 1 to 8 characters read as
// hexadecimal digits, most significant first (other characters count as 0);
// an empty or longer text gives 0.
unsigned int ParseSceneHexId(CSceneText text);
