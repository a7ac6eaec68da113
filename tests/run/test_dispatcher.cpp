/*
 * Tests how the main cycle gets from state to state: first the dispatcher's choice of a successor,
 * then run_step, which carries out a step and stores that choice in RunCycle. The table feeds
 * choose_next_state a state, an input and output mode, counters and a configuration, and compares
 * the returned state and the counters afterwards. The run_step tests add the simulated gantry and
 * look at when the call returns 0 to end the loop: a paused gantry, a pending shutdown or a stop
 * request. State 21 recurs as the answer when nothing is planned.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "GantryFixture.h"
#include "DeckBuilder.h"
#include "areas/AreaTypes.h"
#include "areas/CArray.h"
#include "RecordingCanvas.h"
#include "stations/CStandAlloneSystem.h"

namespace {

// The dispatcher over the single places of a machine "A" with three trays and two sites.
class DispatcherTest : public GantryTest {
protected:
    // The dispatcher table calls this again for each row after restart(), so what the rows share
    // has to be set here. A last area of 18 gives two sites, 17 and 18. The settings are written
    // first so that they are in place when the areas are created.
    void SetUp() override {
        m().settings.Orvel_MODE = 'A';
        m().settings.tray_count = 3;
        m().settings.last_area = 18;
        create_work_areas(m());
    }
    // Modes 0 to 5 are trays to trays, tubes to tubes, tape to trays, tape to tubes, tubes to
    // trays and trays to tubes.
    void io_mode(int mode) { m().PackageTable.set(101, mode); }
    RunState& run() { return m().run; }

    RecordingCanvas picture;
};

using Config = std::function<void(Machine&)>;
// A Config is applied after the row's mode and counters are written and just before the choice, so
// it may overwrite anything set earlier.
const Config kNone = [](Machine&) {};
const Config kTape = [](Machine& m) { m.settings.TapeAdvanceInstalled = VB_TRUE; };
const Config kJustTape = [](Machine& m) { m.setup.just_tape_to_tray = VB_TRUE; };
const Config kJustMarking = [](Machine& m) { m.setup.just_marking = VB_TRUE; };
// This one and the next two write cached_options directly, so a row can switch on the serial site,
// shuttle or ink marker without arranging the settings and records behind them.
const Config kSerial = [](Machine& m) { m.setup.cached_options.serial_site_valid = VB_TRUE; };
const Config kShuttle = [](Machine& m) { m.setup.cached_options.shuttle_on = VB_TRUE; };
const Config kInk = [](Machine& m) { m.setup.cached_options.ink_marker_on = VB_TRUE; };
// The gantry waits for the label station, which labels its chip.
const Config kLabelWaits = [](Machine& m) {
    // An untested chip together with WaitForInkMarker holds the gantry: states 24 and 25 choose
    // themselves again, and a finished move goes to one of them instead of loading, until the
    // waits run out.
    m.label_area->Setstatus(1, NOT_TESTED);
    m.settings.WaitForInkMarker = VB_TRUE;
};
// The same station's chip labelled, where its unload found no place in the output.
const Config kLabelledNoPlace = [](Machine& m) {
    m.label_area->Setstatus(1, PASS);
    m.settings.WaitForInkMarker = VB_TRUE;
    // The two flags from here on are the whole difference from kLabelledPlaceFound: without a
    // place, state 24 goes on to 15 instead of repeating itself.
    m.run.output_place_found = VB_FALSE;
    m.run.pass_tube_full = VB_TRUE;
};
// Labelled, and the last search found a place: the station is not up yet.
const Config kLabelledPlaceFound = [](Machine& m) {
    m.label_area->Setstatus(1, PASS);
    m.settings.WaitForInkMarker = VB_TRUE;
    m.run.output_place_found = VB_TRUE;
    m.run.pass_tube_full = VB_FALSE;
};
// The list is captured by value because the argument is gone by the time a row applies the result.
// The parts run in list order, so a later one wins where two write the same field.
Config all(std::vector<Config> each) {
    return [each](Machine& m) {
        for (const Config& s : each) s(m);
    };
}

// The rows also pin down precedence. A load state goes to the serial site (11) before the shuttle
// (10), to the shuttle before the label station (23), and without any of them to 12 for tray
// output or 14 for tube output.
TEST_F(DispatcherTest, EachStateChoosesItsSuccessorAsTheTableSays) {
    struct Case {
        const char* name;
        // Passed as the argument; run().RunCycle is separate and is not set from it.
        int16_t state;
        int io_mode;
        Config setup;
        int16_t next;
        // The dispatcher's counters before and after; -1: not looked at.
        int16_t loads_before = 0, loads_after = -1;
        // Fields are filled by position, so a row that looks at a later pair spells out the
        // earlier ones: 4, 4, 0, -1, 7, 8 means that loads stay at 4, supply checks are not looked
        // at, and waits go from 7 to 8.
        int16_t checks_before = 0, checks_after = -1;
        // Counts finished moves that met a busy label station. At 5000 the waiting ends: the count
        // returns to 0 and the gantry loads again, which raises the loads from 4 to 5.
        int16_t waits_before = 0, waits_after = -1;
    };
    // Two more counters limit how long one kind of work goes on. After ten loads in a row a
    // finished move clears the count and turns to fail unloading, 13 for trays to trays or 15 for
    // tubes to tubes. Supply checks count up to 52 and hold there; a labelled chip is passed over
    // at 50, but at 51 it is served first and the count returns to 0.
    const std::vector<Case> cases{
        // Lot start.
        {"start: trays to trays", 0, 0, kNone, 4},
        {"start: tubes to trays", 0, 4, kNone, 5},
        {"start: trays to tubes begins with the tape planner", 0, 5, kNone, 3},
        {"start: just tape to tray", 0, 2, kJustTape, 34},
        {"start: just marking, trays", 0, 0, kJustMarking, 31},
        {"start: just marking with ink marker, tubes", 0, 1,
         all({kJustMarking, [](Machine& m) { m.settings.InkMarkerInstalled = VB_TRUE; }}), 29},
        {"start: just marking with ink marker, no tape input keeps the lot start's state", 0, 5,
         all({kJustMarking,
              [](Machine& m) {
                  m.settings.InkMarkerInstalled = VB_TRUE;
                  // The argument is 0 but the expected answer is 4, so this row proves that the
                  // branch hands back RunCycle and not the state it was given.
                  m.run.RunCycle = 4;
              }}),
         4},
        // Load planners.
        {"tray load, trays to trays", 4, 0, kNone, 12},
        {"tray load, trays to tubes", 4, 5, kNone, 14},
        {"tube load, tubes to tubes", 5, 1, kNone, 14},
        {"tube load, tubes to trays", 5, 4, kNone, 12},
        {"tape load, tape to trays", 3, 2, kTape, 12},
        {"tape load, tape to tubes", 3, 3, kTape, 14},
        {"tape load in trays to tubes has no case", 3, 5, kNone, 21},
        {"serial site first", 4, 0, all({kSerial, kShuttle, kInk}), 11},
        {"then the shuttle", 5, 1, all({kShuttle, kInk}), 10},
        {"the tape output unit counts as the shuttle", 4, 0,
         [](Machine& m) {
             // The unit has to exist before UnitUsed can be written. shuttle_on is left alone, so
             // the answer 10 comes from the unit.
             m.tape_output_unit = std::make_unique<CStandAlloneSystem>(m);
             m.tape_output_unit->UnitUsed = VB_TRUE;
         },
         10},
        {"then the label station", 4, 0, kInk, 23},
        // Fixed successors.
        {"marker to output tray", 6, 0, kNone, 13},
        {"marker to pass tube", 7, 1, kNone, 15},
        {"site to output tray", 12, 0, kNone, 13},
        {"site to pass tube", 14, 1, kNone, 15},
        {"fail to tray", 13, 0, kNone, 26},
        {"fail to tube", 15, 1, kNone, 26},
        {"serial to pass tube", 17, 1, kNone, 18},
        {"serial fail to tube", 18, 1, kNone, 15},
        {"serial to output tray", 19, 0, kNone, 20},
        {"serial fail to tray", 20, 0, kNone, 13},
        {"idle wait", 26, 0, kNone, 2},
        {"tape to output tray", 34, 2, kTape, 2},
        // To the marker and the label station, by the output.
        {"site to marker, tray output", 10, 4, kNone, 6},
        {"site to marker, tube output", 10, 1, kNone, 7},
        {"serial to marker", 16, 0, kNone, 6},
        {"tray to marker, trays to tubes", 31, 5, kNone, 7},
        {"tube to marker", 32, 4, kNone, 6},
        {"tape to marker", 33, 3, kTape, 7},
        {"site to serial, shuttle", 11, 0, all({kShuttle, kInk}), 16},
        {"site to serial, label station", 11, 0, kInk, 22},
        {"site to serial, tray output", 11, 4, kNone, 19},
        {"site to serial, tube output", 11, 1, kNone, 17},
        {"serial to label station", 22, 2, kTape, 25},
        {"site to label station", 23, 1, kNone, 24},
        {"tray to label station", 28, 0, kNone, 25},
        {"tube to label station", 29, 1, kNone, 24},
        {"tape to label station", 30, 2, kTape, 25},
        {"label station to pass tube, station still busy", 24, 1, kLabelWaits, 24},
        {"label station to pass tube", 24, 1, kNone, 15},
        {"label station to output tray, station still busy", 25, 0, kLabelWaits, 25},
        {"label station to output tray", 25, 0, kNone, 13},
        {"label station to pass tube, labelled chip not up yet", 24, 1, kLabelledPlaceFound, 24},
        {"label station to output tray, labelled chip not up yet", 25, 0, kLabelledPlaceFound, 25},
        // A wait for the station would never reach the supply check that exchanges the output.
        {"label station to pass tube, the pass tubes full", 24, 1, kLabelledNoPlace, 15},
        {"label station to output tray, the output trays full", 25, 0, kLabelledNoPlace, 13},
        // After pre-positioning.
        {"pre-position, trays to trays", 27, 0, kNone, 4},
        {"pre-position, trays to tubes", 27, 5, kNone, 3},
        {"pre-position, tubes", 27, 1, kNone, 5},
        {"pre-position, just marking", 27, 1, kJustMarking, 32},
        // A finished move.
        {"move: load again", 1, 0, kNone, 4, 0, 1},
        {"move: tray input of trays to tubes", 1, 5, kNone, 4, 3, 4},
        {"move: tube input", 1, 4, kNone, 5, 9, 10},
        {"move: tape input", 1, 2, kTape, 3, 0, 1},
        {"move: the tenth load turns to fail unloading", 1, 0, kNone, 13, 10, 0},
        {"move: fail unloading in tubes to tubes", 1, 1, kNone, 15, 12, 0},
        {"move: no fail turn for tape to tubes", 1, 3, kTape, 21, 10, 0},
        {"move: wait for the label station", 1, 0, kLabelWaits, 25, 4, 4, 0, -1, 7, 8},
        {"move: label station waits run out", 1, 1, kLabelWaits, 5, 4, 5, 0, -1, 5000, 0},
        {"move: just tape to tray", 1, 2, kJustTape, 34, 3, 3},
        {"move: just marking", 1, 0, kJustMarking, 2, 3, 3},
        // Supply check.
        {"supply: load state, counting", 21, 0, kNone, 4, 0, -1, 7, 8},
        {"supply: the counter reaches 51", 2, 1, kNone, 5, 0, -1, 50, 51},
        {"supply: then holds 52", 21, 4, kNone, 5, 0, -1, 51, 52},
        {"supply: held", 21, 4, kNone, 5, 0, -1, 52, 52},
        {"supply: label station served first", 21, 0, [](Machine& m) { m.label_area->Setstatus(1, PASS); }, 25, 0, -1,
         51, 0},
        {"supply: label station not yet", 21, 1, [](Machine& m) { m.label_area->Setstatus(1, PASS); }, 5, 0, -1, 50,
         51},
        {"supply: marker cup served first", 21, 1, [](Machine& m) { m.shuttle_cups_area->Setstatus(2, PASS); }, 7, 0,
         -1, 52, 0},
        {"supply: just tape to tray", 21, 2, all({kTape, kJustTape}), 34},
        {"supply: just marking", 21, 3, all({kTape, kJustMarking}), 33},
        // Values without a row.
        {"8 has no row", 8, 0, kNone, 21},
        {"35 has no row", 35, 0, kNone, 21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Statuses, units and flags left by one row would steer the next, so each gets a new
        // machine. GoogleTest runs SetUp once per test, hence the call by hand.
        restart();
        SetUp();
        io_mode(c.io_mode);
        run().loads_in_a_row = c.loads_before;
        run().supply_checks_since_unload = c.checks_before;
        run().label_station_waits = c.waits_before;
        c.setup(m());
        EXPECT_EQ(m().Mrunning.dispatcher.choose_next_state(c.state), c.next);
        // An expected 0 means a cleared counter and must be checked, so only a negative value
        // switches the comparison off.
        if (c.loads_after >= 0) {
            EXPECT_EQ(run().loads_in_a_row, c.loads_after) << "loads in a row";
        }
        if (c.checks_after >= 0) {
            EXPECT_EQ(run().supply_checks_since_unload, c.checks_after) << "supply checks";
        }
        if (c.waits_after >= 0) {
            EXPECT_EQ(run().label_station_waits, c.waits_after) << "label station waits";
        }
    }
}

// run_step on a machine whose main cycle stands still: the pause rule and the ends of the loop.
class RunStepTest : public DispatcherTest {
protected:
    void SetUp() override {
        DispatcherTest::SetUp();
        create_in_simulation();
    }
    // The gantry paused as a stop request pauses it.
    void pause() {
        // The pause is requested first and perform_home carries it out. A failed ASSERT here
        // leaves only this helper, not the calling test.
        g().PauseRequest(VB_TRUE);
        g().perform_home();
        ASSERT_EQ(g().GetPaused(), VB_TRUE);
    }
};

// While the gantry is paused, a busy station keeps run_step answering 1 up to and including 20000
// ms after the last unpaused call; at 20001 ms it answers 0.
TEST_F(RunStepTest, APausedGantryEndsTheLoopAtOnceUnlessAStationIsBusyThenAfter20000Ms) {
    run().RunCycle = 13;
    const int32_t start = clock.tick();
    m().Mrunning.run_step(picture);  // an unpaused call stamps the tick
    ASSERT_EQ(run().last_unpaused_tick, start);
    // Read after the first step, because that call may already have moved RunCycle on from 13.
    const int16_t state = run().RunCycle;
    pause();

    EXPECT_EQ(m().Mrunning.run_step(picture), 0) << "no station busy";
    struct Busy {
        const char* name;
        // A pointer to member lets the same checks run on each of the three station states.
        int16_t RunState::*cycle;
    };
    for (const Busy& b : {Busy{"label station", &RunState::label_station_cycle_state},
                          Busy{"tape", &RunState::tape_feed_state}, Busy{"shuttle", &RunState::shuttle_cycle_state}}) {
        SCOPED_TRACE(b.name);
        run().*b.cycle = 2;
        // Counted from start, not from the current tick: paused calls leave last_unpaused_tick
        // alone, so the clock goes back from 20001 to 20000 for the next station.
        clock.set_tick(Clock::after(start, 20000));
        EXPECT_EQ(m().Mrunning.run_step(picture), 1) << "exactly 20000 ms";
        clock.set_tick(Clock::after(start, 20001));
        EXPECT_EQ(m().Mrunning.run_step(picture), 0);
        // Idle again, so that the next pass has only its own station busy.
        run().*b.cycle = 0;
    }
    EXPECT_EQ(run().RunCycle, state) << "no step of the main cycle while paused";
    EXPECT_EQ(run().last_unpaused_tick, start);
}

// The replacement 21 is both returned and stored, and the single diagnostic names the value that
// was found.
TEST_F(RunStepTest, AValueWithoutARowIsTakenAsNothingPlannedWithADiagnostic) {
    std::vector<std::string> diags;
    m().diag = [&](const std::string& d) { diags.push_back(d); };
    run().RunCycle = 9;
    EXPECT_EQ(m().Mrunning.run_step(picture), 21);
    EXPECT_EQ(run().RunCycle, 21);
    // ASSERT, because the next line reads diags[0].
    ASSERT_EQ(diags.size(), 1u);
    EXPECT_NE(diags[0].find("RunCycle 9"), std::string::npos);
}

// The tick still at 0 shows that the shutdown is looked at before the unpaused stamp is written,
// and the unchanged RunCycle that no step was taken.
TEST_F(RunStepTest, APendingShutdownEndsTheLoopBeforeAnyStep) {
    run().RunCycle = 1;
    m().core.shutdown_request.pending = VB_TRUE;
    EXPECT_EQ(m().Mrunning.run_step(picture), 0);
    EXPECT_EQ(run().RunCycle, 1);
    EXPECT_EQ(run().last_unpaused_tick, 0);
}

TEST_F(RunStepTest, AStopRequestEndsTheLoopOnceNoMoveIsUnderWay) {
    // Trays to trays with nothing to do: the fail unload finds nothing and hands on.
    io_mode(0);
    run().RunCycle = 13;
    // Unlike pause(), this makes only the request, so the gantry is not yet paused when run_step
    // is called: state 13 is carried out, its successor 26 is stored, and only then does the call
    // answer 0.
    g().PauseRequest(VB_TRUE);
    EXPECT_EQ(m().Mrunning.run_step(picture), 0);
    EXPECT_EQ(run().RunCycle, 26) << "the step and its choice still happen";
}

}  // namespace
