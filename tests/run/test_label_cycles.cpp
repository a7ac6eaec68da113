#include <gtest/gtest.h>

#include "StationCycleFixture.h"

namespace {

using States = std::vector<int16_t>;

constexpr int kApply = 76, kDone = 34;
constexpr int kStationDown = 70, kUp = 30, kDown = 31, kVacuum = 32, kStationDoor = 33;

class LabelApplyTest : public StationCycleTest {
protected:
    int16_t& A() { return m().run.label_apply_state; }
    // Calls the applicator until it reports finished (2); its states, -1 appended when not.
    States apply_states(int max_calls = 400000) {
        States seen{A()};
        for (int i = 0; i < max_calls; ++i) {
            const int16_t r = m().Mrunning.station_cycles.label_apply_cycle();
            if (seen.back() != A()) seen.push_back(A());
            if (r == 2) return seen;
            pump.process_pending();
        }
        seen.push_back(-1);
        return seen;
    }
    bool apply_until(int16_t state, int max_calls = 400000) {
        for (int i = 0; i < max_calls && A() != state; ++i) {
            m().Mrunning.station_cycles.label_apply_cycle();
            pump.process_pending();
        }
        return A() == state;
    }
};

TEST_F(LabelApplyTest, HardwareApplicationPulsesAndWaitsForTheDoneInput) {
    build(1, false);
    m().settings.LabelTimer = 2500;
    ScriptedLabeller labeller(pump, board);
    labeller.start_ms = 600;
    labeller.busy_ms = 300;
    std::vector<int32_t> pulse;
    int16_t first_one = -1;
    States seen{A()};
    for (int i = 0; i < 100000; ++i) {
        const bool was_on = !board.line_high(kApply);
        const int16_t r = m().Mrunning.station_cycles.label_apply_cycle();
        if (was_on != !board.line_high(kApply)) pulse.push_back(clock.tick());
        if (seen.back() != A()) seen.push_back(A());
        if (r == 1 && first_one < 0) first_one = A();
        if (r == 2) break;
        pump.process_pending();
    }
    EXPECT_EQ(seen, (States{0, 1, 2, 3, 7, 9, 0}));
    ASSERT_EQ(pulse.size(), 2u);
    EXPECT_GT(pulse[1] - pulse[0], 250);
    EXPECT_EQ(first_one, 9);  // the done input came before LabelTimer
    EXPECT_EQ(m().Mrunning.station.label_confirmed, VB_TRUE);
}

TEST_F(LabelApplyTest, InSimulationTheApplicationTakesTheSimulatedTime) {
    build(1, true);
    const int32_t t0 = clock.tick();
    EXPECT_EQ(apply_states(), (States{0, 9, 0}));
    EXPECT_GT(Clock::elapsed(t0, clock.tick()), 1400);
    EXPECT_LT(Clock::elapsed(t0, clock.tick()), 1500);
    A() = 13;  // beyond the states: an aborted cycle
    EXPECT_EQ(m().Mrunning.station_cycles.label_apply_cycle(), 2);
    EXPECT_EQ(A(), 0);
}

TEST_F(LabelApplyTest, ASimulatedApplicationTimeThatIsNoNumberIsToldInTheEventLog) {
    build(1, true);
    write_file(dir.path() / "winorvel.ini", "[SIMULATION]\r\nMarking/Labeling Time (msec)=abc\r\n");
    claim_diag("Marking/Labeling Time (msec)");
    const int32_t t0 = clock.tick();
    EXPECT_EQ(apply_states(), (States{0, 9, 0}));
    EXPECT_GT(Clock::elapsed(t0, clock.tick()), 1400);  // the default stands in
    bool logged = false;
    for (const auto& row : log_rows())
        logged = logged || (row.event.find("Marking/Labeling Time (msec) = \"abc\"") == 0 && row.comment == "Error");
    EXPECT_TRUE(logged);
}

TEST_F(LabelApplyTest, ADoneInputThatDoesNotClearIsPromptedAndClosedByTheProgram) {
    build(1, false);
    board.set_input(kDone, true);
    // The shuttle's marking state calls the applicator, also from the open prompt's timer.
    L() = 3;
    m().station_cycle_hooks.marker_shuttle_cycle = [this] { m().Mrunning.station_cycles.label_apply_cycle(); };
    op.expect("Label: TimeOut\rPlease check Labeler.\rLabeler ready?", 1, 1000000);
    ASSERT_TRUE(apply_until(4));
    // Not shown while another window is open: the prompt waits for a later call.
    m().core.message_box_open = VB_TRUE;
    for (int i = 0; i < 5; ++i) m().Mrunning.station_cycles.label_apply_cycle();
    EXPECT_EQ(A(), 4);
    EXPECT_TRUE(op.shown.empty());
    m().core.message_box_open = VB_FALSE;
    ASSERT_TRUE(apply_until(1));
    ASSERT_EQ(op.shown.size(), 1u);
    EXPECT_EQ(op.shown[0].caption, "**** Alarm ****");
    EXPECT_TRUE(op.stuck.empty());
}

TEST_F(LabelApplyTest, ADoneInputThatNeverComesIsConfirmedAfterTheLatePrompt) {
    build(1, false);
    ScriptedLabeller labeller(pump, board);
    labeller.never_starts = true;
    op.expect("Label: TimeOut", 1, 50);
    ASSERT_TRUE(apply_until(10));
    EXPECT_EQ(m().Mrunning.station.label_confirmed, VB_FALSE);
    const int32_t t0 = clock.tick();
    ASSERT_TRUE(apply_until(1));
    EXPECT_GT(Clock::elapsed(t0, clock.tick()), 60000);
    EXPECT_EQ(m().Mrunning.station.label_confirmed, VB_TRUE);
    EXPECT_EQ(op.shown.size(), 1u);
}

// The label check at the label sensor, in simulation ("LOW": the input never shows a label).
class LabelCheckTest : public StationCycleTest {
protected:
    void SetUp() override {
        build(1, true);
        m().settings.LabelSensor = "LOW";
        cup(1, NOT_TESTED);
    }
    // Runs the shuttle until the operator has answered the label question; the states seen.
    States run_to_question() {
        States seen{L()};
        for (int i = 0; i < 400000 && op.script.size() > 0; ++i) {
            m().Mrunning.marker_shuttle_cycle(pic);
            if (seen.back() != L()) seen.push_back(L());
            pump.process_pending();
        }
        return seen;
    }
};

TEST_F(LabelCheckTest, AMissingLabelOnCup1IsLabelledAgainOnCup1ThenAsked) {
    op.expect("Label Sensor: No Label detected.", 2);
    const States seen = run_to_question();
    EXPECT_EQ(seen, (States{0, 1, 3, 4, 18, 1, 3, 4, 18, 0}));
    EXPECT_EQ(op.shown.at(0).caption, "Labeler Error");
    // The question says what No does, in every language.
    EXPECT_EQ(op.shown.at(0).text,
              "Label Sensor: No Label detected. \n'Yes' to proceed \n'No'  to stop the System, the Chip stays in its "
              "Cup");
    struct Language {
        int16_t offset;
        const char* no_line;
    } languages[] = {{0, "'Nein' um das System anzuhalten, der Chip bleibt im Sauger"},
                     {2000, "'Non' pour arrêter le système, la puce reste dans sa ventouse"}};
    for (const Language& l : languages) {
        m().settings.language_offset = l.offset;
        const std::string text = m().MWzAdds.res_text(616);
        EXPECT_EQ(text.substr(text.rfind('\n') + 1), l.no_line);
    }
    // No: the chip stays in its cup to be labelled again and the run stops.
    EXPECT_EQ(cup(1), NOT_TESTED);
    EXPECT_EQ(m().Mrunning.station.stop_presses, 1);
    EXPECT_EQ(m().Mrunning.station.label_retries, 0);
}

TEST_F(LabelCheckTest, YesTakesTheChipAsLabelled) {
    op.expect("Label Sensor: No Label detected.", 1);
    run_to_question();
    EXPECT_EQ(L(), 5);
    EXPECT_EQ(cup(1), PASS);
    EXPECT_EQ(shuttle_states(), (States{5, 7, 8, 0}));
    EXPECT_EQ(op.shown.size(), 1u);
}

TEST_F(LabelCheckTest, WithoutRetriesEveryMissingLabelGoesBackUnasked) {
    shuttle().LaserSystem.Max_LabelRetries(0);
    States seen{L()};
    for (int i = 0; i < 100000 && seen.size() < 12; ++i) {
        m().Mrunning.marker_shuttle_cycle(pic);
        if (seen.back() != L()) seen.push_back(L());
        pump.process_pending();
    }
    EXPECT_EQ(seen, (States{0, 1, 3, 4, 18, 1, 3, 4, 18, 1, 3, 4}));
    EXPECT_TRUE(op.shown.empty());
}

// Taught mark positions whose way back from the label sensor (mark + 2.75 - 2.75) does not come
// out as the same number: the shuttle stands there all the same.
TEST_F(StationCycleTest, AMissingLabelSendsTheCheckedCupBackWhereverItsMarkPositionLies) {
    std::vector<int32_t> marks;
    for (int32_t t = 500; t <= 6000 && marks.size() < 3; ++t)
        if ((t / 1000.0 + CLaserLoader::kLabelSensorOffset) - CLaserLoader::kLabelSensorOffset != t / 1000.0)
            marks.push_back(t);
    ASSERT_EQ(marks.size(), 3u);
    for (int32_t mark : marks) {
        m().PackageTable.set(rec::shuttle_cup1_mark, mark);
        build(1, true);
        m().settings.LabelSensor = "LOW";  // the simulated input: no label
        L() = 0;
        cup(1, NOT_TESTED);
        cup(2, EMPTY);
        ASSERT_TRUE(shuttle_until(18));
        ASSERT_TRUE(shuttle_until(1)) << mark;
        EXPECT_EQ(cup(1), NOT_TESTED) << mark;
        EXPECT_EQ(cup(2), EMPTY) << mark;
        // The new label is found: cup 1 leaves labelled.
        m().settings.LabelSensor = "HIGH";
        EXPECT_EQ(shuttle_states(), (States{1, 3, 4, 18, 5, 7, 8, 0})) << mark;
        EXPECT_EQ(cup(1), PASS) << mark;
        EXPECT_EQ(cup(2), EMPTY) << mark;
    }
    EXPECT_TRUE(op.shown.empty());
}

// The label station on the deck.
class LabelStationTest : public StationCycleTest {
protected:
    int16_t& I() { return m().run.label_station_cycle_state; }
    CArray& station() { return *m().label_area; }
    void build_station(bool simulated) {
        m().settings.InkMarkerInstalled = VB_TRUE;
        build(0, simulated);
        station().Setstatus(1, NOT_TESTED);
        if (!simulated) {
            for (int p : {kUp, kVacuum, kStationDoor}) board.set_input(p, true);
            board.set_input(kDown, false);
        }
    }
    // The station's lift follows output 70 at once.
    void follow_lift() {
        const bool down = !board.line_high(kStationDown);
        board.set_input(kDown, down);
        board.set_input(kUp, !down);
    }
    States station_states(int max_calls = 200000) {
        States seen{I()};
        for (int i = 0; i < max_calls; ++i) {
            const int16_t r = m().Mrunning.labeler_cycle(pic);
            follow_lift();
            if (seen.back() != I()) seen.push_back(I());
            if (r == 1) return seen;
            pump.process_pending();
        }
        seen.push_back(-1);
        return seen;
    }
};

TEST_F(LabelStationTest, InSimulationTheStationLabelsWithoutInputsOrApplicator) {
    build_station(true);
    EXPECT_EQ(station_states(), (States{0, 1, 2, 4, 8, 0}));
    EXPECT_EQ(station().Getstatus(1), PASS);
    EXPECT_EQ(m().run.label_apply_state, 0);
    // PASS (or EMPTY) does not start a cycle.
    EXPECT_EQ(m().Mrunning.labeler_cycle(pic), 0);
    EXPECT_EQ(I(), 0);
}

TEST_F(LabelStationTest, WithHardwareTheStationGoesDownLabelsAndComesUp) {
    build_station(false);
    ScriptedLabeller labeller(pump, board);
    labeller.start_ms = 600;
    labeller.busy_ms = 300;
    EXPECT_EQ(station_states(), (States{0, 1, 2, 3, 4, 8, 0}));
    EXPECT_EQ(station().Getstatus(1), PASS);
    EXPECT_TRUE(board.line_high(kStationDown));
}

TEST_F(LabelStationTest, AChipLostOnTheWayUpIsAskedForAndAbortEmptiesTheStation) {
    build_station(false);
    ScriptedLabeller labeller(pump, board);
    labeller.start_ms = 600;
    labeller.busy_ms = 300;
    // The vacuum drops while the station is down.
    for (int i = 0; i < 200000 && I() != 4; ++i) {
        m().Mrunning.labeler_cycle(pic);
        follow_lift();
        pump.process_pending();
    }
    board.set_input(kVacuum, false);
    m().Mrunning.labeler_cycle(pic);
    ASSERT_EQ(I(), 5);
    // Another window is open: the prompt waits.
    m().core.message_box_open = VB_TRUE;
    m().Mrunning.labeler_cycle(pic);
    EXPECT_EQ(I(), 5);
    EXPECT_TRUE(op.shown.empty());
    m().core.message_box_open = VB_FALSE;
    op.expect("Chip lost during labeling !", 1);  // the first button: Abort
    EXPECT_EQ(station_states(), (States{5, 6, 7, 8, 0}));
    EXPECT_EQ(station().Getstatus(1), EMPTY);
    EXPECT_EQ(op.shown.at(0).caption, "**** Alarm ****");
}

TEST_F(LabelStationTest, IgnoreTakesTheChipAsLabelledAndRetryLabelsItAgain) {
    struct Case {
        int button;  // Abort, Retry, Ignore
        States after_prompt;
        int labels;
    } cases[] = {
        {3, {5, 6, 7, 4, 8, 0}, 1},           // Ignore: up, PASS, no second label
        {2, {5, 6, 7, 1, 2, 3, 4, 8, 0}, 2},  // Retry: down again and a new label
    };
    for (const Case& c : cases) {
        build_station(false);
        ScriptedLabeller labeller(pump, board);
        labeller.start_ms = 600;
        labeller.busy_ms = 300;
        // The label is on, the labeller and applicator idle, when the station, slow to rise, loses
        // the chip.
        for (int i = 0; i < 200000 && !(I() == 4 && m().run.label_apply_state == 0 && labeller.labels == 1); ++i) {
            m().Mrunning.labeler_cycle(pic);
            if (I() < 4) follow_lift();
            pump.process_pending();
        }
        board.set_input(kVacuum, false);
        m().Mrunning.labeler_cycle(pic);
        ASSERT_EQ(I(), 5);
        // The operator puts the chip back onto the station before answering.
        board.set_input(kVacuum, true);
        op.expect("Chip lost during labeling !", c.button);
        EXPECT_EQ(station_states(), c.after_prompt) << c.button;
        EXPECT_EQ(station().Getstatus(1), PASS) << c.button;
        // The labelled chip starts no further cycle.
        const int32_t t0 = clock.tick();
        while (Clock::elapsed(t0, clock.tick()) < 3000) {
            m().Mrunning.labeler_cycle(pic);
            follow_lift();
            pump.process_pending();
        }
        EXPECT_EQ(I(), 0) << c.button;
        EXPECT_EQ(labeller.labels, c.labels) << c.button;
    }
}

TEST_F(LabelStationTest, ALiftThatDoesNotMoveIsReportedAfterItsTimeOut) {
    // The station does not go down (state 2), or does not come up again (state 4).
    for (int16_t stuck : {int16_t{2}, int16_t{4}}) {
        build_station(false);
        I() = 0;
        ScriptedLabeller labeller(pump, board);
        labeller.start_ms = 600;
        labeller.busy_ms = 300;
        for (int i = 0; i < 200000 && I() != stuck; ++i) {
            m().Mrunning.labeler_cycle(pic);
            if (stuck == 4) follow_lift();
            pump.process_pending();
        }
        ASSERT_EQ(I(), stuck);
        const int32_t t0 = clock.tick();
        op.expect("TimeOut at Label Station. Please check Sensors!", 1);
        while (op.shown.empty() && Clock::elapsed(t0, clock.tick()) < 60000) {
            m().Mrunning.labeler_cycle(pic);
            pump.process_pending();
        }
        ASSERT_EQ(op.shown.size(), 1u) << stuck;
        EXPECT_GT(Clock::elapsed(t0, clock.tick()), 10000) << stuck;
        EXPECT_EQ(I(), stuck);
        // The lift moves at last: the cycle ends as usual.
        EXPECT_EQ(station_states().back(), 0) << stuck;
        EXPECT_EQ(station().Getstatus(1), PASS) << stuck;
        op.shown.clear();
    }
}

TEST_F(LabelStationTest, ACycleStopsWhenTheInkMarkerIsNoLongerOn) {
    build_station(false);
    I() = 4;
    m().setup.cached_options.ink_marker_on = VB_FALSE;
    EXPECT_EQ(m().Mrunning.labeler_cycle(pic), 0);
    EXPECT_EQ(I(), 0);
    EXPECT_EQ(station().Getstatus(1), NOT_TESTED);
}

}  // namespace
