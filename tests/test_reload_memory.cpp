// test_reload_memory.cpp - a long session of reloads does not grow memory:
// the bundled show (generated into a scratch folder) is loaded on the real
// device and rebuilt 200 times by the player's live reload, rendering frames
// across the show in between; after every rebuild the tracked allocations
// (what the leak report at exit would list) are exactly those after the
// first, and the resident set stays flat.
#include "effects/effect_registry.h"
#include "gfx/ogldevice.h"
#include "player/musicclock.h"
#include "player/reload.h"
#include "player/screenhooks.h"
#include "sound/sound.h"
#include "support/gl_fixture.h"
#include "timeline/demosystem.h"
#include "timeline/showclocks.h"

#include <vorn/base/log.h>
#include <vorn/base/memorymanager.h>
#include <vorn/base/sys.h>
#include <vorn/func/imageformat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

const std::string kWork = "reload_memory_work";

// The clock the test sets by hand.
class CManualClock : public CShowClock {
public:
    void Start() override {}
    int GetTimeMs() override { return m_ms; }
    void SetTimeMs(int ms) override { m_ms = ms < 0 ? 0 : ms; }
    int m_ms = 0;
};

struct CTraceSink : NVorn::CLogSink {
    void Write(const char* text) override { fputs(text, stdout); }
};

void RenderAt(CDemoSystem& show, CManualClock& clock, double seconds) {
    clock.SetTimeMs(static_cast<int>(seconds * 1000));
    ResetTestFrame();
    show.Update();
    show.Render();
}

TEST(ReloadMemory, TwoHundredReloadsOfTheBundledShowKeepMemoryFlat) {
    ASSERT_NE(OpenTestDevice(), nullptr);
    std::string show = kWork + "/show";
    std::string prepare = "rm -rf '" + kWork + "' && mkdir -p '" + show + "/data/robot' && '" SHOWGEN_BIN "' '" + show +
                          "' > '" + kWork + "/showgen.log' 2>&1 && cp '" TEST_SOURCE_DIR "/show/data/script.txt' '" +
                          show + "/data/' && cp -r '" TEST_SOURCE_DIR "/show/data/parts' '" + show + "/data/'";
    ASSERT_EQ(system(prepare.c_str()), 0) << "the asset generator failed; see " << kWork << "/showgen.log";
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof(here)), nullptr);
    ASSERT_EQ(chdir(show.c_str()), 0);

    static CTraceSink trace;
    if (getenv("RELOAD_TRACE")) NVorn::AddLogSink(&trace);
    NVorn::RegisterImageFormats();
    RegisterEffectClasses();
    CManualClock clock;
    CScreenHooks hooks;
    {
        CDemoSystem demo;
        demo.SetClock(&clock);
        demo.SetHooks(&hooks);
        StartSound(false);
        CErrorBar bar;
        CLiveReload live(bar);
        live.BeginFirstLoad();
        ASSERT_TRUE(demo.Load());
        live.EndFirstLoad(demo);
        CDemoSystem* current = &demo;
        const double length = 120.0;
        int blocksAfterFirst = 0;
        long long bytesAfterFirst = 0;
        long residentAfterWarmUp = 0;
        const int kReloads = 200;
        double rebuildSeconds = 0;
        for (int i = 1; i <= kReloads; ++i) {
            auto before = std::chrono::steady_clock::now();
            current = live.Rebuild(*current, "test");
            rebuildSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
            ASSERT_FALSE(bar.IsShown()) << "reload " << i << " failed: " << bar.GetLines()[0];
            if (i == 1) {
                blocksAfterFirst = NVorn::GetLiveBlocks();
                bytesAfterFirst = NVorn::GetLiveBytes();
            } else {
                ASSERT_EQ(NVorn::GetLiveBlocks(), blocksAfterFirst) << "after reload " << i;
                ASSERT_EQ(NVorn::GetLiveBytes(), bytesAfterFirst) << "after reload " << i;
            }
            // A frame somewhere else in the show each time, so that effects
            // allocate what they make on first use before their tree goes.
            RenderAt(*current, clock, std::fmod(i * 7.31, length));
            if (i == 20) residentAfterWarmUp = NVorn::GetResidentKiB();
        }
        EXPECT_EQ(live.GetReloadCount(), kReloads);
        long growth = NVorn::GetResidentKiB() - residentAfterWarmUp;
        printf("[ RELOADS  ] %d reloads, %.1f ms each: %d blocks, %lld KiB tracked; resident %ld KiB after 20, growth %ld "
               "KiB after %d\n",
               kReloads, rebuildSeconds * 1000 / kReloads, blocksAfterFirst, bytesAfterFirst / 1024, residentAfterWarmUp,
               growth, kReloads);
        // The allocator's and the driver's caches wander by a few megabytes
        // from run to run (threads, fragmentation); a leaked tree of this
        // show (3 MB tracked, more in textures) would add half a gigabyte.
        EXPECT_LT(growth, 24 * 1024) << "resident memory grew by " << growth << " KiB over " << kReloads - 20 << " reloads";
    }
    ASSERT_EQ(chdir(here), 0);
    std::string clean = "rm -rf '" + kWork + "'";
    EXPECT_EQ(system(clean.c_str()), 0);
}

} // namespace
