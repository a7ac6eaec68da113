#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "EventLogRows.h"
#include "StationCycleFixture.h"

namespace {

using States = std::vector<int16_t>;

class MarkerShuttleCycleTest : public StationCycleTest {};

TEST_F(MarkerShuttleCycleTest, LaserMarkingBringsTheChipBackToTheGantry) {
    build(4, true);
    cup(1, NOT_TESTED);
    EXPECT_EQ(shuttle_states(), (States{0, 1, 3, 4, 5, 7, 8, 0}));
    EXPECT_EQ(cup(1), PASS);
    EXPECT_EQ(cup(2), EMPTY);
    EXPECT_EQ(m().Mrunning.station.station_cycle_done, VB_TRUE);
    // Cup 1 holds the finished chip: cup 2's get-chip position leaves it to the gantry.
    EXPECT_EQ(shuttle().LaserCurrentPosition(), 2.5);
    EXPECT_TRUE(op.unexpected.empty());
}

TEST_F(MarkerShuttleCycleTest, IdleShuttleChoosesItsJobByTheCups) {
    build(4, true);
    struct Case {
        int16_t c1, c2;
        double at;
        int16_t expected;
    } cases[] = {
        {EMPTY, EMPTY, 1.0, 17},           // both empty, not at cup 2's get-chip position
        {EMPTY, EMPTY, 2.5, 0},            // already there
        {NOT_TESTED, EMPTY, 2.5, 1},       // marking: cup 1
        {EMPTY, NOT_TESTED, 2.5, 2},       // cup 2
        {NOT_TESTED, NOT_TESTED, 2.5, 2},  // both: cup 2 first
        {PASS, NOT_TESTED, 2.5, 16},       // cup 1 to the gantry first
    };
    for (const Case& c : cases) {
        L() = 0;
        cup(1, c.c1);
        cup(2, c.c2);
        stand_at(c.at);
        m().Mrunning.marker_shuttle_cycle(pic);
        EXPECT_EQ(L(), c.expected) << c.c1 << "/" << c.c2 << " at " << c.at;
    }
    L() = 40;  // outside the states: reset, nothing else
    m().Mrunning.marker_shuttle_cycle(pic);
    EXPECT_EQ(L(), 0);
}

// A marked chip alone in a cup, the shuttle at rest where no cycle ends (a restart, a homing):
// the shuttle goes to the get-chip position where a cycle with those cups ends (the empty cup's
// beside a marked chip, for the gantry's next chip; cup 2's when the tape output unit takes the
// chips of cup 2), and nowhere when it stands at a get-chip position already. At the other
// position the gantry would carry the shuttle over before each chip it sets down.
TEST_F(MarkerShuttleCycleTest, AnIdleShuttleWithAMarkedChipAloneGoesWhereACycleWithThoseCupsEnds) {
    build(4, true);
    struct Case {
        int16_t c1, c2;
        bool tape;
        double at;
        int16_t first;  // the state the idle step goes to
        double ends_at;
    } cases[] = {
        {PASS, EMPTY, false, 4.0, 17, 2.5},  // at cup 1's mark position
        {PASS, EMPTY, false, 5.5, 17, 2.5},
        {EMPTY, PASS, false, 5.5, 16, 1.0},  // at cup 2's mark position
        {EMPTY, PASS, false, 4.0, 16, 1.0},
        {PASS, EMPTY, false, 1.0, 0, 1.0},  // at a get-chip position: it stays
        {EMPTY, PASS, false, 2.5, 0, 2.5},
        {PASS, EMPTY, true, 4.0, 16, 1.0},  // the tape output unit is used from here on
    };
    for (const Case& c : cases) {
        if (c.tape) use_tape_unit();
        L() = 0;
        cup(1, c.c1);
        cup(2, c.c2);
        stand_at(c.at);
        m().Mrunning.marker_shuttle_cycle(pic);
        EXPECT_EQ(L(), c.first) << c.c1 << "/" << c.c2 << (c.tape ? " tape" : "") << " at " << c.at;
        EXPECT_TRUE(shuttle_until(0));
        for (int i = 0; i < 10; ++i) m().Mrunning.marker_shuttle_cycle(pic);
        EXPECT_EQ(L(), 0);
        EXPECT_EQ(shuttle().LaserCurrentPosition(), c.ends_at)
            << c.c1 << "/" << c.c2 << (c.tape ? " tape" : "") << " at " << c.at;
        EXPECT_EQ(cup(1), c.c1);
        EXPECT_EQ(cup(2), c.c2);
    }
    EXPECT_TRUE(op.unexpected.empty());
}

TEST_F(MarkerShuttleCycleTest, ALaserThatNeverSaysDoneLeavesTheChipUnmarkedAndAsksOnce) {
    build(4, false);
    open_port();
    cup(1, NOT_TESTED);
    ASSERT_TRUE(shuttle_until(4));
    const int32_t start = clock.tick();
    ASSERT_TRUE(shuttle_until(5));
    EXPECT_GT(Clock::elapsed(start, clock.tick()), 15000);
    EXPECT_EQ(cup(1), NOT_TESTED);
    ASSERT_TRUE(shuttle_until(8));
    // While the applicator is still busy the cycle waits in state 8: one question only.
    m().run.label_apply_state = 5;
    op.expect("Marker indicates that the Chip was not marked.", 2);
    for (int i = 0; i < 50; ++i) {
        m().Mrunning.marker_shuttle_cycle(pic);
        pump.process_pending();
    }
    EXPECT_EQ(L(), 8);
    EXPECT_EQ(op.shown.size(), 1u);
    EXPECT_EQ(op.shown[0].caption, "Laser-Marker");
    EXPECT_EQ(m().Mrunning.station.stop_presses, 1);
    m().run.label_apply_state = 0;
    EXPECT_EQ(m().Mrunning.marker_shuttle_cycle(pic), 1);
    EXPECT_EQ(L(), 0);
    EXPECT_EQ(op.shown.size(), 1u);
    EXPECT_EQ(peer.commands(), (std::vector<std::string>{"MARK"}));
}

// A serial laser whose port is closed, or fails while the marking runs: the operator is told
// once, the chip stays unmarked and the cycle ends with the not-marked question.
TEST_F(MarkerShuttleCycleTest, APortErrorOfTheSerialLaserIsToldOnceAndTheChipLeavesUnmarked) {
    struct Case {
        const char* name;
        bool port_open;
        bool unplug_after_mark;
    } cases[] = {{"closed port", false, false}, {"unplugged while marking", true, true}};
    for (const Case& c : cases) {
        build(4, false);
        if (c.port_open) open_port();
        L() = 0;
        cup(1, NOT_TESTED);
        cup(2, EMPTY);
        op.shown.clear();
        if (c.unplug_after_mark) {
            ASSERT_TRUE(shuttle_until(4)) << c.name;
            peer.unplugged = true;
        }
        op.expect("the Chip is not marked", 1);
        op.expect("Marker indicates that the Chip was not marked.", 1);
        EXPECT_EQ(shuttle_states().back(), 0) << c.name;
        ASSERT_EQ(op.shown.size(), 2u) << c.name;
        EXPECT_EQ(op.shown[0].caption, "Com Port Error") << c.name;
        EXPECT_NE(op.shown[0].text.find("Error # 80"), std::string::npos) << c.name;
        EXPECT_EQ(cup(1), NOT_TESTED) << c.name;
        EXPECT_EQ(m().Mrunning.station.station_cycle_done, VB_TRUE) << c.name;
        m().setup.MSComm1.PortOpen(false);
        peer.unplugged = false;
    }
}

TEST_F(MarkerShuttleCycleTest, AMarkerThatNeverFinishesIsReportedAfterItsTimeOut) {
    // The serial labeller stays busy for ever: its cycle waits in its last step.
    build(2, false);
    m().settings.LabelSensor = "NONE";
    ScriptedLabeller labeller(pump, board, &peer);
    labeller.never_ends = true;
    cup(2, NOT_TESTED);
    stand_at(2.5);
    ASSERT_TRUE(shuttle_until(3));
    const int32_t t0 = clock.tick();
    op.expect("TimeOut at Shuttle System. Please check!\r\nThe Marker did not finish its Mark or Label.", 1);
    for (int i = 0; i < 400000 && op.shown.empty(); ++i) {
        m().Mrunning.marker_shuttle_cycle(pic);
        pump.process_pending();
    }
    ASSERT_EQ(op.shown.size(), 1u);
    EXPECT_GT(Clock::elapsed(t0, clock.tick()), 30000);
    EXPECT_EQ(L(), 3);
    EXPECT_EQ(shuttle().LaserSystem.label_run_cycle(), 5);
    // The labeller finishes at last: the cycle goes on with the labelled chip.
    board.set_input(ScriptedLabeller::kBusy, false);
    ASSERT_TRUE(shuttle_until(5));
    EXPECT_EQ(cup(2), PASS);
}

TEST_F(MarkerShuttleCycleTest, LabelWithSensorAndTapeOutput) {
    build(1, true);
    m().settings.LabelSensor = "HIGH";  // the simulated input reads 0: a label
    use_tape_unit();
    stand_at(2.5);
    cup(2, NOT_TESTED);
    EXPECT_EQ(shuttle_states(), (States{0, 2, 3, 4, 18, 5, 9, 10, 11, 12, 13, 14, 0}));
    EXPECT_EQ(cup(2), EMPTY);
    EXPECT_EQ(m().lot.chips_done, 1);
    EXPECT_EQ(m().Mrunning.station.chip_marked, VB_TRUE);
    EXPECT_TRUE(op.shown.empty());
}

// Every marker system marks or labels the chip under its head in its own way; only the
// labellers on the shuttle take the labelled chip past the label sensor.
TEST_F(MarkerShuttleCycleTest, EachMarkerSystemMarksTheChipAndOnlyTheShuttleLabellersCheckTheLabel) {
    struct Case {
        int32_t code;
        bool label_check;
    };
    const Case cases[] = {{0, false}, {1, true},  {2, true},  {3, false}, {4, false},
                          {5, false}, {6, false}, {7, false}, {8, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        build(c.code, true);
        m().settings.LabelSensor = "HIGH";  // the simulated input reads 0: a label
        m().Mrunning.station.chip_marked = VB_FALSE;
        stand_at(2.5);
        cup(1, EMPTY);
        cup(2, NOT_TESTED);
        const States seen = shuttle_states();
        ASSERT_EQ(seen.back(), 0);
        EXPECT_EQ(std::find(seen.begin(), seen.end(), 18) != seen.end(), c.label_check);
        EXPECT_EQ(m().Mrunning.station.chip_marked, VB_TRUE);
        EXPECT_EQ(cup(2), PASS);
        EXPECT_TRUE(op.unexpected.empty());
    }
}

// The tape output unit's digital hand-over against its scripted controller.
class TapeHandOverTest : public StationCycleTest {
protected:
    void SetUp() override {
        build(99, false, false);
        use_tape_unit();
        unit = std::make_unique<ScriptedTapeUnit>(pump, board, peer);
        cup(2, PASS);
    }
    ~TapeHandOverTest() override { unit.reset(); }
    std::unique_ptr<ScriptedTapeUnit> unit;
};

TEST_F(TapeHandOverTest, TapeOnlyHandsTheChipOverAndCountsIt) {
    EXPECT_EQ(shuttle_states(), (States{0, 5, 9, 10, 11, 12, 13, 14, 0}));
    EXPECT_EQ(unit->parts_taken, 1);
    EXPECT_EQ(cup(2), EMPTY);
    EXPECT_EQ(m().lot.chips_done, 1);
    EXPECT_TRUE(board.line_high(67));  // part ready withdrawn
    EXPECT_TRUE(board.line_high(54));  // cup 2's vacuum off
    EXPECT_TRUE(op.shown.empty());
}

// The hand-over's settling times are timed steps: while another machine waits for a later tick
// (the planners for the next programmer poll), the clock jumps to the end of each settle, not
// past it.
TEST_F(TapeHandOverTest, TheSettlingTimesEndAtTheirTickWhileTheClockJumps) {
    clock.jump_to_deadlines = true;
    std::map<int16_t, int32_t> entered;
    pump.gui_events = [&] {
        entered.emplace(L(), clock.tick());
        clock.wake_at(Clock::after(clock.tick(), 100));
    };
    EXPECT_EQ(shuttle_states(), (States{0, 5, 9, 10, 11, 12, 13, 14, 0}));
    pump.gui_events = nullptr;
    ASSERT_TRUE(entered.count(12) && entered.count(13) && entered.count(14));
    EXPECT_EQ(Clock::elapsed(entered[12], entered[13]), 101) << "cup 2's vacuum released";
    EXPECT_EQ(Clock::elapsed(entered[13], entered[14]), 501) << "the chip counted";
    EXPECT_EQ(m().lot.chips_done, 1);
}

TEST_F(TapeHandOverTest, ATakeThatComesAfterTheLimitIsStillAHandOver) {
    unit->never_takes = true;
    ASSERT_TRUE(shuttle_until(11));
    // The unit takes the part just after the 5000 ms: the first call that sees it goes on.
    clock.advance(5001);
    board.set_input(ScriptedTapeUnit::kReady, false);
    m().Mrunning.marker_shuttle_cycle(pic);
    EXPECT_EQ(L(), 12);
    EXPECT_TRUE(op.shown.empty());
}

TEST_F(TapeHandOverTest, AUnitThatDoesNotTakeThePartAsksAndNoGivesUp) {
    unit->never_takes = true;
    ASSERT_TRUE(shuttle_until(11));
    op.expect("TimeOut at Tape Output. Please check!", 2);
    ASSERT_TRUE(shuttle_until(14, 20000));
    ASSERT_EQ(op.shown.size(), 1u);
    EXPECT_NE(op.shown[0].text.find("&Retry ?"), std::string::npos);
    EXPECT_EQ(m().lot.chips_done, 0);
}

TEST_F(TapeHandOverTest, ATapeErrorNoticeAnswersItselfAndDoesNotAnswerTheNextPrompt) {
    unit->set_error(true);
    op.expect("Error reported from Tape Output!", 1, 1000000);  // the operator never answers
    ASSERT_TRUE(shuttle_until(6));
    EXPECT_EQ(op.shown.size(), 1u);
    EXPECT_EQ(m().core.auto_confirm, VB_FALSE);
    unit->set_error(false);
    ASSERT_TRUE(shuttle_until(10));
    // A later prompt waits for its own answer.
    op.expect("later", 1, 3);
    EXPECT_EQ(m().MWzAdds.message_box("later", 2, "x"), 6);
}

TEST_F(TapeHandOverTest, AShuttleWithinItsDeadBandOfTheGetChipPositionStandsThere) {
    cup(2, EMPTY);
    ASSERT_TRUE(shuttle_until(17));
    ASSERT_TRUE(shuttle_until(0));
    ASSERT_EQ(shuttle().IsAtCup2GetChipPosition(), VB_TRUE);
    // The get-chip position lies within the move's dead band of where the axis stands: the
    // shuttle is there, and no time-out is raised for it.
    shuttle().Cup2_GetchipPosition(2.5005);
    EXPECT_EQ(shuttle().IsAtCup2GetChipPosition(), VB_TRUE);
    for (int i = 0; i < 40000 && op.shown.empty(); ++i) {
        m().Mrunning.marker_shuttle_cycle(pic);
        pump.process_pending();
    }
    EXPECT_TRUE(op.shown.empty());
}

// The station time-out alarm's stop rule: alarms that close within 10 s of the previous one.
class StationAlarmTest : public StationCycleTest {
protected:
    void SetUp() override {
        build(4, true);
        op.default_button = 1;
        // Without the window's timer every box takes the same time.
        m().settings.MsgBoxTimer = 0;
    }
    // Raises one notice whose box closes e ms after the previous one closed; true when the run
    // was stopped by it.
    bool alarm_after(int32_t e) {
        auto& s = m().Mrunning.station;
        // The box takes `box_ms`; its close is what counts.
        const int32_t previous = Clock::after(clock.tick(), box_ms - e);
        s.last_alarm_tick = previous;
        const int32_t before = s.stop_presses;
        int16_t no = 30, yes = 99;
        m().Mrunning.station_cycles.station_timeout_alarm(611, 0, 0, no, yes);
        EXPECT_EQ(Clock::elapsed(previous, s.last_alarm_tick), e);
        return s.stop_presses != before;
    }
    void measure_box() {
        const int32_t t0 = clock.tick();
        int16_t no = 30, yes = 99;
        m().Mrunning.station_cycles.station_timeout_alarm(611, 0, 0, no, yes);
        box_ms = Clock::elapsed(t0, clock.tick());
    }
    int32_t box_ms = 0;
};

TEST_F(StationAlarmTest, TheFourthAlarmInARowStopsTheRun) {
    measure_box();
    auto& s = m().Mrunning.station;
    struct Case {
        std::vector<int32_t> gaps;
        std::vector<bool> stops;
        int16_t count_after;
    } cases[] = {
        {{20000, 9999, 9999, 9999}, {false, false, false, true}, 1},
        {{20000, 10000, 10000, 10000}, {false, false, false, false}, 4},  // exactly 10 s: counted, no stop
        {{20000, 9999, 10001, 9999}, {false, false, false, false}, 2},    // above 10 s starts over
        {{20000, 9999, 9999, 9999, 9999}, {false, false, false, true, false}, 2},
    };
    for (const Case& c : cases) {
        for (size_t i = 0; i < c.gaps.size(); ++i) EXPECT_EQ(alarm_after(c.gaps[i]), c.stops[i]) << i;
        EXPECT_EQ(s.alarms_in_a_row, c.count_after);
    }
    EXPECT_EQ(L(), 0);
}

TEST_F(StationAlarmTest, TheRetryQuestionSetsTheShuttleState) {
    measure_box();
    op.default_button = 0;
    struct Case {
        int button;
        int16_t yes_target;
        int16_t expected;
    } cases[] = {{2, 99, 11}, {1, 99, 11}, {1, 5, 5}};
    for (const Case& c : cases) {
        L() = 11;
        op.expect("TimeOut at Tape Output. Please check!\r&Retry ?", c.button);
        int16_t no = 14, yes = c.yes_target;
        m().Mrunning.station_cycles.station_timeout_alarm(612, 0, 1, no, yes);
        EXPECT_EQ(L(), c.button == 2 ? 14 : c.expected);
    }
    EXPECT_EQ(m().core.alarm_level, ALARM_NONE);
    // While another message window is open the alarm is not raised and not counted.
    const int16_t count = m().Mrunning.station.alarms_in_a_row;
    m().core.message_box_open = VB_TRUE;
    int16_t no = 7, yes = 99;
    m().Mrunning.station_cycles.station_timeout_alarm(612, 0, 1, no, yes);
    m().core.message_box_open = VB_FALSE;
    EXPECT_EQ(m().Mrunning.station.alarms_in_a_row, count);
}

// The message window and the close-door dialog carry the shuttle while they are open.
TEST_F(MarkerShuttleCycleTest, AnOpenMessageWindowKeepsTheShuttleWorking) {
    build(4, true);
    cup(1, NOT_TESTED);
    m().Mrunning.marker_shuttle_cycle(pic);
    ASSERT_EQ(L(), 1);
    op.expect("hold", 1, 20000);
    m().MWzAdds.message_box("hold", 1, "x");
    // The door pause holds the moves while the window is open; the cycle stays in its move.
    EXPECT_EQ(L(), 1);
    // With the window closed the cycle runs on; a window then carries the marking states.
    ASSERT_TRUE(shuttle_until(3));
    op.expect("hold", 1, 20000);
    m().MWzAdds.message_box("hold", 1, "x");
    EXPECT_NE(L(), 3);
    EXPECT_EQ(cup(1), PASS);
}

// The chip waits under the marker while nothing marks it: the laser's filter holds the marking
// (no air flow), or the marker system has no marker. No marker was asked, so none is late:
// there is no marker time-out, and the cause is told once for each chip that waits.
class MarkerHeldTest : public StationCycleTest {
protected:
    void SetUp() override { install_event_log(dir.path()); }
    // Steps the shuttle for ms of the clock.
    void shuttle_for(int32_t ms) {
        const int32_t t0 = clock.tick();
        for (int i = 0; i < 1000000 && Clock::elapsed(t0, clock.tick()) < ms; ++i) {
            m().Mrunning.marker_shuttle_cycle(pic);
            pump.process_pending();
        }
        ASSERT_GE(Clock::elapsed(t0, clock.tick()), ms);
    }
    // The event log's error entries of a text.
    size_t logged(const std::string& text) {
        size_t n = 0;
        for (const auto& [event, comment] : event_log_rows(dir.path()))
            if (event == text && comment == "Error") ++n;
        return n;
    }
    static constexpr const char* kFilterText = "Insufficient Air Flow at Laser Filter.";
    static constexpr const char* kNoMarkerText = "Marking is switched on for this Package, but no Marker System";
    static constexpr int kFilterAirFlow = 41;  // input 4.1: active while air flows
};

TEST_F(MarkerHeldTest, AChipHeldByTheLaserFilterWaitsWithoutTimeOutAndTheHoldIsToldOncePerChip) {
    // A negative interval holds every marking request.
    build(4, false);
    open_port();
    board.set_input(kFilterAirFlow, false);
    m().settings.LaserFilterSensor = -1;
    for (int chip = 1; chip <= 2; ++chip) {
        SCOPED_TRACE(chip);
        L() = 0;
        cup(1, NOT_TESTED);
        cup(2, EMPTY);
        ASSERT_TRUE(shuttle_until(3));
        const size_t shown = op.shown.size();
        op.expect(kFilterText, 1);
        shuttle_for(45000);
        EXPECT_EQ(L(), 3);
        ASSERT_EQ(op.shown.size() - shown, 1u) << "the hold only, no marker time-out";
        EXPECT_EQ(op.shown.back().caption, "Attention");
        EXPECT_EQ(logged("Marking held: insufficient air flow at the laser filter"), static_cast<size_t>(chip));
    }
    EXPECT_TRUE(peer.commands().empty()) << "the laser was never told to mark";
}

TEST_F(MarkerHeldTest, AChipHeldByTheLaserFilterIsMarkedOnceAirFlowsAgain) {
    // Every fifth chip is prompted for: the chip after a prompt is held until air flows.
    build(4, false);
    open_port();
    peer.answer("MARK", "DONE\r", 200);
    board.set_input(kFilterAirFlow, false);
    m().settings.LaserFilterSensor = 5;
    m().lot.chips_done = 10;
    op.expect(kFilterText, 1);
    ASSERT_EQ(shuttle().mark_chip(), 1);
    m().lot.chips_done = 11;
    const size_t marks = peer.commands().size();

    cup(1, NOT_TESTED);
    cup(2, EMPTY);
    ASSERT_TRUE(shuttle_until(3));
    op.expect(kFilterText, 1);
    shuttle_for(45000);
    EXPECT_EQ(L(), 3);
    EXPECT_EQ(op.shown.size(), 2u) << "the prompt of chip 10 and the hold of this chip";
    EXPECT_EQ(peer.commands().size(), marks);

    board.set_input(kFilterAirFlow, true);
    EXPECT_EQ(shuttle_states().back(), 0);
    EXPECT_EQ(peer.commands().size(), marks + 1);
    EXPECT_EQ(cup(1), PASS);
    EXPECT_EQ(op.shown.size(), 2u);
}

TEST_F(MarkerHeldTest, MarkingWithoutAMarkerSaysSoOnceAndWaitsWithoutTimeOut) {
    build(99, false);
    use_tape_unit();
    cup(1, NOT_TESTED);
    cup(2, EMPTY);
    ASSERT_TRUE(shuttle_until(3));
    op.expect(kNoMarkerText, 1);
    shuttle_for(45000);
    EXPECT_EQ(L(), 3);
    EXPECT_EQ(op.shown.size(), 1u);
    EXPECT_EQ(logged("Marking held: no marker system is configured"), 1u);
    EXPECT_EQ(cup(1), NOT_TESTED);
}

}  // namespace
