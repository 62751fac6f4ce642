// filestream.cpp - CFileReader and CFileWriter over stdio.
// Depends on: stream, mime, memorymanager, log.
#include <vorn/func/filestream.h>
#include <vorn/base/error.h>
#include <vorn/base/log.h>
#include <vorn/base/memorymanager.h>

#include <atomic>

namespace NVorn {

namespace {
std::atomic<FileOpenObserver> g_openObserver{nullptr};
} // namespace

void SetFileOpenObserver(FileOpenObserver observer) { g_openObserver.store(observer); }

CFileReader::CFileReader(const char* name) {
    if (name) Open(name);
}

CFileReader::~CFileReader() { Close(); }

bool CFileReader::Open(const char* name) {
    Close();
    if (!name) return false;
    if (FileOpenObserver observer = g_openObserver.load()) observer(name);
    FILE* f = fopen(name, "rb");
    if (!f) return false;
    m_file = f;
    m_name = name;
    fseek(f, 0, SEEK_END);
    long size = ftell(f);
    fseek(f, 0, SEEK_SET);
    m_size = size < 0 ? 0 : (size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(size));
    m_mime = MimeFromFileName(name);
    return true;
}

void CFileReader::Close() {
    if (m_file) fclose(m_file);
    m_file = nullptr;
    m_size = 0;
}

bool CFileReader::IsEnd() {
    if (!m_file) return true;
    return GetPosition() >= m_size;
}

int CFileReader::GetPosition() {
    if (!m_file) return 0;
    long p = ftell(m_file);
    return p < 0 ? 0 : static_cast<int>(p);
}

void CFileReader::Seek(int offset, int origin) {
    VORN_ASSERT(m_file != nullptr);
    if (!m_file) return;
    int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
    fseek(m_file, offset, whence);
}

CStream* CFileReader::Clone() {
    if (!m_file) return nullptr;
    CFileReader* copy = VORN_NEW(CFileReader, m_name.CStr());
    return copy;
}

int CFileReader::Read(void* buffer, int count) {
    if (count <= 0 || !m_file) return 0;
    if (!buffer) {
        fseek(m_file, count, SEEK_CUR);
        return count;
    }
    return static_cast<int>(fread(buffer, 1, static_cast<size_t>(count), m_file));
}

CFileWriter::CFileWriter(const char* name, int mode) {
    if (name) Open(name, mode);
}

CFileWriter::~CFileWriter() { Close(); }

bool CFileWriter::Open(const char* name, int mode) {
    Close();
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

uint8_t* ReadWholeFile(const char* name, int* size) {
    if (size) *size = 0;
    CFileReader in(name);
    if (!in.IsOpen()) return nullptr;
    int n = in.GetSize();
    uint8_t* data = static_cast<uint8_t*>(Alloc(n + 1, __FILE__, __LINE__));
    int got = in.Read(data, n);
    if (got != n) {
        Free(data);
        return nullptr;
    }
    data[n] = 0; // text parsers may rely on a terminator
    if (size) *size = n;
    return data;
}

} // namespace NVorn
