// filestream.h - file-backed streams over the C runtime's buffered files.
//
// A reader that is not open is safe to use: IsEnd true, GetSize 0, Read 0.
//
// Limits: a reader opens regular files only (a folder, FIFO, socket or
// device is refused before anything is allocated, and a FIFO never blocks
// the open) of at most kMaxFileSize bytes. A path that exists but cannot be
// read is reported on the problem channel ("'x' is a folder, not a file");
// a path that does not exist is left to the caller, which often probes.
// Once a read comes back short (end of file, a file that shrank, an error)
// the reader is at its end, so loops on IsEnd always finish.
#pragma once

#include <vorn/func/stream.h>

#include <cstdio>

namespace NVorn {

// The largest file a reader opens: 1 GiB. Sizes are ints throughout the
// streams, and nothing a show loads comes near it.
const int kMaxFileSize = 1 << 30;

class CFileReader : public CStream {
public:
    explicit CFileReader(const char* name = nullptr);
    ~CFileReader() override;
    CFileReader(const CFileReader&) = delete;
    CFileReader& operator=(const CFileReader&) = delete;

    // Opens in binary mode, measures the size, takes the MIME value from the
    // name. False for a missing file (silent) and for anything that is not a
    // regular file of at most kMaxFileSize bytes (reported); GetOpenError
    // then says why.
    bool Open(const char* name);
    void Close();
    const String& GetFileName() const { return m_name; }
    // Why the last Open failed ("" after a success): "No such file or
    // directory", "is a folder, not a file", ...
    const char* GetOpenError() const { return m_openError.CStr(); }
    // True when the last Open failed because nothing exists at the path.
    bool WasMissing() const { return m_missing; }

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
    bool m_exhausted = false; // a read came back short
    bool m_missing = false;
    String m_name;
    String m_openError;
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

// The file a stream reads, for problem lines: the name of a CFileReader,
// else fallback.
const char* StreamFileName(CStream& stream, const char* fallback = "");

// Reads a whole file into a tracked buffer (VORN_FREE it) with a 0 byte
// after its end; null when it cannot be opened or read whole (a file that
// changes size while read is reported). size receives the byte count.
uint8_t* ReadWholeFile(const char* name, int* size);

// Told the name of every file a CFileReader tries to open (whether or not it
// exists), before the attempt, on the opening thread: a player that reloads
// a show when its files change learns here which files the show reads.
// Null (the default) turns it off. The observer must be thread-safe.
typedef void (*FileOpenObserver)(const char* name);
void SetFileOpenObserver(FileOpenObserver observer);

} // namespace NVorn
