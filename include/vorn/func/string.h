// string.h - the engine's owned, zero-terminated string.
//
// Always owns a heap buffer from the tracked allocator, even when empty (one
// byte holding the terminator); size counts the terminator. Every change
// reallocates: strings are built at load time, not per frame.
#pragma once

namespace NVorn {

class String {
public:
    String();
    String(const char* text); // null gives empty
    String(const String& other);
    ~String();
    String& operator=(const String& other);
    String& operator=(const char* text);

    // A new string from printf-style arguments (String::Formatted("%d", 3)).
    static String Formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));

    void Assign(const char* text);
    void Assign(const char* text, int n);
    void Append(const void* text, int n);
    void Append(const String& other);
    void Append(const char* text);
    void Clear();
    // printf into a 40,920-byte buffer, then Assign. Longer output is truncated
    // with one warning in the log.
    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // First index of the formatted pattern, or -1 (also when it is longer).
    int Find(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    bool Contains(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    bool Equals(const char* text) const;
    bool operator==(const char* text) const { return Equals(text); }
    bool operator==(const String& other) const { return Equals(other.m_data); }
    bool operator!=(const char* text) const { return !Equals(text); }
    bool operator!=(const String& other) const { return !Equals(other.m_data); }

    int ToInt() const;
    float ToFloat() const;

    String Concat(const String& other) const;
    // Without [start, start + count); empty when count <= 0, start < 0 or
    // start > length.
    String Remove(int start, int count) const;
    // Takes the text before the first separator off the front (and the
    // separator with it); without a separator takes everything.
    String SplitFirst(const char* separator);

    const char* CStr() const { return m_data; }
    operator const char*() const { return m_data; }
    int Length() const { return m_size - 1; }
    int Size() const { return m_size; } // length + terminator
    bool IsEmpty() const { return m_size <= 1; }
    char operator[](int i) const { return m_data[i]; }

    // Size of the formatting buffer of Format, Find and Contains.
    static const int kFormatBuffer = 40920;

private:
    char* m_data;
    int m_size;
};

} // namespace NVorn
