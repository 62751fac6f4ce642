// filestream.cpp - CFileReader and CFileWriter over stdio.
// Depends on: stream, mime, memorymanager, log, problem, POSIX open/fstat.
#include <vorn/func/filestream.h>
#include <vorn/base/error.h>
#include <vorn/base/log.h>
#include <vorn/base/memorymanager.h>
#include <vorn/base/problem.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

namespace NVorn {

namespace {
// Atomic so the observer can be swapped while other threads open files; null means no observer.
std::atomic<FileOpenObserver> g_openObserver{nullptr};
} // namespace

void SetFileOpenObserver(FileOpenObserver observer) { g_openObserver.store(observer); }

CFileReader::CFileReader(const char* name) {
    if (name) Open(name);
}

CFileReader::~CFileReader() { Close(); }

namespace {

// What a path holds when it is not a regular file, for the problem line.
const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "is a folder, not a file";
    if (S_ISFIFO(mode)) return "is a pipe, not a file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device, not a file";
    if (S_ISSOCK(mode)) return "is a socket, not a file";
    return "is not a regular file";
}

} // namespace

// Any open file is closed first, and m_openError and m_missing describe this call only.
bool CFileReader::Open(const char* name) {
    Close();
    m_openError.Clear();
    m_missing = false;
    if (!name) return false;
    // The observer sees every name before the open is tried, including opens that then fail.
    if (FileOpenObserver observer = g_openObserver.load()) observer(name);
    // O_NONBLOCK: a FIFO must not hold the open until a writer comes.
    int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // A missing file, or a missing folder on the path, is not reported here; the caller can
        // test m_missing and decide.
        m_missing = errno == ENOENT || errno == ENOTDIR;
        m_openError = strerror(errno);
        if (!m_missing) ReportProblem(ESeverity::Error, name, 0, 0, "cannot open: %s", m_openError.CStr());
        return false;
    }
    struct stat info;
    // Checks run on the open descriptor rather than the path, so the file that is checked is the
    // file that is read.
    if (fstat(fd, &info) != 0) {
        m_openError = strerror(errno);
    } else if (!S_ISREG(info.st_mode)) {
        m_openError = KindOf(info.st_mode);
    } else if (info.st_size > kMaxFileSize) {
        m_openError = String::Formatted("is %lld bytes, more than the %d a file may have",
                                        static_cast<long long>(info.st_size), kMaxFileSize);
    }
    if (!m_openError.IsEmpty()) {
        close(fd);
        ReportProblem(ESeverity::Error, name, 0, 0, "%s", m_openError.CStr());
        return false;
    }
    // Blocking mode returns once the path is known to be a regular file, so later reads wait as
    // usual.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* f = fdopen(fd, "rb");
    // This failure is recorded in m_openError but not reported.
    if (!f) {
        m_openError = strerror(errno);
        close(fd);
        return false;
    }
    m_file = f;
    m_name = name;
    // The size is taken once at open; IsEnd compares positions against this value.
    m_size = static_cast<int>(info.st_size);
    m_exhausted = false;
    m_mime = MimeFromFileName(name);
    return true;
}

void CFileReader::Close() {
    if (m_file) fclose(m_file);
    m_file = nullptr;
    m_size = 0;
    m_exhausted = false;
}

// True after a short read, or once the position reaches the size recorded at open.
bool CFileReader::IsEnd() {
    if (!m_file || m_exhausted) return true;
    return GetPosition() >= m_size;
}

// Returns 0 rather than -1 when there is no file or ftell fails, unlike CFileWriter.
int CFileReader::GetPosition() {
    if (!m_file) return 0;
    long p = ftell(m_file);
    return p < 0 ? 0 : static_cast<int>(p);
}

void CFileReader::Seek(int offset, int origin) {
    VORN_ASSERT(m_file != nullptr);
    if (!m_file) return;
    // Origin 1 counts from the current position, 2 from the end, and anything else from the start.
    int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
    fseek(m_file, offset, whence);
    m_exhausted = false;
}

// The copy opens the same path afresh, so it starts at position 0 whatever this reader's position
// is.
CStream* CFileReader::Clone() {
    if (!m_file) return nullptr;
    CFileReader* copy = VORN_NEW(CFileReader, m_name.CStr());
    return copy;
}

int CFileReader::Read(void* buffer, int count) {
    if (count <= 0 || !m_file) return 0;
    // A null buffer skips count bytes by seeking and reports all count as skipped.
    if (!buffer) {
        fseek(m_file, count, SEEK_CUR);
        return count;
    }
    size_t got = fread(buffer, 1, static_cast<size_t>(count), m_file);
    // A short read marks the reader exhausted until the next Seek or Open.
    if (got < static_cast<size_t>(count)) m_exhausted = true;
    return static_cast<int>(got);
}

CFileWriter::CFileWriter(const char* name, int mode) {
    if (name) Open(name, mode);
}

CFileWriter::~CFileWriter() { Close(); }

bool CFileWriter::Open(const char* name, int mode) {
    Close();
    // Modes 0 to 3 are binary write, text write, binary append and text append; a bad mode raises
    // even when name is null.
    static const char* const modes[] = {"wb", "wt", "ab", "at"};
    if (mode < 0 || mode > 3) Raise("(CFileWriter::Open): Invalid mode");
    if (!name) return false;
    m_file = fopen(name, modes[mode]);
    if (!m_file) return false;
    m_mime = MimeFromFileName(name);
    return true;
}

void CFileWriter::Close() {
    if (m_file) fclose(m_file);
    m_file = nullptr;
}

// Reports success whether or not a file is open.
bool CFileWriter::Flush() {
    if (m_file) fflush(m_file);
    return true;
}

int CFileWriter::GetPosition() {
    if (!m_file) return -1;
    long p = ftell(m_file);
    return p < 0 ? -1 : static_cast<int>(p);
}

int CFileWriter::Write(const void* data, int count) {
    if (!m_file || count <= 0 || !data) return 0;
    return static_cast<int>(fwrite(data, 1, static_cast<size_t>(count), m_file));
}

// Gives the reader's own name string only for an open CFileReader, otherwise fallback.
const char* StreamFileName(CStream& stream, const char* fallback) {
    CFileReader* file = dynamic_cast<CFileReader*>(&stream);
    return file && file->IsOpen() ? file->GetFileName().CStr() : fallback;
}

// The caller owns the result and releases it with Free; on any failure it is null and *size is 0.
uint8_t* ReadWholeFile(const char* name, int* size) {
    if (size) *size = 0;
    CFileReader in(name);
    if (!in.IsOpen()) return nullptr;
    int n = in.GetSize(); // at most kMaxFileSize: n + 1 cannot wrap
    // One byte more than the file holds, for the terminator, so an empty file still gets a
    // one-byte buffer.
    uint8_t* data = static_cast<uint8_t*>(Alloc(n + 1, __FILE__, __LINE__));
    int got = in.Read(data, n);
    if (got != n) {
        ReportProblem(ESeverity::Error, name, 0, 0, "shrank while read (%d bytes expected, %d read)", n, got);
        Free(data);
        return nullptr;
    }
    data[n] = 0; // text parsers may rely on a terminator
    if (size) *size = n;
    return data;
}

} // namespace NVorn
