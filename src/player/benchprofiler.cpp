// benchprofiler.cpp - per-effect CPU, GPU and allocation totals of a bench run.
#include "player/benchprofiler.h"

#include "timeline/effect.h"

#include <vorn/base/memorymanager.h>
#include <vorn/base/sys.h>

#include <GL/glew.h>

namespace {

double Ms(uint64_t from, uint64_t to) {
    return NVorn::CounterSeconds(from, to) * 1000.0;
}

// Adds ms to the effect's entry by linear search, or appends a new entry for an effect not yet
// listed.
void AddTo(std::vector<std::pair<const CEffect*, double>>& list, const CEffect* effect, double ms) {
    for (auto& entry : list) {
        if (entry.first == effect) {
            entry.second += ms;
            return;
        }
    }
    list.emplace_back(effect, ms);
}

} // namespace

void CBenchProfiler::BeginFrame(bool sampled) {
    // Keeps the previous frame's render count when it rendered anything, so sampling can choose
    // among that many render calls.
    if (m_renderIndex > 0) m_lastRenderCount = m_renderIndex;
    m_renderIndex = 0;
    ++m_frame;
    m_depth = 0;
    m_frameCpu = 0;
    m_topGpu.clear();
    m_topCpu.clear();
    m_sampleIndex = -1;
    // Round robin: if the last frame had 5 render calls, successive sampled frames time indices 0,
    // 1, 2, 3, 4, 0, and so on.
    if (sampled && m_lastRenderCount > 0) {
        if (m_nextSample >= m_lastRenderCount) m_nextSample = 0;
        m_sampleIndex = m_nextSample++;
    }
}

double CBenchProfiler::Finish() {
    // The time spent waiting here accumulates in m_waited so that End can subtract it from CPU
    // times. m_finishEnd records when the GPU went idle.
    uint64_t before = NVorn::GetCounter();
    glFinish();
    m_finishEnd = NVorn::GetCounter();
    m_waited += Ms(before, m_finishEnd);
    return m_waited;
}

void CBenchProfiler::Begin(bool render) {
    // Depth increases even beyond kMaxDepth, so every End still matches its Begin; calls that deep
    // are not timed.
    int depth = m_depth++;
    if (depth >= kMaxDepth) return;
    SOpen& open = m_open[depth];
    open.gpu = false;
    if (render) {
        int index = m_renderIndex++;
        // Top-level render calls are always bounded by glFinish; deeper render calls are bounded
        // only at the sampled index.
        if (depth == 0 || index == m_sampleIndex) {
            Finish();
            open.gpu = true;
        }
    }
    // The snapshots are taken after the opening glFinish, so that wait is counted neither in the
    // call's CPU time nor as a wait inside it.
    open.waitedBefore = m_waited;
    open.allocations = NVorn::GetAllocations();
    open.start = NVorn::GetCounter();
}

void CBenchProfiler::End(CEffect& effect, bool render) {
    uint64_t now = NVorn::GetCounter();
    int depth = --m_depth;
    // An End without a matching Begin resets the depth to 0 and records nothing.
    if (depth < 0) {
        m_depth = 0;
        return;
    }
    if (depth >= kMaxDepth) return;
    const SOpen& open = m_open[depth];
    // Example: a 5 ms call that contains 2 ms of nested glFinish waits is charged 3 ms of CPU.
    double cpu = Ms(open.start, now) - (m_waited - open.waitedBefore);
    if (cpu < 0) cpu = 0;
    long long allocations = NVorn::GetAllocations() - open.allocations;
    STotals& totals = m_totals[&effect];
    totals.cpuMs += cpu;
    // Frames are counted on updates only, so an effect that is both updated and rendered counts
    // once per frame.
    if (!render) totals.frames += 1;
    if (totals.firstFrame < 0) totals.firstFrame = m_frame;
    if (effect.localtime >= 1.0f && m_frame - totals.firstFrame >= m_steadyAfter) {
        totals.steadyAllocations += allocations;
        if (!render) totals.steadyFrames += 1;
    }
    if (depth == 0) {
        m_frameCpu += cpu;
        AddTo(m_topCpu, &effect, cpu);
    }
    // The closing glFinish comes after now was read, so it adds to m_waited but not to this call's
    // CPU time. The GPU time runs from the call's start to the end of that wait.
    if (render && open.gpu) {
        Finish();
        double gpu = Ms(open.start, m_finishEnd);
        totals.gpuMs += gpu;
        totals.gpuSamples += 1;
        if (depth == 0) AddTo(m_topGpu, &effect, gpu);
    }
}

void CBenchProfiler::BeginUpdate(CEffect&) { Begin(false); }
void CBenchProfiler::EndUpdate(CEffect& effect) { End(effect, false); }
void CBenchProfiler::BeginRender(CEffect&) { Begin(true); }
void CBenchProfiler::EndRender(CEffect& effect) { End(effect, true); }
