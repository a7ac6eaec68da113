#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "FlushCount.h"
#include "PickLog.h"
#include "WholeLot.h"
#include "areas/AreaTypes.h"
#include "areas/ProgrammerSite.h"
#include "core/PackageRecords.h"
#include "devices/Cgantry.h"
#include "motion_io/AxisProfile.h"
#include "motion_io/Cservor.h"
#include "jobs/CStdJob.h"
#include "programmers/CProgrammer.h"
#include "stations/CLaserLoader.h"
#include "stations/CStandAlloneSystem.h"

namespace {

// A lot of trays to trays with the programmers and the gantry idle: the run picks up the first
// chip and the benchmark measures run_step while that move is under way, and while idle.
void BM_RunStep(benchmark::State& state) {
    const bool moving = state.range(0) != 0;
    LotOptions o;
    o.chips = 1000000;
    WholeLot lot(o);
    Machine& m = lot.m();
    m.Mrunning.lot_start.start_run(lot.picture);
    m.run.RunCycle = 4;
    if (moving) {
        // Plan the first load and take its move a few steps in.
        for (int i = 0; i < 1000 && m.run.RunCycle != 1; ++i) m.Mrunning.run_step(lot.picture);
        for (int i = 0; i < 20; ++i) m.Mrunning.run_step(lot.picture);
    } else {
        // Every socket busy: the planners find nothing and the supply check has nothing to ask.
        for (int area = PROGRAMMER_1; area <= m.settings.last_area; ++area)
            for (int16_t k = 1; k <= m.sites[static_cast<size_t>(area)]->TotalDevice(); ++k)
                m.programmers.set_status(areas::programmer_of(area), k, PROGRAMMING);
        m.run.RunCycle = 21;
    }
    // Nothing pumps between the calls, so the virtual clock stands and the move stays under way.
    for (auto _ : state) benchmark::DoNotOptimize(m.Mrunning.run_step(lot.picture));
    state.counters["RunCycle"] = m.run.RunCycle;
}
BENCHMARK(BM_RunStep)->Arg(1)->Arg(0)->ArgNames({"moving"});

// One transfer of the lot: its source and destination as planned, and the status of the chip
// the gantry took.
using Transfer = PickLog::Pick;

// The gantry's time for the lot's transfers by the travel formulas: axis moves by their move
// time (trapezoid or triangle, 500 ms of simulated move per second, plus the axis's overhead,
// whole ms; the X and Y of one move on the synchronized profile, R beside them, Z before and
// after), the pick and place times of the package and of the simulation settings, each wait
// over once its time has passed. Every transfer starts where the last one ended, so the
// approach to its source counts; nothing else (planning, waiting for a site) costs time.
class TravelModel {
public:
    explicit TravelModel(Machine& m)
        : m(m), th(m.core.travel_height), at{m.core.park_x, m.core.park_y, th, m.core.default_rotation} {}

    // Adds one transfer; returns its ms.
    double carry(const Transfer& t) {
        const double start = ms;
        approach_ms = 0;
        pick(t.from_area, t.from_pos);
        // A chip on its way to a site is re-seated on the precisor first.
        const bool to_site = t.goto_area >= PROGRAMMER_1 && t.goto_area <= PROGRAMMER_24;
        if (to_site && (m.PackageTable[rec::precisor_use] & 4) != 0 && (m.PackageTable[rec::vision_use] & 4) == 0)
            precise();
        place(t.goto_area, t.goto_pos);
        return ms - start;
    }

    // Ms of the shuttle's move between two of its positions, by its axis as the gantry's.
    double shuttle_move(double from, double to) const {
        const Cservor& axis = *m.shuttle->LaserLoader_Motor;
        return done(axis_ms(axis, from, to, {axis.AxisVelocity(), axis.AxisAcceleration()}));
    }

    // Of the last transfer: the gantry's move to a socket it took the chip from, which ends above
    // it before the pick goes down there (0 for any other source).
    double approach_ms = 0;

private:
    struct Pose {
        double x, y, z, r;
    };
    struct Speed {
        double v, a;
    };

    Pose place_of(int16_t area, int16_t position, bool pick) {
        int16_t p = area == MARKER_1 ? int16_t{2} : position;
        m.gantry->compute_coordinates(area, p, 1, pick ? 1 : 0);
        const auto& t = m.gantry->state().target;
        return {t[0], t[1], t[2], t[4]};
    }
    static bool is_socket(int16_t area) { return areas::is_site(area); }
    int32_t record(int n) const { return m.PackageTable[n]; }

    // Simulated ms of one axis's move, 0 inside the dead band (the axis does not move).
    int32_t axis_ms(const Cservor& axis, double from, double to, Speed s) const {
        const double e = std::fabs(to - from);
        if (e < 0.0009) return 0;
        double t = 0;
        if (axis.AxisSpi() != 0 && s.v != 0 && s.a != 0)
            t = move_seconds(e, std::fabs(s.v / axis.AxisSpi()), std::fabs(s.a / axis.AxisSpi()));
        double d = std::nearbyint(t * 500 + axis.SimulatedMovementOverheadTime());
        if (m.core.fast_mode) d = std::nearbyint(d / 10.0);
        return static_cast<int32_t>(d);
    }
    // A move is over at the first ms after its end.
    static double done(int32_t d) { return d > 0 ? d + 1.0 : 0.0; }

    // The X and Y speeds of the synchronized profile: the faster axis runs the slower one's
    // profile scaled by the ratio of the distances.
    std::array<Speed, 2> xy_speeds(double x, double y) const {
        const Cservor& ax = *m.axis_x;
        const Cservor& ay = *m.axis_y;
        Speed sx{static_cast<double>(record(rec::axis_x.velocity)),
                 static_cast<double>(record(rec::axis_x.acceleration))};
        Speed sy{static_cast<double>(record(rec::axis_y.velocity)),
                 static_cast<double>(record(rec::axis_y.acceleration))};
        AxisProfile px = axis_profile(std::fabs(at.x - x), sx.v / ax.AxisSpi(), sx.a / ax.AxisSpi());
        AxisProfile py = axis_profile(std::fabs(at.y - y), sy.v / ay.AxisSpi(), sy.a / ay.AxisSpi());
        synchronize_xy(px, py);
        return {Speed{ax.AxisSpi() * px.v, ax.AxisSpi() * px.A}, Speed{ay.AxisSpi() * py.v, ay.AxisSpi() * py.A}};
    }

    void z_to(double z) {
        const Cservor& az = *m.axis_z;
        ms += done(axis_ms(az, at.z, z, {az.AxisVelocity(), az.AxisAcceleration()}));
        at.z = z;
    }
    // The gantry's move: up to the travel height, X and Y together with R beside them, then Z.
    void move(const Pose& to) {
        const Cservor& ar = *m.axis_r;
        const Speed r_speed{ar.AxisVelocity(), ar.AxisAcceleration()};
        if (to.x != at.x || to.y != at.y) {
            z_to(th);
            const auto s = xy_speeds(to.x, to.y);
            ms += std::max({done(axis_ms(*m.axis_x, at.x, to.x, s[0])), done(axis_ms(*m.axis_y, at.y, to.y, s[1])),
                            done(axis_ms(ar, at.r, to.r, r_speed))});
        } else if (to.r != at.r) {
            z_to(th);
            ms += done(axis_ms(ar, at.r, to.r, r_speed));
        }
        at.x = to.x;
        at.y = to.y;
        at.r = to.r;
        z_to(to.z);
    }
    // A wait that is over once more than w ms have passed since now.
    void wait_over(int32_t w) { ms += w + 1; }
    void until(double t) { ms = std::max(ms, t); }

    void pick(int16_t area, int16_t position) {
        const Pose p = place_of(area, position, true);
        const Gantry g = times();
        const double start = ms;
        move({p.x, p.y, th, p.r});
        if (is_socket(area)) approach_ms = ms - start;
        const double opened = ms;  // a socket's opener goes down
        if (is_socket(area)) until(opened + record(rec::socket_pick_wait));
        move(p);
        const double down = ms;
        if (is_socket(area)) until(std::max(opened + g.opener_down + 1, down + record(rec::opener_press_time) + 1));
        // The suction holds once the vacuum is there, or once the pick's vacuum wait is over.
        wait_over(std::min(g.vacuum_detected,
                           record(is_socket(area) ? rec::socket_pick_vacuum_wait : rec::pick_vacuum_wait)));
        z_to(th);
        if (is_socket(area)) wait_over(g.opener_up);
    }
    void precise() {
        const Pose drop = place_of(PRECISOR, 1, false);
        move(drop);
        wait_over(record(rec::precisor_release_wait));
        move(place_of(PRECISOR, 1, true));
        z_to(th);
    }
    void place(int16_t area, int16_t position) {
        const Pose p = place_of(area, position, false);
        const Gantry g = times();
        move({p.x, p.y, th, p.r});
        move(p);
        wait_over(25);
        wait_over(record(rec::blow_off_delay));
        wait_over(g.vacuum_not_detected);
        if (is_socket(area)) {
            wait_over(record(rec::socket_release_wait));
            const double released = ms;  // the opener rises
            z_to(th);
            until(released + g.opener_up + 1);
        } else {
            wait_over(record(rec::place_lift_wait));
            z_to(th);
        }
    }

    // The simulated sensor times of the gantry.
    struct Gantry {
        int32_t opener_up, opener_down, vacuum_detected, vacuum_not_detected;
    };
    Gantry times() const {
        const auto& s = m.gantry->state();
        return {s.opener_up_time, s.opener_down_time, s.vacuum_detected_time, s.vacuum_not_detected_time};
    }

    Machine& m;
    const double th;
    Pose at;
    double ms = 0;
};

double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The stations a lot runs with beside the gantry and the sites.
enum class Station { None = 0, MarkerShuttle = 1, LabelStation = 2, TapeOutput = 3 };

const char* station_name(Station s) {
    switch (s) {
        case Station::MarkerShuttle: return "marker shuttle";
        case Station::LabelStation: return "label station";
        case Station::TapeOutput: return "tape output";
        case Station::None: break;
    }
    return "gantry and sites";
}

const char* mode_name(int io_mode) {
    static const char* const names[] = {"trays to trays", "tubes to tubes", "tape to trays",
                                        "tape to tubes",  "tubes to trays", "trays to tubes"};
    return io_mode >= 0 && io_mode < 6 ? names[io_mode] : "?";
}

// What a lot runs: its I/O mode, its station, the programming time, and the base of its
// program directory (the temporary directory when null).
struct LotKind {
    int io_mode = 0;
    Station station = Station::None;
    int32_t programming_s = 10;
    const char* base = nullptr;
};

// The station's settings: the serial laser marks on the shuttle, an ETMA applicator labels on
// the deck's label station (the gantry not waiting for the label, as in the demo's settings),
// and the tape output unit takes the passed chips off the shuttle.
void configure_station(Machine& m, Station station) {
    if (station == Station::None) return;
    const bool tape = station == Station::TapeOutput;
    m.PackageTable.set(rec::marking_on, tape ? 0 : 1);
    m.settings.marker_system_code = station == Station::MarkerShuttle ? 4 : station == Station::LabelStation ? 3 : 99;
    m.settings.InkMarkerInstalled = station == Station::LabelStation ? VB_TRUE : VB_FALSE;
    m.settings.LabelSensor = "NONE";
    m.settings.TapeOutputInstalled = tape ? VB_TRUE : VB_FALSE;
    m.tape_output_unit = std::make_unique<CStandAlloneSystem>(m);
    m.tape_output_unit->UnitUsed = tape ? VB_TRUE : VB_FALSE;
    m.CStdJob->set_UseTapeout(tape ? VB_TRUE : VB_FALSE);
}

struct LotFigures {
    bool ended = false;
    int32_t done = 0, failed = 0;
    double sim_s = 0, wall_s = 0, cpu_s = 0;
    uint64_t flushes = 0;
    int64_t passes = 0;
    double per_hour = 0, gantry_bound = 0, site_bound = 0, station_bound = 0;
    size_t transfers = 0;
    uint64_t transfers_hash = 0;
    double bound() const {
        double b = std::min(gantry_bound, site_bound);
        return station_bound > 0 ? std::min(b, station_bound) : b;
    }
    const char* binds() const {
        const double b = bound();
        if (b == station_bound) return "station";
        return b == gantry_bound ? "gantry" : "sites";
    }
};

// The demo job, 1000 chips on four sites programming kind.programming_s each, from the lot start
// to its end on the virtual clock.
LotFigures whole_lot(const LotKind& kind) {
    const char* old = std::getenv("TMPDIR");
    const std::string kept = old ? old : "";
    if (kind.base) setenv("TMPDIR", kind.base, 1);
    LotOptions o;
    o.io_mode = kind.io_mode;
    o.chips = 1000;
    o.pass_percent = 95;
    o.programming_s = kind.programming_s;
    if (kind.station != Station::None) o.configure = [&](Machine& m) { configure_station(m, kind.station); };
    WholeLot lot(o);
    if (kind.base) {
        if (old)
            setenv("TMPDIR", kept.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    Machine& m = lot.m();
    // The PASS chips of the trays go round again as input, so that three trays carry the lot.
    m.core.wrap_around_mode = VB_TRUE;
    // Every pick, as the gantry ends it, with the transfer it serves.
    std::optional<PickLog> picks;
    picks.emplace(m, lot.pump);
    // Where the shuttle stands as the lot begins.
    double shuttle_at = m.shuttle ? m.shuttle->LaserCurrentPosition() : 0.0;
    const int32_t tick_start = lot.clock.tick();
    LotFigures f;
    const uint64_t flushes_start = durable_flushes();
    const double cpu_start = cpu_seconds();
    const auto wall_start = std::chrono::steady_clock::now();
    f.ended = lot.run_lot();
    f.wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
    f.cpu_s = cpu_seconds() - cpu_start;
    f.flushes = durable_flushes() - flushes_start;
    f.passes = lot.loop_passes;
    f.sim_s = Clock::elapsed(tick_start, lot.clock.tick()) / 1000.0;
    f.done = m.lot.chips_done;
    f.failed = m.lot.chips_failed;
    f.per_hour = f.sim_s > 0 ? f.done * 3600.0 / f.sim_s : 0;
    const std::vector<Transfer> transfers = picks->picks();
    picks.reset();

    // The lot's deliveries in their order (FNV-1a over every transfer and its chip's status).
    f.transfers = transfers.size();
    f.transfers_hash = 14695981039346656037ull;
    for (const Transfer& t : transfers)
        for (int16_t v : {t.from_area, t.from_pos, t.goto_area, t.goto_pos, t.status})
            f.transfers_hash = (f.transfers_hash ^ static_cast<uint16_t>(v)) * 1099511628211ull;

    // The bounds of the places the lot used: the gantry carries every transfer one after the
    // other. A socket is held from the load that brings its chip to the unload that takes it
    // out, and programs it meanwhile: the load whole, the programming, and the unload from the
    // moment the gantry is above the socket, since its move there goes on while the chip is
    // still programming. A station works on one chip at a time, beside the gantry, for as long
    // as its own steps and moves take. The shuttle first presents the cup the gantry asks for,
    // for a chip put into it or taken out of it, at the cup's get-chip position (a move when it
    // stands elsewhere); it carries a chip put into a cup to the cup's mark position and on to
    // the get-chip position the end of its marking sends it to, the other cup's (the marking
    // takes no time in simulation); with the tape output it carries cup 2 to the send-chip
    // position, settles more than 100 and more than 500 ms and carries it back; the tape feeder
    // pulses more than 200 ms and settles more than 1000 ms for every chip taken from the
    // pocket. The label station labels in no time in simulation: it bounds nothing. Shuttle
    // moves take the simulated time of its axis, as the gantry's do. The tubes' least time
    // between two picks (record 70) is over long before the gantry comes back to the tube: it
    // adds nothing.
    TravelModel model(m);
    double gantry_ms = 0, site_ms = 0, station_ms = 0;
    for (const Transfer& t : transfers) {
        const double carried = model.carry(t);
        gantry_ms += carried;
        const bool from_site = t.from_area >= PROGRAMMER_1 && t.from_area <= m.settings.last_area;
        const bool to_site = t.goto_area >= PROGRAMMER_1 && t.goto_area <= m.settings.last_area;
        if (from_site || to_site) site_ms += carried - (from_site ? model.approach_ms : 0.0);
        if (to_site) site_ms += kind.programming_s * 1000.0;
        const bool to_shuttle = t.goto_area == MARKER_1, from_shuttle = t.from_area == MARKER_1;
        if ((to_shuttle || from_shuttle) && m.shuttle) {
            const CLaserLoader& sh = *m.shuttle;
            const bool cup1 = (to_shuttle ? t.goto_pos : t.from_pos) == 1;
            const double get = cup1 ? sh.Cup1_GetchipPosition() : sh.Cup2_GetchipPosition();
            if (shuttle_at != get) station_ms += model.shuttle_move(shuttle_at, get);
            shuttle_at = get;
        }
        if (to_shuttle && m.shuttle) {
            const CLaserLoader& sh = *m.shuttle;
            if (kind.station == Station::TapeOutput) {
                station_ms += model.shuttle_move(sh.Cup2_GetchipPosition(), sh.Cup2_SendChipPosition()) + 101 + 501 +
                              model.shuttle_move(sh.Cup2_SendChipPosition(), sh.Cup2_GetchipPosition());
                shuttle_at = sh.Cup2_GetchipPosition();
            } else {
                const bool cup1 = t.goto_pos == 1;
                const double get = cup1 ? sh.Cup1_GetchipPosition() : sh.Cup2_GetchipPosition();
                const double mark = cup1 ? sh.Cup1_MarkPosition() : sh.Cup2_MarkPosition();
                const double back = cup1 ? sh.Cup2_GetchipPosition() : sh.Cup1_GetchipPosition();
                station_ms += model.shuttle_move(get, mark) + model.shuttle_move(mark, back);
                shuttle_at = back;
            }
        }
        if (t.from_area == TAPE_1) station_ms += 201 + 1001;
    }
    int sockets = 0;
    for (int16_t area = PROGRAMMER_1; area <= m.settings.last_area; ++area)
        if (m.sites[static_cast<size_t>(area)]) sockets += m.sites[static_cast<size_t>(area)]->TotalDevice();
    f.gantry_bound = gantry_ms > 0 ? f.done * 3600e3 / gantry_ms : 0;
    f.site_bound = site_ms > 0 ? f.done * 3600e3 * std::max(1, sockets) / site_ms : 0;
    f.station_bound = station_ms > 0 ? f.done * 3600e3 / station_ms : 0;
    return f;
}

// Prints the lot's figures with its program directory on disk and in memory (/dev/shm), at a
// programming time of 10 s (the gantry binds) and of 30 s (the sites bind): the simulated
// seconds per wall and per CPU second, the durable flushes and the loop's passes per chip, the
// chips per hour against the bound of the travel model and its share, and the lot's transfers
// (their count and a hash of their order, for a side-by-side check of two builds).
void BM_WholeLot(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const bool in_memory = state.range(0) != 0 && std::filesystem::is_directory("/dev/shm");
        LotKind kind;
        kind.programming_s = static_cast<int32_t>(state.range(1));
        kind.base = in_memory ? "/dev/shm" : nullptr;
        state.ResumeTiming();
        const LotFigures f = whole_lot(kind);
        state.PauseTiming();
        const double chips = std::max(1, f.done + f.failed);
        const double bound = std::min(f.gantry_bound, f.site_bound);
        const double share = bound > 0 ? 100.0 * f.per_hour / bound : 0.0;
        std::printf(
            "whole lot (%s, P = %d s): %s, %d chips done, %d failed; simulated %.1f s, %.0f per wall s, %.0f per CPU s;"
            " %.2f flushes and %.0f loop passes per chip; %.1f chips/h, bound %.1f chips/h (gantry %.1f, sites %.1f),"
            " %.1f %% of it; %zu transfers, order %016llx\n",
            in_memory ? "in memory" : "on disk", kind.programming_s, f.ended ? "ended" : "NOT ENDED", f.done, f.failed,
            f.sim_s, f.sim_s / f.wall_s, f.sim_s / f.cpu_s, static_cast<double>(f.flushes) / chips,
            static_cast<double>(f.passes) / chips, f.per_hour, bound, f.gantry_bound, f.site_bound, share, f.transfers,
            static_cast<unsigned long long>(f.transfers_hash));
        state.counters["sim_s"] = f.sim_s;
        state.counters["sim_per_wall_s"] = f.sim_s / f.wall_s;
        state.counters["sim_per_cpu_s"] = f.sim_s / f.cpu_s;
        state.counters["flushes_per_chip"] = static_cast<double>(f.flushes) / chips;
        state.counters["passes_per_chip"] = static_cast<double>(f.passes) / chips;
        state.counters["chips_per_h"] = f.per_hour;
        state.counters["bound_per_h"] = bound;
        state.counters["share_pct"] = share;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WholeLot)
    ->ArgsProduct({{0, 1}, {10, 30}})
    ->ArgNames({"in_memory", "P"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// A lot of every I/O mode without a station and with each station, in memory at a programming
// time of 10 s: its chips per hour against its own bound (the least of the gantry's, the sites'
// and the station's), the loop passes and the durable flushes per chip.
void BM_ModeLot(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        LotKind kind;
        kind.io_mode = static_cast<int>(state.range(0));
        kind.station = static_cast<Station>(state.range(1));
        kind.base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : nullptr;
        state.ResumeTiming();
        const LotFigures f = whole_lot(kind);
        state.PauseTiming();
        const double chips = std::max(1, f.done + f.failed);
        const double share = f.bound() > 0 ? 100.0 * f.per_hour / f.bound() : 0.0;
        std::array<char, 32> station{"none"};
        if (f.station_bound > 0) std::snprintf(station.data(), station.size(), "%.1f", f.station_bound);
        std::printf(
            "%s, %s: %s, %d done, %d failed; simulated %.1f s; %.2f flushes and %.0f loop passes per chip; %.1f "
            "chips/h, bound %.1f (%s; gantry %.1f, sites %.1f, station %s), %.1f %% of it; %zu transfers, order "
            "%016llx\n",
            mode_name(kind.io_mode), station_name(kind.station), f.ended ? "ended" : "NOT ENDED", f.done, f.failed,
            f.sim_s, static_cast<double>(f.flushes) / chips, static_cast<double>(f.passes) / chips, f.per_hour,
            f.bound(), f.binds(), f.gantry_bound, f.site_bound, station.data(), share, f.transfers,
            static_cast<unsigned long long>(f.transfers_hash));
        state.counters["chips_per_h"] = f.per_hour;
        state.counters["bound_per_h"] = f.bound();
        state.counters["share_pct"] = share;
        state.counters["passes_per_chip"] = static_cast<double>(f.passes) / chips;
        state.counters["flushes_per_chip"] = static_cast<double>(f.flushes) / chips;
        if (!f.ended) {
            state.SkipWithError("the lot did not end");
            break;
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ModeLot)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0, 1, 2, 3}})
    ->ArgNames({"mode", "station"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
