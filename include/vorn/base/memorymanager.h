// memorymanager.h - tracked allocation with guards and a leak report.
//
// Every object of the program is allocated here with the source file and line
// that created it. Each block is laid out as [header][user data][back guard];
// the header ends with a four-byte front guard, both guards hold 0xFE. Live
// blocks form a doubly linked list, newest first. At exit (registered on the
// first allocation, so it runs after every later exit handler) the manager logs
// what was never freed.
//
// Create objects with VORN_NEW(Type, args...) and destroy them with
// VORN_DELETE(p); raw buffers with VORN_ALLOC(bytes) / VORN_FREE(p).
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace NVorn {

void* Alloc(int size, const char* file, int line);
// Null is ignored. A pointer that is not a live block (a second free, or a
// pointer never handed out) logs "WARNING: 0x... deleted several times" and
// changes nothing; the block's header is never read after its release.
void Free(void* p);
void Free(void* p, const char* file, int line);

// Scans the guards of every live block, newest first. With report, logs a
// "MEMORY DAMAGE!" line per damaged block and goes on; without, returns false
// at the first damage. True when nothing was damaged.
bool CheckMemory(bool report);

// Logs the leak report (the exit handler calls this; tests call it directly).
void ReportLeaks();

// Statistics under the memory lock.
int GetLiveBlocks();
long long GetLiveBytes();
// Freed blocks held back before going to the system: at most 256 blocks and
// 8 MiB (a larger block is released at once).
int GetQuarantinedBlocks();
long long GetQuarantinedBytes();
// Allocations made since the start of the program (frees do not subtract):
// the difference over a frame is the frame's allocation count.
long long GetAllocations();
// True once the first allocation registered the exit report.
bool LeakReportRegistered();

namespace detail {
template <class T>
void* MostDerived(T* p) {
    if constexpr (std::is_polymorphic<T>::value) {
        return dynamic_cast<void*>(p);
    } else {
        return static_cast<void*>(p);
    }
}
} // namespace detail

// Destroys an object made by VORN_NEW: runs the (virtual) destructor and
// releases the block of the most-derived object.
template <class T>
void Destroy(T* p) {
    if (!p) return;
    void* block = detail::MostDerived(p);
    p->~T();
    Free(block);
}

// Typed buffer of n default-initialised elements (trivial types only).
template <class T>
T* AllocArray(int n, const char* file, int line) {
    static_assert(std::is_trivially_default_constructible<T>::value,
                  "AllocArray is for plain data");
    if (n <= 0) n = 1;
    return static_cast<T*>(Alloc(static_cast<int>(sizeof(T)) * n, file, line));
}

} // namespace NVorn

#define VORN_NEW(T, ...) (new (::NVorn::Alloc(static_cast<int>(sizeof(T)), __FILE__, __LINE__)) T(__VA_ARGS__))
#define VORN_DELETE(p) ::NVorn::Destroy(p)
#define VORN_ALLOC(bytes) ::NVorn::Alloc(static_cast<int>(bytes), __FILE__, __LINE__)
#define VORN_ALLOC_ARRAY(T, n) ::NVorn::AllocArray<T>((n), __FILE__, __LINE__)
#define VORN_FREE(p) ::NVorn::Free(p)
