/*
 * Runs one lot per station set-up on the simulated machine and checks that each passed chip makes
 * one shuttle cycle and failed chips make none. A Station row configures the machine before the
 * run. A ShuttleWatch then hangs on the lot's message pump, judges each state change it sees
 * against a table of allowed moves and counts it. After the run the test compares those counts
 * with the lot's own counters and checks that no chip is left on the way.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <utility>

#include "LotEndChecks.h"
#include "WholeLot.h"
#include "areas/AreaTypes.h"
#include "areas/CArray.h"
#include "areas/ProgrammerSite.h"
#include "core/PackageRecords.h"
#include "jobs/CStdJob.h"
#include "jobs/StatRecords.h"
#include "programmers/CProgrammer.h"
#include "stations/CStandAlloneSystem.h"

// Whole lots with the marker shuttle beside the gantry: a laser, the labellers, the tape output
// unit. Every change of the shuttle's state is checked against the moves its cycle allows.

namespace {

struct Station {
    const char* name;
    int32_t marker;  // the MarkerSystem setting's code
    bool marking;    // the package's marking switch
    bool tape;       // the tape output unit takes the finished chips
    const char* label_sensor;
};

constexpr int32_t kLasermark = 4, kBrady = 2, kProAutomation = 8, kNone = 99;

// gtest finds this by the argument's namespace, so it must stay beside Station; without it a
// failure would print the struct's raw bytes.
void PrintTo(const Station& s, std::ostream* os) { *os << s.name; }

class StationLotTest : public ::testing::TestWithParam<Station> {};

// The shuttle cycle's moves from one state to the next, as one call of the cycle may make them.
const std::map<int, std::set<int>>& allowed_moves() {
    // A state without a row, such as 15, may not be left at all: look() reports any move out of
    // it.
    static const std::map<int, std::set<int>> moves = {
        {0, {1, 2, 5, 16, 17}},
        {1, {3, 0}},
        {2, {3, 0}},
        {3, {4, 17}},
        {4, {5, 18}},
        {5, {6, 7, 9}},
        {6, {5}},
        {7, {8}},
        {8, {0}},
        {9, {7, 10}},
        {10, {11, 14}},
        {11, {12, 14}},
        {12, {13}},
        {13, {14}},
        {14, {0}},
        {16, {0}},
        {17, {0}},
        {18, {1, 2, 3, 5}},
    };
    return moves;
}

// Watches the shuttle's state between the passes of the production loop, wherever messages
// are processed.
struct ShuttleWatch {
    explicit ShuttleWatch(WholeLot& lot) : lot(lot) {
        lot.pump.gui_events = [this] { look(); };
    }
    // The handler holds this, so it must go before the watch does. The test declares the watch
    // after the lot, so the pump still exists here.
    ~ShuttleWatch() { lot.pump.gui_events = nullptr; }

    void look() {
        const int now = lot.m().run.shuttle_cycle_state;
        // Many looks fall within one state and count nothing; a state entered and left between two
        // looks goes unseen.
        if (now == last) return;
        const auto& moves = allowed_moves();
        const auto it = moves.find(last);
        if (it == moves.end() || !it->second.count(now))
            faults.push_back(std::to_string(last) + " -> " + std::to_string(now) + " after " + std::to_string(ends) +
                             " cycles");
        ++seen[{last, now}];
        // Only a return to 0 from 8 or 14 is a finished cycle. The table also allows 1, 2, 16 and
        // 17 to fall back to 0, and those are not counted.
        if (now == 0 && (last == 8 || last == 14)) ++ends;
        // Moves on after a fault too, so one bad move is reported once and the next is judged from
        // the state really reached.
        last = now;
    }
    int count(int from, int to) const {
        const auto it = seen.find({from, to});
        return it == seen.end() ? 0 : it->second;
    }

    WholeLot& lot;
    // Assumes the shuttle rests at 0 when the watch is made.
    int last = 0;
    int ends = 0;
    std::map<std::pair<int, int>, int> seen;
    std::vector<std::string> faults;
};

TEST_P(StationLotTest, EveryPassedChipGoesThroughTheShuttleOnce) {
    const Station station = GetParam();
    LotOptions o;
    // Counts passed chips only: the lot ends at 30 done, and the failed ones come on top.
    o.chips = 30;
    o.pass_percent = 80;
    o.configure = [&](Machine& m) {
        m.settings.marker_system_code = station.marker;
        m.settings.LabelSensor = station.label_sensor;
        m.settings.TapeOutputInstalled = station.tape ? VB_TRUE : VB_FALSE;
        m.PackageTable.set(rec::marking_on, station.marking ? 1 : 0);
        // The unit is made for stations without tape output too, but marked as not used.
        m.tape_output_unit = std::make_unique<CStandAlloneSystem>(m);
        m.tape_output_unit->UnitUsed = station.tape ? VB_TRUE : VB_FALSE;
        m.CStdJob->set_UseTapeout(station.tape ? VB_TRUE : VB_FALSE);
    };
    WholeLot lot(o);
    Machine& m = lot.m();
    // If the machine had not taken the configuration, the counts below would say nothing about
    // this station.
    ASSERT_TRUE(m.setup.cached_options.shuttle_on);
    ASSERT_EQ(m.setup.cached_options.marking_enabled != 0, station.marking);
    ShuttleWatch watch(lot);

    ASSERT_TRUE(lot.run_lot()) << "RunCycle " << m.run.RunCycle << ", done " << m.lot.chips_done << ", shuttle "
                               << m.run.shuttle_cycle_state;
    // Catches a change made after the last processed message, such as a closing 8 -> 0, which ends
    // would otherwise lack.
    watch.look();

    const RunState& r = m.run;
    EXPECT_EQ(m.lot.chips_done, 30);
    EXPECT_GT(m.lot.chips_failed, 0) << "the simulator fails some chips";
    EXPECT_EQ(lot.delivered(false), m.lot.chips_failed) << "failed chips go straight to the FAIL output";
    for (const std::string& f : watch.faults) ADD_FAILURE() << "shuttle state " << f;

    // One shuttle cycle per passed chip, none for a failed one.
    EXPECT_EQ(watch.ends, m.lot.chips_done);
    EXPECT_EQ(watch.count(3, 4), station.marking ? m.lot.chips_done : 0) << "marked or labelled once";
    EXPECT_EQ(watch.count(4, 18), std::string(station.label_sensor) == "NONE" ? 0 : m.lot.chips_done) << "label checks";
    // A check that sent the chip back to 1, 2 or 3 would add to 4 -> 18 but not to 18 -> 5.
    EXPECT_EQ(watch.count(18, 5), watch.count(4, 18)) << "every label found at the first check";
    if (station.tape) {
        EXPECT_EQ(watch.count(10, 11), m.lot.chips_done) << "hand-overs to the tape output unit";
        EXPECT_EQ(watch.count(13, 14), m.lot.chips_done);
        EXPECT_EQ(lot.delivered(true), 0) << "no passed chip goes to a PASS output";
    } else {
        EXPECT_EQ(watch.count(10, 11), 0);
        EXPECT_EQ(lot.delivered(true), m.lot.chips_done);
    }

    EXPECT_EQ(r.shuttle_cycle_state, 0);
    for (int cup : {1, 2}) EXPECT_EQ(m.shuttle_cups_area->Getstatus(cup), EMPTY) << "cup " << cup;
    for (int area = PROGRAMMER_1; area <= m.settings.last_area; ++area) {
        const ProgrammerSite& site = *m.sites[static_cast<size_t>(area)];
        for (int16_t k = 1; k <= site.TotalDevice(); ++k) {
            // A socket that failed too often in a row is disabled: it holds no chip either.
            const int16_t s = m.CProgrammer->Getstatus(areas::programmer_of(area), k);
            EXPECT_TRUE(s == EMPTY || s == DISABLED_9)
                << "site " << areas::programmer_of(area) << " socket " << k << ": " << s;
        }
    }

    expect_lot_end_files_and_prompts(lot, lot.m().lot);
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Stations, StationLotTest,
                         ::testing::Values(Station{"SerialLaser", kLasermark, true, false, "NONE"},
                                           Station{"SerialLabellerWithSensor", kBrady, true, false, "HIGH"},
                                           Station{"DigitalLabeller", kProAutomation, true, false, "NONE"},
                                           Station{"TapeOutputAlone", kNone, false, true, "NONE"},
                                           Station{"LaserThenTapeOutput", kLasermark, true, true, "NONE"}),
                         [](const ::testing::TestParamInfo<Station>& i) { return std::string(i.param.name); });

}  // namespace
