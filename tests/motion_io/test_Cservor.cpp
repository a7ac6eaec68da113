/*
 * Exercises a single Cservor axis against a simulated clock, motion card and operator. In
 * simulation a move is a start and an end tick with the position interpolated between them; with
 * the card it becomes a recorded card call, and completion comes from the card's position or its
 * done flag. The move tests begin a move, advance the clock and then ask move_complete, which also
 * updates the current position. The rest covers emergency stop and resume, set-up calls, the home
 * sensor, status text and reset. Calls made while an axis is set up are recorded too, so tests
 * clear the record before they compare sequences.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "AxisFixture.h"

namespace {

using gantry_axes::R;
using gantry_axes::X;
using gantry_axes::Y;
using gantry_axes::Z;

// ---------------------------------------------------------------- simulated moves

struct DurationCase {
    const char* name;
    // Signed distance in inches, added to a start at 1.0; overhead and ms below are milliseconds.
    double distance;
    int32_t overhead;
    bool fast;
    int32_t ms;
};

// At 2 in/s and 10 in/s^2 each ramp takes 0.2 s and covers 0.2 inch. A 2 inch move therefore
// cruises 1.6 inches, while 0.1 inch never reaches full speed and follows the triangle formula.
// The overhead is added after the halving, and fast mode divides the sum: (600 + 30) / 10 = 63.
TEST_F(AxisTest, ASimulatedMoveLastsHalfItsProfileTimePlusTheOverhead) {
    in_simulation();
    // 20000 counts/s, 100000 counts/s^2, 10000 counts/inch: 2 in/s, 10 in/s^2.
    const DurationCase cases[] = {
        {"cruise: 1.6 / 2 + 0.4 = 1.2 s", 2.0, 0, false, 600},
        {"with overhead", 2.0, 30, false, 630},
        {"fast mode: a tenth", 2.0, 30, true, 63},
        {"triangle: 2 x sqrt(0.1 / 10) = 0.2 s", 0.1, 0, false, 100},
        {"halves round to even", 0.1, 5, true, 10},  // 10.5 -> 10
        {"backwards", -2.0, 0, false, 600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Cservor a(m());
        a.AxisVelocity(20000);
        a.AxisAcceleration(100000);
        a.AxisSpi(10000);
        // Travel wide enough for every move (a target beyond it would end at the limit).
        m().PackageTable.set(7, 10000);
        m().PackageTable.set(8, -10000);
        // The axis is given record numbers here, not limits: record 7 holds the maximum and record
        // 8 the minimum.
        a.MaximumInchesRecipePtr(7);
        a.MinimumInchesRecipePtr(8);
        a.SimulatedMovementOverheadTime(c.overhead);
        m().core.fast_mode = vb(c.fast);
        a.set_current_position(1.0);
        const int32_t start = clock.tick();
        EXPECT_EQ(a.begin_inches(1.0 + c.distance), 1);
        EXPECT_EQ(a.state().sim_start_tick, start);
        EXPECT_EQ(Clock::elapsed(start, a.state().sim_end_tick), c.ms);
        clock.advance(c.ms);
        EXPECT_EQ(a.move_complete(), VB_FALSE);  // finished only once the end has passed
        clock.advance(1);
        EXPECT_EQ(a.move_complete(), VB_TRUE);
        EXPECT_EQ(a.Current_Position(), 1.0 + c.distance);
    }
}

TEST_F(AxisTest, TheSimulatedPositionRunsLinearlyAndNeverPassesTheTarget) {
    in_simulation();
    auto a = axis(X, 0);
    a->set_current_position(1.0);
    a->begin_inches(3.0);  // 200 ms on the sample records
    const int32_t d = Clock::elapsed(a->state().sim_start_tick, a->state().sim_end_tick);
    ASSERT_EQ(d, 200);
    // After 50 of 200 ms a quarter of the 2 inches is done: 1.0 + 0.5 = 1.5. At 150 ms it is 2.5,
    // and at 650 ms the position is held at the target instead of running on.
    clock.advance(50);
    EXPECT_NEAR(a->get_actual_position(), 1.5, 1e-9);
    clock.advance(100);
    EXPECT_NEAR(a->get_actual_position(), 2.5, 1e-9);
    clock.advance(500);
    EXPECT_EQ(a->get_actual_position(), 3.0);

    a->begin_inches(2.0);
    // This is 75 ms into the way back from 3.0 to 2.0. The test only brackets the value, which
    // shows that a falling position is interpolated between its ends as well.
    clock.advance(d / 2 - 25);
    EXPECT_GT(a->get_actual_position(), 2.0);
    EXPECT_LT(a->get_actual_position(), 3.0);
}

TEST_F(AxisTest, ABeginWithinTheDeadBandChangesNothing) {
    in_simulation();
    auto a = axis(Z);
    a->set_current_position(0.5);
    a->begin_inches(0.9);
    const auto before = a->state();
    clock.advance(5);
    // The current position is still the recorded 0.5, because move_complete has not been called
    // since the move to 0.9 began. The new target is 0.0008 inch from it, so the call returns 1
    // without touching the target or the end time of the running move.
    EXPECT_EQ(a->begin_inches(0.5008), 1);
    EXPECT_EQ(a->state().target_position, before.target_position);
    EXPECT_EQ(a->state().sim_end_tick, before.sim_end_tick);
    // The next completion check reports on the earlier move.
    clock.advance(1000);
    EXPECT_EQ(a->move_complete(), VB_TRUE);
    EXPECT_EQ(a->Current_Position(), 0.9);
}

// ---------------------------------------------------------------- moves on the card

TEST_F(AxisTest, MovesOnTheCardUseTheRecordsOrTheSCurveValues) {
    on_card();
    auto x = axis(X), z = axis(Z), r = axis(R);
    card.forget_calls();
    x->begin_inches(2.0);
    z->begin_inches(0.5);
    r->begin_inches(-0.25);
    // X goes out as an S-curve move, Z and R as plain ones. With a record acceleration of 400000,
    // X sends 2 x 400000 = 800000 and a jerk of 4 x 400000^2 / 80000 = 8000000. Z sends 0.5 x
    // 20000 = 10000 counts and R sends -0.25 x 2000 = -500.
    const auto s = card.calls_of("start_s_move");
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].axis, 0);
    // -1 x 2.0 in x 8000 counts/in; velocity, twice the acceleration, jerk 4 A^2 / V
    EXPECT_EQ(s[0].args, (std::vector<double>{-16000, 80000, 800000, 8000000}));
    const auto t = card.calls_of("start_move");
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].axis, 2);
    EXPECT_EQ(t[0].args, (std::vector<double>{10000, 100000, 500000}));
    EXPECT_EQ(t[1].axis, 3);
    EXPECT_EQ(t[1].args, (std::vector<double>{-500, 10000, 50000}));
}

TEST_F(AxisTest, BeginBeyondALimitTellsTheCardAxisAndGoesToTheLimit) {
    on_card();
    auto y = axis(Y);
    op.expect(
        "Maximum Servo Position exceeded! 1\rTried:25Limit:16\rOperation will continue proceeding to the Limit...", 1);
    op.expect("Minimum Servo Position exceeded! 1\rTried:-0.75Limit:-0.5\r", 1);
    y->begin_inches(25.0);
    EXPECT_EQ(y->state().target_position, 16.0);
    // The count sent is that of the limit, not of the request: 16 inches x -8000 = -128000.
    EXPECT_EQ(card.calls_of("start_s_move").back().args[0], -128000);
    y->begin_inches(-0.75);
    EXPECT_EQ(y->state().target_position, -0.5);
    ASSERT_EQ(op.shown.size(), 2u);
    EXPECT_EQ(op.shown[0].caption, "**** Alarm ****");
    EXPECT_EQ(op.shown[0].style, 1);
}

// Without the card too: the move ends at the limit, in the time of the way there.
TEST_F(AxisTest, ASimulatedBeginBeyondALimitTakesTheTimeOfTheWayToTheLimit) {
    in_simulation();
    auto y = axis(Y, 0);
    y->set_current_position(1.0);
    op.expect("Maximum Servo Position exceeded! 1\rTried:25Limit:16\r", 1);
    y->begin_inches(25.0);
    EXPECT_EQ(y->state().target_position, 16.0);
    const int32_t d = Clock::elapsed(y->state().sim_start_tick, y->state().sim_end_tick);
    // MoveTime is in seconds, so half of it in milliseconds is a factor of 500. The time is that
    // of the 15 inches from 1.0 to 16.0, not of the 24 inches asked for. nearbyint rounds halves
    // to even, as the simulated duration does.
    EXPECT_EQ(d, static_cast<int32_t>(std::nearbyint(y->MoveTime(1.0, 16.0) * 500)));
    clock.advance(d + 1);
    EXPECT_EQ(y->move_complete(), VB_TRUE);
    EXPECT_EQ(y->Current_Position(), 16.0);
    EXPECT_EQ(op.shown.size(), 1u);
}

struct CompletionCase {
    const char* name;
    int16_t card_axis;
    // Distance of the reported position from the target, in inches; for card axes 2, 4 and 5 this
    // decides completion.
    double short_by;  // inches the card reports the axis short of its target
    bool done;        // whether the card reports the axis done
    bool complete;
};

// Axes 2, 4 and 5 ignore the done flag: 0.05 and 0.07 inch short count as complete although not
// done, 0.081 and 0.1 do not although done. The tolerance thus lies between 0.07 and 0.081. Axes
// 0, 3 and 6 follow the flag whatever the distance.
TEST_F(AxisTest, CompletionOnTheCardIsByDistanceForLiftsAndByTheCardForTheRest) {
    on_card();
    const CompletionCase cases[] = {
        {"Z 0.05 short", 2, 0.05, false, true},     {"Z 0.081 short", 2, 0.081, true, false},
        {"loader 0.1 short", 4, 0.1, true, false},  {"unloader 0.07 short", 5, 0.07, false, true},
        {"X far off but done", 0, 3.0, true, true}, {"X on target, not done", 0, 0.0, false, false},
        {"R not done", 3, 0.0, false, false},       {"shuttle done", 6, 0.5, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One gear for all: 20000 counts per inch, direction +1.
        auto a = axis(Z);
        // The rule is chosen by the card axis number, so renumbering a Z axis is enough to test
        // each kind with the same gear.
        a->MeiAxisNumber(c.card_axis);
        card.set_position(c.card_axis, 0);
        card.stall(c.card_axis, !c.done);  // a motor that does not follow is never done
        a->begin_inches(1.0);
        clock.advance(5000);
        // The reported position is set after the clock has run, so the outcome does not depend on
        // how far the simulated motor got. For 0.05 short it is 0.95 x 20000 = 19000 counts.
        card.force(c.card_axis).position = (1.0 - c.short_by) * 20000;
        EXPECT_EQ(a->move_complete(), vb(c.complete));
        EXPECT_NEAR(a->GetDelta(VB_TRUE), c.short_by, 1e-9);
        // Completion stores the target, not the measured position: X reported 3 inches short still
        // ends at 1.0. An incomplete move leaves the old position.
        EXPECT_EQ(a->Current_Position(), c.complete ? 1.0 : 0.0);
        // The card is shared by the cases, so the stall and the forced values must be undone
        // before the next one.
        card.stall(c.card_axis, false);
        card.force(c.card_axis) = {};
    }
}

TEST_F(AxisTest, WithoutTheRotationAxisRMovesAreSimulatedButItsPositionIsReadFromTheCard) {
    on_card();
    // A 0 in record 63 means there is no rotation axis, which sends R moves down the simulated
    // path even with a card present.
    m().PackageTable.set(63, 0);
    auto r = axis(R, 0);
    card.forget_calls();
    r->begin_inches(0.5);
    EXPECT_TRUE(card.calls_of("start_move").empty());
    EXPECT_GT(Clock::elapsed(r->state().sim_start_tick, r->state().sim_end_tick), 0);
    // R has 2000 counts per unit, so 250 counts read as 0.125. The simulated move does not enter
    // into this reading.
    card.force(3).position = 250;
    EXPECT_EQ(r->get_actual_position(), 0.125);
    // Completion by the simulated time even with the card.
    clock.advance(Clock::elapsed(clock.tick(), r->state().sim_end_tick) + 1);
    EXPECT_EQ(r->move_complete(), VB_TRUE);
    EXPECT_EQ(r->Current_Position(), 0.5);
}

// ---------------------------------------------------------------- stop and recovery

TEST_F(AxisTest, TheEmergencyStopRateComesFromTheAcceleration) {
    on_card();
    struct Case {
        gantry_axes::Which which;
        double rate;
    } cases[] = {{Y, 800000}, {X, 800000}, {Z, 500000}, {R, 50000}};
    for (const auto& c : cases) {
        auto a = axis(c.which);
        a->AxisEStopRate(123.0);  // kept only
        a->perform_home();        // a homing in progress ...
        // Without a homing under way the check for 0 after the stop would prove nothing.
        ASSERT_NE(a->P_H_Cycle(), 0);
        a->emergency_stop();
        EXPECT_EQ(a->P_H_Cycle(), 0);  // ... ends
        const int16_t n = a->GetAxisNumber();
        EXPECT_EQ(card.e_stop_rate(n), c.rate) << n;
        EXPECT_EQ(card.axis_state(n), MotionCard::E_STOP_EVENT);
    }
}

TEST_F(AxisTest, ResumeWaitsForTheAxisToStopThenReArmsItAndDropsTheMove) {
    on_card();
    auto x = axis(X);
    // An axis marked as homed goes straight to the move; otherwise move_inches would home it
    // first. The third call starts the motion and leaves the cycle at 3.
    x->set_homed(1);
    x->move_inches(10.0);
    x->move_inches(10.0);
    x->move_inches(10.0);  // started
    clock.advance(300);
    ASSERT_EQ(x->GetMotionCycle(), 3);
    x->emergency_stop();
    x->emergency_idleXY();
    // Idle stops the controller at once; the next move must be resumed first.
    card.forget_calls();
    EXPECT_EQ(x->resume_from_emo(), VB_TRUE);
    EXPECT_EQ(card.commands_of(0), (std::vector<std::string>{"set_amp_fault", "controller_run", "enable_amplifier",
                                                             "set_amp_fault", "set_amp_enable", "clear_status"}));
    EXPECT_EQ(card.calls_of("set_amp_fault")[1].args, std::vector<double>{14});
    EXPECT_EQ(x->GetMotionCycle(), 0);
    EXPECT_EQ(x->P_H_Cycle(), 0);
    // The stop drops the move but not the homed mark, so no new homing is needed. The position is
    // read back from the card, since the axis came to rest short of its target; X counts run at
    // -8000 per inch.
    EXPECT_EQ(x->Get_Homed(), 1);
    double counts = 0;
    card.get_position(0, counts);
    EXPECT_EQ(x->Current_Position(), counts / -8000);
}

TEST_F(AxisTest, ResumeOfAnAxisStillMovingAnswersFalseButReadsThePosition) {
    on_card();
    auto z = axis(Z);
    // The stop rate follows the acceleration. From 20000 counts/s at 1000 counts/s^2 the stop
    // takes about 20 s, so the axis is certainly still moving 10 ms later.
    z->AxisAcceleration(1000);  // a slow emergency stop
    card.forget_calls();
    card.v_move(2, 20000, 1000000);
    clock.advance(100);
    z->emergency_stop();
    clock.advance(10);
    EXPECT_EQ(z->resume_from_emo(), VB_FALSE);
    double counts = 0;
    card.get_position(2, counts);
    EXPECT_EQ(z->Current_Position(), counts / 20000);
    // Re-arming must wait for rest: while the axis moves, no controller_run may go out.
    EXPECT_TRUE(card.calls_of("controller_run", 2).empty());
}

TEST_F(AxisTest, TheResumeWaitEndsWithAMessageWhenTheAxisNeverStops) {
    on_card();
    auto z = axis(Z);
    z->AxisAcceleration(1);  // the emergency stop would take hours
    card.v_move(2, 20000, 1000000);
    clock.advance(100);
    z->emergency_stop();
    op.expect("SMAC Cup1 Z: the axis did not come to rest", 1);
    const int32_t start = clock.tick();
    EXPECT_EQ(z->wait_resume_from_emo(), VB_FALSE);
    // The wait runs on the simulated clock and has to give up after kResumeLimitMs, less than a
    // second late, with False and one message.
    EXPECT_GE(Clock::elapsed(start, clock.tick()), Cservor::kResumeLimitMs);
    EXPECT_LT(Clock::elapsed(start, clock.tick()), Cservor::kResumeLimitMs + 1000);
    // An axis that stops in time is resumed without a message.
    auto x = axis(X);
    // X stops at 800000 counts/s^2, so its 20000 counts/s are gone after 25 ms, well inside the
    // limit.
    card.v_move(0, 20000, 1000000);
    clock.advance(100);
    x->emergency_stop();
    EXPECT_EQ(x->wait_resume_from_emo(), VB_TRUE);
    EXPECT_EQ(op.shown.size(), 1u);
}

// ---------------------------------------------------------------- set-up and small operations

TEST_F(AxisTest, SettingTheAxisNumberResetsItOnTheCardWithOrWithoutOne) {
    for (bool with_card : {true, false}) {
        SCOPED_TRACE(with_card);
        m().motion_card = &card;
        // The card pointer stays set in both passes; only the presence flag changes, and the reset
        // must go out either way.
        m().core.motion_card_present = with_card ? 1 : 0;
        card.forget_calls();
        Cservor a(m());
        a.MeiAxisNumber(5);
        EXPECT_EQ(card.commands_of(5),
                  (std::vector<std::string>{"clear_status", "controller_run", "clear_status", "set_amp_enable"}));
        // The sequence ends with set_amp_enable, yet the amplifier must read as off: the call's
        // name alone does not mean power is on.
        EXPECT_FALSE(card.amp_enabled(5));
    }
}

TEST_F(AxisTest, AStepperIsSetUpOnlyOutsideHardwareSimulation) {
    on_card();
    Cservor a(m());
    a.MeiAxisNumber(6);
    // Numbering the axis already sent a reset to the card, which would otherwise be mixed into the
    // calls compared below.
    card.forget_calls();
    a.SetIsStepper(VB_TRUE);
    EXPECT_EQ(card.calls_of("dsp_set_stepper", 6).at(0).args, std::vector<double>{-1});
    EXPECT_EQ(card.calls_of("dsp_set_closed_loop", 6).at(0).args, std::vector<double>{0});
    card.forget_calls();
    m().core.hardware_simulation = VB_TRUE;
    // In hardware simulation neither the stepper set-up nor init_axis may reach the card.
    a.SetIsStepper(VB_TRUE);
    a.init_axis();
    EXPECT_TRUE(card.calls.empty());
    m().core.hardware_simulation = VB_FALSE;
    board.commands.clear();
    const int32_t start = clock.tick();
    EXPECT_EQ(a.init_axis(), 0);
    EXPECT_EQ(card.commands_of(6), (std::vector<std::string>{"clear_status", "controller_run", "set_amp_enable",
                                                             "set_limit_action", "set_home_action"}));
    EXPECT_EQ(card.calls_of("set_home_action")[0].args, (std::vector<double>{1, 0}));
    EXPECT_EQ(board.commands, std::vector<uint8_t>{110});
    // Measured from the entry to init_axis, at least 5 ms must pass before the home action is set.
    EXPECT_GE(Clock::elapsed(start, card.calls_of("set_home_action")[0].tick), 5);
}

TEST_F(AxisTest, TheHomeSensorIsReadAtItsActiveLevelAndCounted) {
    on_card();
    auto z = axis(Z);  // active state 0: the sensor counts when the input reads 0
    card.forget_calls();
    // The input turns on at 100 counts and beyond. At 0 it reads 0, which is the active level, so
    // the status is 1; at 200 it reads 1 and the status is 0.
    card.wiring(2) = {1, 100, 1, {}, {}};
    EXPECT_EQ(z->HomeSensor(), 0);
    EXPECT_EQ(z->home_sensor_DeviceStatus(), 1);
    EXPECT_EQ(z->home_sensor_DeviceStatus(), 1);
    EXPECT_EQ(z->state().home_active_count, 2);
    card.start_move(2, 200, 10000, 100000);
    clock.advance(500);
    EXPECT_EQ(z->HomeSensor(), 1);
    EXPECT_EQ(z->home_sensor_DeviceStatus(), 0);
    // A reading at the other level sets the opposite counter back to zero, so each counter holds
    // consecutive readings.
    EXPECT_EQ(z->state().home_active_count, 0);
    EXPECT_EQ(z->state().home_inactive_count, 1);
    z->HomeSensorActiveState(1);
    EXPECT_EQ(z->home_sensor_DeviceStatus(), 1);
    // The four match the four home_sensor_DeviceStatus calls; the two HomeSensor reads add none.
    EXPECT_EQ(card.calls_of("clear_status", 2).size(), 4u);  // one per reading
}

TEST_F(AxisTest, RunTimeStatusShowsTheCyclesAndPositions) {
    in_simulation();
    auto x = axis(X);
    std::vector<std::string> text;
    EXPECT_EQ(x->RunTimeStatus(text), 5);
    EXPECT_EQ(text,
              (std::vector<std::string>{"X:MoveCycl=0", "X:HomeCycl=0", "X:Homed=0", "X:IntePos.=0", "X:CurrPos.=0"}));
    x->set_homed(1);
    x->move_inches(2.5);
    x->move_inches(2.5);
    x->move_inches(2.5);
    clock.advance(1000);
    auto r = axis(R);
    // The same vector is passed again: its first line now belongs to R, so the text is replaced,
    // not appended.
    r->RunTimeStatus(text);
    EXPECT_EQ(text[0], "R:MoveCycl=0");
    x->RunTimeStatus(text);
    // The move time is over, but no further move_inches call has collected the result, so the
    // cycle still reads 3.
    EXPECT_EQ(text[0], "X:MoveCycl=3");
    EXPECT_EQ(text[3], "X:IntePos.=2.5");
    EXPECT_EQ(text[4], "X:CurrPos.=2.5");
}

TEST_F(AxisTest, TheDeltaIsShownOnlyWhileAMoveIsWaitedFor) {
    on_card();
    auto z = axis(Z);
    z->set_homed(1);
    z->move_inches(1.0);
    z->move_inches(1.0);
    z->move_inches(1.0);
    z->move_inches(1.0);
    ASSERT_EQ(z->GetMotionCycle(), 3);
    // GetDelta with False gives the distance while a move is waited for and 0 afterwards; with
    // True it gives the distance at any time.
    EXPECT_GT(z->GetDelta(VB_FALSE), 0.5);
    clock.advance(2000);
    // The stall keeps the card from reporting done. The move ends all the same, because Z is
    // judged by distance and is already near its target.
    card.stall(2, true);
    ASSERT_EQ(z->move_inches(1.0), 1);
    EXPECT_EQ(z->GetDelta(VB_FALSE), 0.0);
    EXPECT_LT(z->GetDelta(VB_TRUE), 0.08);
}

TEST_F(AxisTest, ResetClearsTheRunTimeState) {
    in_simulation();
    auto z = axis(Z);
    // Homing, an error and a position are set first so that the zeros after the reset show a
    // change.
    z->perform_home();
    z->TheError(3);
    z->set_current_position(1.25);
    z->ResetRunTimeStatus();
    const auto& s = z->state();
    EXPECT_EQ(s.current_position, 0);
    EXPECT_EQ(s.target_position, 0);
    EXPECT_EQ(s.homed, 0);
    EXPECT_EQ(z->TheError(), 0);
    EXPECT_EQ(z->Getoffset(), 0.0);
    EXPECT_EQ(axis(X)->Getoffset(), 0.5);
}

}  // namespace
