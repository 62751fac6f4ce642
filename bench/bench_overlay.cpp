// bench_overlay.cpp - what the F1 effect overlay costs a frame: the same tree
// of 120 effects (groups of clears, the profiler's worst case of many cheap
// effects) updated and rendered with the overlay off (the groups see no
// profiler), with its timing on (counter reads and GL timestamp queries per
// effect, read back a few frames late), and with its drawing as well. The
// frame without the overlay is the peer; the ratios are the overlay's cost.
// Needs a display (run under xvfb-run): the real device and GL context.
#include "effects/effect_registry.h"
#include "gfx/ogldevice.h"
#include "player/overlay.h"
#include "player/transport.h"
#include "timeline/demosystem.h"

#include <vorn/func/stream.h>

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <string>

namespace {

class CManualClock : public CShowClock {
public:
    void Start() override {}
    int GetTimeMs() override { return 1000; }
    void SetTimeMs(int) override {}
};

struct CBenchShow {
    CManualClock clock;
    CDemoSystem demo;
    bool ready = false;

    CBenchShow() {
        if (!g_device->Open(640, 480, false)) return;
        glewInit();
        RegisterEffectClasses();
        std::string script = "palette {\n  dark (0.1 0.1 0.1 1)\n}\n";
        for (int g = 0; g < 12; ++g) {
            script += "group {\n  name part" + std::to_string(g) + "\n";
            for (int c = 0; c < 9; ++c) script += "  clear {\n    name c" + std::to_string(g * 10 + c) + "\n    color dark\n  }\n";
            script += "}\n";
        }
        CContainer root;
        NVorn::CMemoryReader reader(script.data(), static_cast<int>(script.size()));
        root.Parse(reader, "bench.txt");
        demo.SetClock(&clock);
        ready = demo.Build(root) && demo.GetEffects().Count() >= 120;
    }
    void Frame() {
        demo.Update();
        demo.Render();
    }
};

CBenchShow& Show() {
    static CBenchShow* show = new CBenchShow();
    return *show;
}

// glFinish per frame: the GPU's share is part of what a frame costs.
void BM_FrameOverlayOff(benchmark::State& state) {
    CBenchShow& show = Show();
    if (!show.ready) {
        state.SkipWithError("no display or the show did not build");
        return;
    }
    for (auto _ : state) {
        show.Frame();
        glFinish();
    }
}
BENCHMARK(BM_FrameOverlayOff)->Unit(benchmark::kMicrosecond);

void BM_FrameOverlayTiming(benchmark::State& state) {
    CBenchShow& show = Show();
    if (!show.ready) {
        state.SkipWithError("no display or the show did not build");
        return;
    }
    COverlay overlay;
    overlay.SetOn(show.demo, true);
    for (auto _ : state) {
        overlay.BeginFrame();
        show.Frame();
        glFinish();
    }
    overlay.SetOn(show.demo, false);
}
BENCHMARK(BM_FrameOverlayTiming)->Unit(benchmark::kMicrosecond);

void BM_FrameOverlayDrawn(benchmark::State& state) {
    CBenchShow& show = Show();
    if (!show.ready) {
        state.SkipWithError("no display or the show did not build");
        return;
    }
    COverlay overlay;
    CTransport transport;
    CTexture* font = g_device->LoadTexture(TEST_DATA_DIR "/../shows/capture/data/textures/smallfont.tga");
    overlay.SetOn(show.demo, true);
    for (auto _ : state) {
        overlay.BeginFrame();
        show.Frame();
        overlay.Draw(show.demo, font, transport);
        overlay.AddFrame(0.016);
        glFinish();
    }
    overlay.SetOn(show.demo, false);
    g_device->DestroyTexture(font);
}
BENCHMARK(BM_FrameOverlayDrawn)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
