// benchprofiler.h - the bench mode's per-effect timing: where each frame's
// time goes, effect by effect, over a whole run.
//
// It sits on the same timing points as the F1 overlay (the demo system's
// CEffectProfiler, called by every group around each active child), but it
// keeps run totals instead of a one-second window, and it measures the GPU
// side by bounding work with glFinish instead of timestamp queries: on a
// software rasteriser a query flushes the frame anyway, and the bench wants
// the cost of each effect's drawing however the driver schedules it.
//
//  - CPU: the time inside each effect's Update and Render calls (the
//    driver's work done inside those calls included), less the waits the
//    profiler itself adds.
//  - GPU: from an idle pipeline (glFinish before) to the end of the
//    effect's drawing (glFinish after its Render returns). Top-level effects
//    are measured so every frame; deeper effects one in turn on sampled
//    frames only, so that the unsampled frames carry no extra waits.
//  - Allocations: tracked allocations made inside each Update and Render.
// Depends on: demo system's profiler interface, effect, memory manager
// (allocation count), GL (glFinish), sys (counter).
#pragma once

#include "timeline/effectprofiler.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

class CEffect;

class CBenchProfiler : public CEffectProfiler {
public:
    static const int kMaxDepth = 64;

    // Run totals of one effect.
    struct STotals {
        double cpuMs = 0;        // update + render, every frame it ran
        double gpuMs = 0;        // sum of the GPU samples
        int gpuSamples = 0;
        int frames = 0;          // frames it was updated in
        long long steadyAllocations = 0; // made in steady frames (see SetSteadyAfter)
        int steadyFrames = 0;
        int firstFrame = -1;     // the run's frame it first ran in
    };

    // An effect's frame is steady once its local time is 1 s or more and it
    // has run for frames frames of this run (its first frames in a run that
    // starts mid-show still publish their values for the first time).
    void SetSteadyAfter(int frames) { m_steadyAfter = frames; }
    // sampled: this frame times one deeper effect on the GPU (in turn).
    void BeginFrame(bool sampled);
    // This frame's CPU time of the top-level effects, and the GPU time of
    // each top-level effect that rendered (effect, ms), valid after Render.
    double GetFrameCpuMs() const { return m_frameCpu; }
    const std::vector<std::pair<const CEffect*, double>>& GetTopLevelGpu() const { return m_topGpu; }
    const std::vector<std::pair<const CEffect*, double>>& GetTopLevelCpu() const { return m_topCpu; }
    const std::unordered_map<const CEffect*, STotals>& GetTotals() const { return m_totals; }

    // CEffectProfiler
    void BeginUpdate(CEffect& effect) override;
    void EndUpdate(CEffect& effect) override;
    void BeginRender(CEffect& effect) override;
    void EndRender(CEffect& effect) override;

private:
    struct SOpen {
        uint64_t start = 0;
        double waitedBefore = 0;   // m_waited when the call began
        long long allocations = 0; // allocation count when the call began
        bool gpu = false;          // bounded by glFinish
    };
    void Begin(bool render);
    void End(CEffect& effect, bool render);
    double Finish(); // glFinish, adds its time to m_waited; returns the counter after it

    SOpen m_open[kMaxDepth];
    int m_depth = 0;
    double m_waited = 0;        // ms spent in the profiler's own glFinish calls
    int m_renderIndex = 0;
    int m_sampleIndex = -1;     // render index timed on the GPU this frame (-1: none)
    int m_nextSample = 0;
    int m_lastRenderCount = 0;
    double m_frameCpu = 0;
    std::vector<std::pair<const CEffect*, double>> m_topGpu;
    std::vector<std::pair<const CEffect*, double>> m_topCpu;
    std::unordered_map<const CEffect*, STotals> m_totals;
    uint64_t m_finishEnd = 0;
    int m_frame = -1;
    int m_steadyAfter = 30;
};
