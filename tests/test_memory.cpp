// Tracked allocation: guards, double free, the leak report's exact format, and
// the log's printf front end.
#include "support/capture_sink.h"

#include <vorn/base/memorymanager.h>
#include <vorn/base/sys.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

using namespace NVorn;

namespace {
std::string Hex(const void* p) {
    char b[32];
    snprintf(b, sizeof b, "%lx", (unsigned long)(uintptr_t)p);
    return b;
}
} // namespace

TEST(Memory, BlocksAreCountedAndAligned) {
    int blocks = GetLiveBlocks();
    long long bytes = GetLiveBytes();
    void* p = VORN_ALLOC(100);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    EXPECT_EQ(GetLiveBlocks(), blocks + 1);
    EXPECT_EQ(GetLiveBytes(), bytes + 100);
    VORN_FREE(p);
    EXPECT_EQ(GetLiveBlocks(), blocks);
    EXPECT_EQ(GetLiveBytes(), bytes);
    EXPECT_TRUE(LeakReportRegistered());
}

TEST(Memory, BackGuardDamageIsReportedOnlyWhenAsked) {
    CCaptureSink log;
    unsigned char* p = static_cast<unsigned char*>(VORN_ALLOC(10));
    int line = __LINE__ - 1;
    EXPECT_TRUE(CheckMemory(true));
    p[10] = 0; // one byte past the end
    EXPECT_FALSE(CheckMemory(false));
    EXPECT_EQ(log.Text(), "");
    EXPECT_FALSE(CheckMemory(true));
    char where[256];
    snprintf(where, sizeof where, "%s(%d)", __FILE__, line);
    char expected[512];
    snprintf(expected, sizeof expected, "%-80s %10d KiB %10d B MEMORY DAMAGE!\n", where, 0, 10);
    EXPECT_EQ(log.Text(), expected);
    p[10] = 0xFE; // mend it so later checks pass
    EXPECT_TRUE(CheckMemory(true));
    VORN_FREE(p);
}

TEST(Memory, FrontGuardDamageIsFound) {
    CCaptureSink log;
    unsigned char* p = static_cast<unsigned char*>(VORN_ALLOC(4));
    p[-1] = 0;
    EXPECT_FALSE(CheckMemory(true));
    EXPECT_TRUE(log.Contains("MEMORY DAMAGE!"));
    p[-1] = 0xFE;
    VORN_FREE(p);
}

TEST(Memory, DoubleFreeWarnsWithTheAddressAndChangesNothing) {
    CCaptureSink log;
    void* p = VORN_ALLOC(24);
    VORN_FREE(p);
    int blocks = GetLiveBlocks();
    long long bytes = GetLiveBytes();
    // Allocate in between so the released memory is likely reused: the second
    // free must still be recognised without reading it.
    void* q = VORN_ALLOC(24);
    VORN_FREE(p);
    EXPECT_EQ(log.Text(), "WARNING: 0x" + Hex(p) + " deleted several times\n");
    EXPECT_EQ(GetLiveBlocks(), blocks + 1);
    EXPECT_EQ(GetLiveBytes(), bytes + 24);
    VORN_FREE(q);
    VORN_FREE(nullptr); // ignored
    EXPECT_EQ(GetLiveBlocks(), blocks);
}

// The quarantine of freed blocks is bounded in bytes as well as in blocks:
// an array grown one element at a time frees ever larger copies, and 256 of
// them held back cost hundreds of megabytes. Small blocks still wait there.
TEST(Memory, TheQuarantineIsBoundedInBytesAndBlocks) {
    const long long kBound = 8ll << 20;
    for (int i = 0; i < 64; ++i) {
        void* p = VORN_ALLOC(1 << 20); // 64 MiB freed in all
        VORN_FREE(p);
        EXPECT_LE(GetQuarantinedBytes(), kBound);
    }
    EXPECT_GE(GetQuarantinedBytes(), kBound - (1 << 20)); // it still holds what fits
    void* huge = VORN_ALLOC(16 << 20);
    VORN_FREE(huge); // larger than the bound: straight back to the system
    EXPECT_LE(GetQuarantinedBytes(), kBound);
    for (int i = 0; i < 1000; ++i) VORN_FREE(VORN_ALLOC(8));
    EXPECT_EQ(GetQuarantinedBlocks(), 256);
    // A recent small block's second free is still recognised.
    CCaptureSink log;
    void* p = VORN_ALLOC(24);
    VORN_FREE(p);
    VORN_FREE(p);
    EXPECT_NE(log.Text().find("deleted several times"), std::string::npos);
}

TEST(Memory, LeakReportDumpsNewestFirstInTheExactFormat) {
    CCaptureSink log;
    char* a = static_cast<char*>(VORN_ALLOC(40));
    int lineA = __LINE__ - 1;
    memcpy(a, "abc\0", 4);
    for (int i = 4; i < 40; ++i) a[i] = static_cast<char>('A' + i);
    a[5] = 7; // unprintable
    char* b = static_cast<char*>(VORN_ALLOC(3));
    int lineB = __LINE__ - 1;
    memcpy(b, "xyz", 3);
    ReportLeaks();
    std::string text = log.Text();

    char head[128];
    snprintf(head, sizeof head, "\nLeaked memory: %d KiB, %d blocks\nDumping blocks to logger\n",
             (int)(GetLiveBytes() / 1024), GetLiveBlocks());
    EXPECT_EQ(text.rfind(head, 0), 0u) << text;

    auto row = [](int line, const void* p, int size, const std::string& bytes) {
        char where[256], out[512];
        snprintf(where, sizeof where, "%s(%d)", __FILE__, line);
        snprintf(out, sizeof out, "%-80s %8lx %10d B  ", where, (unsigned long)(uintptr_t)p, size);
        return std::string(out) + bytes + "\n";
    };
    std::string dumpA = "abc.E.";
    for (int i = 6; i < 32; ++i) dumpA += static_cast<char>('A' + i);
    std::string rowA = row(lineA, a, 40, dumpA);
    std::string rowB = row(lineB, b, 3, "xyz");
    size_t atA = text.find(rowA), atB = text.find(rowB);
    ASSERT_NE(atA, std::string::npos) << text;
    ASSERT_NE(atB, std::string::npos) << text;
    EXPECT_LT(atB, atA); // newest first
    VORN_FREE(a);
    VORN_FREE(b);
}

TEST(Memory, ObjectsAreCreatedAndDestroyedThroughTheTracker) {
    struct Base {
        virtual ~Base() {}
        int x = 1;
    };
    struct Other {
        virtual ~Other() {}
        int y = 2;
    };
    static int destroyed = 0;
    struct Derived : Other, Base {
        ~Derived() override { ++destroyed; }
        char pad[100];
    };
    int blocks = GetLiveBlocks();
    Base* p = VORN_NEW(Derived); // a base not at offset 0 of the block
    EXPECT_EQ(GetLiveBlocks(), blocks + 1);
    VORN_DELETE(p);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(GetLiveBlocks(), blocks);
}

TEST(Log, FormatsWithoutSinksAndReachesEverySinkInOrder) {
    LogF("nobody hears %d\n", 1); // no sink: formatted and dropped
    CCaptureSink first, second;
    LogF("%s=%d\n", "x", 42);
    EXPECT_EQ(first.Text(), "x=42\n");
    EXPECT_EQ(second.Text(), "x=42\n");
    std::string longText(5000, 'q');
    first.Clear();
    LogF("%s", longText.c_str());
    EXPECT_EQ(first.Text().size(), 4095u); // truncated, never overrun
}

TEST(LogDeathTest, FailedAssertLogsAndAborts) {
    EXPECT_DEATH(
        {
            CCaptureSink log;
            class Err : public CLogSink {
                void Write(const char* t) override { fputs(t, stderr); }
            } err;
            AddLogSink(&err);
            Assert("here.cpp", 12, false);
        },
        "ASSERT: here.cpp:12");
    Assert("here.cpp", 13, true); // true costs nothing
}
