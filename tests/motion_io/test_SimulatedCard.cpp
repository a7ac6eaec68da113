/*
 * Pins down the behaviour of the simulated motion card: motion profiles, home and limit inputs,
 * stops, faults, error codes and the record of calls. A test commands a motion, advances the
 * virtual clock by hand and then reads position, status and the source of the stop, so the timing
 * is exact and needs no real waiting. Stop events stay in the axis state until clear_status, which
 * therefore comes before the next motion is judged. The last test builds cards from start-up
 * strings and checks that each named fault arrives in the card.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/Clock.h"
#include "platform/SimulatedCard.h"

namespace {

class CardTest : public ::testing::Test {
protected:
    // Must be declared before card: members are built in this order, and the card is given the
    // clock.
    VirtualClock clock;
    SimulatedCard card{clock};

    // Advances until the axis stops; the milliseconds it took.
    int32_t run_to_rest(int16_t axis, int32_t limit = 100000) {
        // The limit keeps an axis that never stops from hanging the test; the caller then gets the
        // limit itself back as the time.
        int32_t ms = 0;
        while (card.motion_done(axis) == 0 && ms < limit) {
            clock.advance(1);
            ++ms;
        }
        return ms;
    }
};

// The target is a distance from the starting point, not a position, and jerk is used only when
// s_curve is set.
struct MoveCase {
    const char* name;
    bool s_curve;
    double target, velocity, acceleration, jerk;
    double seconds;  // length of the command's path
};

TEST_F(CardTest, MovesToATargetFollowTheirProfileOverTheClock) {
    const MoveCase cases[] = {
        // accelerate 0.1 s, cruise 0.9 s, decelerate 0.1 s
        {"trapezoid", false, 10000, 10000, 100000, 0, 1.1},
        // too short to reach the speed: a triangle of 2 x sqrt(1000 / 100000) s
        {"triangle", false, -1000, 10000, 100000, 0, 0.2},
        // the jerk limit adds acceleration / jerk = 0.05 s
        {"s-curve", true, 10000, 10000, 100000, 2000000, 1.15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting at 500 instead of 0 shows that the card takes absolute targets: the triangle
        // case runs from 500 to -500.
        card.set_position(0, 500);
        if (c.s_curve)
            card.start_s_move(0, 500 + c.target, c.velocity, c.acceleration, c.jerk);
        else
            card.start_move(0, 500 + c.target, c.velocity, c.acceleration);
        // Half the path in milliseconds: seconds x 1000 / 2, so 1.1 s gives 550.
        const int32_t half = static_cast<int32_t>(std::lround(c.seconds * 500));
        clock.advance(half);
        double pos = 0, cmd = 0;
        card.get_position(0, pos);
        card.get_command(0, cmd);
        // A symmetric profile is half way at half time; the motor follows exactly.
        EXPECT_NEAR(pos, 500 + c.target / 2, std::fabs(c.target) * 0.002);
        EXPECT_EQ(pos, cmd);
        EXPECT_EQ(card.axis_done(0), 0);
        EXPECT_EQ(card.axis_status(0) & MotionCard::IN_MOTION, MotionCard::IN_MOTION);
        const int32_t rest = run_to_rest(0);
        // Time is counted in whole milliseconds, so the end may be seen up to about one step late.
        EXPECT_NEAR(half + rest, c.seconds * 1000, 1.5);
        card.get_position(0, pos);
        EXPECT_EQ(pos, 500 + c.target);
        EXPECT_EQ(card.axis_done(0), 1);
        EXPECT_EQ(card.axis_status(0) & MotionCard::IN_MOTION, 0);
    }
    // The recorded target is the absolute one, 500 + 10000.
    EXPECT_EQ(card.calls_of("start_s_move").at(0).args, (std::vector<double>{10500, 10000, 100000, 2000000}));
}

// The side tells where the sensor reads on: 1 at and above the edge, -1 at and below it. The third
// case starts at 0, already on a sensor that reaches down to -200, and runs until it is off.
struct HomeCase {
    const char* name;
    int16_t side;
    double edge, start_velocity;
    int16_t level;  // armed level: -1 stops on the sensor, 0 stops off it
};

TEST_F(CardTest, AConstantVelocityMoveStopsWhereTheHomeInputReachesTheArmedLevel) {
    const HomeCase cases[] = {
        {"search upwards", 1, 1000, 10000, -1},
        {"search downwards", -1, -1000, -10000, -1},
        {"leave the sensor downwards", 1, -200, -2000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new card for each case, so that position, wiring and armed events of the case before
        // cannot leak in.
        SimulatedCard fresh(clock);
        fresh.wiring(1) = {c.side, c.edge, 1, {}, {}};
        // The stop rate, the level and the action are armed before the motion starts, so the edge
        // cannot be passed unnoticed.
        fresh.set_stop_rate(1, 1000000);
        fresh.set_home_level(1, c.level);
        fresh.set_home(1, MotionCard::STOP_EVENT);
        fresh.v_move(1, c.start_velocity, 1000000);
        for (int i = 0; i < 5000 && fresh.motion_done(1) == 0; ++i) clock.advance(1);
        ASSERT_EQ(fresh.motion_done(1), 1);
        EXPECT_EQ(fresh.axis_state(1), MotionCard::STOP_EVENT);
        EXPECT_EQ(fresh.axis_source(1), MotionCard::ID_HOME_SWITCH);
        // Past the edge by the stopping distance v^2 / 2r, within a millisecond's travel.
        const double overshoot = c.start_velocity * c.start_velocity / 2 / 1000000;
        const double direction = c.start_velocity > 0 ? 1 : -1;
        EXPECT_NEAR(fresh.travel(1), c.edge + direction * overshoot, std::fabs(c.start_velocity) / 1000 + 1);
        EXPECT_EQ(fresh.home_switch(1), c.level != 0 ? 1 : 0);
        fresh.clear_status(1);
        EXPECT_EQ(fresh.axis_state(1), MotionCard::NO_EVENT);
    }
}

TEST_F(CardTest, SettingThePositionRenamesThePlaceButLeavesTheSensorWhereItIs) {
    card.wiring(0) = {1, 1000, 1, 5000.0, {}};
    card.set_position(0, 0);
    card.start_move(0, 1200, 100000, 1000000);
    run_to_rest(0);
    EXPECT_EQ(card.home_switch(0), 1);
    // The axis stands at 1200 in the wiring's frame and is now called -300, so from here on wiring
    // position = card position + 1500.
    card.set_position(0, -300);
    EXPECT_EQ(card.home_switch(0), 1);
    card.start_move(0, -500, 100000, 1000000);  // 200 counts back: 1000 in the wiring's frame
    run_to_rest(0);
    EXPECT_EQ(card.home_switch(0), 1);
    // One count further is 999 in the wiring's frame, just off the sensor. The pair of moves shows
    // that the edge itself still counts as on.
    card.start_move(0, -501, 100000, 1000000);
    run_to_rest(0);
    EXPECT_EQ(card.home_switch(0), 0);
    EXPECT_EQ(card.pos_switch(0), 0);
    // 4000 + 1500 = 5500 in the wiring's frame, past the positive limit at 5000.
    card.start_move(0, 4000, 100000, 1000000);
    run_to_rest(0);
    EXPECT_EQ(card.pos_switch(0), 1);
    // An inverted sensor reads 0 on it.
    card.wiring(0).home_on_level = 0;
    EXPECT_EQ(card.home_switch(0), 0);
}

TEST_F(CardTest, AStalledAxisLagsItsCommandUntilTheErrorLimitAbortsIt) {
    // A stalled axis keeps its motor still while the command runs on, so the whole distance of
    // 10000 ends up as position error.
    card.stall(2, true);
    card.start_move(2, 10000, 10000, 100000);
    run_to_rest(2);
    double err = 0;
    card.get_error(2, err);
    EXPECT_EQ(err, 10000);
    // motion_done tells that the commanded profile has ended, axis_done that the motor has arrived
    // as well. Code that waits on the first alone would take a stalled axis for a finished move.
    EXPECT_EQ(card.motion_done(2), 1);
    EXPECT_EQ(card.axis_done(2), 0);  // never in position
    EXPECT_EQ(card.axis_status(2) & MotionCard::IN_POSITION, 0);

    SimulatedCard limited(clock);
    limited.stall(2, true);
    limited.set_error_limit(2, 500);
    limited.start_move(2, 10000, 10000, 100000);
    clock.advance(1000);
    EXPECT_EQ(limited.axis_source(2), MotionCard::ID_ERROR_LIMIT);
    EXPECT_EQ(limited.axis_state(2), MotionCard::ABORT_EVENT);
    limited.get_error(2, err);
    // The error reaches 500 after 0.1 s of acceleration, when the command moves 10 counts per
    // millisecond, so 20 counts allow two steps of delay.
    EXPECT_NEAR(err, 500, 20);  // aborted as the error passed the limit
    EXPECT_EQ(limited.motion_done(2), 1);
}

TEST_F(CardTest, AnInjectedErrorLimitHitsTheChosenMotion) {
    // Motions are counted from 0, so 1 picks the second one started on this axis; 50 is the time
    // into that motion in milliseconds.
    card.error_limit_on_motion(3, 1, 50);
    card.v_move(3, 1000, 100000);  // the first motion runs on
    clock.advance(100);
    EXPECT_EQ(card.axis_source(3), MotionCard::ID_NONE);
    card.set_e_stop_rate(3, 1000000);
    card.set_e_stop(3);
    run_to_rest(3);
    EXPECT_EQ(card.axis_state(3), MotionCard::E_STOP_EVENT);
    EXPECT_EQ(card.axis_source(3), MotionCard::ID_PC_COMMAND);
    card.clear_status(3);
    card.v_move(3, -1000, 100000);  // the second one ends in the fault after 50 ms
    // 49 ms and then 51 ms enclose the fault time from both sides.
    clock.advance(49);
    EXPECT_EQ(card.axis_source(3), MotionCard::ID_NONE);
    clock.advance(2);
    EXPECT_EQ(card.axis_source(3), MotionCard::ID_ERROR_LIMIT);
    EXPECT_EQ(card.motion_done(3), 1);
    card.clear_status(3);
    card.v_move(3, 1000, 100000);  // one shot
    clock.advance(100);
    EXPECT_EQ(card.axis_source(3), MotionCard::ID_NONE);
}

TEST_F(CardTest, AnEmergencyStopDeceleratesAtTheEmergencyRate) {
    card.v_move(1, 20000, 1000000);
    clock.advance(100);
    // The emergency rate is five times gentler than the acceleration of the move. Stopping at the
    // wrong one would take 20 ms instead of 100.
    card.set_e_stop_rate(1, 200000);
    card.set_e_stop(1);
    EXPECT_EQ(card.motion_done(1), 0);
    EXPECT_NEAR(run_to_rest(1), 100, 1.5);  // 20000 / 200000 s
    EXPECT_EQ(card.axis_state(1), MotionCard::E_STOP_EVENT);
}

TEST_F(CardTest, AnArmedAmplifierFaultStopsTheAxis) {
    // The action is armed before the motion, yet does nothing while the input is off: the level
    // reads 0 and the axis runs.
    card.set_amp_fault(4, MotionCard::ABORT_EVENT);
    card.v_move(4, 1000, 100000);
    clock.advance(10);
    int16_t level = 0;
    card.get_amp_fault(4, level);
    EXPECT_EQ(level, 0);
    card.set_amp_fault_input(4, true);
    clock.advance(2);
    card.get_amp_fault(4, level);
    EXPECT_EQ(level, 1);
    EXPECT_EQ(card.motion_done(4), 1);
    EXPECT_EQ(card.axis_source(4), MotionCard::ID_AMP_FAULT);
}

TEST_F(CardTest, InitialisationAndAxisNumbersAnswerTheirCodes) {
    EXPECT_EQ(card.dsp_init(0x300), 0);
    card.dsp_init_result = 11;
    EXPECT_EQ(card.dsp_init(0x300), 11);
    card.dsp_init_result = 0;
    // The other base address is refused even though the injected result is back at 0.
    EXPECT_EQ(card.dsp_init(0x310), MotionCard::kNotFound);
    // Axis 8 is one past the last and -1 one before the first. Both return the code, and
    // _dsp_error() gives it again afterwards.
    EXPECT_EQ(card.start_move(8, 100, 1, 1), MotionCard::kBadAxis);
    EXPECT_EQ(card.clear_status(-1), MotionCard::kBadAxis);
    EXPECT_EQ(card._dsp_error(), MotionCard::kBadAxis);
    NoMotionCard none;
    EXPECT_EQ(none.dsp_init(0x300), MotionCard::kNotFound);
    // With no card present only the initialisation reports it; a motion command still answers 0,
    // so its return value does not reveal a missing card.
    EXPECT_EQ(none.start_move(0, 100, 1, 1), 0);

    std::string buffer;
    card.error_msg(9, buffer);
    // The buffer comes back at its full fixed size, with the text at the front. rfind with
    // position 0 is a test for that beginning.
    EXPECT_EQ(buffer.size(), MotionCard::kMessageSize);
    EXPECT_EQ(buffer.rfind(MotionCard::message_text(9), 0), 0u);
    EXPECT_NE(MotionCard::message_text(12), MotionCard::message_text(200));
}

TEST_F(CardTest, CallsAreRecordedWithTheirArguments) {
    card.set_amp_enable(2, 0);
    card.v_move(2, -300, 400);
    card.set_home_action(2, 1, 0);
    double p = 0;
    card.get_position(2, p);
    // Reads such as get_position are recorded too, but commands_of leaves them out; calls_of finds
    // them by name.
    EXPECT_EQ(card.commands_of(2), (std::vector<std::string>{"set_amp_enable", "v_move", "set_home_action"}));
    ASSERT_EQ(card.calls_of("v_move", 2).size(), 1u);
    EXPECT_EQ(card.calls_of("v_move", 2)[0].args, (std::vector<double>{-300, 400}));
    EXPECT_EQ(card.calls_of("get_position").size(), 1u);
    EXPECT_TRUE(card.calls_of("v_move", 1).empty());
}

struct ChoiceCase {
    const char* choice;
    bool ok;
    bool simulated;
    int16_t init;
};

TEST(MotionCardChoice, StartUpChoicesPickTheBackendAndItsFaults) {
    VirtualClock clock;
    // Numbers must be checked before they are narrowed to 16 bits: 65536 would turn into axis 0,
    // -65535 into 1 and 65547 into 11, all of them plausible values. An init of -1 fits and is
    // accepted.
    const ChoiceCase cases[] = {
        {"hardware", true, false, MotionCard::kNotFound},
        {"", true, false, MotionCard::kNotFound},
        {"sim", true, true, 0},
        {"sim:init=11", true, true, 11},
        {"sim:init=7,stall=0,error-limit=2", true, true, 7},
        {"simulated", false, false, 0},
        {"sim:stall=9", false, false, 0},
        {"sim:stall=65536", false, false, 0},
        {"sim:error-limit=-65535", false, false, 0},
        {"sim:init=65547", false, false, 0},
        {"sim:init=-1", true, true, -1},
        {"sim:stall", false, false, 0},
        {"sim:wobble=1", false, false, 0},
        // Every fault named, as for the other devices.
        {"sim:", false, false, 0},
        {"sim:init=7,", false, false, 0},
        {"sim:init=7,,stall=0", false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choice);
        std::string error;
        auto card = MotionCard::make(c.choice, clock, error);
        // Has to be an ASSERT, since a card missing here would be skipped below as if it had been
        // refused.
        ASSERT_EQ(card != nullptr, c.ok) << error;
        if (!card) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(dynamic_cast<SimulatedCard*>(card.get()) != nullptr, c.simulated);
        EXPECT_EQ(card->dsp_init(0x300), c.init);
    }
    std::string error;
    auto card = MotionCard::make("sim:stall=0", clock, error);
    card->start_move(0, 1000, 10000, 100000);
    // Ample time: unstalled, the 1000 counts would take 0.2 s. A position of 0 therefore proves
    // that the stall from the string reached the axis.
    clock.advance(1000);
    double p = 0;
    card->get_position(0, p);
    EXPECT_EQ(p, 0);
}

}  // namespace
