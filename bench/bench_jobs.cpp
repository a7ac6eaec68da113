#include <benchmark/benchmark.h>

#include <filesystem>

#include "BenchSupport.h"
#include "machine/Machine.h"
#include "ScriptedOperator.h"
#include "jobs/CStdJob.h"
#include "jobs/ShareFiles.h"

namespace {

namespace fs = std::filesystem;

// A machine of the file-handshake make with its share in a temporary directory.
struct JobBench {
    TempDir dir;
    VirtualClock clock;
    Pump pump{clock};
    ScriptedOperator op;
    Machine m{{clock, pump, op, dir.path()}};

    explicit JobBench(int sites) {
        m.diag = [](const std::string&) {};
        write_file(dir / "winorvel.ini", "[Orvel]\r\nProgrammerManufactury=Pexo\r\n");
        m.settings.ProgrammerManufactury = "Pexo";
        m.settings.NetWorkDirectory = "M:";
        m.settings.NetIsNetware = VB_TRUE;
        m.settings.last_area = static_cast<int16_t>(16 + sites);
        m.new_job();
        for (const char* d : {"M:\\STAT", "M:\\BATCH", "M:\\JOB"}) fs::create_directories(share::native(m, d));
        for (int n = 1; n <= sites; ++n) fs::create_directories(share::native(m, "M:\\PROG" + std::to_string(n)));
        write_file(share::native(m, "M:\\JOB\\4711.job"), "612345\r\n" + std::string(4000, 'x') + "\r\n");
        write_file(share::native(m, "M:\\JOB\\4711.ser"), "612345\r\nserial\r\n");
        write_file(share::native(m, "M:\\JOB\\4711.sn"), "0001\r\n0002\r\n");
        write_file(share::native(m, "M:\\JOB\\4711.ini"),
                   "[Job]\r\nDescription=bench\r\nAmount=1000\r\nPackage=044PLCC\r\nDevice=AM_29F010\r\n"
                   "Checksum=3A4F\r\nSerPgmr=5\r\nPexo_Program=R1\r\n");
    }
};

}  // namespace

// One count of a removed chip into the package's socket counter file (and the re-read of the
// job status file that follows it), as every chip taken out of a socket does.
static void BM_UpdateCounters(benchmark::State& state) {
    JobBench b(4);
    b.m.CStdJob->LoadJob("M:\\JOB\\4711.job");
    b.m.CStdJob->InitSocketStatisticFile();
    int16_t i = 0;
    for (auto _ : state) {
        b.m.CStdJob->UpdateCounters(1, static_cast<int16_t>(1 + i % 4), 1, "Running");
        ++i;
    }
    if (b.m.CStdJob->SocketPassDevices(1) != 0) state.SkipWithError("an insertion was counted");
}
BENCHMARK(BM_UpdateCounters)->Unit(benchmark::kMicrosecond);

// A whole job load handed to 24 programmers, one of them the serial-number programmer.
static void BM_LoadJob_24_programmers(benchmark::State& state) {
    JobBench b(24);
    const IoCalls io_before = io_calls();
    for (auto _ : state) {
        b.m.CStdJob->set_UseSerialNumber(0);
        b.m.CStdJob->LoadJob("M:\\JOB\\4711.job");
    }
    const IoCalls io_after = io_calls();
    state.counters["read_calls"] =
        benchmark::Counter(static_cast<double>(io_after.reads - io_before.reads), benchmark::Counter::kAvgIterations);
    state.counters["write_calls"] =
        benchmark::Counter(static_cast<double>(io_after.writes - io_before.writes), benchmark::Counter::kAvgIterations);
    if (read_file(share::native(b.m, "M:\\PROG24\\default.job")).empty() ||
        read_file(share::native(b.m, "M:\\PROG5\\serfile.sn")).empty())
        state.SkipWithError("the job was not handed over");
}
BENCHMARK(BM_LoadJob_24_programmers)->Unit(benchmark::kMillisecond);
