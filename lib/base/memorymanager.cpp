// memorymanager.cpp - guarded, tracked blocks; damage check; leak report.
// Depends on: sys (mutex, raw allocation), log.
#include <vorn/base/log.h>
#include <vorn/base/memorymanager.h>
#include <vorn/base/sys.h>

#include <cstdint>
#include <cstdlib>
#include <unordered_set>

namespace NVorn {

namespace {

const unsigned char kGuard = 0xFE;

// The header's size keeps the user data 16-byte aligned; the front guard is
// its last four bytes, directly before the user data.
struct Block {
    int size;
    char freed;
    const char* file;
    int line;
    Block* prev;
    Block* next;
    unsigned char pad[4];
    unsigned char guard[4];
};
static_assert(sizeof(Block) % 16 == 0, "user data must stay aligned");

struct Stats {
    int liveBlocks;
    int allocations;
    long long liveBytes;
    int largest;
    long long peak;
};

Stats g_stats;
Block* g_head = nullptr;
bool g_registered = false;
const bool g_trace = false; // set by hand when chasing an allocation
CMutex g_lock;

// Addresses of the user data of live blocks. A free of anything else is a
// second free (or a foreign pointer) and is recognised without touching the
// released memory. Plain malloc storage, deliberately never destroyed, so it
// outlives every exit handler.
std::unordered_set<void*>& LiveSet() {
    static auto* set = new std::unordered_set<void*>();
    return *set;
}

Block* HeaderOf(void* p) { return reinterpret_cast<Block*>(static_cast<unsigned char*>(p) - sizeof(Block)); }
unsigned char* UserOf(Block* b) { return reinterpret_cast<unsigned char*>(b) + sizeof(Block); }

bool GuardsIntact(Block* b) {
    const unsigned char* back = UserOf(b) + b->size;
    for (int i = 0; i < 4; ++i) {
        if (b->guard[i] != kGuard || back[i] != kGuard) return false;
    }
    return true;
}

// Released blocks wait here before going back to the system, so their
// addresses are not handed out again at once and a second free of a recent
// block is still recognised. Their user bytes are filled with 0xDD to make
// use after free visible. The quarantine holds at most kQuarantine blocks
// and kQuarantineBytes bytes: a growing array frees ever larger copies, and
// a count bound alone would keep hundreds of them alive. A block larger than
// the byte bound goes straight back.
const int kQuarantine = 256;
const long long kQuarantineBytes = 8ll << 20;
Block* g_quarantine[kQuarantine];
int g_quarantineOldest = 0;
int g_quarantineCount = 0;
long long g_quarantineBytes = 0;

void ReleaseOldest() {
    Block* oldest = g_quarantine[g_quarantineOldest];
    g_quarantine[g_quarantineOldest] = nullptr;
    g_quarantineOldest = (g_quarantineOldest + 1) % kQuarantine;
    --g_quarantineCount;
    g_quarantineBytes -= oldest->size;
    SysFree(oldest);
}

void Quarantine(Block* b) {
    if (b->size > kQuarantineBytes) {
        SysFree(b);
        return;
    }
    MemSet(UserOf(b), 0xDD, static_cast<size_t>(b->size));
    while (g_quarantineCount == kQuarantine || (g_quarantineCount > 0 && g_quarantineBytes + b->size > kQuarantineBytes))
        ReleaseOldest();
    g_quarantine[(g_quarantineOldest + g_quarantineCount) % kQuarantine] = b;
    ++g_quarantineCount;
    g_quarantineBytes += b->size;
}

void ExitReport() { ReportLeaks(); }

// Creates the memory lock during static initialisation. Its storage is the
// program's first tracked allocation (as a rule), which registers the leak
// report; the report therefore runs after this object's destructor.
struct LockOwner {
    LockOwner() { g_lock.Create(); }
    ~LockOwner() { g_lock.Destroy(); }
} g_lockOwner;

} // namespace

void* Alloc(int size, const char* file, int line) {
    if (size < 0) size = 0;
    g_lock.Lock(__FILE__, __LINE__);
    if (!g_registered) {
        g_registered = true;
        g_stats = Stats{};
        atexit(ExitReport);
    }
    g_stats.liveBlocks++;
    g_stats.allocations++;
    g_stats.liveBytes += size;
    if (size > g_stats.largest) g_stats.largest = size;
    if (g_stats.liveBytes > g_stats.peak) g_stats.peak = g_stats.liveBytes;

    Block* b = static_cast<Block*>(SysAlloc(sizeof(Block) + static_cast<size_t>(size) + 4));
    b->size = size;
    b->freed = 0;
    b->file = file ? file : "?";
    b->line = line;
    for (int i = 0; i < 4; ++i) b->pad[i] = 0;
    MemSet(b->guard, kGuard, 4);
    MemSet(UserOf(b) + size, kGuard, 4);
    b->prev = nullptr;
    b->next = g_head;
    if (g_head) g_head->prev = b;
    g_head = b;
    void* user = UserOf(b);
    LiveSet().insert(user);
    if (g_trace) LogF("%-60s(%4d) %8lx Allocated %d bytes\n", b->file, line, (unsigned long)(uintptr_t)user, size);
    g_lock.Unlock();
    return user;
}

void Free(void* p) {
    if (!p) return;
    g_lock.Lock(__FILE__, __LINE__);
    auto& live = LiveSet();
    auto it = live.find(p);
    if (it == live.end()) {
        LogFAt(ELogLevel::Warning, "WARNING: 0x%lx deleted several times\n", (unsigned long)(uintptr_t)p);
        g_lock.Unlock();
        return;
    }
    live.erase(it);
    Block* b = HeaderOf(p);
    g_stats.liveBlocks--;
    g_stats.liveBytes -= b->size;
    b->freed = 1;
    if (b->prev) b->prev->next = b->next;
    else g_head = b->next;
    if (b->next) b->next->prev = b->prev;
    if (g_trace) LogF("%-60s(%4d) %8lx Freed %d bytes\n", b->file, b->line, (unsigned long)(uintptr_t)p, b->size);
    Quarantine(b);
    g_lock.Unlock();
}

void Free(void* p, const char*, int) { Free(p); }

bool CheckMemory(bool report) {
    bool ok = true;
    g_lock.Lock(__FILE__, __LINE__);
    for (Block* b = g_head; b; b = b->next) {
        if (GuardsIntact(b)) continue;
        ok = false;
        if (!report) break;
        char where[512];
        StrFormat(where, sizeof where, "%s(%d)", b->file, b->line);
        LogFAt(ELogLevel::Error, "%-80s %10d KiB %10d B MEMORY DAMAGE!\n", where, b->size / 1024, b->size);
    }
    g_lock.Unlock();
    return ok;
}

void ReportLeaks() {
    g_lock.Lock(__FILE__, __LINE__);
    // The summary is for the console; the dump of blocks for the log file.
    LogFAt(ELogLevel::Info, "\nLeaked memory: %d KiB, %d blocks\n", static_cast<int>(g_stats.liveBytes / 1024), g_stats.liveBlocks);
    if (g_stats.liveBlocks != 0) {
        Log("Dumping blocks to logger\n");
        for (Block* b = g_head; b; b = b->next) {
            if (b->freed) continue;
            char where[512];
            StrFormat(where, sizeof where, "%s(%d)", b->file, b->line);
            char line[1024];
            int n = StrFormat(line, sizeof line, "%-80s %8lx %10d B  ", where,
                              (unsigned long)(uintptr_t)UserOf(b), b->size);
            if (n > static_cast<int>(sizeof line) - 40) n = static_cast<int>(sizeof line) - 40;
            const unsigned char* data = UserOf(b);
            int shown = b->size < 32 ? b->size : 32;
            for (int i = 0; i < shown; ++i) {
                unsigned char c = data[i];
                line[n++] = (c >= 31 && c <= 127) ? static_cast<char>(c) : '.';
            }
            line[n++] = '\n';
            line[n] = 0;
            Log(line);
        }
    }
    g_lock.Unlock();
}

int GetLiveBlocks() {
    g_lock.Lock(__FILE__, __LINE__);
    int n = g_stats.liveBlocks;
    g_lock.Unlock();
    return n;
}

int GetQuarantinedBlocks() {
    g_lock.Lock(__FILE__, __LINE__);
    int n = g_quarantineCount;
    g_lock.Unlock();
    return n;
}

long long GetQuarantinedBytes() {
    g_lock.Lock(__FILE__, __LINE__);
    long long n = g_quarantineBytes;
    g_lock.Unlock();
    return n;
}

long long GetLiveBytes() {
    g_lock.Lock(__FILE__, __LINE__);
    long long n = g_stats.liveBytes;
    g_lock.Unlock();
    return n;
}

long long GetAllocations() {
    g_lock.Lock(__FILE__, __LINE__);
    long long n = g_stats.allocations;
    g_lock.Unlock();
    return n;
}

bool LeakReportRegistered() { return g_registered; }

} // namespace NVorn
