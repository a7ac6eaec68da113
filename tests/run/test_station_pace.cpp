#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "StationCycleFixture.h"
#include "core/Variant.h"

namespace {

// Another wait of the same passes (a programmer's result, the next poll of the programmers)
// ends this long after every look: later than any step of a station cycle.
constexpr int32_t kOtherWaitMs = 2000;

class StationPaceTest;

// One station cycle from a given start to its end.
struct PaceCase {
    const char* name;
    // Builds the station and its start; called afresh before each run.
    std::function<void(StationPaceTest&)> set_up;
    // One call of the cycle, as a pass of the loop makes it; true once the cycle has ended.
    std::function<bool(StationPaceTest&)> step;
    // The machine time the cycle takes by its own timed steps and moves; -1: whatever it takes
    // when nothing else waits.
    int32_t expected_ms = -1;
    // What set the cycle going within a pass, before its first call (the gantry's call for a cup).
    std::function<void(StationPaceTest&)> start = nullptr;
};

void PrintTo(const PaceCase& c, std::ostream* os) { *os << c.name; }

class StationPaceTest : public StationCycleTest, public ::testing::WithParamInterface<PaceCase> {
public:
    // What the cases set up and call.
    using StationCycleTest::board;
    using StationCycleTest::build;
    using StationCycleTest::cup;
    using StationCycleTest::L;
    using StationCycleTest::m;
    using StationCycleTest::pic;
    using StationCycleTest::shuttle;
    using StationCycleTest::use_tape_unit;

    // Runs the case's cycle pass after pass until it has ended; the machine time it took. With
    // other_wait another wait notes a deadline kOtherWaitMs ahead at every pass.
    int32_t machine_ms(const PaceCase& c, bool other_wait) {
        c.set_up(*this);
        clock.jump_to_deadlines = true;
        if (other_wait) pump.gui_events = [this] { clock.wake_at(Clock::after(clock.tick(), kOtherWaitMs)); };
        const int32_t start = clock.tick();
        if (c.start) {
            c.start(*this);
            pump.process_pending();
        }
        bool ended = false;
        for (int i = 0; i < 100000 && !ended; ++i) {
            ended = c.step(*this);
            if (!ended) pump.process_pending();
        }
        pump.gui_events = nullptr;
        EXPECT_TRUE(ended) << (other_wait ? "with" : "without") << " another wait";
        return Clock::elapsed(start, clock.tick());
    }

    // A fresh start: every cycle idle, nothing marked or labelled yet.
    void idle_cycles() {
        RunState& r = m().run;
        r.shuttle_cycle_state = r.label_station_cycle_state = r.tape_feed_state = r.label_apply_state = 0;
        m().Mrunning.station = StationCycleState{};
    }
    // The marker system of the code in hardware simulation, cup 2 holding a chip to mark and
    // the shuttle at cup 2's get-chip position.
    void shuttle_with_chip(int32_t marker_code) {
        build(marker_code, true);
        idle_cycles();
        m().settings.LabelSensor = "HIGH";  // the simulated input reads 0: a label
        shuttle_at(2.5);
        cup(1, EMPTY);
        cup(2, NOT_TESTED);
    }
    bool shuttle_cycle_ends() { return m().Mrunning.marker_shuttle_cycle(pic) == 1; }
    // The shuttle homed, as the machine's start leaves it, standing at the position.
    void shuttle_at(double inches) {
        axis().set_homed(1);
        stand_at(inches);
    }
};

// Steps that need no time take none, and every timed step ends at its own tick: however much
// later another wait of the same passes ends, a station cycle takes no longer than its own
// moves and timed steps.
TEST_P(StationPaceTest, ACycleTakesItsOwnTimeWhateverElseWaits) {
    const PaceCase& c = GetParam();
    const int32_t alone = machine_ms(c, false);
    const int32_t beside_another_wait = machine_ms(c, true);
    EXPECT_EQ(beside_another_wait, alone);
    if (c.expected_ms >= 0) {
        EXPECT_EQ(alone, c.expected_ms);
    }
    EXPECT_TRUE(op.unexpected.empty());
}

PaceCase shuttle_case(const char* name, int32_t marker_code) {
    return {name, [marker_code](StationPaceTest& t) { t.shuttle_with_chip(marker_code); },
            [](StationPaceTest& t) { return t.shuttle_cycle_ends(); }};
}

std::vector<PaceCase> pace_cases() {
    return {// In simulation the station goes down, labels and comes up in no time.
            PaceCase{"LabelStationInSimulation",
                     [](StationPaceTest& t) {
                         t.m().settings.InkMarkerInstalled = VB_TRUE;
                         t.build(0, true);
                         t.idle_cycles();
                         t.m().label_area->Setstatus(1, NOT_TESTED);
                     },
                     [](StationPaceTest& t) { return t.m().Mrunning.labeler_cycle(t.pic) == 1; }, 0},
            // The pulse of more than 200 ms, then more than 1000 ms for the tape to settle.
            PaceCase{"TapeFeederAfterAPick",
                     [](StationPaceTest& t) {
                         t.build(99, true, false);
                         t.idle_cycles();
                         t.m().tape_area->Setstatus(1, EMPTY);
                     },
                     [](StationPaceTest& t) {
                         return t.m().Mrunning.station_cycles.tape_feed_cycle(t.pic) == Variant(VB_TRUE);
                     },
                     201 + 1001},
            // The simulated labelling time of 1400 ms is over at the first ms after it.
            PaceCase{"LabelApplicatorInSimulation",
                     [](StationPaceTest& t) {
                         t.build(0, true);
                         t.idle_cycles();
                     },
                     [](StationPaceTest& t) { return t.m().Mrunning.station_cycles.label_apply_cycle() == 2; }, 1401},
            shuttle_case("ShuttleWithMR", 0), shuttle_case("ShuttleWithMRAndTape", 1),
            shuttle_case("ShuttleWithSerialLabeller", 2), shuttle_case("ShuttleWithETMA", 3),
            shuttle_case("ShuttleWithSerialLaser", 4), shuttle_case("ShuttleWithSynrad", 5),
            shuttle_case("ShuttleWithRofinSinar", 6), shuttle_case("ShuttleWithSynradDigital", 7),
            shuttle_case("ShuttleWithDigitalLabeller", 8),
            // A shuttle that has not homed since the machine started homes at its first move.
            PaceCase{"ShuttleHomesAtItsFirstMove",
                     [](StationPaceTest& t) {
                         t.build(4, true);
                         t.idle_cycles();
                         t.cup(1, EMPTY);
                         t.cup(2, NOT_TESTED);
                     },
                     [](StationPaceTest& t) { return t.shuttle_cycle_ends(); }},
            // Cup 2 to the tape output unit: the hand-over's settling times of 100 and 500 ms.
            PaceCase{"ShuttleToTheTapeOutput",
                     [](StationPaceTest& t) {
                         t.build(99, true, false);
                         t.idle_cycles();
                         t.use_tape_unit();
                         t.shuttle_at(2.5);
                         t.cup(2, PASS);
                     },
                     [](StationPaceTest& t) { return t.shuttle_cycle_ends(); }},
            // The gantry wants cup 1 while the shuttle presents cup 2: the shuttle sets off in the
            // next pass.
            PaceCase{"ShuttleCalledForCup1",
                     [](StationPaceTest& t) {
                         t.build(4, true);
                         t.idle_cycles();
                         t.shuttle_at(2.5);
                         t.cup(1, PASS);
                         t.cup(2, EMPTY);
                     },
                     [](StationPaceTest& t) {
                         t.m().Mrunning.marker_shuttle_cycle(t.pic);
                         return t.L() == 0;
                     },
                     -1, [](StationPaceTest& t) { t.m().Mrunning.call_shuttle_cup(1); }},
            // On the card and the board: the Synrad's wait for its mark input ends after 500 ms.
            PaceCase{"SynradStartWaitOnTheBoard",
                     [](StationPaceTest& t) {
                         t.build(5, false);
                         t.idle_cycles();
                         t.board.set_input(47, false);
                     },
                     [](StationPaceTest& t) { return t.shuttle().mark_chip() != 0; }, 501},
            // The Rofin-Sinar's pulse of more than 20 ms, once its shutter is closed and it is ready.
            PaceCase{"RofinSinarPulseOnTheBoard",
                     [](StationPaceTest& t) {
                         t.build(6, false);
                         t.idle_cycles();
                         t.board.set_input(30, false);
                         t.board.set_input(31, true);
                         t.board.set_input(40, true);
                         t.board.set_input(42, false);
                         t.board.set_input(47, false);
                     },
                     [](StationPaceTest& t) { return t.shuttle().mark_chip() != 0; }, 21},
            // The serial labeller's print-and-apply pulse of more than 250 ms.
            PaceCase{"SerialLabellerPulseOnTheBoard",
                     [](StationPaceTest& t) {
                         t.build(2, false);
                         t.idle_cycles();
                     },
                     [](StationPaceTest& t) {
                         t.shuttle().LaserSystem.run_label_system();
                         return t.shuttle().LaserSystem.label_run_cycle() == 2;
                     },
                     251}};
}

INSTANTIATE_TEST_SUITE_P(Stations, StationPaceTest, ::testing::ValuesIn(pace_cases()),
                         [](const ::testing::TestParamInfo<PaceCase>& i) { return std::string(i.param.name); });

// A station found down and out of its rest is sent up, and looked at again once its inputs
// may have changed: the loop does not spin on it while the lift takes its time.
TEST_F(StationCycleTest, AStationSentUpIsLookedAtAgainAfterItsInputsCouldChange) {
    m().settings.InkMarkerInstalled = VB_TRUE;
    build(0, false);
    clock.jump_to_deadlines = true;
    m().label_area->Setstatus(1, EMPTY);
    // The lift stays down: up inactive, down active; the chip's vacuum reads none.
    board.set_input(30, false);
    board.set_input(31, true);
    board.set_input(32, false);
    board.set_input(33, true);
    const int32_t start = clock.tick();
    int resets = 0;
    for (int i = 0; i < 1000; ++i) {
        m().Mrunning.labeler_cycle(pic);
        resets += m().run.label_station_cycle_state == 10 ? 1 : 0;
        pump.process_pending();
    }
    EXPECT_GT(resets, 0);
    EXPECT_GE(Clock::elapsed(start, clock.tick()), resets) << "every look at the lift waits for its inputs";
}

}  // namespace
