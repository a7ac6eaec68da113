/*
 * Pins two rule sets that a run consults: which lamp and beeper commands an alarm level yields at
 * each run of the blink cycle, and which buttons are enabled at each stage of a run. The blink
 * object carries its cycle in blink_count, so the order of next() calls decides the pattern. The
 * button object is changed step by step by the events of a run, so each expectation rests on the
 * calls made before it. Only the refresh test needs a machine; the others work on plain objects.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RunFixture.h"
#include "run/RunWindowRules.h"

namespace {

using Commands = std::vector<int16_t>;

TEST(LampBlinkTest, EachAlarmLevelHasItsPatternOverThreeRuns) {
    struct Case {
        int16_t level;
        Commands first;  // the runs with blink count 0 and 1
        Commands third;  // the run with blink count 2
    };
    const std::vector<Case> cases{
        {1, {1}, {6}},       {2, {}, {6}},     {3, {3}, {4, 6}}, {4, {5, 1}, {4, 6}}, {5, {5, 3}, {4, 6}},
        {6, {5, 3}, {1, 6}}, {7, {2}, {3, 6}}, {8, {}, {6}},     {-1, {}, {6}},
    };
    // One LampBlink serves both cycles of a level. After the third run its count must be 0 again,
    // and the second cycle proves that the pattern then repeats from its start.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level);
        LampBlink blink;
        for (int cycle = 0; cycle < 2; ++cycle) {
            EXPECT_EQ(blink.next(c.level), c.first);
            EXPECT_EQ(blink.next(c.level), c.first);
            EXPECT_EQ(blink.next(c.level), c.third);
            EXPECT_EQ(blink.blink_count, 0);
        }
    }
}

// Level 0 does not advance the count. One run of level 6 leaves it at 1, two runs of level 0 keep
// it there, so the next level 6 run is the second of its cycle, {5, 3}, and the one after it the
// third, {1, 6}.
TEST(LampBlinkTest, NoAlarmOnlySwitchesTheBeeperOffAndKeepsTheCycleWhereItWas) {
    LampBlink blink;
    EXPECT_EQ(blink.next(6), (Commands{5, 3}));
    EXPECT_EQ(blink.next(0), (Commands{6}));
    EXPECT_EQ(blink.next(0), (Commands{6}));
    EXPECT_EQ(blink.blink_count, 1);
    EXPECT_EQ(blink.next(6), (Commands{5, 3}));
    EXPECT_EQ(blink.next(6), (Commands{1, 6}));
}

class LampRefreshTest : public RunTest {
protected:
    void SetUp() override { deck(); }
};

TEST_F(LampRefreshTest, ATimeOutStaysATimeOutThroughItsGreenRunsAndTheLampStateIsKept) {
    m().Mquibo.totem_pole_lamp(3);
    ASSERT_EQ(m().core.lamp_state, 3);
    m().core.alarm_level = ALARM_TIMEOUT;
    LampBlink blink;
    // Six runs are two whole blink cycles, so every position of the pattern is refreshed at least
    // once while the level must hold.
    for (int run = 0; run < 6; ++run) {
        blink.refresh(m());
        EXPECT_EQ(m().core.alarm_level, ALARM_TIMEOUT) << "run " << run;
    }
    EXPECT_EQ(m().core.lamp_state, 3) << "restored by whoever clears the alarm";

    // Green at an exchange prompt's end clears the level as usual.
    m().core.alarm_level = ALARM_EXCHANGE;
    blink.refresh(m());
    EXPECT_EQ(m().core.alarm_level, ALARM_EXCHANGE);
}

TEST(RunButtonsTest, ButtonsBeforeDuringAndAfterARun) {
    struct State {
        bool run, stop, exit, finish, clear, clear_tray, statistics;
    };
    const auto state = [](const RunButtons& b) {
        return std::vector<bool>{b.run, b.stop, b.exit, b.finish, b.clear, b.clear_tray, b.statistics};
    };
    // The flags are all bool, so a changed order would still compile. State, state() and this
    // vector must list them in the same order.
    const auto expect = [&](const RunButtons& b, State s, const char* what) {
        EXPECT_EQ(state(b), (std::vector<bool>{s.run, s.stop, s.exit, s.finish, s.clear, s.clear_tray, s.statistics}))
            << what;
    };
    for (const bool handshake : {false, true}) {
        SCOPED_TRACE(handshake ? "file handshake" : "other makes");
        RunButtons b;
        b.after_load('B', handshake);
        EXPECT_TRUE(b.clear_tray_visible);
        EXPECT_EQ(b.statistics_visible, handshake);
        expect(b, {true, true, true, false, true, true, true}, "loaded");
        b.run_accepted(handshake);
        expect(b, {false, true, false, true, false, false, !handshake}, "running");
        b.stop_pressed();
        expect(b, {false, true, false, false, false, false, !handshake}, "stop pressed");
        b.sixth_stop_press();
        expect(b, {true, true, true, false, false, false, !handshake}, "sixth stop press");
        b.after_loop(handshake);
        expect(b, {true, true, true, false, true, true, true}, "after the loop");

        // Starts a second run on the same object, because a refusal follows an acceptance. Unlike
        // after_loop, a refusal leaves Finish enabled, and statistics stays off with the file
        // handshake.
        b.run_accepted(handshake);
        b.run_refused_no_air(handshake);
        expect(b, {true, true, true, true, true, true, !handshake}, "refused: no main air");
    }
    RunButtons a;
    a.after_load('A', false);
    EXPECT_FALSE(a.clear_tray_visible);
}

// Clear pressed while idle and while the loop runs (the lot start after an abort presses it
// inside the loop): during the emptying only Stop; at its end what the loop needs.
TEST(RunButtonsTest, ClearAndClearTrayLeaveTheButtonsAsTheLoopNeedsThem) {
    const auto state = [](const RunButtons& b) {
        return std::vector<bool>{b.run, b.stop, b.exit, b.finish, b.clear, b.clear_tray, b.statistics};
    };
    struct Case {
        const char* name;
        bool running;
        std::vector<bool> during, after;  // run, stop, exit, finish, clear, clear tray, statistics
    };
    const std::vector<Case> cases{
        {"idle", false, {false, true, false, false, false, true, false}, {true, true, true, false, true, true, true}},
        {"loop running",
         true,
         {false, true, false, false, false, false, false},
         {false, true, false, true, false, false, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunButtons b;
        b.after_load('B', true);
        if (c.running) b.run_accepted(true);
        b.clear_started();
        EXPECT_EQ(state(b), c.during);
        // Parking and ending are checked together: only the state after clear_ended counts, and
        // its argument decides between the idle and the running set.
        b.clear_parked();
        b.clear_ended(c.running);
        EXPECT_EQ(state(b), c.after);
    }
    RunButtons b;
    b.after_load('B', false);
    b.clear_tray_started();
    EXPECT_EQ(state(b), (std::vector<bool>{false, false, false, false, true, true, true}));
    b.clear_tray_ended();
    EXPECT_EQ(state(b), (std::vector<bool>{true, true, true, false, true, true, true}));
}

}  // namespace
