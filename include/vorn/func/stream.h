// stream.h - reading and writing byte streams, memory streams, buffering.
//
// Streams are plain objects owned by whoever creates them, usually on the
// stack for one load. Every stream carries the MIME value of its source.
#pragma once

#include <vorn/func/mime.h>
#include <vorn/func/string.h>

#include <cstdint>

namespace NVorn {

class CStream {
public:
    virtual ~CStream() {}
    virtual bool IsOpen() = 0;
    virtual bool IsEnd() = 0;
    // Bytes in the stream, -1 when unknown.
    virtual int GetSize() { return -1; }
    // Current position, -1 when unknown.
    virtual int GetPosition() { return -1; }
    virtual bool CanSeek() { return false; }
    // origin 0: from the start, 1: from the current position, 2: from the end.
    virtual void Seek(int offset, int origin) { (void)offset; (void)origin; }
    virtual bool CanClone() { return false; }
    // A new independent stream on the same source (VORN_DELETE it), or null.
    virtual CStream* Clone() { return nullptr; }
    // Reads up to count bytes; a null buffer skips them. Returns bytes
    // delivered (or skipped); count <= 0 gives 0.
    virtual int Read(void* buffer, int count) = 0;

    // Reads bytes up to a CR or LF (not stored) or the end, zero-terminated.
    // The caller's buffer must hold the line; ReadLineN is the bounded form.
    // A null buffer uses one shared static buffer of 64 KiB.
    char* ReadLine(char* buffer);
    // Bounded: at most size - 1 characters are stored, the rest of an
    // over-long line is consumed and dropped; *truncated reports it.
    char* ReadLineN(char* buffer, int size, bool* truncated = nullptr);
    uint8_t ReadByte();
    uint32_t ReadU32BE();
    // 16-bit big-endian length, then that many bytes.
    bool ReadString(String& out);

    CMimeType m_mime;
};

class CWriteStream {
public:
    virtual ~CWriteStream() {}
    virtual bool IsOpen() = 0;
    virtual bool Flush() { return true; }
    virtual int GetPosition() { return -1; }
    virtual int Write(const void* data, int count) = 0;

    // Length clamped to 0..65535 as 16-bit big-endian, then the bytes; returns
    // the length written.
    int WriteString(const String& s);

    CMimeType m_mime;
};

// Reads from a caller's buffer, which must outlive the reader. Requests past
// the end are clamped to what remains.
class CMemoryReader : public CStream {
public:
    CMemoryReader(const void* buffer, int size) : m_data(static_cast<const uint8_t*>(buffer)), m_size(size < 0 ? 0 : size) {}
    bool IsOpen() override { return m_data != nullptr; }
    bool IsEnd() override { return m_position >= m_size; }
    int GetSize() override { return m_size; }
    int GetPosition() override { return m_position; }
    bool CanSeek() override { return true; }
    void Seek(int offset, int origin) override;
    int Read(void* buffer, int count) override;

private:
    const uint8_t* m_data;
    int m_size;
    int m_position = 0;
};

// Writes into a caller's buffer of a fixed capacity; never past it.
class CMemoryWriter : public CWriteStream {
public:
    CMemoryWriter(void* buffer, int capacity) : m_data(static_cast<uint8_t*>(buffer)), m_capacity(capacity < 0 ? 0 : capacity) {}
    bool IsOpen() override { return m_data != nullptr; }
    int GetPosition() override { return m_position; }
    int Write(const void* data, int count) override;

private:
    uint8_t* m_data;
    int m_capacity;
    int m_position = 0;
};

// Writes into a growing buffer of its own.
class CGrowingMemoryWriter : public CWriteStream {
public:
    CGrowingMemoryWriter() = default;
    ~CGrowingMemoryWriter() override;
    CGrowingMemoryWriter(const CGrowingMemoryWriter&) = delete;
    CGrowingMemoryWriter& operator=(const CGrowingMemoryWriter&) = delete;
    bool IsOpen() override { return true; }
    int GetPosition() override { return m_size; }
    int Write(const void* data, int count) override;
    const uint8_t* GetData() const { return m_data; }
    int GetSize() const { return m_size; }

private:
    uint8_t* m_data = nullptr;
    int m_size = 0;
    int m_capacity = 0;
};

// Serves reads of a source stream from a buffer of its own. Position and
// seeking forward to the source and ignore buffered bytes.
class CBufferedReader : public CStream {
public:
    CBufferedReader(CStream* source, int bufferSize);
    ~CBufferedReader() override;
    CBufferedReader(const CBufferedReader&) = delete;
    CBufferedReader& operator=(const CBufferedReader&) = delete;
    bool IsOpen() override { return m_source && m_source->IsOpen(); }
    bool IsEnd() override { return m_offset >= m_filled && (!m_source || m_source->IsEnd()); }
    int GetSize() override { return m_source ? m_source->GetSize() : -1; }
    int GetPosition() override { return m_source ? m_source->GetPosition() : -1; }
    bool CanSeek() override { return m_source && m_source->CanSeek(); }
    void Seek(int offset, int origin) override {
        if (m_source) m_source->Seek(offset, origin);
    }
    int Read(void* buffer, int count) override;

private:
    CStream* m_source;
    uint8_t* m_buffer;
    int m_bufferSize;
    int m_offset = 0;
    int m_filled = 0;
};

} // namespace NVorn
