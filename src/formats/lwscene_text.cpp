// lwscene_text.cpp - line and token primitives over a borrowed text view.
#include "formats/lwscene_text.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

// Splits at the first separator; the view keeps what follows it.
CSceneText CSceneText::PopToken(const char* separator) {
    int at = Find(separator);
    CSceneText token;
    if (at < 0) {
        token = *this;
        m_begin = m_end;
    } else {
        token = CSceneText(m_begin, m_begin + at);
        m_begin += at + static_cast<int>(strlen(separator));
    }
    return token;
}

void CSceneText::StripLeading() {
    while (m_begin < m_end && (*m_begin == ' ' || *m_begin == '\t' || *m_begin == '\n')) ++m_begin;
}

// Naive search sped up by memchr on the first byte.
int CSceneText::Find(const char* part) const {
    int n = static_cast<int>(strlen(part));
    int len = Length();
    if (n == 0) return 0;
    if (n > len) return -1;
    // memchr on the first byte keeps long searches fast.
    const char* p = m_begin;
    const char* last = m_end - n;
    while (p <= last) {
        const void* hit = memchr(p, part[0], static_cast<size_t>(last - p + 1));
        if (!hit) return -1;
        p = static_cast<const char*>(hit);
        if (memcmp(p, part, static_cast<size_t>(n)) == 0) return static_cast<int>(p - m_begin);
        ++p;
    }
    return -1;
}

CSceneText CSceneText::AfterFirstSpace() const {
    int at = Find(" ");
    if (at < 0) return CSceneText(m_end, m_end);
    return CSceneText(m_begin + at + 1, m_end);
}

NVorn::String CSceneText::ToString() const {
    NVorn::String s;
    if (Length() > 0) s.Assign(m_begin, Length());
    return s;
}

// Conversions copy into a small terminated buffer: the view is not
// terminated, and a number never needs more than a few dozen characters.
static void CopyForNumber(const char* begin, const char* end, char* out, int size) {
    int n = static_cast<int>(end - begin);
    if (n > size - 1) n = size - 1;
    if (n > 0) memcpy(out, begin, static_cast<size_t>(n));
    out[n < 0 ? 0 : n] = 0;
}

int CSceneText::ToInt() const {
    char buf[64];
    CopyForNumber(m_begin, m_end, buf, sizeof buf);
    long v = strtol(buf, nullptr, 10);
    if (v > 2147483647L) v = 2147483647L;
    if (v < -2147483647L - 1) v = -2147483647L - 1;
    return static_cast<int>(v);
}

float CSceneText::ToFloat() const {
    char buf[128];
    CopyForNumber(m_begin, m_end, buf, sizeof buf);
    float v = strtof(buf, nullptr);
    return std::isfinite(v) ? v : 0.0f;
}

// Hexadecimal item id, most significant digit first; other characters count as 0.
unsigned int ParseSceneHexId(CSceneText text) {
    const char* p = text.Begin();
    const char* end = text.End();
    if (end - p >= 2 && p[0] == '0' && p[1] == 'x') p += 2;
    long n = end - p;
    if (n < 1 || n > 8) return 0;
    unsigned int v = 0;
    for (; p < end; ++p) {
        unsigned int d = 0;
        if (*p >= '0' && *p <= '9') d = static_cast<unsigned int>(*p - '0');
        else if (*p >= 'a' && *p <= 'f') d = static_cast<unsigned int>(*p - 'a' + 10);
        else if (*p >= 'A' && *p <= 'F') d = static_cast<unsigned int>(*p - 'A' + 10);
        v = v * 16 + d;
    }
    return v;
}
