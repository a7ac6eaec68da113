#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "core/PackageFile.h"

namespace {

const char* kDemo = "044PLCC.txt";

// A machine on a virtual clock in a program directory that holds the demo package and the
// event log's day files.
struct DemoMachine {
    TempDir dir;
    VirtualClock clock;
    Pump pump{clock};
    ScriptedOperator op;
    Machine m{MachineEnv{clock, pump, op, dir.path()}};

    DemoMachine() {
        m.diag = [](const std::string&) {};
        write_file(dir / "package" / kDemo, read_file(source_dir() / "demo" / "package" / kDemo));
        std::filesystem::copy(source_dir() / "demo" / "log", dir / "log");
    }
};

void BM_ReadPackageFile(benchmark::State& state) {
    DemoMachine d;
    for (auto _ : state) benchmark::DoNotOptimize(d.m.package_files.read_package_file(kDemo));
}
BENCHMARK(BM_ReadPackageFile);

// Includes flushing the file to disk before it replaces the old one.
void BM_WritePackageFile(benchmark::State& state) {
    DemoMachine d;
    d.m.package_files.read_package_file(kDemo);
    for (auto _ : state) d.m.package_files.write_package_file(kDemo);
}
BENCHMARK(BM_WritePackageFile)->Unit(benchmark::kMicrosecond);

void BM_ParsePackageText(benchmark::State& state) {
    const std::string text = read_file(source_dir() / "demo" / "package" / kDemo);
    PackageTable t;
    for (auto _ : state) benchmark::DoNotOptimize(package_file::parse(text, t).last_record);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParsePackageText);

void BM_FormatPackageText(benchmark::State& state) {
    PackageTable t;
    package_file::parse(read_file(source_dir() / "demo" / "package" / kDemo), t);
    for (auto _ : state) benchmark::DoNotOptimize(package_file::format(t));
}
BENCHMARK(BM_FormatPackageText);

}  // namespace
