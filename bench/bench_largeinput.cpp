// Large scripts: the load's time (and the tracked allocator's peak) must grow
// linearly with the script. Each case runs at doubling sizes; time per item
// (the "items_per_second" rate) stays flat when the growth is linear and
// halves at every step when it is quadratic. The live_MiB counter is what
// the loaded script holds in tracked memory; peak_MiB (appends) the most the
// array held while growing.
//
//   plain lines:    a block of N plain value lines, parsed and built
//   colour lines:   a midicubes "colors" block of N colour lines
//   greet lines:    a gitstext "text" block of N lines of 1,000 letters
//   grown appends:  N appends to an engine array through AddGrown
//
// There is no outside implementation to compare with; the reference is the
// rate at the smallest size.
#include "script/container.h"
#include "timeline/demosystem.h"
#include "effects/effect_registry.h"

#include <vorn/base/memorymanager.h>
#include <vorn/func/growarray.h>
#include <vorn/func/stream.h>

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Parses and builds the script once; the tracked bytes the loaded tree and
// effects hold go to the live_MiB counter.
void LoadOnce(const std::string& text, benchmark::State& state) {
    long long before = NVorn::GetLiveBytes();
    NVorn::CMemoryReader reader(text.data(), static_cast<int>(text.size()));
    CContainer root;
    root.Parse(reader, "bench.txt");
    CDemoSystem demo;
    demo.Build(root);
    long long live = NVorn::GetLiveBytes() - before;
    benchmark::DoNotOptimize(demo.GetEffects().Count());
    demo.ReleaseEffects();
    state.counters["live_MiB"] = static_cast<double>(live) / (1 << 20);
}

void Run(benchmark::State& state, const std::string& text) {
    RegisterEffectClasses();
    for (auto _ : state) LoadOnce(text, state);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_PlainLines(benchmark::State& state) {
    std::string text = "group {\n";
    for (int i = 0; i < state.range(0); ++i) text += "  value " + std::to_string(i) + " 2.5 \"word\"\n";
    text += "}\n";
    Run(state, text);
}
BENCHMARK(BM_PlainLines)->RangeMultiplier(2)->Range(25000, 400000)->Unit(benchmark::kMillisecond);

void BM_ColourLines(benchmark::State& state) {
    std::string text = "midicubes {\n  colors {\n";
    for (int i = 0; i < state.range(0); ++i) text += "    (0.5 0.25 1 1)\n";
    text += "  }\n}\n";
    Run(state, text);
}
BENCHMARK(BM_ColourLines)->RangeMultiplier(2)->Range(12500, 200000)->Unit(benchmark::kMillisecond);

void BM_GreetLines(benchmark::State& state) {
    std::string letters(1000, 'x');
    std::string text = "gitstext {\n  text {\n";
    for (int i = 0; i < state.range(0); ++i) text += "    \"" + letters + "\"\n";
    text += "  }\n}\n";
    Run(state, text);
}
BENCHMARK(BM_GreetLines)->RangeMultiplier(2)->Range(64, 1024)->Unit(benchmark::kMillisecond);

void BM_GrownAppends(benchmark::State& state) {
    for (auto _ : state) {
        long long before = NVorn::GetLiveBytes();
        long long peak = 0;
        NVorn::CDynamicArray<int> array;
        for (int i = 0; i < state.range(0); ++i) {
            AddGrown(array, i);
            if ((i & 0xFFFF) == 0 && NVorn::GetLiveBytes() - before > peak) peak = NVorn::GetLiveBytes() - before;
        }
        benchmark::DoNotOptimize(array.Data());
        state.counters["peak_MiB"] = static_cast<double>(peak) / (1 << 20);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_GrownAppends)->RangeMultiplier(4)->Range(1 << 16, 1 << 22)->Unit(benchmark::kMillisecond);

} // namespace
BENCHMARK_MAIN();
