#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "BenchSupport.h"
#include "machine/Machine.h"
#include "ScriptedOperator.h"
#include "platform/ProfileFile.h"

// The demo program directory, with the day files that a reading's log entry goes to.
static void copy_demo(const TempDir& dir) {
    std::filesystem::copy(source_dir() / "demo", dir.path(), std::filesystem::copy_options::recursive);
    for (int day = 1; day <= 7; ++day)
        std::filesystem::copy_file(dir / "log" / "log.BAK", dir / "log" / ("log" + std::to_string(day) + ".MDB"),
                                   std::filesystem::copy_options::overwrite_existing);
}

// Reads section [Orvel] of the program directory's settings at each iteration.
static void read_ini_settings(benchmark::State& state, const TempDir& dir) {
    VirtualClock clock;
    Pump pump(clock);
    ScriptedOperator op;
    op.default_button = 1;
    Machine m({clock, pump, op, dir.path()});
    m.diag = [](const std::string&) {};
    for (auto _ : state) {
        m.program_start.read_ini_settings();
        benchmark::DoNotOptimize(m.settings.last_area);
    }
    if (!op.shown.empty()) state.SkipWithError("the settings raised a prompt");
}

// Reading section [Orvel] of the demo program directory, as every load of the start window does.
static void BM_read_ini_settings(benchmark::State& state) {
    TempDir dir;
    copy_demo(dir);
    read_ini_settings(state, dir);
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

// Reading section [Orvel] of a settings file that holds state.range(0) keys besides the demo's,
// within the size every profile file is read up to: the time grows with the file, not with the
// square of its keys.
static void BM_read_ini_settings_many_keys(benchmark::State& state) {
    TempDir dir;
    copy_demo(dir);
    std::string file = read_file(dir / "winorvel.ini");
    const size_t orvel_end = file.find("\n[", file.find("[Orvel]")) + 1;
    std::string keys;
    for (int64_t i = 0; i < state.range(0); ++i) keys += "K" + std::to_string(i) + "=1\r\n";
    file.insert(orvel_end, keys);
    if (file.size() > profile::kFileLimit) {
        state.SkipWithError("the settings file is larger than the reader reads");
        return;
    }
    write_file(dir / "winorvel.ini", file);
    read_ini_settings(state, dir);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_read_ini_settings_many_keys)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
