// container.cpp - the script tree: nodes, look-up, typed readers, the record
// of what was read. The text parser is in container_parser.cpp.
// Depends on: variant, string, dynamic array, log, error.
#include "script/container.h"

#include <vorn/func/growarray.h>

#include <vorn/base/log.h>
#include <vorn/base/memorymanager.h>
#include <vorn/base/sys.h>

#include <cstdarg>

using NVorn::String;

// Keeps text as the CError message so plain CError catchers see only that; file, line, column and
// detail are stored beside it for Describe.
CScriptError::CScriptError(const char* text, const char* f, int l, int c, const char* d)
    : NVorn::CError(text), file(f), line(l), column(c), detail(d) {}

String CScriptError::Describe() const {
    String s;
    if (column > 0) s.Format("%s:%d:%d: %s", file.CStr(), line, column, Text());
    else s.Format("%s:%d: %s", file.CStr(), line, Text());
    if (!detail.IsEmpty()) {
        s.Append(": ");
        s.Append(detail);
    }
    return s;
}

CContainer::CContainer() {}

// Children are owned, so destruction goes through Clear, and each deleted child clears its own
// subtree the same way.
CContainer::~CContainer() { Clear(); }

// Only children and warnings go; values, origin, parent and mark stay as they are.
void CContainer::Clear() {
    for (int i = 0; i < m_children.Count(); ++i) VORN_DELETE(m_children[i]);
    m_children.Clear();
    m_warnings.Clear();
}

// The parent link set here is what GetParent returns, which lets a reader climb back out of a
// block.
void CContainer::AddChild(CContainer* child) {
    child->m_parent = this;
    AddGrown(m_children, child);
}

void CContainer::AddValue(const CVariant& v) { AddGrown(m_values, v); }

void CContainer::AddWarning(const CScriptFinding& w) { AddGrown(m_warnings, w); }

// Emptying other's array after the move keeps other's Clear or destructor from deleting nodes this
// node now owns.
void CContainer::TakeChildren(CContainer& other) {
    for (int i = 0; i < other.m_children.Count(); ++i) AddChild(other.m_children[i]);
    other.m_children.Clear();
}

void CContainer::SetOrigin(const char* file, int line) {
    m_file = file;
    m_line = line;
}

// Does not mark the node read, unlike GetValue.
String CContainer::GetKeyword() const {
    if (m_values.Count() == 0) return String();
    return m_values[0].ToString();
}

namespace {
// Single process-wide listener; while null, the readers skip every notification.
CKeyListener* g_keyListener = nullptr;

void TellKey(const CContainer* node, const char* key, const char* kind, const char* defaultText) {
    if (g_keyListener && node && key) g_keyListener->OnKeyAsked(*node, key, kind, defaultText);
}
} // namespace

void SetKeyListener(CKeyListener* listener) { g_keyListener = listener; }

bool CContainer::KeywordIs(const char* name) const {
    // Reported against the parent before any check, so every child FindChild scans produces a
    // "line" notice, even a line with no values.
    if (g_keyListener) TellKey(m_parent, name, "line", "");
    if (m_values.Count() == 0 || !name) return false;
    const CVariant& v = m_values[0];
    // Parsed values are never of kind none, so printing cannot raise; words
    // (the usual keyword) compare without building a string.
    if (v.GetKind() == CVariant::kString) return v.GetText() == name;
    return v.ToString() == name;
}

// Linear scan in child order: with duplicate keys the first match wins and later ones are never
// found.
CContainer* CContainer::FindChild(const char* name) const {
    for (int i = 0; i < m_children.Count(); ++i) {
        if (m_children[i]->KeywordIs(name)) return m_children[i];
    }
    return nullptr;
}

CContainer* CContainer::Find(const char* name) {
    if (g_keyListener) TellKey(this, name, "find", "");
    // Only the found child is marked read; this node's mark is left alone.
    CContainer* c = FindChild(name);
    if (c) c->MarkRead();
    return c;
}

// A static value of kind none outlives every call, so the returned reference stays valid for
// out-of-range indices.
const CVariant& CContainer::GetValue(int i) {
    static const CVariant none;
    // Marks the node read even when i is out of range.
    MarkRead();
    if (i < 0 || i >= m_values.Count()) return none;
    return m_values[i];
}

namespace {
const char* KindName(int kind) {
    switch (kind) {
    case CVariant::kNone: return "nothing";
    case CVariant::kInt: return "an integer";
    case CVariant::kFloat: return "a number";
    case CVariant::kVector2: return "a 2-vector";
    case CVariant::kVector3: return "a 3-vector";
    case CVariant::kVector4: return "a 4-vector";
    case CVariant::kMatrix: return "a matrix";
    case CVariant::kString: return "a word or string";
    // Pointers and any kind not listed above fall here.
    default: return "a pointer";
    }
}

bool IsNumber(const CVariant& v) { return v.GetKind() == CVariant::kInt || v.GetKind() == CVariant::kFloat; }
} // namespace

void CContainer::RaiseTypeError(const char* what) const {
    // Column 0 makes Describe print only file and line.
    throw CScriptError("Variant type error", m_file.CStr(), m_line, 0, what);
}

bool CContainer::GetInt(const char* key, int& out, int defaultValue) {
    // Setting out first means every false return leaves the default in place.
    out = defaultValue;
    if (g_keyListener) TellKey(this, key, "int", String::Formatted("%d", defaultValue));
    CContainer* c = Find(key);
    // A key line with no value returns false, yet Find has already marked it read, so it is not
    // reported as unread.
    if (!c || c->m_values.Count() < 2) return false;
    const CVariant& v = c->m_values[1];
    // The error is located at the key's line, not at this node.
    if (!IsNumber(v)) c->RaiseTypeError(String::Formatted("key '%s' wants an integer, the line gives %s", key, KindName(v.GetKind())));
    out = v.ToInt();
    return true;
}

bool CContainer::GetFloat(const char* key, float& out, float defaultValue) {
    out = defaultValue;
    if (g_keyListener) TellKey(this, key, "float", String::Formatted("%g", double(defaultValue)));
    CContainer* c = Find(key);
    if (!c || c->m_values.Count() < 2) return false;
    const CVariant& v = c->m_values[1];
    if (!IsNumber(v)) c->RaiseTypeError(String::Formatted("key '%s' wants a number, the line gives %s", key, KindName(v.GetKind())));
    out = v.ToFloat();
    return true;
}

bool CContainer::GetString(const char* key, String& out, const char* defaultValue) {
    out = defaultValue;
    if (g_keyListener) TellKey(this, key, "string", String(defaultValue ? defaultValue : ""));
    CContainer* c = Find(key);
    if (!c || c->m_values.Count() < 2) return false;
    // No kind check here: any value is printed as text.
    out = c->m_values[1].ToString();
    return true;
}

bool CContainer::GetVec2(const char* key, CVector2& out, CVector2 defaultValue) {
    out = defaultValue;
    if (g_keyListener) TellKey(this, key, "vec2", String::Formatted("(%g %g)", double(defaultValue.x), double(defaultValue.y)));
    CContainer* c = Find(key);
    if (!c || c->m_values.Count() < 2) return false;
    out = c->m_values[1].ToVector2();
    return true;
}

bool CContainer::GetVec3(const char* key, CVector3& out, CVector3 defaultValue) {
    out = defaultValue;
    if (g_keyListener) TellKey(this, key, "vec3", String::Formatted("(%g %g %g)", double(defaultValue.x), double(defaultValue.y), double(defaultValue.z)));
    CContainer* c = Find(key);
    if (!c || c->m_values.Count() < 2) return false;
    out = c->m_values[1].ToVector3();
    return true;
}

// The vector formats copy raw payload floats whatever the value's kind: a
// word gives zeros, a number its bit pattern, exactly as the format defines.
void CContainer::ReadVars(const char* format, ...) {
    // Marked read before validation, so a line that raises below is still counted as read.
    MarkRead();
    if (!format) return;
    int wanted = NVorn::StrLength(format);
    // Reading past the line's values would read memory the node does not
    // own: a short line is a script error naming the line.
    for (int k = 0; k < wanted; ++k) {
        char f = format[k];
        if (f != 'i' && f != 'f' && f != 's' && f != '2' && f != '3' && f != '4') {
            throw CScriptError("CContainer::ReadVars error", m_file.CStr(), m_line, 0,
                               String::Formatted("unknown format character '%c'", f));
        }
    }
    // Value 0 is the keyword; e.g. format "ff" on the line "size 3" has 2 values, 2 - 1 = 1 < 2,
    // so it raises "'size' needs 2 values after the keyword, the line has 1".
    if (m_values.Count() - 1 < wanted) {
        throw CScriptError("CContainer::ReadVars error", m_file.CStr(), m_line, 0,
                           String::Formatted("'%s' needs %d values after the keyword, the line has %d",
                                             GetKeyword().CStr(), wanted, m_values.Count() - 1));
    }
    va_list args;
    va_start(args, format);
    for (int k = 0; k < wanted; ++k) {
        const CVariant& v = m_values[k + 1];
        // Read for every value but used only by the vector cases.
        const float* p = v.GetPayload();
        switch (format[k]) {
        case 'i': {
            int* out = va_arg(args, int*);
            if (!IsNumber(v)) {
                // The argument list is ended before raising because RaiseTypeError never returns.
                va_end(args);
                RaiseTypeError(String::Formatted("value %d of '%s' should be an integer, it is %s", k + 1,
                                                 GetKeyword().CStr(), KindName(v.GetKind())));
            }
            *out = v.ToInt();
            break;
        }
        case 'f': {
            float* out = va_arg(args, float*);
            if (!IsNumber(v)) {
                va_end(args);
                RaiseTypeError(String::Formatted("value %d of '%s' should be a number, it is %s", k + 1,
                                                 GetKeyword().CStr(), KindName(v.GetKind())));
            }
            *out = v.ToFloat();
            break;
        }
        case 's': *va_arg(args, String*) = v.ToString(); break;
        case '2': *va_arg(args, CVector2*) = CVector2(p[0], p[1]); break;
        case '3': *va_arg(args, CVector3*) = CVector3(p[0], p[1], p[2]); break;
        // Only '4' reaches this case, since the check above rejects every other character.
        default: *va_arg(args, CVector4*) = CVector4(p[0], p[1], p[2], p[3]); break;
        }
    }
    va_end(args);
}

void CContainer::CollectUnread(NVorn::CDynamicArray<CScriptFinding>& out) const {
    for (int i = 0; i < m_children.Count(); ++i) {
        const CContainer* c = m_children[i];
        // An unknown-effect block is skipped whole, its children included.
        if (c->m_mark == kUnknownEffect) continue;
        // An unread node is reported once by its own line, and its children are not visited; a
        // read node is descended into instead.
        if (c->m_mark == kUnread) {
            CScriptFinding f;
            f.file = c->m_file;
            f.line = c->m_line;
            f.text = c->GetKeyword();
            AddGrown(out, f);
            continue;
        }
        c->CollectUnread(out);
    }
}
