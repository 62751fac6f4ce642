// string.cpp - String: every buffer from the tracked allocator.
// Depends on: memorymanager, sys, log.
#include <vorn/func/string.h>
#include <vorn/base/log.h>
#include <vorn/base/memorymanager.h>
#include <vorn/base/sys.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace NVorn {

namespace {
// Every empty string shares this terminator: an empty string (a default
// one, a cleared one, the text of a variant that holds a number) costs no
// allocation, so values published every frame allocate nothing. Never
// written: the class hands out only const access to its text.
char g_emptyText[1] = {0};

char* NewBuffer(int bytes) { return static_cast<char*>(Alloc(bytes, __FILE__, __LINE__)); }

void Release(char* data) {
    if (data != g_emptyText) Free(data);
}

// Formats into a fresh heap buffer of kFormatBuffer bytes (too big for the
// stack of a deep call); logs one warning when the text did not fit.
char* FormatBuffer(const char* format, va_list args) {
    char* buffer = static_cast<char*>(SysAlloc(String::kFormatBuffer));
    int n = StrFormatV(buffer, String::kFormatBuffer, format, args);
    if (n >= String::kFormatBuffer)
        LogFAt(ELogLevel::Warning, "WARNING: String::Format output of %d bytes truncated to %d\n", n, String::kFormatBuffer - 1);
    return buffer;
}
} // namespace

String::String() : m_data(g_emptyText), m_size(1) {}

String::String(const char* text) : m_data(nullptr), m_size(0) { Assign(text); }

String::String(const String& other) : m_data(nullptr), m_size(0) { Assign(other.m_data, other.m_size - 1); }

String::~String() { Release(m_data); }

String& String::operator=(const String& other) {
    if (this != &other) Assign(other.m_data, other.m_size - 1);
    return *this;
}

String& String::operator=(const char* text) {
    Assign(text);
    return *this;
}

String String::Formatted(const char* format, ...) {
    va_list args;
    va_start(args, format);
    char* buffer = FormatBuffer(format, args);
    va_end(args);
    String s(buffer);
    SysFree(buffer);
    return s;
}

void String::Assign(const char* text) {
    if (!text) text = "";
    Assign(text, StrLength(text));
}

void String::Assign(const char* text, int n) {
    if (n < 0) n = 0;
    if (n == 0 || !text) {
        Release(m_data);
        m_data = g_emptyText;
        m_size = 1;
        return;
    }
    if (m_data != g_emptyText && m_size == n + 1) {
        // Same length: the buffer is reused (text may lie inside it).
        memmove(m_data, text, static_cast<size_t>(n));
        m_data[n] = 0;
        return;
    }
    char* fresh = NewBuffer(n + 1);
    MemCopy(fresh, text, static_cast<size_t>(n));
    fresh[n] = 0;
    Release(m_data); // after the copy: text may point into the old buffer
    m_data = fresh;
    m_size = n + 1;
}

void String::Append(const void* text, int n) {
    if (n <= 0 || !text) return;
    if (!m_data || m_data == g_emptyText) {
        Assign(static_cast<const char*>(text), n);
        return;
    }
    char* fresh = NewBuffer(m_size + n);
    MemCopy(fresh, m_data, static_cast<size_t>(m_size - 1));
    if (n && text) MemCopy(fresh + m_size - 1, text, static_cast<size_t>(n));
    fresh[m_size - 1 + n] = 0;
    Free(m_data);
    m_data = fresh;
    m_size += n;
}

void String::Append(const String& other) { Append(other.m_data, other.m_size - 1); }

void String::Append(const char* text) {
    if (text) Append(text, StrLength(text));
}

void String::Clear() { Assign("", 0); }

void String::Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    char* buffer = FormatBuffer(format, args);
    va_end(args);
    Assign(buffer);
    SysFree(buffer);
}

static int FindIn(const char* data, int length, const char* pattern) {
    int plen = StrLength(pattern);
    if (plen > length) return -1;
    for (int i = 0; i + plen <= length; ++i) {
        if (MemCompare(data + i, pattern, static_cast<size_t>(plen)) == 0) return i;
    }
    return -1;
}

int String::Find(const char* format, ...) const {
    va_list args;
    va_start(args, format);
    char* buffer = FormatBuffer(format, args);
    va_end(args);
    int at = m_data ? FindIn(m_data, Length(), buffer) : -1;
    SysFree(buffer);
    return at;
}

bool String::Contains(const char* format, ...) const {
    va_list args;
    va_start(args, format);
    char* buffer = FormatBuffer(format, args);
    va_end(args);
    int at = m_data ? FindIn(m_data, Length(), buffer) : -1;
    SysFree(buffer);
    return at != -1;
}

bool String::Equals(const char* text) const {
    if (!m_data) return false;
    return StrCompare(m_data, text ? text : "") == 0;
}

int String::ToInt() const { return m_data ? StrToInt(m_data) : 0; }

float String::ToFloat() const { return m_data ? static_cast<float>(atof(m_data)) : 0.0f; }

String String::Concat(const String& other) const {
    String s(*this);
    s.Append(other);
    return s;
}

String String::Remove(int start, int count) const {
    int length = Length();
    if (count > length) count = length;
    if (count > length - start) count = length - start;
    if (count <= 0 || start < 0 || start > length) return String();
    String s;
    s.Assign(m_data, start);
    s.Append(m_data + start + count, length - start - count);
    return s;
}

String String::SplitFirst(const char* separator) {
    int at = m_data ? FindIn(m_data, Length(), separator) : -1;
    if (at < 0) {
        String all(*this);
        Clear();
        return all;
    }
    String head;
    head.Assign(m_data, at);
    int skip = at + StrLength(separator);
    String rest;
    rest.Assign(m_data + skip, Length() - skip);
    *this = rest;
    return head;
}

} // namespace NVorn
