#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>

#include "ShuttleFixture.h"
#include "ScriptedStationPeers.h"
#include "stations/CLabel_Brady_Apollo.h"
#include "devices/Cgantry.h"
#include "stations/CLabel_MR.h"
#include "stations/CLabel_Pro_Automation.h"

namespace {

constexpr int kDoors = 16, kApply = 76, kBusy = 34;

TEST(BradyStatus, TheSecondCharacterNamesTheStatus) {
    struct Case {
        std::string reply, message;
    } cases[] = {
        {"s-", "Ready"},
        {std::string("s\x80"), "Error at piston"},
        {"sB", "Error Protocol"},
        {"sD", "Error with air pressure"},
        {"sE", "No label"},
        {std::string("s\x83"), "Plate empty"},
        {"sF", "Ribbon end reached"},
        {"sP", "No more labels"},
        {"sX", "Error (X 88)"},
        {"s", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(CLabel_Brady_Apollo::status_text(c.reply), c.message) << c.reply;
}

TEST(BradyStatus, AReplyIsWholeAtItsCarriageReturnOrLineFeed) {
    struct Case {
        std::string collected;
        std::optional<std::string> reply;
    } cases[] = {
        {"s-000000Y\r", "s-000000Y"},
        {"s-000000Y\n", "s-000000Y"},
        {"s-000000Y\r\n", "s-000000Y"},
        {"s-000000Y", std::nullopt},     // not ended yet
        {"\n", std::nullopt},            // the rest of an earlier CR LF
        {"\ns-000000Y\r", "s-000000Y"},  // ... before the reply
        {"\r", ""},                      // an empty reply
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(CLabel_Brady_Apollo::whole_status_reply(c.collected), c.reply) << c.collected;
}

// The M&R applicator is the run sequencer's own: its driver counts the chip as labelled only
// once the applicator's cycle has finished and confirmed the label.
using MRLabellerTest = ShuttleTest;

TEST_F(MRLabellerTest, TheChipIsLabelledOnlyWhenTheRunsApplicatorFinishedAndConfirmed) {
    create(1);
    ASSERT_NE(shuttle().LaserSystem.get<CLabel_MR>(), nullptr);
    struct Case {
        int16_t apply_result;
        bool confirmed;
        bool marked;
    };
    const Case cases[] = {{0, true, false}, {1, true, false}, {2, false, false}, {2, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "result " << c.apply_result << " confirmed " << c.confirmed);
        m().station_cycle_hooks.label_apply_cycle = [&] { return c.apply_result; };
        m().station_cycle_hooks.label_confirmed = [&] { return c.confirmed; };
        const MarkingStep step = shuttle().LaserSystem.marking_step();
        EXPECT_EQ(step.result, c.apply_result);
        EXPECT_EQ(step.marked, c.marked);
        EXPECT_FALSE(step.held);
    }
}

// The serial labeller on the card's board and COM2, with its scripted device.
class BradyTest : public ShuttleTest {
protected:
    void SetUp() override {
        on_card();
        board.set_input(kDoors, true);
        create(2);
        open_port();
        write_file(dir / "drives" / "C" / "Label.PRN", layout);
    }
    CLabel_Brady_Apollo& brady() { return *shuttle().LaserSystem.get<CLabel_Brady_Apollo>(); }
    // One whole cycle; the calls, -1 when it did not end.
    int cycle(int max_calls = 200000) {
        return run([&] { return brady().run_label_system() == 2 ? 1 : 0; }, max_calls);
    }

    const std::string layout = std::string("^XA\x1b") + "LAYOUT^XZ";
};

TEST_F(BradyTest, ALabelIsPulsedWatchedAndTimed) {
    ScriptedLabeller labeller(pump, board, &peer);
    labeller.start_ms = 300;
    labeller.busy_ms = 1000;
    EXPECT_EQ(brady().label_confirmed(), VB_FALSE);
    ASSERT_GT(cycle(), 0);
    EXPECT_EQ(brady().label_confirmed(), VB_TRUE);
    // Its label is its own: the run's applicator has confirmed nothing.
    EXPECT_EQ(m().Mrunning.station.label_confirmed, VB_FALSE);
    EXPECT_EQ(labeller.labels, 1);
    EXPECT_EQ(peer.received, "");  // no status request
    const int32_t t = brady().ApplyLabelTimeBrady(2);
    EXPECT_GT(t, 1300);
    EXPECT_LT(t, 1400);
    // Two cycles in one 200 ms band set entry 0 to the smaller.
    EXPECT_EQ(brady().ApplyLabelTimeBrady(0), 0);
    ASSERT_GT(cycle(), 0);
    EXPECT_EQ(brady().ApplyLabelTimeBrady(1), t);
    EXPECT_EQ(brady().ApplyLabelTimeBrady(0), std::min(t, brady().ApplyLabelTimeBrady(2)));
    EXPECT_EQ(brady().ApplyLabelTimeBrady(3), 0);
}

// A label left part-way (the marking test ended by Exit during the apply pulse) is given up: the
// pulse goes off and the next label starts with a pulse of its own.
TEST_F(BradyTest, ALabelGivenUpPartWayLeavesThePulseOffAndTheNextLabelBeginsAfresh) {
    EXPECT_EQ(brady().run_label_system(), 0);
    ASSERT_FALSE(board.line_high(kApply));
    shuttle().LaserSystem.abandon_marking();
    EXPECT_TRUE(board.line_high(kApply));
    clock.advance(1000);
    EXPECT_EQ(brady().run_label_system(), 0);
    EXPECT_FALSE(board.line_high(kApply));
}

TEST_F(BradyTest, ALabellerThatDoesNotStartIsAskedForItsStatus) {
    // The 9th character "N": the layout goes out before the status is shown.
    ScriptedLabeller labeller(pump, board, &peer, "s-00000 N\r");
    labeller.never_starts = true;
    op.expect("Ready", 1);
    ASSERT_GT(cycle(), 0);
    EXPECT_EQ(peer.received, "\x1bs" + layout);
    ASSERT_EQ(op.shown.size(), 1u);
    EXPECT_EQ(op.shown[0].text, "Ready");
    EXPECT_EQ(op.shown[0].caption, "**** Alarm ****");
    EXPECT_EQ(m().core.alarm_level, ALARM_ALARM);
}

TEST_F(BradyTest, AStatusReplyMayEndWithCarriageReturnLineFeedOrBoth) {
    SerialPort& port = m().setup.MSComm1;
    for (const char* end : {"\r", "\n", "\r\n"}) {
        ScriptedSerialPeer line(clock, 2);
        port.PortOpen(false);
        port.backend = &line;
        open_port();
        ScriptedLabeller labeller(pump, board);
        labeller.never_starts = true;
        // The labeller's line delivers its reply one byte per millisecond.
        const std::string reply = std::string("s-000000Y") + end;
        for (size_t i = 0; i < reply.size(); ++i)
            line.answer_sequence("\x1bs", reply.substr(i, 1), 20 + static_cast<int32_t>(i));
        op.expect("Ready", 1);
        ASSERT_GT(cycle(), 0) << end;
        ASSERT_EQ(op.shown.size(), 1u) << end;
        EXPECT_EQ(op.shown[0].text, "Ready") << end;
        EXPECT_EQ(brady().status_reply(), "s-000000Y") << end;
        op.shown.clear();
        port.PortOpen(false);
        port.backend = &peer;
    }
}

TEST_F(BradyTest, ALabellerThatNeverAnswersIsReportedAfterThreeRequests) {
    ScriptedLabeller labeller(pump, board);  // no serial side
    labeller.never_starts = true;
    op.expect("does not answer the status request", 1);
    ASSERT_GT(cycle(), 0);
    EXPECT_EQ(peer.received, "\x1bs\x1bs\x1bs");
    EXPECT_EQ(op.shown.size(), 1u);
}

TEST_F(BradyTest, LoadJobPrintsTheLabelTextAndSendsTheLayout) {
    m().processes.simulate = true;
    m().processes.simulated_start_result = 5;
    EXPECT_EQ(brady().load_job("ignored"), 0);
    ASSERT_EQ(m().processes.calls.size(), 2u);
    EXPECT_EQ(m().processes.calls[0].program, dir.path() / "mrprt");
    EXPECT_EQ(m().processes.calls[0].args.size(), 1u);
    EXPECT_EQ(m().processes.calls[1].args, (std::vector<std::string>{"{ENTER}"}));
    EXPECT_EQ(peer.received, layout);
}

// The digital-I/O labeller with its two watchdogs.
class ProAutomationTest : public ShuttleTest {
protected:
    CLabel_Pro_Automation& pro() { return *shuttle().LaserSystem.get<CLabel_Pro_Automation>(); }
    void on_the_card() {
        on_card();
        board.set_input(kDoors, true);
        board.set_input(kBusy, false);
        create(8);
    }
    // Calls mark_chip until it answers non-zero; that answer, 0 when it never did.
    int16_t label(int max_calls = 200000) {
        for (int i = 0; i < max_calls; ++i) {
            if (int16_t r = pro().mark_chip()) return r;
            pump.process_pending();
        }
        return 0;
    }
};

TEST_F(ProAutomationTest, ALabelInSimulationTakesTheSimulatedTime) {
    in_simulation();
    create(8);
    for (bool fast : {false, true}) {
        m().core.fast_mode = vb(fast);
        const int32_t t0 = clock.tick();
        EXPECT_EQ(label(), 1);
        const int32_t took = Clock::elapsed(t0, clock.tick());
        EXPECT_GT(took, fast ? 200 : 1400);
        EXPECT_LT(took, fast ? 260 : 1460);
    }
}

// The labeller's times are decimal numbers rounded to whole milliseconds; text that starts
// with no number, or one too large for a double, gives the key's default.
TEST_F(ProAutomationTest, ItsTimesAreReadAsDecimalNumbersWithTheKeysDefaultForBadText) {
    constexpr int32_t kBad = INT32_MIN;  // the default of each key
    struct Case {
        const char* text;
        int32_t value;
    } cases[] = {
        {"", kBad},    {"12", 12},   {" 12", 12},  {"12abc", 12},   {"abc", kBad}, {"-3", -3},
        {"1e3", 1000}, {"12.5", 13}, {"0x1F", 31}, {"1e400", kBad}, {".5", 1},     {"1,5", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("[") + c.text + "]");
        write_file(dir / "winorvel.ini",
                   std::string("[PRO AUTOMATION]\r\nLabeling In Progress Watchdog Timeout (msec)=") + c.text +
                       "\r\n[SIMULATION]\r\nMarking/Labeling Time (msec)=" + c.text + "\r\n");
        create(8);
        EXPECT_EQ(pro().in_progress_watchdog(), c.value == kBad ? 100 : c.value);
        EXPECT_EQ(pro().complete_watchdog(), 10000);
        EXPECT_EQ(pro().simulated_time(), c.value == kBad ? 1400 : c.value);
    }
}

TEST_F(ProAutomationTest, TheInProgressWatchdogEndsAfterItsLimit) {
    on_the_card();
    EXPECT_EQ(pro().in_progress_watchdog(), 100);
    EXPECT_EQ(pro().complete_watchdog(), 10000);
    pro().mark_chip();
    pro().mark_chip();
    ASSERT_EQ(pro().label_step(), 4);
    EXPECT_FALSE(board.line_high(kApply));
    clock.advance(100);
    pro().mark_chip();
    EXPECT_EQ(pro().label_step(), 4);
    clock.advance(1);
    pro().mark_chip();
    EXPECT_EQ(pro().label_step(), 5);
    EXPECT_TRUE(board.line_high(kApply));
    // Message A: Retry starts a new label.
    op.expect("Labeler did not start the Label in time!", 1);
    EXPECT_EQ(pro().mark_chip(), 0);
    EXPECT_EQ(pro().label_step(), 0);
    ASSERT_EQ(op.shown.size(), 1u);
    // The labeller sends no message of its own: the box holds no placeholder for one.
    EXPECT_EQ(
        op.shown[0].text,
        "Labeler did not start the Label in time!\r\rRetry: print and apply a new Label.\rStop: stop the System.");
}

// A label left part-way (the marking test ended by Exit while the labeller worked) is given up:
// the apply request goes off and the next label is asked for anew, not taken as the old one's end.
TEST_F(ProAutomationTest, ALabelGivenUpPartWayLeavesTheRequestOffAndTheNextLabelBeginsAfresh) {
    on_the_card();
    pro().mark_chip();
    pro().mark_chip();
    ASSERT_EQ(pro().label_step(), 4);
    ASSERT_FALSE(board.line_high(kApply));
    shuttle().LaserSystem.abandon_marking();
    EXPECT_TRUE(board.line_high(kApply));
    EXPECT_EQ(pro().label_step(), 0);
    EXPECT_EQ(pro().mark_chip(), 0);
    EXPECT_EQ(pro().mark_chip(), 0);
    EXPECT_EQ(pro().label_step(), 4);
    EXPECT_FALSE(board.line_high(kApply));
}

TEST_F(ProAutomationTest, ABusyLabellerAtTheRequestIsReportedWithItsOwnHeadline) {
    on_the_card();
    board.set_input(kBusy, true);
    op.expect("Labeler was busy when a Label was requested!", 2);  // Stop
    m().run.run_loop_active = VB_TRUE;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(pro().mark_chip(), 0);
    EXPECT_EQ(m().Mrunning.station.stop_presses, 1);
    // Held while the run loop ends, then the shuttle may leave without a label.
    EXPECT_EQ(pro().label_step(), 3);
    EXPECT_EQ(pro().mark_chip(), 0);
    m().run.run_loop_active = VB_FALSE;
    EXPECT_EQ(pro().mark_chip(), VB_TRUE);
    EXPECT_EQ(pro().label_step(), 0);
    EXPECT_EQ(op.shown.at(0).text.find("640=???"), std::string::npos);
}

// The labeller's Stop goes through the machine's hook, whoever installed it.
TEST_F(ProAutomationTest, TheLabellersStopIsPressedThroughTheMachinesHook) {
    on_the_card();
    int presses = 0;
    m().run_hooks.press_run_stop = [&] { ++presses; };
    board.set_input(kBusy, true);
    op.expect("Labeler was busy when a Label was requested!", 2);  // Stop
    m().run.run_loop_active = VB_TRUE;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(pro().mark_chip(), 0);
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(m().Mrunning.station.stop_presses, 0);
    EXPECT_EQ(pro().label_step(), 3);
}

// The gantry is held above the labeller's folder: the Stop reaches it through the devices' hook.
TEST_F(ProAutomationTest, TheLabellersStopPausesTheGantry) {
    on_the_card();
    if (!m().gantry) m().gantry = std::make_unique<Cgantry>(m());
    m().run_hooks.press_run_stop = [] {};  // the run's Stop would pause it too
    board.set_input(kBusy, true);
    op.expect("Labeler was busy when a Label was requested!", 2);  // Stop
    m().run.run_loop_active = VB_TRUE;
    for (int i = 0; i < 4; ++i) pro().mark_chip();
    EXPECT_NE(m().gantry->PauseRequested(), 0);
}

TEST_F(ProAutomationTest, ALabelThatNeverEndsOffersIgnore) {
    on_the_card();
    ScriptedLabeller labeller(pump, board);
    labeller.never_ends = true;
    op.expect("Labeler did not finish the Label in time!", 2);  // Ignore
    EXPECT_EQ(label(), 1);
    ASSERT_EQ(op.shown.size(), 1u);
    EXPECT_EQ(op.shown[0].text,
              "Labeler did not finish the Label in time!\r\rRetry: print and apply a new Label.\rIgnore: the Chip "
              "counts as labeled.\rStop: stop the System.");
}

TEST_F(ProAutomationTest, OnTheServiceWindowAFailureIsShownWithAnOkButtonAndCountsAsDone) {
    on_the_card();
    m().service_windows.FLaser_FormIsActive = VB_TRUE;  // the marker service window is loaded
    board.set_input(kBusy, true);
    op.expect("Labeler test: the Labeler was busy!", 1);
    EXPECT_EQ(label(), 1);
    ASSERT_EQ(op.shown.size(), 1u);
    EXPECT_EQ(op.shown[0].style, 1);
    EXPECT_EQ(op.shown[0].text, "Labeler test: the Labeler was busy!");
    EXPECT_TRUE(pro().busy_indicator);
    EXPECT_EQ(m().Mrunning.station.stop_presses, 0);
}

}  // namespace
