// bench.h - the bench mode (-bench): plays a range of the show on a fixed
// clock as fast as frames render, into the window, silently and without
// writing frames, and prints to standard output a plain table of where the
// time goes:
//  - one row per top-level effect of the script (the show's sections), in
//    timeline order: start, end, frames, average and 99th-percentile frame
//    time, frames per second, CPU and GPU time per frame (see
//    benchprofiler.h for how each is measured) and tracked allocations per
//    steady frame (a frame after the effect's first second);
//  - a floor row measured in the same run (half before the show's frames,
//    half after): a frame that only clears, draws one full-screen textured
//    quad and runs "bloom" at factor 1, with each row's average and 99th
//    percentile as a multiple of the floor's;
//  - the whole range, the time from the start of the run to the first frame
//    on screen, and the ten effects with the most GPU and the most CPU time.
// Every frame ends with glFinish, so a frame's time includes its drawing.
// Depends on: demo system, effect group, show clocks, bench profiler, the
// device, the script container (the floor's bloom), memory manager.
#pragma once

#include <cstdint>
#include <functional>

class CDemoSystem;
class CFixedStepClock;

// The show's last moment: the latest end of a top-level effect that ends
// before the end of the show; < 0 when every top-level effect runs to it.
double GetShowEnd(const CDemoSystem& demo);

struct SBenchRun {
    double from = 0;       // show seconds of the first frame
    double to = 0;         // show seconds, exclusive
    double fps = 30;       // frames per show second
    uint64_t runStart = 0; // counter when the player started (for the time to the first frame)
    // Sets the view and the frame's matrices before each frame of the show.
    std::function<void()> prepareFrame;
};

// Runs the bench on a loaded show whose clock is clock. 0 after the table
// was printed; 1 when there is nothing to play or the run was stopped.
int RunBench(CDemoSystem& demo, CFixedStepClock& clock, const SBenchRun& run);
