#include <benchmark/benchmark.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <utility>

#include "WholeLot.h"
#include "areas/AreaTypes.h"
#include "areas/CArray.h"
#include "areas/ProgrammerSite.h"
#include "jobs/CStdJob.h"
#include "devices/Cgantry.h"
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

// A transfer as the lot makes it, with a chip at its source and room at its target.
int32_t carry_chip(WholeLot& lot, int16_t from_area, int16_t from_pos, int16_t goto_area, int16_t goto_pos) {
    Machine& m = lot.m();
    const auto place = [&](int16_t area) -> CArray* {
        return area >= 1 && area <= m.settings.tray_count ? m.trays[static_cast<size_t>(area)].get() : nullptr;
    };
    if (CArray* from = place(from_area)) from->Setstatus(from_pos, NOT_TESTED);
    if (from_area >= 17) {
        m.sites[static_cast<size_t>(from_area)]->Setstatus(from_pos, PASS);
        m.programmers.set_status(from_area - 16, from_pos, PASS);
    }
    if (CArray* to = place(goto_area)) to->Setstatus(goto_pos, EMPTY);
    if (goto_area >= 17) {
        m.sites[static_cast<size_t>(goto_area)]->Setstatus(goto_pos, EMPTY);
        m.programmers.set_status(goto_area - 16, goto_pos, EMPTY);
    }
    return carry(lot, from_area, from_pos, goto_area, goto_pos);
}

// The first tray of a role and the middle place of that tray.
std::pair<int16_t, int16_t> middle_of(Machine& m, int16_t function) {
    for (int16_t k = 1; k <= m.settings.tray_count; ++k) {
        CArray* t = m.trays[static_cast<size_t>(k)].get();
        if (t && t->GetFunction() == function) return {k, static_cast<int16_t>((t->TotalDevice() + 1) / 2)};
    }
    return {0, 0};
}

// Durable flushes of this process: every fsync and fdatasync of the program and of the engine
// of the event log passes here.
uint64_t g_flushes = 0;

double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct LotFigures {
    bool ended = false;
    int32_t done = 0, failed = 0;
    double sim_s = 0, wall_s = 0, cpu_s = 0;
    uint64_t flushes = 0;
    int64_t passes = 0;
    double per_hour = 0, gantry_bound = 0, site_bound = 0;
};

// The demo job, 1000 chips trays to trays on four sites, from the lot start to its end on the
// virtual clock, with its program directory under base (the temporary directory when empty).
LotFigures whole_lot(const char* base) {
    const char* old = std::getenv("TMPDIR");
    const std::string kept = old ? old : "";
    if (base) setenv("TMPDIR", base, 1);
    LotOptions o;
    o.chips = 1000;
    o.pass_percent = 95;
    o.programming_s = 10;
    WholeLot lot(o);
    if (base) {
        if (old)
            setenv("TMPDIR", kept.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    Machine& m = lot.m();
    // The PASS chips of the trays go round again as input, so that three trays carry the lot.
    m.core.wrap_around_mode = VB_TRUE;
    const int32_t tick_start = lot.clock.tick();
    LotFigures f;
    const uint64_t flushes_start = g_flushes;
    const double cpu_start = cpu_seconds();
    const auto wall_start = std::chrono::steady_clock::now();
    f.ended = lot.run_lot();
    f.wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
    f.cpu_s = cpu_seconds() - cpu_start;
    f.flushes = g_flushes - flushes_start;
    f.passes = lot.loop_passes;
    f.sim_s = Clock::elapsed(tick_start, lot.clock.tick()) / 1000.0;
    f.done = m.lot.chips_done;
    f.failed = m.lot.chips_failed;
    f.per_hour = f.sim_s > 0 ? f.done * 3600.0 / f.sim_s : 0;

    // The gantry's bound: its transfers of one chip as the lot makes them, from the input to each
    // site and from each site to the PASS or the FAIL tray, in the lot's share of failed chips.
    const auto [in_tray, in_pos] = middle_of(m, TRAY_INPUT);
    const auto [pass_tray, pass_pos] = middle_of(m, TRAY_PASS);
    const auto [fail_tray, fail_pos] = middle_of(m, TRAY_FAIL);
    const int sites = m.settings.last_area - 16;
    const double fail_share = f.done + f.failed > 0 ? static_cast<double>(f.failed) / (f.done + f.failed) : 0;
    double t_chip = 0;
    for (int16_t area = 17; area <= m.settings.last_area; ++area) {
        const double load = carry_chip(lot, in_tray, in_pos, area, 1) / 1000.0;
        const double pass = carry_chip(lot, area, 1, pass_tray, pass_pos) / 1000.0;
        const double fail = fail_tray ? carry_chip(lot, area, 1, fail_tray, fail_pos) / 1000.0 : pass;
        t_chip += (load + (1 - fail_share) * pass + fail_share * fail) / sites;
    }
    // A PASS chip costs its own transfers and those of its share of failed chips.
    f.gantry_bound = t_chip > 0 ? 3600.0 / t_chip * (1 - fail_share) : 0;
    const int sockets = m.sites[17]->TotalDevice();
    const double P = o.programming_s;
    f.site_bound = 3600.0 * sites * sockets / (sockets * t_chip + P) * (1 - fail_share);
    return f;
}

// Prints the lot's figures with its program directory on disk and in memory (/dev/shm): the
// simulated seconds per wall and per CPU second, the durable flushes and the loop's passes per
// chip, and the chips per hour against the bound of the gantry and of the sites.
void BM_WholeLot(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const bool in_memory = state.range(0) != 0 && std::filesystem::is_directory("/dev/shm");
        state.ResumeTiming();
        const LotFigures f = whole_lot(in_memory ? "/dev/shm" : nullptr);
        state.PauseTiming();
        const double chips = std::max(1, f.done + f.failed);
        const double bound = std::min(f.gantry_bound, f.site_bound);
        std::printf(
            "whole lot (%s): %s, %d chips done, %d failed; simulated %.1f s, %.0f per wall s, %.0f per CPU s;"
            " %.2f flushes and %.0f loop passes per chip; %.0f chips/h, the gantry bound %.0f chips/h (%.0f %%),"
            " the sites' bound %.0f chips/h\n",
            in_memory ? "in memory" : "on disk", f.ended ? "ended" : "NOT ENDED", f.done, f.failed, f.sim_s,
            f.sim_s / f.wall_s, f.sim_s / f.cpu_s, static_cast<double>(f.flushes) / chips,
            static_cast<double>(f.passes) / chips, f.per_hour, f.gantry_bound,
            f.gantry_bound > 0 ? 100.0 * f.per_hour / f.gantry_bound : 0.0, f.site_bound);
        state.counters["sim_s"] = f.sim_s;
        state.counters["sim_per_wall_s"] = f.sim_s / f.wall_s;
        state.counters["sim_per_cpu_s"] = f.sim_s / f.cpu_s;
        state.counters["flushes_per_chip"] = static_cast<double>(f.flushes) / chips;
        state.counters["passes_per_chip"] = static_cast<double>(f.passes) / chips;
        state.counters["chips_per_h"] = f.per_hour;
        state.counters["gantry_bound_per_h"] = f.gantry_bound;
        state.counters["bound_per_h"] = bound;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WholeLot)->Arg(0)->Arg(1)->ArgNames({"in_memory"})->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

// Counted here, then passed on to the kernel.
extern "C" int fsync(int fd) {
    ++g_flushes;
    return static_cast<int>(syscall(SYS_fsync, fd));
}
extern "C" int fdatasync(int fd) {
    ++g_flushes;
    return static_cast<int>(syscall(SYS_fdatasync, fd));
}
