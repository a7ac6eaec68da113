#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "WholeLot.h"
#include "areas/AreaTypes.h"
#include "areas/CArray.h"
#include "areas/ProgrammerSite.h"
#include "jobs/CStdJob.h"
#include "motion_io/Cgantry.h"
#include "programmers/CProgrammer.h"

namespace {

// Simulated ms of one planned move, carried out as the dispatcher's state 1 does.
int32_t carry(WholeLot& lot, int16_t from_area, int16_t from_pos, int16_t goto_area, int16_t goto_pos) {
    Machine& m = lot.m();
    RunState& r = m.run;
    r.from_area = from_area;
    r.from_pos = from_pos;
    r.goto_area = goto_area;
    r.goto_pos = goto_pos;
    r.RunCycle = 1;
    const int32_t start = lot.clock.tick();
    for (int calls = 0; calls < 1000000 && m.Mrunning.run_move(lot.picture) == 1; ++calls) lot.pump.process_pending();
    return Clock::elapsed(start, lot.clock.tick());
}

// A lot of trays to trays with the programmers and the gantry idle: the run picks up the first
// chip and the benchmark measures run_step while that move is under way, and while idle.
void BM_RunStep(benchmark::State& state) {
    const bool moving = state.range(0) != 0;
    LotOptions o;
    o.chips = 1000000;
    WholeLot lot(o);
    Machine& m = lot.m();
    m.Mrunning.start_run(lot.picture);
    m.run.RunCycle = 4;
    if (moving) {
        // Plan the first load and take its move a few steps in.
        for (int i = 0; i < 1000 && m.run.RunCycle != 1; ++i) m.Mrunning.run_step(lot.picture);
        for (int i = 0; i < 20; ++i) m.Mrunning.run_step(lot.picture);
    } else {
        // Every socket busy: the planners find nothing and the supply check has nothing to ask.
        for (int area = 17; area <= m.settings.last_area; ++area)
            for (int16_t k = 1; k <= m.sites[static_cast<size_t>(area)]->TotalDevice(); ++k)
                m.programmers.set_status(area - 16, k, PROGRAMMING);
        m.run.RunCycle = 21;
    }
    // Nothing pumps between the calls, so the virtual clock stands and the move stays under way.
    for (auto _ : state) benchmark::DoNotOptimize(m.Mrunning.run_step(lot.picture));
    state.counters["RunCycle"] = m.run.RunCycle;
}
BENCHMARK(BM_RunStep)->Arg(1)->Arg(0)->ArgNames({"moving"});

// The demo job, 1000 chips trays to trays on four sites, from the lot start to its end on the
// virtual clock; prints wall time, simulated time, their ratio and the chips per hour against
// the machine's bound for the package and the job.
void BM_WholeLot(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        LotOptions o;
        o.chips = 1000;
        o.pass_percent = 95;
        o.programming_s = 10;
        WholeLot lot(o);
        // The PASS chips of the trays go round again as input, so that three trays carry the lot.
        lot.m().core.wrap_around_mode = VB_TRUE;
        const int32_t tick_start = lot.clock.tick();
        state.ResumeTiming();

        const auto wall_start = std::chrono::steady_clock::now();
        const bool ended = lot.run_lot();
        const double wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();

        state.PauseTiming();
        Machine& m = lot.m();
        const double sim_s = Clock::elapsed(tick_start, lot.clock.tick()) / 1000.0;
        const int32_t chips = m.run.chips_done;
        // The machine's bound: the gantry's two carries of one chip against the sites' programming.
        const int32_t t_load = carry(lot, 1, 1, 17, 1);
        m.programmers.set_status(1, 1, PASS);
        lot.m().sites[17]->Setstatus(1, PASS);
        m.trays[2]->Setstatus(1, EMPTY);
        const int32_t t_unload = carry(lot, 17, 1, 2, 1);
        const double t_chip = (t_load + t_unload) / 1000.0;
        const int sites = m.settings.last_area - 16;
        const int sockets = m.sites[17]->TotalDevice();
        const double P = o.programming_s;
        const double bound = std::min(3600.0 / t_chip, 3600.0 * sites * sockets / (sockets * t_chip + P));
        const double per_hour = sim_s > 0 ? chips * 3600.0 / sim_s : 0;
        std::printf(
            "whole lot: %s, %d chips done, %d failed; wall %.3f s, simulated %.1f s, %.0fx real time;"
            " %.0f chips/h against the bound %.0f chips/h (t_chip %.2f s, %d sites of %d, P %.0f s)\n",
            ended ? "ended" : "NOT ENDED", chips, m.run.chips_failed, wall_s, sim_s, sim_s / wall_s, per_hour, bound,
            t_chip, sites, sockets, P);
        state.counters["sim_s"] = sim_s;
        state.counters["ratio"] = sim_s / wall_s;
        state.counters["chips_per_h"] = per_hour;
        state.counters["bound_per_h"] = bound;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WholeLot)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
