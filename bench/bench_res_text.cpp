#include <benchmark/benchmark.h>

#include "BenchSupport.h"

namespace {

struct Bench {
    TempDir dir;
    VirtualClock clock;
    Pump pump{clock};
    ScriptedOperator op;
    Machine m{{clock, pump, op, dir.path()}};
    Bench() { m.settings.language_offset = 1000; }
};

void BM_res_text(benchmark::State& state) {
    Bench b;
    const int16_t number = static_cast<int16_t>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(b.m.MWzAdds.res_text(number));
}
// A short text, a long one with line breaks, and a missing one.
BENCHMARK(BM_res_text)->Arg(1)->Arg(155)->Arg(640);

}  // namespace
