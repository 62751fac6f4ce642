// sys.cpp - POSIX implementation of the clock, mutex, text, maths and memory
// helpers. Depends on: the memory manager (mutex storage).
#include <vorn/base/sys.h>
#include <vorn/base/memorymanager.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctype.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

namespace NVorn {

// Nanoseconds on the monotonic clock, so wall-clock changes never move it; GetFrequency's
// 1,000,000,000 ticks per second matches this unit.
uint64_t GetCounter() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

int64_t GetFrequency() { return 1000000000ll; }

double CounterSeconds(uint64_t from, uint64_t to) {
    // The unsigned difference is read as signed, so a to earlier than from gives negative seconds;
    // from 1,500,000,000 to 2,000,000,000 gives 0.5.
    return static_cast<double>(static_cast<int64_t>(to - from)) / static_cast<double>(GetFrequency());
}

// A second call on a created mutex keeps the first one. Untracked storage comes from SysAlloc
// instead of the memory manager's Alloc; m_untracked tells Destroy which allocator to free with.
void CMutex::Create(bool untracked) {
    if (m_impl) return;
    m_untracked = untracked;
    void* storage = untracked ? SysAlloc(sizeof(pthread_mutex_t))
                              : Alloc(static_cast<int>(sizeof(pthread_mutex_t)), __FILE__, __LINE__);
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    // Recursive like the critical sections this stands in for.
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(static_cast<pthread_mutex_t*>(storage), &attr);
    pthread_mutexattr_destroy(&attr);
    m_impl = storage;
}

void CMutex::Destroy() {
    if (!m_impl) return;
    void* storage = m_impl;
    // Cleared before the pthread object goes away, so a later Lock or Unlock does nothing instead
    // of touching freed storage.
    m_impl = nullptr;
    pthread_mutex_destroy(static_cast<pthread_mutex_t*>(storage));
    if (m_untracked) SysFree(storage);
    else Free(storage);
}

// The file and line arguments are ignored here; before Create or after Destroy both Lock and
// Unlock do nothing.
void CMutex::Lock(const char*, int) {
    if (m_impl) pthread_mutex_lock(static_cast<pthread_mutex_t*>(m_impl));
}

void CMutex::Unlock() {
    if (m_impl) pthread_mutex_unlock(static_cast<pthread_mutex_t*>(m_impl));
}

char* StrCopy(char* dst, const char* src) {
    while ((*dst++ = *src++) != 0) {
    }
    // Returns one past the copied terminator, not the start of dst.
    return dst;
}

int StrCompare(const char* a, const char* b) {
    // Bytes compare as unsigned, so characters above 127 sort after ASCII.
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
    while (*x && *x == *y) {
        ++x;
        ++y;
    }
    return static_cast<int>(*x) - static_cast<int>(*y);
}

int StrCompareN(const char* a, const char* b, int n) {
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
    for (int i = 0; i < n; ++i) {
        // Stops at the first difference or at a terminator both strings share, so neither string
        // is read past its end.
        if (x[i] != y[i] || x[i] == 0) return static_cast<int>(x[i]) - static_cast<int>(y[i]);
    }
    return 0;
}

int StrLength(const char* s) { return static_cast<int>(strlen(s)); }

int StrFormat(char* buffer, int size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = StrFormatV(buffer, size, format, args);
    va_end(args);
    return n;
}

int StrFormatV(char* buffer, int size, const char* format, va_list args) {
    if (size <= 0) return 0;
    // Returns the full length vsnprintf reports, which exceeds size - 1 when the text was cut; a
    // size of zero or less leaves the buffer untouched.
    int n = vsnprintf(buffer, static_cast<size_t>(size), format, args);
    if (n < 0) {
        buffer[0] = 0;
        return 0;
    }
    return n;
}

int StrToInt(const char* s) { return static_cast<int>(atol(s)); }

float StrToFloat(const char* s) {
    while (isspace(static_cast<unsigned char>(*s))) ++s;
    // Parsed in double and narrowed; text with no number gives 0.
    return static_cast<float>(strtod(s, nullptr));
}

int32_t StrHash(const char* s) {
    uint32_t h = 0; // unsigned arithmetic gives the defined 32-bit wrap-around
    // Each byte is sign-extended as signed char before the multiply-by-31 step, so "ab" hashes to
    // 97 * 31 + 98 = 3105.
    for (; *s; ++s) h = h * 31u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*s)));
    return static_cast<int32_t>(h);
}

// Each maths helper computes in double and narrows the result to float.
float Sin(float x) { return static_cast<float>(std::sin(static_cast<double>(x))); }
float Cos(float x) { return static_cast<float>(std::cos(static_cast<double>(x))); }
float Tan(float x) { return static_cast<float>(std::tan(static_cast<double>(x))); }
float ACos(float x) { return static_cast<float>(std::acos(static_cast<double>(x))); }
float Sqrt(float x) { return static_cast<float>(std::sqrt(static_cast<double>(x))); }
float Abs(float x) { return static_cast<float>(std::fabs(static_cast<double>(x))); }
float Floor(float x) { return static_cast<float>(std::floor(static_cast<double>(x))); }
float FMod(float x, float y) { return static_cast<float>(std::fmod(static_cast<double>(x), static_cast<double>(y))); }

void MemCopy(void* dst, const void* src, size_t n) { memmove(dst, src, n); }
int MemCompare(const void* a, const void* b, size_t n) { return memcmp(a, b, n); }
void MemSet(void* dst, int value, size_t n) { memset(dst, value, n); }
// A zero-byte request asks malloc for one byte.
void* SysAlloc(size_t n) { return malloc(n ? n : 1); }
void SysFree(void* p) { free(p); }

bool DebuggerAttached() {
    FILE* f = fopen("/proc/self/status", "r");
    if (!f) return false;
    char line[256];
    bool traced = false;
    while (fgets(line, sizeof line, f)) {
        // A nonzero TracerPid means a process is tracing this one; a missing file or line reads as
        // not attached.
        if (strncmp(line, "TracerPid:", 10) == 0) {
            traced = atoi(line + 10) != 0;
            break;
        }
    }
    fclose(f);
    return traced;
}

void DebugBreak() {
    // SIGTRAP is raised only under a tracer, since untraced its default action ends the process.
    if (DebuggerAttached()) raise(SIGTRAP);
}

const char* GetComputerName() {
    static char name[256];
    // Looked up once and cached; a failed or empty lookup leaves "unknown", and the last byte is
    // forced to zero because gethostname may not terminate a truncated name.
    if (name[0] == 0) {
        if (gethostname(name, sizeof name - 1) != 0 || name[0] == 0) strcpy(name, "unknown");
        name[sizeof name - 1] = 0;
    }
    return name;
}

long GetResidentKiB() {
    FILE* f = fopen("/proc/self/statm", "r");
    if (!f) return 0;
    long pages = 0, resident = 0;
    int got = fscanf(f, "%ld %ld", &pages, &resident);
    fclose(f);
    // The second statm field counts resident pages; 1000 pages of 4096 bytes give 1000 * 4 = 4000
    // KiB. A failed open or parse gives 0.
    return got == 2 ? resident * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

} // namespace NVorn
