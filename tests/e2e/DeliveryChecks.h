#pragma once
// What the tests of deliveries and restarts look at in a whole lot: the deck, the socket counter
// file, and a lot stopped at a chosen moment.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>

#include "WholeLot.h"
#include "areas/AreaTypes.h"
#include "areas/CArray.h"
#include "areas/ProgrammerSite.h"
#include "core/MarkerSystem.h"
#include "core/PackageRecords.h"
#include "jobs/CStdJob.h"
#include "jobs/ShareFiles.h"
#include "jobs/StatRecords.h"
#include "platform/ProfileFile.h"
#include "devices/Cgantry.h"
#include "run/ProductionLoop.h"

namespace delivery_checks {

// Every chip the counter file has counted out of a socket: each counts once in one class.
inline int32_t removed_chips(const std::string& bytes) {
    if (bytes.size() != SocketStatRecord::kSize) return -1;
    SocketStatRecord r;
    std::copy(bytes.begin(), bytes.end(), r.bytes.begin());
    int32_t sum = 0;
    for (int socket = 1; socket <= 4; ++socket)
        for (auto c : {ResultClass::Pass, ResultClass::Continuity, ResultClass::BlankCheck, ResultClass::Program,
                       ResultClass::Verify, ResultClass::IdCheck})
            for (int slot = 0; slot < SocketStatRecord::kSlots; ++slot) sum += r.counter(socket, c, slot);
    return sum;
}

// The counter file's chips by programmer and socket, each in one class.
using SocketCounts = std::map<std::pair<int, int>, int32_t>;
inline SocketCounts socket_counts(const std::string& bytes) {
    SocketCounts counts;
    if (bytes.size() != SocketStatRecord::kSize) return counts;
    SocketStatRecord r;
    std::copy(bytes.begin(), bytes.end(), r.bytes.begin());
    for (int socket = 1; socket <= 4; ++socket)
        for (auto c : {ResultClass::Pass, ResultClass::Continuity, ResultClass::BlankCheck, ResultClass::Program,
                       ResultClass::Verify, ResultClass::IdCheck})
            for (int slot = 0; slot < SocketStatRecord::kSlots; ++slot)
                if (const int32_t n = r.counter(socket, c, slot)) counts[{slot, socket}] += n;
    return counts;
}
// What a counter file counts beyond an earlier one, socket by socket.
inline SocketCounts counted_since(const SocketCounts& before, SocketCounts now) {
    for (const auto& [socket, n] : before) now[socket] -= n;
    std::erase_if(now, [](const auto& e) { return e.second == 0; });
    return now;
}

struct Deck {
    int input_places = 0, not_tested = 0, in_sockets = 0;
};

inline Deck deck_of(const Machine& m) {
    Deck d;
    for (int k = 1; k <= m.settings.tray_count; ++k) {
        CArray* t = m.trays[static_cast<size_t>(k)].get();
        if (!t || t->GetFunction() != TRAY_INPUT) continue;
        d.input_places += t->TotalDevice();
        for (int p = 1; p <= t->TotalDevice(); ++p) d.not_tested += t->Getstatus(p) == NOT_TESTED ? 1 : 0;
    }
    for (int area = PROGRAMMER_1; area <= m.settings.last_area; ++area) {
        ProgrammerSite& site = *m.sites[static_cast<size_t>(area)];
        for (int k = 1; k <= site.TotalDevice(); ++k) {
            const int16_t s = site.Getstatus(k);
            d.in_sockets += s != EMPTY && s != DISABLED_9 && s != ERROR_VACUUM ? 1 : 0;
        }
    }
    return d;
}

// Thirty chips from a tray to trays, with programmers that take ten seconds, in a directory in
// memory: many restarts cost little.
inline LotOptions short_lot() {
    LotOptions o;
    o.in_memory = true;
    o.io_mode = 0;
    o.chips = 30;
    o.pass_percent = 80;
    o.programming_s = 10;
    return o;
}

// The short lot through the deck's label station (the ink marker ETMA), marking on: every passed
// chip is set down there, labelled and taken on to its output.
inline LotOptions label_station_lot() {
    LotOptions o = short_lot();
    o.chips = 12;
    o.configure = [](Machine& m) {
        m.PackageTable.set(rec::marking_on, 1);
        m.settings.marker_system_code = static_cast<int32_t>(MarkerSystem::Etma);
        m.settings.InkMarkerInstalled = VB_TRUE;
    };
    return o;
}
// The settings file gives the deck its label station too, so that a restart finds it.
inline void label_station_in_settings(const std::filesystem::path& dir) {
    profile::write(dir / "winorvel.ini", "Orvel", "MarkerSystem", "ETMA");
    profile::write(dir / "winorvel.ini", "Orvel", "InkMarkerInstalled", "TRUE");
}

// The short lot through the marker shuttle, the serial laser marking on: every passed chip is set
// down in a shuttle cup, marked there and taken out to its output by the gantry.
inline LotOptions marker_shuttle_lot() {
    LotOptions o = short_lot();
    o.chips = 12;
    o.configure = [](Machine& m) {
        m.PackageTable.set(rec::marking_on, 1);
        m.settings.marker_system_code = static_cast<int32_t>(MarkerSystem::Lasermark);
        m.settings.LabelSensor = "NONE";
    };
    return o;
}
// The settings file gives the deck the shuttle with its laser too, so that a restart finds it.
inline void marker_shuttle_in_settings(const std::filesystem::path& dir) {
    profile::write(dir / "winorvel.ini", "Orvel", "MarkerSystem", "LASERMARK");
    profile::write(dir / "winorvel.ini", "Orvel", "LabelSensor", "NONE");
}

// A record of a package file, as the package editor writes it.
inline void set_package_record(const std::filesystem::path& package, int record, const std::string& value) {
    std::string text = read_file(package);
    const std::string key = "\n#" + std::to_string(record) + " ";
    const size_t at = text.find(key);
    ASSERT_NE(at, std::string::npos) << package;
    const size_t from = text.find_first_not_of(' ', at + key.size());
    const size_t to = text.find(' ', from);
    text.replace(from, to - from, value);
    write_file(package, text);
}

// Marking on or off in the package file (record 69), as a job carries it.
inline void set_package_marking(const std::filesystem::path& package, bool on) {
    std::string text = read_file(package);
    const size_t at = text.find("\n#69 ");
    ASSERT_NE(at, std::string::npos) << package;
    const size_t value = text.find_first_not_of(' ', at + 4);
    ASSERT_NE(value, std::string::npos) << package;
    text[value] = on ? '1' : '0';
    write_file(package, text);
}

// The gantry's cup holds a chip that failed its contact check, lifted out of its socket to be
// seated there again (the programmer interface is not told that it left).
inline bool lifted_to_be_seated_again(Machine& m) {
    const RunState& r = m.run;
    return m.gantry && m.gantry->cup_status(1) != EMPTY && areas::is_site(r.from_area) && r.goto_area == r.from_area &&
           r.goto_pos == r.from_pos;
}

// The chips taken from the input places so far.
inline int taken_from_input(const Machine& m) {
    const Deck d = deck_of(m);
    return d.input_places - d.not_tested;
}

inline std::string counter_file(Machine& m) { return read_file(share::native(m, m.CStdJob->Statistic.socket_file())); }

// A second job of the lot's package (M:\JOB\OTHER, copies of the lot's job and its settings),
// the package file written where that job finds it.
inline void other_job_beside(Machine& m) {
    m.package_files.write_package_file(m.CStdJob->Package());
    for (const char* ending : {".job", ".ini"})
        std::filesystem::copy_file(share::native(m, "M:\\JOB\\DEMO4711" + std::string(ending)),
                                   share::native(m, "M:\\JOB\\OTHER" + std::string(ending)));
}

// Runs the lot to a Stop after that much simulated time; with chip_on_cup the Stop comes once the
// gantry holds a chip from a socket, which the run then puts down. The chips delivered after the
// Stop.
inline int32_t run_until_stop(WholeLot& lot, int32_t stop_after_ms, bool chip_on_cup = false) {
    int32_t at_stop = -1;
    const auto delivered = [&] { return lot.m().lot.chips_done + lot.m().lot.chips_failed; };
    MachineTimer stop;
    stop.interval = stop_after_ms;
    stop.handler = [&] {
        stop.interval = 1;
        // A chip out of a socket on its way to an output (a re-seat goes back to a socket).
        const RunState& r = lot.m().run;
        if (chip_on_cup && (lot.m().gantry->cup_status(1) == EMPTY || r.from_area < 17 || r.goto_area >= 17)) return;
        lot.pump.enable(stop, false);
        at_stop = delivered();
        lot.m().Frunning.SSCommand2_Click();
    };
    lot.pump.add(stop);
    lot.pump.enable(stop, true);
    ++lot.runs;
    lot.m().Frunning.SSCommand3_Click(lot.picture);
    lot.pump.remove(stop);
    return at_stop < 0 ? 0 : delivered() - at_stop;
}

// Runs the lot as run_lot does; a lot that has delivered no chip for half an hour of machine time
// has stalled: the run window's Stop, pressed as often as ends any run, ends it there, and it is not
// run again.
inline bool run_lot_unless_stalled(WholeLot& lot, int max_runs) {
    int32_t last = -1;
    int idle_minutes = 0;
    MachineTimer stall;
    stall.interval = 60000;
    stall.handler = [&] {
        const int32_t delivered = lot.m().lot.chips_done + lot.m().lot.chips_failed;
        idle_minutes = delivered == last ? idle_minutes + 1 : 0;
        last = delivered;
        if (idle_minutes < 30) return;
        for (int i = 0; i < 7; ++i) lot.m().Frunning.SSCommand2_Click();
        lot.runs = max_runs;
    };
    lot.pump.add(stall);
    lot.pump.enable(stall, true);
    const bool ended = lot.run_lot(max_runs);
    lot.pump.remove(stall);
    return ended;
}

}  // namespace delivery_checks
