// bench.cpp - the bench mode's run, its floor frame and its table.
#include "player/bench.h"

#include "effects/effect_gl.h"
#include "effects/effect_group.h"
#include "gfx/ogldevice.h"
#include "player/benchprofiler.h"
#include "script/container.h"
#include "timeline/demosystem.h"
#include "timeline/showclocks.h"

#include <vorn/base/log.h>
#include <vorn/base/memorymanager.h>
#include <vorn/base/sys.h>
#include <vorn/func/image.h>
#include <vorn/func/stream.h>

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Floor frames, half before the show's frames and half after, so that a
// machine whose load changes during the run weighs on both alike.
const int kFloorFrames = 120;
// Upper bound on the lines printed by each ranked list and by the allocation list.
const int kTopEffects = 10;

// Converts a counter interval to milliseconds.
double Ms(uint64_t from, uint64_t to) {
    return NVorn::CounterSeconds(from, to) * 1000.0;
}

// Frame times of one row: averages over every frame, the percentile over the
// frames that carried no sampled GPU timing of a deeper effect.
struct SRow {
    std::string name;
    double start = 0, end = 0;
    int frames = 0;
    double totalMs = 0;
    std::vector<float> cleanMs;
    double cpuMs = 0, gpuMs = 0;
    long long steadyAllocations = 0;
    int steadyFrames = 0;
    // False only for the floor row, whose start and end columns print as dashes.
    bool timed = true; // start and end are show times

    // Every frame counts in frames, totalMs and the CPU and GPU sums. Only clean frames (no
    // sampled deeper effect) enter the percentile list.
    void Add(double ms, bool clean, double cpu, double gpu) {
        ++frames;
        totalMs += ms;
        if (clean) cleanMs.push_back(static_cast<float>(ms));
        cpuMs += cpu;
        gpuMs += gpu;
    }
    double AverageMs() const {
        // Averages over the clean frames when there are any. Otherwise it falls back to every
        // frame, and gives 0 for a row with no frames.
        if (cleanMs.empty()) return frames ? totalMs / frames : 0.0;
        double sum = 0;
        for (float ms : cleanMs) sum += ms;
        return sum / static_cast<double>(cleanMs.size());
    }
    // Nearest rank: 99 % of the frames took at most this.
    double PercentileMs(double percent) const {
        if (cleanMs.empty()) return 0.0;
        // Sorts a copy, so cleanMs keeps its order and the method stays const.
        std::vector<float> sorted(cleanMs);
        // Example: 150 clean frames at 99 % give ceil(148.5) = 149, so the 149th smallest time is
        // returned. A single frame gives ceil(0.99) = 1, which is that frame.
        size_t rank = static_cast<size_t>(std::ceil(percent / 100.0 * static_cast<double>(sorted.size())));
        // Clamps the rank into 1..size, so percentages of 0 or above 100 still pick an element.
        rank = std::min(std::max<size_t>(rank, 1), sorted.size());
        std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(rank - 1), sorted.end());
        return sorted[rank - 1];
    }
};

std::string EffectLabel(const CEffect& effect) {
    std::string label = effect.name.IsEmpty() ? "(unnamed)" : effect.name.CStr();
    return label;
}

std::string EffectPlace(const CEffect& effect) {
    if (effect.sourceFile.IsEmpty()) return "";
    return std::string(effect.sourceFile.CStr()) + ":" + std::to_string(effect.sourceLine);
}

// The floor: a cleared frame, one full-screen textured quad and the glow.
class CFloorFrame {
public:
    // Builds a 512x512 RGBA texture: red follows x, green follows y, and blue alternates between
    // 200 and 40 in 32-pixel squares. It then parses a one-effect script for the bloom.
    CFloorFrame() {
        NVorn::CImage image;
        NVorn::CImage::CFormat rgba;
        rgba.Set(NVorn::CImage::CFormat::PRESET_RGBA8, 512, 512);
        image.Create(rgba);
        uint8_t* pixels = image.GetPixels();
        for (int y = 0; y < 512; ++y) {
            for (int x = 0; x < 512; ++x) {
                uint8_t* p = pixels + (y * 512 + x) * 4;
                // x / 2 stays within 0..255 for x below 512, so the cast never wraps.
                p[0] = static_cast<uint8_t>(x / 2);
                p[1] = static_cast<uint8_t>(y / 2);
                p[2] = static_cast<uint8_t>(((x / 32 + y / 32) & 1) ? 200 : 40);
                p[3] = 255;
            }
        }
        m_texture = g_device->CreateTexture(image);
        static const char kScript[] = "bloom {\n  factor 1\n}\n";
        // sizeof - 1 leaves the terminating NUL out of the parsed text.
        NVorn::CMemoryReader reader(kScript, static_cast<int>(sizeof(kScript) - 1));
        m_script.Parse(reader, "bench floor");
        // The bloom is created only if parsing produced a child; otherwise m_bloom stays null and
        // IsReady is false.
        if (m_script.GetChildCount() > 0) m_bloom = m_demo.CreateEffect("bloom", *m_script.GetChild(0));
    }
    ~CFloorFrame() {
        // The effects are released before the texture is destroyed.
        m_demo.ReleaseEffects();
        if (m_texture) g_device->DestroyTexture(m_texture);
    }
    CFloorFrame(const CFloorFrame&) = delete;
    CFloorFrame& operator=(const CFloorFrame&) = delete;

    bool IsReady() const { return m_texture && m_bloom; }

    // Draws one floor frame and adds it to row.
    void Run(SRow& row) {
        uint64_t start = NVorn::GetCounter();
        long long allocations = NVorn::GetAllocations();
        g_device->ResetState();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // The quad is drawn in a 2D view of 640x480 units.
        g_device->Begin2D(640, 480);
        g_device->SetBlend(false);
        glDisable(GL_DEPTH_TEST);
        g_device->BindTexture(0, m_texture);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        DrawFullScreenQuad();
        g_device->End2D();
        m_bloom->Update(m_time, 0);
        m_bloom->Render(m_time, 0);
        // calls marks the end of the issued GL calls (the CPU column). drawn marks the end of
        // glFinish (the GPU column). end, after Present, is the frame time.
        uint64_t calls = NVorn::GetCounter();
        glFinish();
        uint64_t drawn = NVorn::GetCounter();
        g_device->Present();
        uint64_t end = NVorn::GetCounter();
        // Floor frames are always clean and always count as steady.
        row.Add(Ms(start, end), true, Ms(start, calls), Ms(start, drawn));
        row.steadyAllocations += NVorn::GetAllocations() - allocations;
        row.steadyFrames += 1;
        // The bloom's time advances by a fixed 1/30 s per floor frame, whatever the run's fps.
        m_time += 1.0f / 30.0f;
    }

private:
    CDemoSystem m_demo;
    CContainer m_script;
    CEffect* m_bloom = nullptr;
    CTexture* m_texture = nullptr;
    float m_time = 0;
};

// Prints one table line. The two ratio columns appear only when a floor row is given and both its
// average and its p99 are positive; otherwise they stay blank.
void PrintRow(const SRow& row, const SRow* floor) {
    double average = row.AverageMs();
    double p99 = row.PercentileMs(99);
    char times[64];
    if (row.timed) snprintf(times, sizeof(times), "%8.3f %8.3f", row.start, row.end);
    else snprintf(times, sizeof(times), "%8s %8s", "-", "-");
    char ratio[32] = "";
    if (floor && floor->AverageMs() > 0 && floor->PercentileMs(99) > 0)
        snprintf(ratio, sizeof(ratio), " %6.2f %6.2f", average / floor->AverageMs(), p99 / floor->PercentileMs(99));
    // Divisor for the per-frame CPU and GPU columns, kept at 1 for a row with no frames.
    int frames = row.frames ? row.frames : 1;
    char allocations[32];
    if (row.steadyFrames) snprintf(allocations, sizeof(allocations), "%8.2f", double(row.steadyAllocations) / row.steadyFrames);
    else snprintf(allocations, sizeof(allocations), "%8s", "-");
    // fps comes from the average frame time: for example, 20 ms gives 50 frames per second.
    printf("%-14s %s %7d %8.2f %8.2f %7.1f %7.2f %7.2f %s%s\n", row.name.c_str(), times, row.frames, average, p99,
           average > 0 ? 1000.0 / average : 0.0, row.cpuMs / frames, row.gpuMs / frames, allocations, ratio);
}

struct SRanked {
    const CEffect* effect;
    double totalMs;
    double perFrame;
    int frames;
};

void PrintTop(const char* title, std::vector<SRanked>& ranked) {
    // Sorts the caller's vector in place, largest total first, then prints at most kTopEffects
    // entries.
    std::sort(ranked.begin(), ranked.end(), [](const SRanked& a, const SRanked& b) { return a.totalMs > b.totalMs; });
    printf("\n%s\n", title);
    printf("  %-18s %-14s %9s %7s %9s  %s\n", "name", "keyword", "total s", "frames", "ms/frame", "where");
    for (size_t i = 0; i < ranked.size() && i < static_cast<size_t>(kTopEffects); ++i) {
        const CEffect& e = *ranked[i].effect;
        printf("  %-18s %-14s %9.3f %7d %9.3f  %s\n", EffectLabel(e).c_str(), e.GetKeyword(), ranked[i].totalMs / 1000.0,
               ranked[i].frames, ranked[i].perFrame, EffectPlace(e).c_str());
    }
}

// Effects that allocate in frames after their first second.
void PrintAllocating(const std::unordered_map<const CEffect*, CBenchProfiler::STotals>& totals) {
    std::vector<std::pair<const CEffect*, double>> list;
    for (const auto& entry : totals) {
        // Group effects are left out: End measures a call's allocations as a count difference, so
        // a group's figure also contains the allocations of the children it calls.
        if (dynamic_cast<const CEffect_Group*>(entry.first)) continue;
        // An effect is listed only when it had steady frames and allocated in them; the list is
        // ordered by allocations per steady frame.
        if (entry.second.steadyFrames && entry.second.steadyAllocations)
            list.emplace_back(entry.first, double(entry.second.steadyAllocations) / entry.second.steadyFrames);
    }
    std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    printf("\nEffects allocating in steady frames (after their first second): %d\n", static_cast<int>(list.size()));
    for (size_t i = 0; i < list.size() && i < static_cast<size_t>(kTopEffects); ++i) {
        const CEffect& e = *list[i].first;
        printf("  %-18s %-14s %8.2f allocations/frame  %s\n", EffectLabel(e).c_str(), e.GetKeyword(), list[i].second,
               EffectPlace(e).c_str());
    }
}

} // namespace

// Example: top-level children ending at 30 s, 60 s and kEndOfShow give 60. Passive children are
// skipped. A root that is not a group, or one with no child ending early, gives -1.
double GetShowEnd(const CDemoSystem& demo) {
    const CEffect_Group* root = dynamic_cast<const CEffect_Group*>(demo.GetRoot());
    if (!root) return -1;
    double end = -1;
    for (int i = 0; i < root->GetChildren().Count(); ++i) {
        const CEffect* child = root->GetChildren()[i];
        if (child->passive || child->endtime >= kEndOfShow) continue;
        end = std::max(end, static_cast<double>(child->endtime));
    }
    return end;
}

int RunBench(CDemoSystem& demo, CFixedStepClock& clock, const SBenchRun& run) {
    // Example: 0 to 10 s at 30 fps gives exactly 300. The 1e-6 keeps a product that lands just
    // above a whole number, such as 300.0000001, from rounding up to 301.
    const int total = static_cast<int>(std::ceil((run.to - run.from) * run.fps - 1e-6));
    if (total < 1) {
        NVorn::LogF("[BENCH] Nothing to play between %.3f s and %.3f s\n", run.from, run.to);
        return 1;
    }
    // The rows: the top-level effects with a place on the timeline (the
    // sections) that overlap the range, in timeline order. Effects that run
    // through the whole show (the clock, the palette, resources) are in the
    // whole range's row; when every effect does, each gets a row.
    std::vector<const CEffect*> sections;
    if (const CEffect_Group* root = dynamic_cast<const CEffect_Group*>(demo.GetRoot())) {
        // When no top-level child ends before the show's end, the children that run to the end are
        // kept as rows instead of being skipped.
        bool anyTimed = GetShowEnd(demo) >= 0;
        for (int i = 0; i < root->GetChildren().Count(); ++i) {
            const CEffect* child = root->GetChildren()[i];
            if (child->passive || (anyTimed && child->endtime >= kEndOfShow)) continue;
            // Treats the range as half-open: a section that ends exactly at from, or starts
            // exactly at to, gets no row.
            if (child->endtime <= run.from || child->starttime >= run.to) continue;
            sections.push_back(child);
        }
    }
    // A stable sort keeps sections with equal start times in script order.
    std::stable_sort(sections.begin(), sections.end(),
                     [](const CEffect* a, const CEffect* b) { return a->starttime < b->starttime; });
    std::vector<SRow> rows(sections.size());
    for (size_t i = 0; i < sections.size(); ++i) {
        const CEffect& s = *sections[i];
        rows[i].name = s.name.IsEmpty() ? std::string("(") + s.GetKeyword() + ")" : s.name.CStr();
        rows[i].start = s.starttime;
        rows[i].end = s.endtime;
        rows[i].frames = 0;
    }
    SRow range;
    range.name = "whole range";
    range.start = run.from;
    range.end = run.to;
    SRow floor;
    floor.name = "floor";
    floor.timed = false;

    NVorn::LogF("[BENCH] %d frames at %g frames/s from %.3f s to %.3f s, and %d floor frames\n", total, run.fps, run.from,
                run.to, kFloorFrames);
    CFloorFrame* floorFrame = nullptr;

    CBenchProfiler profiler;
    // A section needs this many frames of the run, about one second (30 at 30 fps), before its
    // allocations count as steady.
    const int steadyAfter = static_cast<int>(std::ceil(run.fps));
    profiler.SetSteadyAfter(steadyAfter);
    // Stores the run frame in which each section was first active, or -1 until then.
    std::vector<int> firstFrames(sections.size(), -1);
    // The demo's current profiler is saved and put back after the loop, on the stop path as well.
    CEffectProfiler* previousProfiler = demo.GetProfiler();
    demo.SetProfiler(&profiler);
    double firstFrameSeconds = -1;
    bool stopped = false;
    for (int frame = 0; frame < total && !stopped; ++frame) {
        double showTime = clock.GetSeconds();
        // Odd frames time one deeper effect on the GPU. Even frames carry no sampling waits, so
        // the averages and percentiles come from them.
        bool sampled = frame % 2 == 1;
        uint64_t start = NVorn::GetCounter();
        long long allocations = NVorn::GetAllocations();
        run.prepareFrame();
        profiler.BeginFrame(sampled);
        demo.Update();
        demo.Render();
        // Waits for the GPU, so each frame time includes its drawing.
        glFinish();
        g_device->Present();
        uint64_t end = NVorn::GetCounter();
        allocations = NVorn::GetAllocations() - allocations;
        double ms = Ms(start, end);
        // Only the first frame sets this: the time from the player's start to this frame on
        // screen.
        if (firstFrameSeconds < 0) firstFrameSeconds = NVorn::CounterSeconds(run.runStart, end);
        // The whole range's CPU is the top-level CPU of the frame. Its GPU starts at 0 here and
        // gets the sum of the top-level GPU times on the next line.
        range.Add(ms, !sampled, profiler.GetFrameCpuMs(), 0);
        for (const auto& g : profiler.GetTopLevelGpu()) range.gpuMs += g.second;
        range.steadyAllocations += allocations;
        range.steadyFrames += 1;
        for (size_t i = 0; i < sections.size(); ++i) {
            const CEffect* s = sections[i];
            // The show time is read before the clock advances, so a section's row gets only the
            // frames in which it was active at that time.
            if (!s->IsActiveAt(static_cast<float>(showTime))) continue;
            double cpu = 0, gpu = 0;
            for (const auto& c : profiler.GetTopLevelCpu()) if (c.first == s) cpu = c.second;
            for (const auto& g : profiler.GetTopLevelGpu()) if (g.first == s) gpu = g.second;
            rows[i].Add(ms, !sampled, cpu, gpu);
            if (firstFrames[i] < 0) firstFrames[i] = frame;
            // A section's frame is steady once it is at least 1 s past its start in show time and
            // has been active for steadyAfter frames of this run.
            if (showTime - s->starttime >= 1.0 && frame - firstFrames[i] >= steadyAfter) {
                rows[i].steadyAllocations += allocations;
                rows[i].steadyFrames += 1;
            }
        }
        clock.NextFrame();
        // The floor's first half after the show's first frame, so that the
        // time to the first frame is the show's own.
        if (frame == 0) {
            floorFrame = VORN_NEW(CFloorFrame);
            if (floorFrame->IsReady()) {
                for (int i = 0; i < kFloorFrames / 2; ++i) floorFrame->Run(floor);
            } else {
                NVorn::Log("[BENCH] The floor frame cannot be drawn (no texture or no bloom)\n");
            }
        }
        // Escape or a failed message pump ends the run early.
        if (g_device->IsKeyDown(kKeyEscape) || !g_device->PumpMessages()) stopped = true;
    }
    // The second half runs only when the run was not stopped. kFloorFrames - kFloorFrames / 2
    // covers an odd count.
    if (floorFrame && floorFrame->IsReady() && !stopped) {
        for (int i = 0; i < kFloorFrames - kFloorFrames / 2; ++i) floorFrame->Run(floor);
    }
    VORN_DELETE(floorFrame);
    demo.SetProfiler(previousProfiler);
    if (stopped) {
        NVorn::LogF("[BENCH] Stopped after %d of %d frames: no table\n", clock.GetFrame(), total);
        return 1;
    }

    printf("\nBench: %d frames at %g frames/s over %.3f-%.3f s of show time; first frame on screen %.3f s after the start\n",
           total, run.fps, run.from, run.to, firstFrameSeconds);
    printf("Frame times end with glFinish. avg and p99 over the frames without a sampled deeper effect (every other\n"
           "frame); cpu: our update+render calls; gpu: the section's render from an idle pipeline to glFinish; alloc:\n"
           "tracked allocations per frame after the section's first second (of show and of this run); x floor: avg and p99 over the floor's.\n\n");
    printf("%-14s %8s %8s %7s %8s %8s %7s %7s %7s %8s %6s %6s\n", "section", "start", "end", "frames", "avg ms", "p99 ms",
           "fps", "cpu ms", "gpu ms", "alloc/f", "x avg", "x p99");
    // The floor serves as the reference only if any floor frames were drawn; otherwise no ratios
    // are printed.
    const SRow* reference = floor.frames ? &floor : nullptr;
    for (const SRow& row : rows) PrintRow(row, reference);
    // The floor's own line compares it with itself, so its ratios are 1.
    PrintRow(floor, reference);
    PrintRow(range, reference);

    std::vector<SRanked> gpu, cpu;
    for (const auto& entry : profiler.GetTotals()) {
        const CEffect* effect = entry.first;
        const CBenchProfiler::STotals& t = entry.second;
        // Groups are skipped, and so are effects with no update frames, since frames counts
        // updates only.
        if (dynamic_cast<const CEffect_Group*>(effect) || !t.frames) continue;
        cpu.push_back(SRanked{effect, t.cpuMs, t.cpuMs / t.frames, t.frames});
        if (t.gpuSamples) {
            // Example: 3 GPU samples totalling 6 ms give 2 ms per frame. Over 300 frames run, that
            // estimates 600 ms in total.
            double perFrame = t.gpuMs / t.gpuSamples;
            gpu.push_back(SRanked{effect, perFrame * t.frames, perFrame, t.frames});
        }
    }
    PrintTop("Most GPU time (sampled in turn, estimated over the frames each effect ran):", gpu);
    PrintTop("Most CPU time (update+render):", cpu);
    PrintAllocating(profiler.GetTotals());
    // The table goes to standard output, which is flushed before returning.
    fflush(stdout);
    return 0;
}
