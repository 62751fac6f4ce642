// filestream.h - file-backed streams over the C runtime's buffered files.
//
// A reader that is not open is safe to use: IsEnd true, GetSize 0, Read 0.
#pragma once

#include <vorn/func/stream.h>

#include <cstdio>

namespace NVorn {

class CFileReader : public CStream {
public:
    explicit CFileReader(const char* name = nullptr);
    ~CFileReader() override;
    CFileReader(const CFileReader&) = delete;
    CFileReader& operator=(const CFileReader&) = delete;

    // Opens in binary mode, measures the size, takes the MIME value from the name.
    bool Open(const char* name);
    void Close();
    const String& GetFileName() const { return m_name; }

    bool IsOpen() override { return m_file != nullptr; }
    bool IsEnd() override;
    int GetSize() override { return m_file ? m_size : 0; }
    int GetPosition() override;
    bool CanSeek() override { return true; }
    void Seek(int offset, int origin) override;
    bool CanClone() override { return true; }
    CStream* Clone() override;
    int Read(void* buffer, int count) override;

private:
    FILE* m_file = nullptr;
    int m_size = 0;
    String m_name;
};

class CFileWriter : public CWriteStream {
public:
    // mode 0 "wb", 1 "wt", 2 "ab", 3 "at"; any other raises
    // "(CFileWriter::Open): Invalid mode".
    explicit CFileWriter(const char* name = nullptr, int mode = 0);
    ~CFileWriter() override;
    CFileWriter(const CFileWriter&) = delete;
    CFileWriter& operator=(const CFileWriter&) = delete;

    bool Open(const char* name, int mode);
    void Close();
    bool IsOpen() override { return m_file != nullptr; }
    bool Flush() override;
    int GetPosition() override;
    int Write(const void* data, int count) override;

private:
    FILE* m_file = nullptr;
};

// Reads a whole file into a tracked buffer (VORN_FREE it); null when it
// cannot be opened or read. size receives the byte count.
uint8_t* ReadWholeFile(const char* name, int* size);

// Told the name of every file a CFileReader tries to open (whether or not it
// exists), before the attempt, on the opening thread: a player that reloads
// a show when its files change learns here which files the show reads.
// Null (the default) turns it off. The observer must be thread-safe.
typedef void (*FileOpenObserver)(const char* name);
void SetFileOpenObserver(FileOpenObserver observer);

} // namespace NVorn
