// stream.cpp - stream helpers, memory streams and the buffered reader.
// Depends on: memorymanager, sys.
#include <vorn/func/stream.h>
#include <vorn/base/memorymanager.h>
#include <vorn/base/sys.h>

namespace NVorn {

// Stops at the first CR or LF and consumes it, so a CRLF ending leaves the LF behind and the next
// call returns an empty line. With a null buffer the line goes into one static 64 KiB array that
// every such call shares, so each call overwrites the text an earlier one returned.
char* CStream::ReadLine(char* buffer) {
    static char shared[65536];
    if (!buffer) return ReadLineN(shared, sizeof shared);
    // The caller promised room for the longest line.
    char* out = buffer;
    for (;;) {
        char c;
        if (Read(&c, 1) != 1) break;
        if (c == '\r' || c == '\n') break;
        *out++ = c;
    }
    *out = 0;
    return buffer;
}

// Keeps at most size - 1 characters but still reads up to the line end, dropping the rest. For
// example, size 4 and the line "hello" give "hel" with truncated set to true.
char* CStream::ReadLineN(char* buffer, int size, bool* truncated) {
    if (truncated) *truncated = false;
    if (!buffer || size <= 0) return buffer;
    int n = 0;
    for (;;) {
        char c;
        if (Read(&c, 1) != 1) break;
        if (c == '\r' || c == '\n') break;
        if (n < size - 1) buffer[n++] = c;
        else if (truncated) *truncated = true;
    }
    buffer[n] = 0;
    return buffer;
}

// Returns 0 when nothing could be read, so a zero byte and the end of the stream look the same.
uint8_t CStream::ReadByte() {
    uint8_t b = 0;
    Read(&b, 1);
    return b;
}

// The bytes are big-endian: 12 34 56 78 gives 0x12345678.
uint32_t CStream::ReadU32BE() {
    uint8_t b[4] = {0, 0, 0, 0};
    Read(b, 4);
    return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
}

// Reads a two-byte big-endian length, then that many bytes of text. A missing prefix clears out
// and returns false. A short body keeps whatever arrived and returns false.
bool CStream::ReadString(String& out) {
    uint8_t len[2] = {0, 0};
    if (Read(len, 2) != 2) {
        out.Clear();
        return false;
    }
    int n = (len[0] << 8) | len[1];
    char* text = static_cast<char*>(SysAlloc(static_cast<size_t>(n) + 1));
    int got = Read(text, n);
    if (got < 0) got = 0;
    out.Assign(text, got);
    SysFree(text);
    return got == n;
}

// Writes the same layout that ReadString reads. Text longer than 65535 bytes is cut so its length
// fits the 16-bit prefix. Returns the text bytes, not counting the prefix.
int CWriteStream::WriteString(const String& s) {
    int n = s.Length();
    if (n < 0) n = 0;
    if (n > 65535) n = 65535;
    uint8_t len[2] = {uint8_t(n >> 8), uint8_t(n & 0xFF)};
    Write(len, 2);
    Write(s.CStr(), n);
    return n;
}

// Origin 1 counts from the current position, 2 from the end, and anything else from the start. The
// sum is taken in long long and clamped to 0..m_size: with size 100 and position 90, Seek(20, 1)
// lands on 100.
void CMemoryReader::Seek(int offset, int origin) {
    long long base = origin == 1 ? m_position : origin == 2 ? m_size : 0;
    long long p = base + offset;
    if (p < 0) p = 0;
    if (p > m_size) p = m_size;
    m_position = static_cast<int>(p);
}

// A null buffer still advances the position, so count bytes are skipped.
int CMemoryReader::Read(void* buffer, int count) {
    if (count <= 0 || !m_data) return 0;
    int left = m_size - m_position;
    if (left <= 0) return 0;
    if (count > left) count = left;
    if (buffer) MemCopy(buffer, m_data + m_position, static_cast<size_t>(count));
    m_position += count;
    return count;
}

// Fills only the fixed capacity and returns fewer bytes than asked once it is full.
int CMemoryWriter::Write(const void* data, int count) {
    if (count <= 0 || !m_data) return 0;
    int left = m_capacity - m_position;
    if (count > left) count = left;
    if (count <= 0) return 0;
    MemCopy(m_data + m_position, data, static_cast<size_t>(count));
    m_position += count;
    return count;
}

CGrowingMemoryWriter::~CGrowingMemoryWriter() { Free(m_data); }

int CGrowingMemoryWriter::Write(const void* data, int count) {
    if (count <= 0) return 0;
    if (m_size + count > m_capacity) {
        // Geometric growth: writers may emit many small pieces.
        long long want = m_capacity ? m_capacity : 256;
        while (want < static_cast<long long>(m_size) + count) want *= 2;
        if (want > 0x7FFFFFF0) return 0;
        uint8_t* fresh = static_cast<uint8_t*>(Alloc(static_cast<int>(want), __FILE__, __LINE__));
        if (m_size) MemCopy(fresh, m_data, static_cast<size_t>(m_size));
        Free(m_data);
        m_data = fresh;
        m_capacity = static_cast<int>(want);
    }
    MemCopy(m_data + m_size, data, static_cast<size_t>(count));
    m_size += count;
    return count;
}

CBufferedReader::CBufferedReader(CStream* source, int bufferSize)
    : m_source(source), m_buffer(nullptr), m_bufferSize(bufferSize < 1 ? 1 : bufferSize) {
    m_buffer = static_cast<uint8_t*>(Alloc(m_bufferSize, __FILE__, __LINE__));
}

CBufferedReader::~CBufferedReader() { Free(m_buffer); }

int CBufferedReader::Read(void* buffer, int count) {
    if (count <= 0 || !m_source) return 0;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    int done = 0;
    while (done < count) {
        // The buffer is refilled only once it is used up. A request larger than the buffer is
        // served over several refills, and the loop ends with a partial count when the source runs
        // dry.
        if (m_offset >= m_filled) {
            int got = m_source->Read(m_buffer, m_bufferSize);
            if (got <= 0) break;
            m_filled = got;
            m_offset = 0;
        }
        int take = m_filled - m_offset;
        if (take > count - done) take = count - done;
        if (out) MemCopy(out + done, m_buffer + m_offset, static_cast<size_t>(take));
        m_offset += take;
        done += take;
    }
    return done;
}

} // namespace NVorn
