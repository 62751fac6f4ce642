// Script loading speed: parsing a generated script into the container tree,
// and building the effect tree from it. There is no outside parser for this
// format to compare with; the sizes show how the cost grows with the script
// (it should grow linearly).
#include "script/container.h"
#include "timeline/demosystem.h"
#include "effects/effect_registry.h"

#include <vorn/func/stream.h>

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::string MakeScript(int groups) {
    std::string s = "/ generated\nprio 1\n";
    for (int i = 0; i < groups; ++i) {
        s += "group {\n  name g" + std::to_string(i) + "\n  starttime " + std::to_string(i) +
             ".5\n  pos (1 2 3)\n  file \"data/x.tga\"\n  group {\n    prio -3\n    passive\n  }\n}\n";
    }
    return s;
}

void BM_Parse(benchmark::State& state) {
    std::string text = MakeScript(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        NVorn::CMemoryReader reader(text.data(), static_cast<int>(text.size()));
        CContainer root;
        root.Parse(reader, "bench.txt");
        benchmark::DoNotOptimize(root.GetChildCount());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Parse)->Arg(100)->Arg(1000)->Arg(10000);

void BM_ParseAndBuild(benchmark::State& state) {
    RegisterEffectClasses();
    std::string text = MakeScript(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        NVorn::CMemoryReader reader(text.data(), static_cast<int>(text.size()));
        CContainer root;
        root.Parse(reader, "bench.txt");
        CDemoSystem demo;
        demo.Build(root);
        benchmark::DoNotOptimize(demo.GetEffects().Count());
        demo.ReleaseEffects();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0) * 2);
}
BENCHMARK(BM_ParseAndBuild)->Arg(100)->Arg(1000)->Arg(10000);

} // namespace
BENCHMARK_MAIN();
