// sys.h - the thin layer over the operating system and the C runtime.
//
// One 64-bit monotonic counter for every timing, one mutex type for every
// lock, and the text, maths and memory helpers the rest of the engine calls
// instead of the runtime directly. POSIX: CLOCK_MONOTONIC, pthread, gethostname.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

namespace NVorn {

// --- clock -----------------------------------------------------------------
// Ticks of the monotonic clock; seconds = difference / GetFrequency().
uint64_t GetCounter();
int64_t GetFrequency();
// Seconds between two counter readings.
double CounterSeconds(uint64_t from, uint64_t to);

// --- mutex -----------------------------------------------------------------
// A mutex whose system object does not exist (not yet created or destroyed)
// makes Lock and Unlock do nothing: this covers allocations made during static
// initialisation before the memory lock exists, and after exit destroyed it.
class CMutex {
public:
    CMutex() = default;
    ~CMutex() = default;
    CMutex(const CMutex&) = delete;
    CMutex& operator=(const CMutex&) = delete;

    // Creates the system object; its storage comes from the tracked allocator
    // unless untracked is true (the memory manager's own lock).
    void Create(bool untracked = false);
    void Destroy();
    void Lock(const char* file = nullptr, int line = 0);
    void Unlock();
    bool Exists() const { return m_impl != nullptr; }

private:
    void* m_impl = nullptr;
    bool m_untracked = false;
};

// --- text ------------------------------------------------------------------
// Copies src with its terminator; returns the position just past the copied
// terminator in dst.
char* StrCopy(char* dst, const char* src);
// Byte-wise comparisons with bytes taken as unsigned (like strcmp).
int StrCompare(const char* a, const char* b);
int StrCompareN(const char* a, const char* b, int n);
int StrLength(const char* s);
// printf into a caller buffer of size bytes; always terminated; returns the
// length the full text would have had (as vsnprintf).
int StrFormat(char* buffer, int size, const char* format, ...) __attribute__((format(printf, 3, 4)));
int StrFormatV(char* buffer, int size, const char* format, va_list args);
int StrToInt(const char* s);     // atol rules
float StrToFloat(const char* s); // leading white space skipped, then strtod
// h = h * 31 + c over the bytes taken as signed char, 32-bit wrap-around.
int32_t StrHash(const char* s);

// --- maths (float in, computed in double, float out) -----------------------
float Sin(float x);
float Cos(float x);
float Tan(float x);
float ACos(float x);
float Sqrt(float x);
float Abs(float x);
float Floor(float x);
float FMod(float x, float y);

// --- memory ----------------------------------------------------------------
void MemCopy(void* dst, const void* src, size_t n); // overlap-safe
int MemCompare(const void* a, const void* b, size_t n);
void MemSet(void* dst, int value, size_t n);
void* SysAlloc(size_t n);
void SysFree(void* p);

// --- process ---------------------------------------------------------------
// True when a debugger is attached to this process.
bool DebuggerAttached();
// Stops in an attached debugger; does nothing without one.
void DebugBreak();
// The machine's host name; "unknown" when it cannot be read.
const char* GetComputerName();
// This process's resident memory in KiB (from /proc); 0 when unreadable.
long GetResidentKiB();

} // namespace NVorn
