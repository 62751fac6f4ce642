// overlay.h - the effect overlay (F1): show time, loop range, a graph of the
// frame times of the last seconds, and the tree of the effects active now
// (each effect's PrintInfo line: local time, amount, keyword, name) with the
// CPU time of its update and render and the GPU time of its render, averaged
// over the last second.
//
// While the overlay is on it is the demo system's profiler: CPU times come
// from the performance counter, GPU times from GL timestamp queries that are
// read back kQueryLag frames later, so that no read waits for the GPU. Off,
// it issues no query and times nothing (the groups see a null profiler).
// Never drawn into a captured frame: the player does not create it there.
// Depends on: demo system (tree, profiler, hooks), effect group, the device,
// GL timer queries when the driver has them, transport (loop range).
#pragma once

#include "timeline/demosystem.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

struct CTexture;
class CTransport;

class COverlay : public CEffectProfiler, private CDemoHooks {
public:
    static const int kQueryLag = 4;     // frames between a query and its read
    // Effects whose render is timed on the GPU in one frame, taken in turn,
    // so that a tree of hundreds of effects is sampled over several frames
    // and still gives every effect its average over the last second. A
    // software rasteriser flushes its whole frame for every timestamp query
    // (measured here: tens of milliseconds with a hundred effects), so there
    // one effect is timed every kSoftwareGpuEvery frames.
    static const int kGpuPerFrame = 4;
    static const int kSoftwareGpuEvery = 10;
    static const int kMaxDepth = 64;    // nesting of timed effects
    static constexpr double kGraphSeconds = 4.0;

    COverlay();
    ~COverlay() override;
    COverlay(const COverlay&) = delete;
    COverlay& operator=(const COverlay&) = delete;

    bool IsOn() const { return m_on; }
    // Turns the overlay on or off for this demo system (sets or clears its
    // profiler) and logs it.
    void SetOn(CDemoSystem& demo, bool on);
    // A press of F1 toggles it.
    void HandleKeys(CDemoSystem& demo, bool f1Pressed);
    // The tree was replaced: timings of the old effects are dropped.
    void Forget();

    // Every frame, on or off: the frame's duration for the graph.
    void AddFrame(double seconds);
    // Every frame the overlay is on, before the demo system's Update: reads
    // the queries that are done and closes the averaging window each second.
    void BeginFrame();
    // Draws it over the frame (after the tree rendered).
    void Draw(CDemoSystem& demo, const CTexture* font, const CTransport& transport);

    // CEffectProfiler
    void BeginUpdate(CEffect& effect) override;
    void EndUpdate(CEffect& effect) override;
    void BeginRender(CEffect& effect) override;
    void EndRender(CEffect& effect) override;

    // The averaged timings of an effect in milliseconds per frame (< 0 when
    // not measured): for the drawing and for tests.
    struct STimes {
        double cpuUpdate = -1, cpuRender = -1, gpuRender = -1;
    };
    STimes GetTimes(const CEffect* effect) const;

private:
    struct SAccum {
        double cpuUpdate = 0, cpuRender = 0, gpuRender = 0;
        int gpuCount = 0;
    };
    struct SQueryPair {
        const CEffect* effect;
        unsigned begin, end;
    };
    void PrintInfo(CEffect& effect, const char* text, int x, float y) override;
    unsigned TakeQuery();
    void ReadQueries(int slot, bool wait);
    void DrawGraph(float x, float y, float width, float height);

    bool m_on = false;
    bool m_haveQueries = false;
    const CTexture* m_font = nullptr;

    uint64_t m_stack[kMaxDepth];
    int m_depth = 0;
    std::unordered_map<const CEffect*, SAccum> m_window;  // this second's sums
    std::unordered_map<const CEffect*, STimes> m_shown;   // last second's averages
    int m_windowFrames = 0;
    uint64_t m_windowStart = 0;

    std::vector<unsigned> m_freeQueries;
    std::vector<unsigned> m_allQueries;
    std::vector<SQueryPair> m_frames[kQueryLag];
    int m_slot = 0;
    unsigned m_openBegin[kMaxDepth]; // begin queries of renders not ended (0: none)
    int m_renderIndex = 0;           // renders begun this frame
    int m_gpuFirst = 0;              // first render index timed on the GPU this frame
    int m_gpuCount = 0;              // renders timed on the GPU this frame
    int m_gpuEvery = 1;              // frames between frames with GPU timing
    int m_frameNumber = 0;
    int m_lastRenderCount = 0;
    int m_renderDepth = 0;

    std::vector<float> m_frameTimes; // ring of frame durations, seconds
    int m_frameNext = 0;
    double m_graphTotal = 0;
};
