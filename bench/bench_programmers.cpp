#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "BenchSupport.h"
#include "DeckBuilder.h"
#include "areas/AreaTypes.h"
#include "machine/Machine.h"
#include "ScriptedOperator.h"
#include "programmers/CProgrammer.h"

namespace {

// 24 four-socket programmers on a temporary share, each with a complete report of four entries
// whose sockets still expect them, so that every read opens and parses a report.
struct PollBench {
    TempDir dir;
    VirtualClock clock;
    Pump pump{clock};
    ScriptedOperator op;
    Machine m{{clock, pump, op, dir.path()}};

    // settled: the handshake directories have not changed for an hour, as between two chips.
    explicit PollBench(bool settled = true) {
        m.diag = [](const std::string&) {};
        m.settings.Orvel_MODE = 'A';
        m.settings.ProgrammerManufactury = "Pexo";
        m.settings.NetWorkDirectory = "M:";
        m.settings.HandshakeTimer = 100;
        m.settings.last_area = PROGRAMMER_24;
        for (size_t n = 1; n <= areas::kProgrammers; ++n) m.settings.flash_sites[n] = VB_TRUE;
        create_programmer_sites(m);
        m.CProgrammer = std::make_unique<CProgrammer>(m);
        m.CProgrammer->SetMaxSockets(24);
        m.CProgrammer->SetProgrammerManufactury("Pexo");
        for (int n = 1; n <= areas::kProgrammers; ++n)
            write_file(m.paths.to_native("M:\\prog" + std::to_string(n) + "\\handshak\\remote.rpt"),
                       "PASS 1\r\nFAIL 27\r\nPASS 1\r\nFAIL 16\r\n");
        if (settled)
            for (int n = 1; n <= areas::kProgrammers; ++n)
                std::filesystem::last_write_time(m.paths.to_native("M:\\prog" + std::to_string(n) + "\\handshak"),
                                                 std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    }
    void expect_entries() {
        for (int n = 1; n <= areas::kProgrammers; ++n)
            for (int k = 1; k <= 4; ++k) {
                m.programmers.set_reported(n, k, 0);
                m.programmers.set_status(n, k, PROGRAMMING);
            }
    }
};

}  // namespace

// A whole turn of the background poll over 24 programmers: one report read per poll, one poll
// per handshake interval. The file-system calls of one poll show as a counter; each is a round
// trip to the share in production.
static void BM_PollTurn_24_programmers(benchmark::State& state) {
    PollBench b(state.range(0) != 0);
    uint64_t calls = 0;
    for (auto _ : state) {
        state.PauseTiming();
        b.expect_entries();
        state.ResumeTiming();
        const uint64_t before = file_calls::made();
        for (int i = 0; i < 24; ++i) {
            b.clock.advance(101);
            b.m.M_Pexo.poll_next_programmer();
        }
        calls += file_calls::made() - before;
    }
    if (b.m.CProgrammer->Getstatus(24, 4) != FAIL_CONTINUITY) state.SkipWithError("the reports were not read");
    state.counters["file_calls_per_poll"] = static_cast<double>(calls) / static_cast<double>(state.iterations() * 24);
}
BENCHMARK(BM_PollTurn_24_programmers)->Arg(1)->Arg(0)->ArgName("settled")->Unit(benchmark::kMicrosecond);

// A poll while every socket already has its result: no report is opened.
static void BM_Poll_nothing_expected(benchmark::State& state) {
    PollBench b(state.range(0) != 0);
    b.expect_entries();
    b.m.M_Pexo.poll_all_programmers();
    const uint64_t before = file_calls::made();
    for (auto _ : state) {
        b.clock.advance(101);
        b.m.M_Pexo.poll_next_programmer();
    }
    state.counters["file_calls_per_poll"] =
        static_cast<double>(file_calls::made() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Poll_nothing_expected)->Arg(1)->Arg(0)->ArgName("settled")->Unit(benchmark::kMicrosecond);

// One pass of the simulator over 24 four-socket programmers, all programming.
static void BM_Simulator_pass_24_programmers(benchmark::State& state) {
    PollBench b;
    b.m.core.programmer_simulation = VB_TRUE;
    b.m.programmers.pass_percentage = 97;
    for (auto _ : state) {
        state.PauseTiming();
        b.expect_entries();
        state.ResumeTiming();
        b.m.MProgrammer.simulate_programmers();
        b.clock.advance(1);
        b.m.MProgrammer.simulate_programmers();
    }
}
BENCHMARK(BM_Simulator_pass_24_programmers)->Unit(benchmark::kMicrosecond);
