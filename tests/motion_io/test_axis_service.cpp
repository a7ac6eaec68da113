/*
 * Drives the axis service the way its window does: load, select an axis, home, move, run back and
 * forth, stop and close. The calls block in loops that keep the machine's pump running, so a test
 * plants a timer beforehand to stop the loop or shut the machine down from inside it. Results are
 * read from the service's texts, from the axis objects and from the commands recorded by the
 * simulated card. Homing Z comes before the other axes, and back and forth needs its axis homed in
 * the same window.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "AxisFixture.h"
#include "machine/Machine.h"
#include "motion_io/AxisService.h"
#include "motion_io/Cservor.h"

namespace {

// Card axis numbers are used to ask the card, ribbon indices to select an axis in the service.
// They agree for these three but are separate numberings.
constexpr int16_t kX = 0, kY = 1, kZ = 2;
constexpr int kRibbonX = 0, kRibbonY = 1, kRibbonZ = 2;

// The service over the gantry's four axes on the simulated card, with power on and the
// socket opener up.
class AxisServiceTest : public AxisTest {
protected:
    // The service member is already built when this body runs, but the axes exist only after
    // create_all, so tests call load afterwards. The recorded calls are dropped at the end, which
    // leaves only those made by the test itself.
    AxisServiceTest() {
        on_card();
        m().Mquibo.io_bit(56, 0);
        gantry_axes::create_all(m());
        card.forget_calls();
        later.handler = [this] {
            // Switched off before the function runs, so the timer cannot fire a second time while
            // it is busy.
            pump.enable(later, false);
            if (later_fn) later_fn();
        };
        pump.add(later);
    }
    // The timer is a member of this fixture and must leave the pump before it is destroyed.
    ~AxisServiceTest() override { pump.remove(later); }

    // Runs fn once, ms of machine time from now, from inside whatever loop runs then.
    void at(int32_t ms, std::function<void()> fn) {
        // There is one timer and one function, so a second call replaces the first and only one
        // action can be pending.
        later_fn = std::move(fn);
        later.interval = ms;
        pump.enable(later, true);
    }
    AxisService& open() {
        s.load(0);
        return s;
    }
    // Up to count of the card's commands to the axis, from the first of name on.
    std::vector<std::string> commands_from(int16_t axis, const std::string& name, size_t count) {
        const auto all = card.commands_of(axis);
        // An axis that never got the named command gives an empty list, which fails the comparison
        // instead of reading out of bounds.
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i] == name)
                return {all.begin() + static_cast<long>(i),
                        all.begin() + static_cast<long>(std::min(all.size(), i + count))};
        return {};
    }
    void home(int ribbon) {
        s.select_axis(ribbon);
        s.home();
    }

    AxisService s{m()};
    MachineTimer later;
    std::function<void()> later_fn;
};

TEST_F(AxisServiceTest, LoadSwitchesEveryAmplifierOffSelectsZAndWarnsOfMainAirOff) {
    board.set_main_air(false);
    op.expect("Main Air is off; please check!!!", 1);
    int shown = 0;
    s.changed = [&] { ++shown; };
    // All marks are set beforehand, so the 0 found after loading shows that load clears them.
    s.homed_here.fill(1);
    open();
    ASSERT_EQ(op.shown.size(), 1u);
    EXPECT_EQ(op.shown[0].caption, "**** Alarm ****");
    // All eight axes of the card are switched off, not just the gantry's four. at(0) looks at the
    // first call, so an earlier enable would fail.
    for (int16_t a = 0; a < 8; ++a) EXPECT_EQ(card.calls_of("set_amp_enable", a).at(0).args, std::vector<double>{0});
    EXPECT_EQ(s.selected_servo, m().axis_z.get());
    EXPECT_EQ(s.selected_axis, kZ);
    EXPECT_EQ(s.target_text, "0");
    EXPECT_EQ(s.homed_here[2], 0);
    EXPECT_GT(shown, 0);
    EXPECT_TRUE(s.power_on());
    // Power alone does not allow moves; the tests that expect them set service_mode first.
    EXPECT_FALSE(s.moves_allowed());

    // Its timer shows the home input of Z and the limit input of X, and stops on unload.
    card.wiring(kZ) = {-1, 100, 1, {}, {}};
    // Z stands at 0, and its sensor is on at 100 and below, so the text ends in 1.
    run([] { return int16_t{0}; }, 150);
    EXPECT_EQ(s.sensor_text, "axis:2    Home Senser:1");
    card.wiring(kX).positive_limit_at = -10.0;
    // X at 0 is past its limit at -10, so that input reads 1. The label is the same for both
    // inputs.
    s.select_axis(kRibbonX);
    run([] { return int16_t{0}; }, 150);
    EXPECT_EQ(s.sensor_text, "axis:0    Home Senser:1");
    s.close();
    EXPECT_TRUE(s.stop_requested);
    EXPECT_FALSE(s.loaded());
    // Were the timer still running, the text would change to axis:2.
    s.select_axis(kRibbonZ);
    run([] { return int16_t{0}; }, 150);
    EXPECT_EQ(s.sensor_text, "axis:0    Home Senser:1");
}

TEST_F(AxisServiceTest, HomingNeedsZFirstAndPreparesTheCardBeforeItsLoop) {
    open();
    op.expect("Please home Z1-Axis first!!", 1);
    home(kRibbonY);
    ASSERT_EQ(op.shown.size(), 1u);
    EXPECT_EQ(op.shown[0].caption, "Attention");
    // The refusal comes before any motion: no search was sent to the card.
    EXPECT_TRUE(card.calls_of("v_move", kY).empty());

    home(kRibbonZ);
    EXPECT_EQ(m().axis_z->Get_Homed(), 1);
    EXPECT_EQ(s.homed_here[2], 1);
    EXPECT_EQ(s.position_text, "0.0000");
    EXPECT_EQ(s.line_texts[0], "ID_NONE");
    EXPECT_EQ(s.line_texts[3], "position:  0");
    // The order matters: old events are cleared and the amplifier is on before the limit and home
    // actions are set.
    EXPECT_EQ(commands_from(kZ, "clear_status", 5),
              (std::vector<std::string>{"clear_status", "controller_run", "set_amp_enable", "set_limit_action",
                                        "set_home_action"}));

    home(kRibbonY);
    EXPECT_EQ(m().axis_y->Get_Homed(), 1);
    EXPECT_EQ(s.homed_here[1], 1);

    // Switching the power forgets every homing of this window.
    s.power(false);
    EXPECT_TRUE(board.line_high(56));
    EXPECT_EQ(s.homed_here[1], 0);
    EXPECT_EQ(s.homed_here[2], 0);
}

TEST_F(AxisServiceTest, AStopDuringHomingLeavesTheAxisNotHomed) {
    open();
    // Homing blocks, so the stop has to come from a timer that fires inside its loop.
    at(50, [this] { s.stop(); });
    home(kRibbonZ);
    EXPECT_EQ(m().axis_z->Get_Homed(), 0);
    EXPECT_EQ(s.homed_here[2], 0);
    EXPECT_FALSE(s.busy());
}

TEST_F(AxisServiceTest, MoveGoesToTheTargetsLeadingNumber) {
    m().settings.service_mode = VB_TRUE;
    open();
    EXPECT_TRUE(s.moves_allowed());
    home(kRibbonZ);
    home(kRibbonY);
    // Homing sent the same commands, so they are dropped to let the first clear_status found below
    // be the move's own.
    card.forget_calls();
    s.set_target_text("3.25 in");
    EXPECT_EQ(s.move_target, 3.25);
    s.move();
    EXPECT_EQ(m().axis_y->Current_Position(), 3.25);
    // Y counts backwards at 8000 counts per unit: 3.25 x -8000 = -26000, the value shown in the
    // position line.
    EXPECT_EQ(card.actual(kY) / -8000, 3.25);
    EXPECT_EQ(s.position_text, "3.25");
    EXPECT_EQ(s.line_texts[3], "position:  -26000");
    EXPECT_EQ(commands_from(kY, "clear_status", 3),
              (std::vector<std::string>{"clear_status", "controller_run", "set_amp_enable"}));
}

TEST_F(AxisServiceTest, BackAndForthRunsInPairsUntilStoppedOrShutDown) {
    m().settings.service_mode = VB_TRUE;
    open();
    // Not homed in this window: nothing.
    s.set_target_text("1");
    s.back_and_forth();
    EXPECT_TRUE(card.calls_of("start_move", kZ).empty());

    home(kRibbonZ);
    s.set_target_text("1");
    at(3000, [this] { s.stop(); });
    int32_t start = clock.tick();
    s.back_and_forth();
    EXPECT_GE(Clock::elapsed(start, clock.tick()), 3000);
    const size_t moves = card.calls_of("start_move", kZ).size();
    EXPECT_GE(moves, 2u);
    EXPECT_EQ(moves % 2, 0u);  // the pair under way ends first, at the start point
    EXPECT_EQ(m().axis_z->Current_Position(), 0.0);
    // The run leaves the start point in the target box, which is why the next run has to set it to
    // 1 again.
    EXPECT_EQ(s.target_text, "0.0000");
    EXPECT_FALSE(s.busy());

    s.set_target_text("1");
    at(500, [this] { m().core.request_shut_down(VB_FALSE, VB_TRUE); });
    start = clock.tick();
    s.back_and_forth();
    EXPECT_TRUE(m().core.shutdown_request.pending);
    EXPECT_LT(Clock::elapsed(start, clock.tick()), 3000);
}

// SIGTERM's request ends each loop at its next pass: no further motion is commanded, and a
// homing cut short counts as none.
TEST_F(AxisServiceTest, TheProgramsEndEndsEveryLoopWithinOneStep) {
    struct Case {
        const char* loop;
        int ribbon;
        const char* target;
        void (AxisService::*run)();
    };
    m().settings.service_mode = VB_TRUE;
    open();
    home(kRibbonZ);
    home(kRibbonY);
    // Homing searches with v_move and the other loops use start_move, so both are counted.
    const auto motions = [this](int16_t axis) {
        return card.calls_of("start_move", axis).size() + card.calls_of("v_move", axis).size();
    };
    for (const Case c :
         {Case{"home", kRibbonX, "0", &AxisService::home}, Case{"move", kRibbonY, "10", &AxisService::move},
          Case{"back and forth", kRibbonZ, "1", &AxisService::back_and_forth}}) {
        SCOPED_TRACE(c.loop);
        // The request of the case before would still be pending and end this loop at once.
        m().core.shutdown_request = {};
        s.select_axis(c.ribbon);
        s.set_target_text(c.target);
        size_t commanded = 0;
        at(100, [&] {
            m().start_and_shut_down.on_termination_signal(SIGTERM);
            // Counted right after the signal in the same handler, so a command sent later by the
            // loop makes the totals differ. If the handler never ran, the count stays 0 and the
            // check below fails.
            commanded = motions(s.selected_axis);
        });
        (s.*c.run)();
        EXPECT_TRUE(m().core.program_ending());
        EXPECT_GT(commanded, 0u);
        EXPECT_EQ(motions(s.selected_axis), commanded);
        EXPECT_FALSE(s.busy());
    }
    EXPECT_EQ(m().axis_x->Get_Homed(), 0);
    EXPECT_EQ(s.homed_here[kX], 0);
    // The move to 10 was cut off on its way.
    EXPECT_NE(m().axis_y->Current_Position(), 10.0);
}

// A stalled axis is stopped after its own completion time and the technician told.
TEST_F(AxisServiceTest, TheMoveWaitEndsAfterTheAxisCompletionTime) {
    struct Case {
        int ribbon;
        int16_t axis;
        int32_t limit_ms;
    };
    for (const Case c : {Case{kRibbonX, kX, 5000}, Case{kRibbonZ, kZ, 4000}}) {
        SCOPED_TRACE(c.axis);
        // Loaded anew for each case, as the case before closed the service.
        open();
        s.select_axis(c.ribbon);
        op.shown.clear();
        card.clear_status(c.axis);
        card.stall(c.axis, true);
        s.set_target_text("1");
        op.expect(Cservor::axis_name(c.axis) + ": the move did not finish in time", 1);
        const int32_t start = clock.tick();
        s.begin_move_and_wait();
        const int32_t waited = Clock::elapsed(start, clock.tick());
        // Both bounds are needed: the wait must not give up before the axis's own time, 5000 ms
        // for X and 4000 for Z, and must end soon after it.
        EXPECT_GT(waited, c.limit_ms);
        EXPECT_LT(waited, c.limit_ms + 1000);
        ASSERT_EQ(op.shown.size(), 1u);
        EXPECT_EQ(op.shown[0].caption, "**** Alarm ****");
        EXPECT_EQ(card.axis_state(c.axis), int16_t{MotionCard::E_STOP_EVENT});
        // The stall belongs to the card and outlives the service's close, so it is lifted here.
        card.stall(c.axis, false);
        s.close();
    }
}

TEST_F(AxisServiceTest, TheMoveWaitEndsWithTheMoveOrAShutdown) {
    open();
    s.set_target_text("0.5");
    s.begin_move_and_wait();
    EXPECT_EQ(m().axis_z->Current_Position(), 0.5);
    // Z runs at 20000 counts per unit with a positive sign: 0.5 x 20000 = 10000.
    EXPECT_EQ(card.calls_of("start_move", kZ).back().args.at(0), 10000.0);
    EXPECT_TRUE(op.shown.empty());

    // The stalled axis can never finish, so within a second only the shutdown can end the wait;
    // the time limit of Z is 4000 ms. No alarm is shown in this case.
    card.stall(kZ, true);
    s.set_target_text("1");
    at(100, [this] { m().core.request_shut_down(VB_FALSE, VB_TRUE); });
    const int32_t start = clock.tick();
    s.begin_move_and_wait();
    EXPECT_LT(Clock::elapsed(start, clock.tick()), 1000);
    EXPECT_TRUE(op.shown.empty());
}

TEST_F(AxisServiceTest, SpinStepsTheTargetFromItsLeadingNumber) {
    struct Case {
        const char* before;
        int index, direction;
        const char* after;
    };
    open();
    // Index 0 to 3 steps by 0.001, 0.01, 0.1 and 1, and the direction gives the sign: -0.001 + 1 =
    // 0.999. Text without a leading number counts as 0, so "abc" becomes 0.01.
    for (const Case c : {Case{"0", 0, -1, "-0.001"}, Case{"-0.001", 3, 1, "0.999"}, Case{"2.5 in", 2, -1, "2.4"},
                         Case{"abc", 1, 1, "0.01"}}) {
        SCOPED_TRACE(c.before);
        s.set_target_text(c.before);
        s.spin(c.index, c.direction);
        EXPECT_EQ(s.target_text, c.after);
        EXPECT_EQ(s.move_target, std::stod(c.after));
    }
}

}  // namespace
