#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>
#include <string>
#include <vector>

#include "ShuttleFixture.h"
#include "machine/Machine.h"
#include "stations/CLaser_RofinSinar.h"

namespace {

// Input shutter: output 75 on closes it; inputs 3.1 and 4.0 report it closed, 3.0 open.
// Laser ready: input 4.2 reads 1. Mark request: output 74. Mark input: 4.7.
class RofinSinarTest : public ShuttleTest {
protected:
    RofinSinarTest() {
        on_card();
        create(6);
    }
    CLaser_RofinSinar& driver() { return *shuttle().LaserSystem.get<CLaser_RofinSinar>(); }

    void shutter_reports(bool open, bool closed) {
        board.set_input(30, open);
        board.set_input(31, closed);
        board.set_input(40, closed);
    }
    void laser_ready(bool ready) { board.set_input(42, !ready); }

    // Calls mark_chip every millisecond until it returns non-zero. Times are ms since the
    // first call, as the clock tells them (a message lets time pass too): when output 74 went
    // on and off, when a call showed a prompt. `at_ms` runs before each call.
    struct Mark {
        int32_t ended = -1, fired = -1, released = -1;
        std::vector<int32_t> prompts;
    };
    template <class Each>
    Mark run_mark(Each at_ms, int32_t limit_ms = 30000) {
        Mark r;
        const int32_t start = clock.tick();
        for (;;) {
            const int32_t t = Clock::elapsed(start, clock.tick());
            if (t > limit_ms) return r;
            at_ms(t, r);
            const bool was_on = on(74);
            const size_t shown = op.shown.size();
            const int16_t result = shuttle().mark_chip();
            if (!was_on && on(74)) r.fired = t;
            if (was_on && !on(74)) r.released = t;
            if (op.shown.size() > shown) r.prompts.push_back(t);
            if (result != 0) {
                r.ended = t;
                return r;
            }
            clock.advance(1);
        }
    }

    std::vector<std::string> prompts_shown() {
        std::vector<std::string> out;
        for (const auto& p : op.shown) out.push_back("[" + p.caption + "] " + p.text);
        return out;
    }
};

TEST_F(RofinSinarTest, TheShutterClosesBeforeAPulseWhoseLengthTheCodeSets) {
    struct Case {
        const char* name;
        int32_t code;
        int32_t mark_input_changes_after;  // ms after the pulse started; -1 never
        int32_t pulse;
    };
    const Case cases[] = {
        {"ROFIN_SINAR: more than 20 ms", 6, -1, 21},
        {"SYNRAD_DIGITAL: more than 50 ms", 7, -1, 51},
        {"the mark input ends it early", 7, 12, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        create(c.code);
        shutter_reports(false, false);
        laser_ready(true);
        board.set_input(47, false);
        const Mark mark = run_mark([&](int32_t t, const Mark& so_far) {
            // The shutter reports closed 30 ms after the request.
            if (t == 30) shutter_reports(false, true);
            if (so_far.fired >= 0 && t == so_far.fired + c.mark_input_changes_after) board.set_input(47, true);
        });
        EXPECT_TRUE(on(75));
        EXPECT_EQ(driver().pulse_ms(), c.code == 6 ? 20 : 50);
        EXPECT_EQ(mark.fired, 30);
        EXPECT_EQ(mark.released, mark.ended);
        EXPECT_EQ(mark.ended - mark.fired, c.pulse);
        // Done once the mark input is back at its level from before the pulse.
        EXPECT_EQ(shuttle().mark_chip_done(), vb(c.mark_input_changes_after < 0));
        board.set_input(47, false);
        EXPECT_EQ(shuttle().mark_chip_done(), VB_TRUE);
    }
    EXPECT_TRUE(op.shown.empty());
}

// A mark left part-way (the marking test ended by Exit during the pulse) is given up: the pulse
// goes off, and the next mark closes the shutter and waits for it again before its own pulse.
TEST_F(RofinSinarTest, AMarkGivenUpPartWayLeavesThePulseOffAndTheNextMarkBeginsAfresh) {
    shutter_reports(false, true);
    laser_ready(true);
    board.set_input(47, false);
    for (int i = 0; i < 10 && !on(74); ++i) {
        shuttle().mark_chip();
        clock.advance(1);
    }
    ASSERT_TRUE(on(74));
    shuttle().LaserSystem.abandon_marking();
    EXPECT_FALSE(on(74));
    EXPECT_EQ(driver().mark_step(), 0);
    shutter_reports(false, false);
    clock.advance(100);
    EXPECT_EQ(shuttle().mark_chip(), 0);
    EXPECT_FALSE(on(74));  // the shutter has not reported closed yet
}

TEST_F(RofinSinarTest, AShutterThatDoesNotCloseIsReportedEvery5000ms) {
    shutter_reports(false, false);
    laser_ready(true);
    op.expect("Input Shutter does not close!", 1);
    op.expect("Input Shutter does not close!", 1);
    const Mark mark = run_mark([&](int32_t t, const Mark&) {
        if (t == 12500) shutter_reports(false, true);
    });
    EXPECT_EQ(prompts_shown(),
              (std::vector<std::string>{"[] Input Shutter does not close!", "[] Input Shutter does not close!"}));
    ASSERT_EQ(mark.prompts.size(), 2u);
    EXPECT_EQ(mark.prompts[0], 5001);
    EXPECT_GT(mark.prompts[1] - mark.prompts[0], 5000);
    EXPECT_LT(mark.prompts[1] - mark.prompts[0], 5500);
    EXPECT_EQ(mark.fired, 12500);
}

TEST_F(RofinSinarTest, ALaserThatIsNeverReadyIsReportedTwiceThenTheStepEndsWithoutAPulse) {
    shutter_reports(false, true);
    board.set_input(47, false);
    // One mark first: it saves the idle level of the mark input.
    laser_ready(true);
    ASSERT_GE(run_mark([](int32_t, const Mark&) {}).fired, 0);
    laser_ready(false);
    op.expect("Laser not ready!", 1);
    op.expect("Laser not ready!", 1);
    const Mark mark = run_mark([](int32_t, const Mark&) {});
    EXPECT_EQ(prompts_shown(),
              (std::vector<std::string>{"[Attention] Laser not ready!", "[Attention] Laser not ready!"}));
    ASSERT_EQ(mark.prompts.size(), 2u);
    // The wait for the laser starts when the shutter is seen closed, at the second call.
    EXPECT_EQ(mark.prompts[0], 5002);
    EXPECT_GT(mark.prompts[1] - mark.prompts[0], 5000);
    EXPECT_LT(mark.prompts[1] - mark.prompts[0], 5500);
    // After the second message the pulse time passes without a pulse.
    EXPECT_EQ(mark.fired, -1);
    EXPECT_GT(mark.ended - mark.prompts[1], 20);
    EXPECT_LT(mark.ended - mark.prompts[1], 500);
    EXPECT_EQ(driver().mark_step(), 0);
}

TEST_F(RofinSinarTest, InHardwareSimulationEveryCheckPassesAndTheMarkEndsAtTheThirdCall) {
    in_simulation();
    const int16_t calls[] = {shuttle().mark_chip(), shuttle().mark_chip(), shuttle().mark_chip()};
    EXPECT_EQ(std::vector<int16_t>(std::begin(calls), std::end(calls)), (std::vector<int16_t>{0, 0, 1}));
    const vbool polls[] = {shuttle().mark_chip_done(), shuttle().mark_chip_done(), shuttle().mark_chip_done()};
    EXPECT_EQ(std::vector<vbool>(std::begin(polls), std::end(polls)), (std::vector<vbool>{0, 0, VB_TRUE}));
    EXPECT_EQ(driver().IsShutterOpen(), VB_TRUE);
    EXPECT_EQ(driver().IsShutterClosed(), VB_TRUE);
}

TEST_F(RofinSinarTest, MovesInFrontOfTheLaserOpenTheShutterAndMovesBehindItCloseIt) {
    // The shutter reports open and closed at once, so that no wait holds a move.
    shutter_reports(true, true);
    enum class Shutter { Opened, Closed, Unchanged };
    struct Case {
        const char* name;
        int kind;  // 0 moveto, 1 move, 2 MoveRelative from 2.0
        double target;
        Shutter expected;
    };
    const Case cases[] = {
        {"moveto in front", 0, 2.0, Shutter::Opened},
        {"moveto behind", 0, 8.0, Shutter::Closed},
        {"moveto at the threshold", 0, 5.0, Shutter::Unchanged},
        {"move in front", 1, 4.999, Shutter::Opened},
        {"move at the threshold", 1, 5.0, Shutter::Closed},
        {"MoveRelative in front", 2, 1.0, Shutter::Opened},
        {"MoveRelative behind", 2, 4.0, Shutter::Closed},
        {"MoveRelative to the threshold", 2, 3.0, Shutter::Unchanged},
    };
    for (const auto& c : cases) {
        for (bool closed_before : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (closed_before ? ", closed before" : ", open before"));
            ASSERT_EQ(shuttle().moveto(2.0), VB_TRUE);
            m().Mquibo.io_bit(75, closed_before ? 0 : 1);
            switch (c.kind) {
                case 0: EXPECT_EQ(shuttle().moveto(c.target), VB_TRUE); break;
                case 1: EXPECT_GT(run_move(c.target), 0); break;
                default: EXPECT_EQ(shuttle().MoveRelative(c.target), 0); break;
            }
            const double arrived = c.kind == 2 ? 2.0 + c.target : c.target;
            EXPECT_DOUBLE_EQ(shuttle().LaserCurrentPosition(), arrived);
            const bool closed_after = c.expected == Shutter::Unchanged ? closed_before : c.expected == Shutter::Closed;
            EXPECT_EQ(on(75), closed_after);
        }
    }
    EXPECT_TRUE(op.shown.empty());
}

TEST_F(RofinSinarTest, TheOperatorMayGiveUpOnAShutterThatDoesNotOpen) {
    shutter_reports(true, true);
    ASSERT_EQ(shuttle().moveto(8.0), VB_TRUE);
    shutter_reports(false, true);
    card.forget_calls();
    op.expect("Input Shutter does not open! \nYES,  retry \nNO,  cancel", 1);
    op.expect("Input Shutter does not open! \nYES,  retry \nNO,  cancel", 2);
    const int32_t start = clock.tick();
    EXPECT_EQ(shuttle().moveto(2.0), VB_FALSE);
    EXPECT_GT(Clock::elapsed(start, clock.tick()), 10000);
    EXPECT_EQ(op.shown.size(), 2u);
    EXPECT_EQ(op.shown[0].caption, "Attention");
    // Not moved.
    EXPECT_TRUE(shuttle_targets().empty());
    EXPECT_EQ(shuttle().LaserCurrentPosition(), 8.0);

    // Behind the laser: moved, then the shutter that does not close is reported.
    shutter_reports(true, false);
    op.expect("Input Shutter does not close! \nYES,  retry \nNO,  cancel", 2);
    EXPECT_EQ(shuttle().moveto(9.0), VB_FALSE);
    EXPECT_EQ(shuttle().LaserCurrentPosition(), 9.0);
}

// The program's end ends the wait for a shutter that does not open, as a No would, and the
// shuttle is not moved.
TEST_F(RofinSinarTest, TheProgramsEndEndsTheWaitForTheShutter) {
    shutter_reports(true, true);
    ASSERT_EQ(shuttle().moveto(8.0), VB_TRUE);
    shutter_reports(false, true);
    card.forget_calls();
    MachineTimer signal;
    signal.interval = 100;
    signal.handler = [&] {
        pump.enable(signal, false);
        m().start_and_shut_down.on_termination_signal(SIGTERM);
    };
    pump.add(signal);
    pump.enable(signal, true);
    EXPECT_EQ(shuttle().moveto(2.0), VB_FALSE);
    pump.remove(signal);
    EXPECT_TRUE(m().core.program_ending());
    EXPECT_TRUE(shuttle_targets().empty());
    EXPECT_EQ(shuttle().LaserCurrentPosition(), 8.0);
    EXPECT_TRUE(op.shown.empty());
}

TEST_F(RofinSinarTest, AStepMoveInFrontOfTheLaserWaitsForTheOpenShutter) {
    shutter_reports(true, true);
    ASSERT_EQ(shuttle().moveto(8.0), VB_TRUE);
    shutter_reports(false, true);
    // The shutter-wait stamp is the one the last wait left: long past, so the message comes
    // as soon as the shuttle has arrived.
    clock.advance(6000);
    op.expect("Input Shutter does not open!", 1);
    std::vector<int32_t> bases;
    int calls = 0;
    for (; calls < 100000; ++calls) {
        const size_t shown = op.shown.size();
        if (shuttle().move(2.0) != 0) break;
        if (op.shown.size() > shown) bases.push_back(m().step_clocks.shuttle_step_time);
        if (shuttle().LaserCurrentPosition() == 2.0 && op.shown.empty()) ADD_FAILURE() << "arrived without the message";
        if (op.shown.size() == 1 && calls % 100 == 0) {
            // Still waiting: the shutter opens now.
            if (Clock::elapsed(bases.at(0), clock.tick()) > 1000) shutter_reports(true, true);
        }
        pump.process_pending();
    }
    ASSERT_LT(calls, 100000);
    EXPECT_EQ(op.shown.size(), 1u);
    EXPECT_EQ(op.shown.at(0).caption, "");
    EXPECT_FALSE(on(75));
    EXPECT_EQ(driver().move_step(), 0);
}

TEST_F(RofinSinarTest, HomingOpensTheShutterAndWaitsForIt) {
    shutter_reports(false, true);
    MachineTimer opens;
    opens.interval = 7000;
    opens.handler = [&] {
        pump.enable(opens, false);
        shutter_reports(true, true);
    };
    pump.add(opens);
    pump.enable(opens, true);
    op.expect("Input Shutter does not open!", 1);
    EXPECT_GT(run([&] { return shuttle().LaserPerform_home(); }), 0);
    pump.remove(opens);
    EXPECT_EQ(prompts_shown(), std::vector<std::string>{"[Attention] Input Shutter does not open!"});
    EXPECT_FALSE(on(75));
    EXPECT_EQ(axis().Get_Homed(), 1);
}

TEST_F(RofinSinarTest, AShutterThatNeverOpensEndsTheHomingAfterAMinuteOrAtAShutdown) {
    shutter_reports(false, true);
    // A wait that never ends fails the test instead of hanging it.
    MachineTimer watchdog;
    watchdog.interval = 300000;
    watchdog.handler = [] { throw std::logic_error("the homing still waits for the shutter"); };
    pump.add(watchdog);
    pump.enable(watchdog, true);
    op.default_button = 1;  // "Input Shutter does not open!" every 5 s

    const int32_t start = clock.tick();
    try {
        shuttle().LaserPerform_home();
        ADD_FAILURE() << "the homing went on without the shutter";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("homing given up"), std::string::npos) << e.what();
    }
    const int32_t waited = Clock::elapsed(start, clock.tick());
    EXPECT_GT(waited, CLaser_RofinSinar::kShutterGiveUpMs);
    EXPECT_LT(waited, CLaser_RofinSinar::kShutterGiveUpMs + 5000);
    EXPECT_GE(op.shown.size(), 10u);
    EXPECT_EQ(axis().Get_Homed(), 0);

    // A shutdown asked for meanwhile ends the wait at once, without moving.
    op.shown.clear();
    MachineTimer shutdown;
    shutdown.interval = 7000;
    shutdown.handler = [&] {
        pump.enable(shutdown, false);
        m().core.request_shut_down(VB_FALSE, VB_TRUE);
    };
    pump.add(shutdown);
    pump.enable(shutdown, true);
    const int32_t again = clock.tick();
    EXPECT_EQ(shuttle().LaserPerform_home(), 1);
    EXPECT_LT(Clock::elapsed(again, clock.tick()), 8000);
    EXPECT_EQ(axis().Get_Homed(), 0);
    pump.remove(shutdown);
    pump.remove(watchdog);
}

}  // namespace
