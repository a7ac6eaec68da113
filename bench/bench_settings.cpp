#include <benchmark/benchmark.h>

#include <filesystem>

#include "BenchSupport.h"
#include "machine/Machine.h"
#include "ScriptedOperator.h"

// Reading section [Orvel] of the demo program directory, as every load of the start window does.
static void BM_read_ini_settings(benchmark::State& state) {
    TempDir dir;
    std::filesystem::copy(source_dir() / "demo", dir.path(), std::filesystem::copy_options::recursive);
    // The day files the reading's log entry goes to.
    for (int day = 1; day <= 7; ++day)
        std::filesystem::copy_file(dir / "log" / "log.BAK", dir / "log" / ("log" + std::to_string(day) + ".MDB"),
                                   std::filesystem::copy_options::overwrite_existing);
    VirtualClock clock;
    Pump pump(clock);
    ScriptedOperator op;
    op.default_button = 1;
    Machine m({clock, pump, op, dir.path()});
    m.diag = [](const std::string&) {};
    for (auto _ : state) {
        m.Morvel.read_ini_settings();
        benchmark::DoNotOptimize(m.settings.last_area);
    }
    if (!op.shown.empty()) state.SkipWithError("the demo settings raised a prompt");
}
BENCHMARK(BM_read_ini_settings)->Unit(benchmark::kMicrosecond);

// One key of section [Orvel], as every reader of a setting does (the file is read each time).
static void BM_read_setting(benchmark::State& state) {
    TempDir dir;
    std::filesystem::copy_file(source_dir() / "demo" / "winorvel.ini", dir / "winorvel.ini");
    VirtualClock clock;
    Pump pump(clock);
    ScriptedOperator op;
    Machine m({clock, pump, op, dir.path()});
    for (auto _ : state) benchmark::DoNotOptimize(m.MWzAdds.read_setting("LabelFile", "", 80));
}
BENCHMARK(BM_read_setting)->Unit(benchmark::kMicrosecond);
