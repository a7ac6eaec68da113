/*
 * Steps perform_home through its stages on a simulated card and board, and checks the path, the
 * card commands and the outcome. Each call advances at most to a later stage, held in P_H_Cycle,
 * which returns to 0 at the end whether the homing worked or not; Get_Homed tells the two apart. A
 * full run checks power, air and opener, searches the sensor, leaves it slowly and declares that
 * point the home position. The failures covered are missing air, an opener that does not rise, an
 * error limit during motion and an emergency stop.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "AxisFixture.h"

namespace {

using gantry_axes::R;
using gantry_axes::X;
using gantry_axes::Y;
using gantry_axes::Z;

class HomingTest : public AxisTest {
protected:
    // Runs the homing to its end; the stages it went through, in order, without repeats.
    std::vector<int16_t> home(Cservor& a, int16_t* result = nullptr) {
        std::vector<int16_t> stages;
        const int calls = run([&] {
            const int16_t r = a.perform_home();
            // The stage is noted after the call, so the list begins with the first stage reached
            // and a finished homing ends it with 0. Calls that stay in a stage add nothing.
            if (stages.empty() || stages.back() != a.P_H_Cycle()) stages.push_back(a.P_H_Cycle());
            if (result) *result = r;
            return r;
        });
        EXPECT_GT(calls, 0);
        return stages;
    }
    // The sensor of that card axis in the wiring's frame: on at and beyond edge on side.
    void sensor(int16_t axis, int16_t side, double edge) { card.wiring(axis) = {side, edge, 1, {}, {}}; }
};

using Seq = std::vector<int16_t>;

TEST_F(HomingTest, AnAxisOffItsSensorSearchesItThenLeavesItSlowly) {
    on_card();
    auto x = axis(X);
    card.forget_calls();
    int16_t result = 0;
    // Stages 7 and 8 are missing because they serve to leave a sensor the axis already stands on.
    EXPECT_EQ(home(*x, &result), (Seq{2, 3, 4, 5, 6, 9, 10, 11, 12, 13, 0}));
    EXPECT_EQ(result, 1);
    EXPECT_EQ(x->Get_Homed(), 1);

    const std::vector<std::string> expected{
        "set_stop_rate",
        // stage 5: arm the stop on the sensor, no limits
        "set_home", "set_home_index_config", "set_home_level", "set_home", "set_positive_limit", "set_negative_limit",
        // stage 9: search
        "set_home", "set_home_level", "set_home", "set_position", "controller_run", "set_amp_enable", "clear_status",
        "v_move", "clear_status",
        // stage 11: leave it again
        "set_home", "set_home_level", "set_home", "set_position", "controller_run", "set_amp_enable", "clear_status",
        "v_move", "clear_status",
        // stage 13: the home point
        "set_home", "set_position", "controller_run", "set_amp_enable", "clear_status"};
    EXPECT_EQ(card.commands_of(0), expected);
    EXPECT_EQ(card.calls_of("set_stop_rate", 0)[0].args, std::vector<double>{600000});
    const auto levels = card.calls_of("set_home_level", 0);
    // The stop is armed at level -1 for the search and at 0 for leaving, so each motion ends at
    // the opposite change of the sensor.
    EXPECT_EQ(levels[0].args[0], -1);
    EXPECT_EQ(levels[1].args[0], -1);
    EXPECT_EQ(levels[2].args[0], 0);
    // The arguments are velocity and acceleration. H x M is -1 for X, so the search runs at +10000
    // and the way back at -250, forty times slower, which lets the axis stop close to the edge.
    const auto moves = card.calls_of("v_move", 0);
    // H x -M x 1000 x 10, 20000 x 2; then H x M x 1000 x 0.25, 20000 x 0.25
    EXPECT_EQ(moves[0].args, (std::vector<double>{10000, 40000}));
    EXPECT_EQ(moves[1].args, (std::vector<double>{-250, 5000}));
    EXPECT_EQ(card.calls_of("set_position", 0).back().args, std::vector<double>{-4000});

    // Power on, opener output off; the axis stands where the sensor goes off, at the home point.
    EXPECT_FALSE(board.line_high(56));
    EXPECT_TRUE(board.line_high(50));
    // The axis physically stands at the sensor edge, 1000 counts from its start. Its counter was
    // then set to 0.5 inch x -8000 = -4000, so later positions count from the home point.
    EXPECT_NEAR(card.travel(0), 1000, 1);
    EXPECT_EQ(card.actual(0), -4000);
    EXPECT_EQ(x->Current_Position(), 0.5);
    EXPECT_EQ(x->state().target_position, 0.5);
    EXPECT_EQ(x->get_actual_position(), 0.5);
    EXPECT_TRUE(op.shown.empty());
}

TEST_F(HomingTest, AnAxisOnItsSensorLeavesItFirst) {
    on_card();
    // The sensor is on at -100 and above, so position 0 lies on it.
    sensor(1, 1, -100);  // Y stands on it
    auto y = axis(Y);
    card.forget_calls();
    EXPECT_EQ(home(*y), (Seq{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 0}));
    const auto moves = card.calls_of("v_move", 1);
    ASSERT_EQ(moves.size(), 3u);
    // H x M x 1000 x 40, 20000 x 4; the search 1000 x 15, 20000 x 2; 1000 x 0.2, 20000 x 0.2
    EXPECT_EQ(moves[0].args, (std::vector<double>{-40000, 80000}));
    EXPECT_EQ(moves[1].args, (std::vector<double>{15000, 40000}));
    EXPECT_EQ(moves[2].args, (std::vector<double>{-200, 4000}));
    // Stage 7 arms the stop at level 0, switches the amplifier on and waits a second.
    const auto commands = card.commands_of(1);
    const auto first_enable = std::find(commands.begin(), commands.end(), "enable_amplifier");
    ASSERT_NE(first_enable, commands.end());
    // Index 0 is the arming in stage 5; index 1 is the one in stage 7, before the first motion.
    EXPECT_EQ(card.calls_of("set_home_level", 1)[1].args[0], 0);
    const auto runs = card.calls_of("v_move", 1);
    const auto enables = card.calls_of("set_amp_enable", 1);
    EXPECT_GE(Clock::elapsed(enables[0].tick, runs[0].tick), 1000);
    EXPECT_EQ(y->Current_Position(), 0.5);
    // The fast way off overshoots the edge, the search comes back onto the sensor, and the slow
    // last motion ends at the edge itself.
    EXPECT_NEAR(card.travel(1), -100, 1);
}

TEST_F(HomingTest, ZSkipsTheOpenerAndRIsNotSearched) {
    on_card();
    board.set_input(11, false);  // the opener is not up: neither cares
    auto z = axis(Z);
    auto r = axis(R);
    // The stage for the opener, 4, is absent from Z's path, so the low input 11 cannot hold it up.
    EXPECT_EQ(home(*z), (Seq{2, 3, 5, 6, 9, 10, 11, 12, 13, 0}));
    EXPECT_EQ(z->Get_Homed(), 1);
    EXPECT_NEAR(card.travel(2), -1000, 1);

    card.forget_calls();
    int calls = 0;
    int16_t result = 0;
    // The limit of 10 calls keeps the loop from running forever if R never reports an end.
    do {
        result = r->perform_home();
        ++calls;
    } while (result == 0 && calls < 10);
    // R goes through stages 2 and 13 to 0, one call each. It gets a stop rate and a home point but
    // no motion.
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(card.calls_of("v_move", 3).empty());
    EXPECT_EQ(card.commands_of(3), (std::vector<std::string>{"set_stop_rate", "set_home", "set_position",
                                                             "controller_run", "set_amp_enable", "clear_status"}));
    EXPECT_EQ(r->Get_Homed(), 1);
    EXPECT_TRUE(op.shown.empty());
}

TEST_F(HomingTest, PowerThatDoesNotReadBackOnIsWaitedForFiveSeconds) {
    on_card();
    board.set_direction_switches(0xE3);  // port 5 wired as an input: output 56 cannot be driven
    ASSERT_EQ(m().Mquibo.init_quibo(), VB_TRUE);
    auto r = axis(R);
    const int32_t start = clock.tick();
    // Stage 1 shows up here because the read-back never comes; with power confirmed it is passed
    // within the first call. When the wait runs out the homing goes on and still ends as homed.
    EXPECT_EQ(home(*r), (Seq{1, 2, 13, 0}));
    const int32_t waited = Clock::elapsed(start, clock.tick());
    EXPECT_GT(waited, Cservor::kPowerUpWaitMs);
    EXPECT_LT(waited, Cservor::kPowerUpWaitMs + 100);
    EXPECT_EQ(r->Get_Homed(), 1);
}

TEST_F(HomingTest, HardwareSimulationIsHomedAtOnce) {
    in_simulation();
    auto x = axis(X);
    x->set_current_position(7);
    // The result is -1, not the 1 of a homing on the card. Both are nonzero and so end a polling
    // loop.
    EXPECT_EQ(x->perform_home(), -1);
    EXPECT_EQ(x->Get_Homed(), 1);
    EXPECT_EQ(x->P_H_Cycle(), 0);
    // Homing replaces the 7 set above with the home offset of 0.5.
    EXPECT_EQ(x->Current_Position(), 0.5);
    EXPECT_EQ(x->state().target_position, 0.5);
}

struct FailureCase {
    const char* name;
    gantry_axes::Which which;
    const char* prompt;
    const char* title;
    // The expected path also tells the cases apart: four entries mean the opener was waited for.
    Seq stages;
};

TEST_F(HomingTest, AirAndOpenerFailuresEndTheHomingNotHomed) {
    const FailureCase cases[] = {
        {"main air off", X, "Main Air is off; please check!!!", "**** Alarm ****", {2, 3, 0}},
        {"opener not up", Y, "TimeOut at Socket Opener. Please check Sensors!", "Attention", {2, 3, 4, 0}},
    };
    on_card();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each pass sets both inputs, so the one that failed in the case before is good again.
        board.set_main_air(std::string(c.name) != "main air off");
        board.set_input(11, std::string(c.name) != "opener not up");
        op.shown.clear();
        card.forget_calls();
        auto a = axis(c.which);
        // Marked as homed beforehand, so that the 0 below shows the failure takes the mark away.
        a->set_homed(1);
        op.expect(c.prompt, 1);
        const int32_t start = clock.tick();
        int16_t result = 0;
        EXPECT_EQ(home(*a, &result), c.stages);
        // A result of 1 means that the homing has ended, not that it succeeded; callers have to
        // look at Get_Homed.
        EXPECT_EQ(result, 1);
        EXPECT_EQ(a->Get_Homed(), 0);
        ASSERT_EQ(op.shown.size(), 1u);
        EXPECT_EQ(op.shown[0].caption, c.title);
        EXPECT_TRUE(card.calls_of("v_move").empty());
        if (c.stages.size() == 4) {
            EXPECT_GT(Clock::elapsed(start, clock.tick()), Cservor::kOpenerWaitMs);
        }
    }
}

TEST_F(HomingTest, AnOpenerThatRisesInTimeIsWaitedFor) {
    on_card();
    board.set_input(11, false);
    auto x = axis(X);
    // Three calls lead to stage 4 and the fourth already waits there for the opener.
    for (int i = 0; i < 4; ++i) x->perform_home();
    ASSERT_EQ(x->P_H_Cycle(), 4);
    clock.advance(900);
    x->perform_home();
    EXPECT_EQ(x->P_H_Cycle(), 4);
    board.set_input(11, true);
    x->perform_home();
    EXPECT_EQ(x->P_H_Cycle(), 5);
    // The wait is timed from the entry into stage 4. Polling must not renew that time, or the
    // timeout would never come.
    EXPECT_EQ(m().step_clocks.gantry_step_time, clock.tick() - 900);
}

struct ErrorLimitCase {
    const char* name;
    gantry_axes::Which which;
    bool on_sensor;
    // Motions that run normally before the fault. For X, 0 hits the search itself, while 1 lets
    // the search finish and hits the slow way back.
    int motions_before;
    int16_t stage;  // where the fault is found
};

TEST_F(HomingTest, AnErrorLimitInAnyStageEndsTheHomingAfterThePrompt) {
    const ErrorLimitCase cases[] = {
        {"leaving the sensor", Y, true, 0, 8},
        {"searching", X, false, 0, 10},
        {"leaving it again", X, false, 1, 12},
    };
    on_card();
    m().Mquibo.totem_pole_lamp(2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        op.shown.clear();
        auto a = axis(c.which);
        const int16_t n = a->GetAxisNumber();
        // X is used by two cases on the same card, so its position is set back before the sensor
        // is placed relative to 0.
        card.set_position(n, 0);
        sensor(n, 1, c.on_sensor ? -100 : 1000);
        card.error_limit_on_motion(n, c.motions_before, 20);
        const std::string text =
            "ID_ERROR_LIMIT occured on " + std::to_string(n) + "\r\nYES, HOME and continue\r\nNO, SHUT DOWN MACHINE !!";
        op.expect(text, 1, 5);
        int16_t stage_at_prompt = -1, alarm_at_prompt = -1;
        // Stage and alarm level are sampled while the prompt is open, because both are back to
        // their idle values once the homing has returned.
        while_prompt_open([&] {
            stage_at_prompt = a->P_H_Cycle();
            alarm_at_prompt = m().core.alarm_level;
        });
        int16_t result = 0;
        const Seq stages = home(*a, &result);
        EXPECT_EQ(result, 1);
        EXPECT_EQ(stages.back(), 0);
        EXPECT_EQ(stage_at_prompt, c.stage);
        EXPECT_EQ(alarm_at_prompt, ALARM_FAULT);
        ASSERT_EQ(op.shown.size(), 1u);
        EXPECT_EQ(op.shown[0].style, 2);
        EXPECT_EQ(op.shown[0].caption, "**** Alarm ****");
        // Yes ends this homing without a shutdown request, but the axis stays not homed; a new
        // homing has to be started by a further call.
        EXPECT_EQ(a->Get_Homed(), 0);
        EXPECT_EQ(m().core.alarm_level, ALARM_NONE);
        EXPECT_EQ(board.tower(), SimulatedBoard::Tower::Red);
        EXPECT_EQ(m().core.shutdown_request.pending, VB_FALSE);
    }
}

TEST_F(HomingTest, AnErrorLimitAnsweredNoAsksForTheShutdown) {
    on_card();
    auto x = axis(X);
    card.error_limit_on_motion(0);
    // Answer 2 is No. The homing itself still ends normally and only leaves a shutdown request
    // behind for others to act on.
    op.expect("ID_ERROR_LIMIT occured on 0", 2);
    home(*x);
    EXPECT_EQ(m().core.shutdown_request.pending, VB_TRUE);
    EXPECT_EQ(m().core.shutdown_request.end_program, VB_TRUE);
    EXPECT_EQ(m().core.shutdown_request.with_programmers, VB_FALSE);
    EXPECT_EQ(x->Get_Homed(), 0);
}

TEST_F(HomingTest, InsideAMoveAFailedHomingIsRetriedWithItsMessageUntilAirIsBack) {
    on_card();
    board.set_main_air(false);
    auto x = axis(X);
    // An axis that is not homed is homed inside move_inches. A failed homing does not end the
    // move: the next calls start it over and show the message again, hence two expected prompts.
    op.expect("Main Air is off", 1);
    op.expect("Main Air is off", 1, 5);
    // Air comes back once the message has been shown twice.
    EXPECT_GT(run([&] {
                  if (op.shown.size() == 2) board.set_main_air(true);
                  return x->move_inches(2.0);
              }),
              10);
    EXPECT_EQ(op.shown.size(), 2u);
    EXPECT_EQ(x->Get_Homed(), 1);
    // The one move_inches sequence covers the failures, the good homing and the move itself.
    EXPECT_EQ(x->Current_Position(), 2.0);
}

TEST_F(HomingTest, AnEmergencyStopRestartsTheHomingFromItsFirstStage) {
    on_card();
    auto x = axis(X);
    // Seven calls lead through 2, 3, 4, 5, 6 and 9 to 10, where the search is in motion.
    for (int i = 0; i < 7; ++i) x->perform_home();
    ASSERT_EQ(x->P_H_Cycle(), 10);
    x->emergency_stop();
    EXPECT_EQ(x->P_H_Cycle(), 0);
    // Lets the axis come to rest first, for at most 1000 ms, so that a motor that never stops
    // cannot hang the test.
    for (int i = 0; i < 1000 && card.motion_done(0) == 0; ++i) clock.advance(1);
    // A first stage of 2 shows that the homing begins anew and does not go on from stage 10.
    EXPECT_EQ(home(*x).front(), 2);
    EXPECT_EQ(x->Get_Homed(), 1);
}

}  // namespace
