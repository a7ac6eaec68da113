/*
 * Checks the tray lifts of the loader and the unloader, on the simulated card as well as in
 * simulation mode. The table kLifts drives the tests that both lifts must pass alike, and
 * lift_of() finds the lift that belongs to a row. The tests choose on_card() or in_simulation()
 * before create(), then work the lift through its motor, its stop and resume calls or moveto().
 * Results are read from the card's recorded calls, the log rows and the messages shown. Waiting
 * costs simulated ticks, so the clock shows whether a call waited.
 */
#include <gtest/gtest.h>

#include "TrayStackFixture.h"

namespace {

// The eight numbers after axis are record numbers that the motor's configuration must point to,
// not values. The doubles are positions in inches; the records hold thousandths, so 500 gives a
// park position of 0.5.
struct LiftCase {
    const char* unit;
    int16_t axis, gear, accel, veloc, homing_accel, homing_veloc, max, min, zero;
    double park, hold, lift_up;
};
// Loader and unloader lifts on the sample records of TrayStacks.
constexpr LiftCase kLifts[] = {
    {"loader", 4, 88, 89, 90, 91, 92, 93, 94, 95, 0.5, 3.0, 6.0},
    {"unloader", 5, 78, 79, 80, 81, 82, 83, 84, 85, 0.5, 5.0, 9.0},
};

// The casts give both branches one type, as the two units are different classes. Any axis other
// than 4 yields the unloader. create() must have run, since the machine's pointer is dereferenced
// here.
TrayLift& lift_of(Machine& m, const LiftCase& c) {
    return c.axis == 4 ? static_cast<TrayLift&>(*m.tray_loader) : static_cast<TrayLift&>(*m.tray_unloader);
}

TEST_F(TrayStackTest, EachUnitSetsUpItsOwnStepperLift) {
    on_card();
    create();
    for (const auto& c : kLifts) {
        SCOPED_TRACE(c.unit);
        TrayLift& unit = lift_of(m(), c);
        const Cservor::Config& k = unit.TrayLoader_Motor->config();
        EXPECT_EQ(k.MeiAxisNumber, c.axis);
        EXPECT_EQ(k.MechanicalDirection, 1);
        EXPECT_EQ(k.HomeDirection, -1);
        EXPECT_EQ(k.HomeSensorActiveState, 0);
        const int16_t records[] = {k.GearRatioRecipePtr,     k.NominalAccelRecipePtr, k.NominalVelocRecipePtr,
                                   k.HomingAccelRecipePtr,   k.HomingVelocRecipePtr,  k.MaximumInchesRecipePtr,
                                   k.MinimumInchesRecipePtr, k.ZeroOffsetRecipePtr};
        const int16_t expected[] = {c.gear, c.accel, c.veloc, c.homing_accel, c.homing_veloc, c.max, c.min, c.zero};
        // Compares pair by pair, so both arrays must list the records in the same order. This form
        // of std::equal takes its length from the first array alone; a record added to one array
        // must be added to the other.
        EXPECT_TRUE(std::equal(std::begin(records), std::end(records), std::begin(expected)));
        // Speeds straight from the records' values; homing from the shared records 242, 241.
        EXPECT_EQ(k.AxisSpi, 4000);
        EXPECT_EQ(k.AxisAcceleration, 200000);
        EXPECT_EQ(k.AxisVelocity, 20000);
        EXPECT_EQ(k.AxisHomingVelocity, 20000);
        EXPECT_EQ(k.AxisHomingAcceleration, 100000);
        EXPECT_EQ(k.AxisStopRate, 600000.0);
        EXPECT_EQ(k.AxisEStopRate, 600000.0);
        EXPECT_EQ(k.Stage1Velocity, 15.0);
        // Stages 2 and 3 are factors on the homing velocity of 20000: 0.1 gives 2000 onto the
        // sensor, 1/15 gives about 1333 off it again.
        EXPECT_EQ(k.Stage2Velocity, 0.1);
        EXPECT_EQ(k.Stage3Velocity, 1.0 / 15.0);
        EXPECT_EQ(k.Stage1Acceleration + k.Stage2Acceleration + k.Stage3Acceleration, 3.0);
        EXPECT_EQ(k.AxisNeedsHomed, VB_TRUE);
        EXPECT_EQ(k.VerifySocketOpenerUpBeforeHoming, VB_FALSE);
        EXPECT_EQ(k.IsStepper, VB_TRUE);
        EXPECT_TRUE(card.stepper(c.axis));
        EXPECT_EQ(unit.ParkPosition(), c.park);
        EXPECT_EQ(unit.TrayHoldPosition(), c.hold);
        EXPECT_EQ(unit.LiftUpPosition(), c.lift_up);
        EXPECT_EQ(unit.TrayLoader_Motor->Get_Homed(), 0);
    }
    EXPECT_EQ(loader().LoaderStep, 0);
    EXPECT_EQ(unloader().UnloaderStep, 0);
    EXPECT_EQ(unloader().EmptyStep, 0);
}

TEST_F(TrayStackTest, AnOpenedDoorStopsTheLiftsAndTheirRecoveryIsLogged) {
    on_card();
    create();
    // Both lifts on their way up.
    loader().TrayLoader_Motor->set_homed(1);
    unloader().TrayLoader_Motor->set_homed(1);
    // The loop ends while both moves are still under way. The asserts after it make sure of that,
    // because stopping a lift at rest would prove nothing.
    for (int i = 0; i < 20; ++i) {
        loader().TrayLoader_Motor->move_inches(6.0);
        unloader().TrayLoader_Motor->move_inches(9.0);
        pump.process_pending();
    }
    ASSERT_TRUE(card.moving(4));
    ASSERT_TRUE(card.moving(5));

    EXPECT_EQ(loader().stopLoader(), VB_TRUE);
    EXPECT_EQ(unloader().stopUnloader(), VB_TRUE);
    for (int16_t a : {4, 5}) {
        SCOPED_TRACE(a);
        EXPECT_EQ(card.calls_of("set_e_stop", a).size(), 1u);
        // The stop brakes with the axis acceleration of 200000, not with the configured
        // AxisEStopRate of 600000.
        EXPECT_EQ(card.calls_of("set_e_stop_rate", a).at(0).args, std::vector<double>{200000});
    }
    // The recovery waits until the card reports the lift at rest.
    const int32_t start = clock.tick();
    loader().resumeAfterStop();
    EXPECT_EQ(unloader().resumeAfterStop(), VB_TRUE);
    EXPECT_FALSE(card.moving(4));
    EXPECT_FALSE(card.moving(5));
    // Zero here would mean that the recoveries returned without waiting for the lifts to brake.
    EXPECT_GT(Clock::elapsed(start, clock.tick()), 0);
    EXPECT_EQ(loader().TrayLoader_Motor->GetMotionCycle(), 0);

    const auto rows = log_rows();
    ASSERT_EQ(rows.size(), 4u);
    const std::pair<const char*, const char*> expected[] = {
        {"Door opened! ", "Unknown"}, {"Door opened! ", "Unknown"}, {"Door closed. ", "OK"}, {"Door closed. ", "OK"}};
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].event, expected[i].first);
        EXPECT_EQ(rows[i].comment, expected[i].second);
    }
    EXPECT_TRUE(op.shown.empty());
}

TEST_F(TrayStackTest, ALiftThatNeverComesToRestEndsItsRecoveryWithAMessage) {
    on_card();
    create();
    // Braking from 20000 at a rate of 1 takes 20000 s, about five and a half hours. It must be set
    // before stopLoader(), which hands the rate to the card.
    loader().TrayLoader_Motor->AxisAcceleration(1);  // the emergency stop would take hours
    // At this acceleration full speed is reached after 20 ms, so 100 ms later the stop meets the
    // axis at its full 20000.
    card.v_move(4, 20000, 1000000);
    clock.advance(100);
    loader().stopLoader();
    op.expect("AUTO TRAY LOADER: the axis did not come to rest", 1);
    const int32_t start = clock.tick();
    loader().resumeAfterStop();
    EXPECT_EQ(op.shown.size(), 1u);
    // The wait is bounded in simulated time, and the closed door is logged even though the lift
    // never came to rest.
    EXPECT_LT(Clock::elapsed(start, clock.tick()), 6000);
    EXPECT_EQ(log_rows().back().event, "Door closed. ");
}

TEST_F(TrayStackTest, HomingInSimulationEndsAtOnce) {
    in_simulation();
    create();
    for (const auto& c : kLifts) {
        SCOPED_TRACE(c.unit);
        TrayLift& unit = lift_of(m(), c);
        // Non-zero means finished. In simulation the first call already reports it, while on the
        // card the call is repeated until it does.
        EXPECT_NE(unit.AutoloaderPerform_home(), 0);
        EXPECT_EQ(unit.TrayLoader_Motor->Get_Homed(), 1);
        EXPECT_NE(unit.AutoloaderPerform_home(), 0);
        EXPECT_EQ(unit.moveto(2.0), 0);
        EXPECT_EQ(unit.TrayCurrentPosition(), 2.0);
    }
}

// The lift asks the machine's door hook before each step and stands still while it holds.
TEST_F(TrayStackTest, ALiftWaitsWhileTheDoorHookHolds) {
    in_simulation();
    create();
    for (const auto& c : kLifts) {
        SCOPED_TRACE(c.unit);
        TrayLift& unit = lift_of(m(), c);
        // Homed before the hook is set, so that moveto() has no homing of its own to do and start
        // is where the move sets out from.
        ASSERT_NE(unit.AutoloaderPerform_home(), 0);
        const double start = unit.TrayCurrentPosition();
        int asked = 0;
        m().run_hooks.door_interlock = [&] {
            // Holds for the first three questions and lets go at the fourth, so asked ends at 4 or
            // more.
            if (++asked > 3) return VB_FALSE;
            EXPECT_EQ(unit.TrayCurrentPosition(), start);
            return VB_TRUE;
        };
        EXPECT_EQ(unit.moveto(start + 2.0), 0);
        EXPECT_GT(asked, 3);
        EXPECT_EQ(unit.TrayCurrentPosition(), start + 2.0);
    }
}

}  // namespace
