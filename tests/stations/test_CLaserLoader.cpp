/*
 * Exercises the shuttle axis and the exchangeable marker driver behind it, mostly on a simulated
 * motion card. A test chooses the card or plain simulation first, then creates a shuttle for a
 * marker code, moves it and compares its answers with the axis, the card's recorded calls, the
 * prompts and the log. Moves go through the driver in LaserSystem, so a shuttle without one knows
 * its positions but cannot travel, though it can still be stopped. The first move homes the axis
 * by itself, and a move that is given up discards the home again.
 */
#include <gtest/gtest.h>

#include <optional>

#include "ShuttleFixture.h"
#include "stations/CLaser_RofinSinar.h"
#include "stations/MarkerDriver.h"

namespace {

TEST_F(ShuttleTest, CreationSetsUpTheStepperAxisAndThePositionsFromThePackage) {
    on_card();
    // Code 0 has no driver, so the axis set-up and the positions checked here do not depend on
    // one.
    CLaserLoader& s = create(0);
    const Cservor::Config& k = axis().config();
    EXPECT_EQ(k.MeiAxisNumber, 6);
    EXPECT_EQ(k.MechanicalDirection, 1);
    EXPECT_EQ(k.HomeDirection, -1);
    EXPECT_EQ(k.HomeSensorActiveState, 0);
    const int16_t records[] = {k.GearRatioRecipePtr,     k.ZeroOffsetRecipePtr,   k.NominalAccelRecipePtr,
                               k.NominalVelocRecipePtr,  k.HomingAccelRecipePtr,  k.HomingVelocRecipePtr,
                               k.MaximumInchesRecipePtr, k.MinimumInchesRecipePtr};
    // The order follows the records list, not the numbers: 245, the zero offset, comes second.
    // std::equal takes its length from the first list, so both lists must stay equally long.
    const int16_t expected[] = {238, 245, 239, 240, 241, 242, 243, 244};
    EXPECT_TRUE(std::equal(std::begin(records), std::end(records), std::begin(expected)));
    EXPECT_EQ(k.IsStepper, VB_TRUE);
    EXPECT_TRUE(card.stepper(6));
    EXPECT_EQ(k.AxisVelocity, 20000);
    EXPECT_EQ(k.AxisAcceleration, 200000);
    EXPECT_EQ(k.AxisSpi, 4000);
    EXPECT_EQ(k.AxisHomingVelocity, 20000);
    EXPECT_EQ(k.AxisHomingAcceleration, 100000);
    EXPECT_EQ(k.AxisStopRate, 600000.0);
    EXPECT_EQ(k.AxisEStopRate, 600000.0);
    const double stages[] = {k.Stage1Velocity,     k.Stage1Acceleration, k.Stage2Velocity,
                             k.Stage2Acceleration, k.Stage3Velocity,     k.Stage3Acceleration};
    const double expected_stages[] = {55.0, 6.0, 15.0, 4.0, 0.2, 0.2};
    EXPECT_TRUE(std::equal(std::begin(stages), std::end(stages), std::begin(expected_stages)));
    EXPECT_EQ(k.AxisNeedsHomed, VB_TRUE);
    EXPECT_EQ(k.VerifySocketOpenerUpBeforeHoming, VB_FALSE);
    // Until it is homed the axis has no known place and reads -1.0, which the shuttle passes on as
    // its own position.
    EXPECT_EQ(axis().Get_Homed(), 0);
    EXPECT_EQ(axis().Current_Position(), -1.0);

    struct Position {
        const char* name;
        double value, expected;
    };
    // Cup 2's mark, sensor and get-chip places lie one cup distance above those of cup 1, as in
    // 4.0 + 1.5 = 5.5. For sending it is the other way round: cup 1 stands at 9.0 + 1.5 = 10.5.
    // Both label-sensor places are 2.75 above their mark places.
    const Position positions[] = {
        {"park", s.ParkPosition(), 9.0},
        {"cup 1 mark", s.Cup1_MarkPosition(), 4.0},
        {"cup 2 mark", s.Cup2_MarkPosition(), 5.5},
        {"cup 1 label sensor", s.Cup1_LabelSensPosition(), 6.75},
        {"cup 2 label sensor", s.Cup2_LabelSensPosition(), 8.25},
        {"cup 1 get chip", s.Cup1_GetchipPosition(), 1.0},
        {"cup 2 get chip", s.Cup2_GetchipPosition(), 2.5},
        {"cup 2 send chip", s.Cup2_SendChipPosition(), 9.0},
        {"cup distance (sign ignored)", s.CupDistance(), 1.5},
        {"cup 1 send chip", s.Cup1_SendChipPosition(), 10.5},
    };
    for (const auto& p : positions) EXPECT_DOUBLE_EQ(p.value, p.expected) << p.name;

    // A new shuttle stands nowhere: no get-chip position answers.
    EXPECT_EQ(s.IsAtAnyGetChipPosition(), VB_FALSE);
    EXPECT_EQ(s.IsAtCup1GetChipPosition(), VB_FALSE);
    EXPECT_EQ(s.IsAtCup2GetChipPosition(), VB_FALSE);
    EXPECT_EQ(s.LaserCurrentPosition(), -1.0);
    EXPECT_EQ(s.return_string(), "");
    s.return_string(Variant("busy"));
    EXPECT_EQ(s.return_string(), "");

    // The label-sensor places were computed once, from the mark places at creation.
    s.Cup1_MarkPosition(4.4);
    EXPECT_DOUBLE_EQ(s.Cup1_MarkPosition(), 4.4);
    // Computed again from 4.4 this would be 4.4 + 2.75 = 7.15; it keeps the 6.75 that came from
    // 4.0.
    EXPECT_DOUBLE_EQ(s.Cup1_LabelSensPosition(), 6.75);
}

// What the driver of each marker system code answers by member name. nullopt: the driver has
// no such member and the call fails.
struct DriverCase {
    int32_t code;
    const char* name;  // nullptr: no driver
    std::optional<int16_t> retries;
    bool has_mark_chip_done;
    bool has_run_label_system;
};
constexpr DriverCase kDrivers[] = {
    {0, nullptr, std::nullopt, false, false},
    {1, "M&R Labeler", 1, false, false},
    {2, "Brady Labeler", 1, false, true},
    {3, nullptr, std::nullopt, false, false},
    {4, "LaserMark Laser", std::nullopt, true, false},
    {5, "Synrad Laser", std::nullopt, true, false},
    {6, "RS/SD Laser", std::nullopt, true, false},
    {7, "RS/SD Laser", std::nullopt, true, false},
    {8, "Pro Automation Labeler", 1, false, false},
    {99, nullptr, std::nullopt, false, false},
};

// Gives 0 when the call returns normally. Only MarkerDriverError is turned into a number; another
// exception passes through to the test.
int32_t error_number(const std::function<void()>& call) {
    try {
        call();
    } catch (const MarkerDriverError& e) {
        return e.number;
    }
    return 0;
}

TEST_F(ShuttleTest, TheMarkerSystemCodeChoosesTheDriverThatAnswersByMemberName) {
    in_simulation();
    for (const auto& c : kDrivers) {
        SCOPED_TRACE(c.code);
        CLaserLoader& s = create(c.code);
        MarkerDriverSlot& d = s.LaserSystem;
        if (!c.name) {
            EXPECT_TRUE(d.is_nothing());
            EXPECT_EQ(error_number([&] { d.Name(); }), MarkerDriverError::kNoObject);
            // A move needs the driver too, so without one it fails with the same error as a direct
            // call on the slot.
            EXPECT_EQ(error_number([&] { s.moveto(2.0); }), MarkerDriverError::kNoObject);
            continue;
        }
        EXPECT_EQ(d.Name(), c.name);
        if (c.retries) {
            EXPECT_EQ(d.Max_LabelRetries(), *c.retries);
            // The limit starts at 1 and can be written; the 3 is read back to show that it is
            // stored in the driver.
            d.Max_LabelRetries(3);
            EXPECT_EQ(d.Max_LabelRetries(), 3);
        } else {
            EXPECT_EQ(error_number([&] { d.Max_LabelRetries(); }), MarkerDriverError::kNoSuchMember);
        }
        // Only the presence of the member is compared here; what the call returns is not looked
        // at.
        EXPECT_EQ(error_number([&] { d.mark_chip_done(); }) == 0, c.has_mark_chip_done);
        // For code 2, which has the member, the call is not made at all, so a true entry in the
        // table is not itself checked.
        if (!c.has_run_label_system) {
            EXPECT_EQ(error_number([&] { d.run_label_system(); }), MarkerDriverError::kNoSuchMember);
        }
        // Code 8 is left out, so this test says nothing about that driver's RefreshIndicators.
        if (c.code != 8) {
            EXPECT_EQ(error_number([&] { d.RefreshIndicators(); }), MarkerDriverError::kNoSuchMember);
        }
        // Every driver moves the shuttle.
        EXPECT_EQ(s.moveto(2.0), VB_TRUE);
        EXPECT_EQ(s.LaserCurrentPosition(), 2.0);
    }
    // Codes 6 and 7 share the class; the M&R labeller has no load_job, the digital lasers'
    // does nothing.
    EXPECT_NE(create(7).LaserSystem.get<CLaser_RofinSinar>(), nullptr);
    EXPECT_EQ(create(5).load_job("JOB"), 0);
    EXPECT_EQ(error_number([&] { create(1).load_job("JOB"); }), MarkerDriverError::kNoSuchMember);
    EXPECT_EQ(error_number([&] { create(1).mark_chip(); }), MarkerDriverError::kNoSuchMember);
    // A new code drops the driver before it creates the next one.
    CLaserLoader& s = create(4);
    // The code is changed on the existing shuttle without a new create: going from 4 to 0 empties
    // the slot, and 5 fills it again.
    s.SetMarkerType(0);
    EXPECT_TRUE(s.LaserSystem.is_nothing());
    s.SetMarkerType(5);
    EXPECT_EQ(s.LaserSystem.Name(), "Synrad Laser");
}

TEST_F(ShuttleTest, MovesOnTheCardEndAtTheGetChipPositions) {
    on_card();
    CLaserLoader& s = create(5);
    // The first move homes the axis, then goes to the cup-1 get-chip place.
    ASSERT_GT(run_move(s.Cup1_GetchipPosition()), 0);
    EXPECT_EQ(axis().Get_Homed(), 1);
    EXPECT_FALSE(card.calls_of("v_move", 6).empty());
    struct Answer {
        vbool any, cup1, cup2;
    };
    // Asks all three questions anew on each call, because the answers follow the axis and change
    // with every move.
    auto answers = [&] {
        return Answer{s.IsAtAnyGetChipPosition(), s.IsAtCup1GetChipPosition(), s.IsAtCup2GetChipPosition()};
    };
    Answer a = answers();
    EXPECT_EQ(a.any, VB_TRUE);
    EXPECT_EQ(a.cup1, VB_TRUE);
    EXPECT_EQ(a.cup2, VB_FALSE);
    EXPECT_EQ(s.LaserCurrentPosition(), 1.0);

    ASSERT_GT(run_move(s.Cup2_GetchipPosition()), 0);
    a = answers();
    EXPECT_EQ(a.any, VB_TRUE);
    EXPECT_EQ(a.cup1, VB_FALSE);
    EXPECT_EQ(a.cup2, VB_TRUE);

    ASSERT_GT(run_move(s.Cup1_MarkPosition()), 0);
    a = answers();
    EXPECT_EQ(a.any, VB_FALSE);
    // VB_FALSE is 0, so the combined value is 0 only if neither cup is at its place.
    EXPECT_EQ(a.cup1 | a.cup2, VB_FALSE);
    // One target for each move asked for; the homing before the first move adds none.
    EXPECT_EQ(shuttle_targets(), (std::vector<double>{1.0, 2.5, 4.0}));

    // Within the axis's dead band a move ends at once where the axis stands, and the shuttle
    // is there; just outside it, it is not.
    struct Near {
        double stands;
        vbool cup1;
    } near[] = {{1.0005, VB_TRUE}, {0.9992, VB_TRUE}, {1.001, VB_FALSE}, {0.999, VB_FALSE}};
    // Offsets of 0.0005 and 0.0008 count as being there and 0.001 does not, on either side of 1.0.
    // The limit therefore lies above 0.0008 and no higher than 0.001.
    for (const Near& c : near) {
        SCOPED_TRACE(c.stands);
        axis().set_current_position(c.stands);
        EXPECT_EQ(s.IsAtCup1GetChipPosition(), c.cup1);
        EXPECT_EQ(s.IsAtAnyGetChipPosition(), c.cup1);
        EXPECT_EQ(s.IsAtCup2GetChipPosition(), VB_FALSE);
    }
    axis().set_current_position(1.0005);
    // The axis stands 0.0005 from the target, so the move reports its end at once. It neither
    // corrects the position to 1.0 nor sends the card a fourth target.
    EXPECT_EQ(s.move(1.0), 1);
    EXPECT_EQ(s.LaserCurrentPosition(), 1.0005);
    EXPECT_EQ(s.IsAtCup1GetChipPosition(), VB_TRUE);
    EXPECT_EQ(shuttle_targets().size(), 3u);

    // Setting the position is overwritten by the next reading.
    s.LaserCurrentPosition(7.0);
    EXPECT_EQ(s.LaserCurrentPosition(), 1.0005);
}

TEST_F(ShuttleTest, WaitingMovesArriveAndHomingAlwaysHomesAfresh) {
    on_card();
    CLaserLoader& s = create(4);
    EXPECT_EQ(s.moveto(2.5), VB_TRUE);
    EXPECT_EQ(s.LaserCurrentPosition(), 2.5);
    // The 0 does not prove arrival, since a relative move that is given up returns 0 as well; the
    // position read afterwards does. The card is sent absolute targets: 2.5 + 0.25 = 2.75, then
    // 2.75 - 1.5 = 1.25.
    EXPECT_EQ(s.MoveRelative(0.25), 0);
    EXPECT_EQ(s.LaserCurrentPosition(), 2.75);
    EXPECT_EQ(s.MoveRelative(-1.5), 0);
    EXPECT_EQ(s.LaserCurrentPosition(), 1.25);
    EXPECT_EQ(shuttle_targets(), (std::vector<double>{2.5, 2.75, 1.25}));

    // The shuttle is homed; a homing request homes it again all the same.
    ASSERT_EQ(axis().Get_Homed(), 1);
    // Clears the calls of the first homing, so that a v_move found below must come from the second
    // one.
    card.forget_calls();
    EXPECT_GT(run([&] { return s.LaserPerform_home(); }), 1);
    EXPECT_EQ(axis().Get_Homed(), 1);
    EXPECT_FALSE(card.calls_of("v_move", 6).empty());
    EXPECT_EQ(s.LaserCurrentPosition(), 0.0);  // the home point, record 245
    EXPECT_EQ(s.HomeSensor(), card.home_switch(6));
}

TEST_F(ShuttleTest, AShuttleThatNeverArrivesIsStoppedAndReportedInsteadOfWaitingForever) {
    on_card();
    CLaserLoader& s = create(5);
    ASSERT_EQ(s.moveto(1.0), VB_TRUE);
    card.stall(6, true);
    // The answer is arranged beforehand because moveto shows the prompt itself and returns only
    // after it.
    op.expect("TRANSFER SHUTTLE: the shuttle did not reach 4", 1);
    const int32_t start = clock.tick();
    EXPECT_EQ(s.moveto(4.0), VB_FALSE);
    const int32_t waited = Clock::elapsed(start, clock.tick());
    // Ticks are milliseconds: the move is given up after 30 s, with less than one second on top.
    EXPECT_GT(waited, 30000);
    EXPECT_LT(waited, 31000);
    // Stopped, its home forgotten: the next move homes it first.
    EXPECT_EQ(card.calls_of("set_e_stop", 6).size(), 1u);
    EXPECT_EQ(axis().Get_Homed(), 0);
    EXPECT_EQ(s.LaserCurrentPosition(), -1.0);
    EXPECT_EQ(s.IsAtAnyGetChipPosition(), VB_FALSE);

    // The relative move gives up the same way, letting no window message in meanwhile.
    card.stall(6, false);
    // With its home forgotten the axis is homed and brought to 1.0 again, so the relative move of
    // 0.5 aims at the 1.5 named in the prompt.
    ASSERT_EQ(s.moveto(1.0), VB_TRUE);
    card.stall(6, true);
    MachineTimer watch;
    int fired = 0;
    watch.interval = 100;
    // Firings while the message box is open are not counted, because the prompt does let messages
    // run. If the wait itself let them in, a 100 ms timer would fire about 300 times in 30 s.
    watch.handler = [&] {
        if (!m().FMessageBox.loaded()) ++fired;
    };
    pump.add(watch);
    pump.enable(watch, true);
    op.expect("TRANSFER SHUTTLE: the shuttle did not reach 1.5", 1);
    EXPECT_EQ(s.MoveRelative(0.5), 0);
    // The timer is local to this test and has to leave the pump before it goes out of scope.
    pump.remove(watch);
    EXPECT_EQ(fired, 0);
}

TEST_F(ShuttleTest, PromptAndDoorTimeDoNotCountTowardTheMoveLimit) {
    on_card();
    CLaserLoader& s = create(5);
    ASSERT_EQ(s.moveto(1.0), VB_TRUE);
    card.stall(6, true);
    // At 20 s into the wait a dialog closes (the door was opened and closed again): the time
    // before it does not count.
    MachineTimer door;
    door.interval = 20000;
    door.handler = [&] {
        // The timer must fire only once. Left on, it would restart the step clocks every 20 s and
        // the 30 s limit would never be reached.
        pump.enable(door, false);
        m().step_clocks.reset(clock.tick());
    };
    pump.add(door);
    pump.enable(door, true);
    op.expect("did not reach", 1);
    const int32_t start = clock.tick();
    EXPECT_EQ(s.moveto(4.0), VB_FALSE);
    pump.remove(door);
    // 20 s before the reset plus the full 30 s limit after it make more than 50 s.
    EXPECT_GT(Clock::elapsed(start, clock.tick()), 50000);
}

TEST_F(ShuttleTest, TheDoorInterlockStopsTheShuttleAndItsRecoveryIsLogged) {
    on_card();
    CLaserLoader& s = create(6);
    // A call of move does not wait for arrival, so it is repeated with the messages handled in
    // between. After 30 rounds the card must still be moving, or there would be nothing for the
    // stop to interrupt.
    for (int i = 0; i < 30; ++i) {
        s.move(8.0);
        pump.process_pending();
    }
    ASSERT_TRUE(card.moving(6));
    EXPECT_EQ(s.stopShuttle(), VB_TRUE);
    EXPECT_EQ(card.calls_of("set_e_stop", 6).size(), 1u);
    // This stop sets its own rate of 200000 rather than the 600000 held in the axis configuration.
    EXPECT_EQ(card.calls_of("set_e_stop_rate", 6).at(0).args, std::vector<double>{200000});
    s.resumeAfterStop();
    EXPECT_FALSE(card.moving(6));
    EXPECT_EQ(axis().GetMotionCycle(), 0);
    // Read only after the resume, so that both the opening and the closing of the door have been
    // logged.
    const auto rows = log_rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].event, "Door opened! ");
    EXPECT_EQ(rows[0].comment, "Unknown");
    EXPECT_EQ(rows[1].event, "Door closed. ");
    EXPECT_EQ(rows[1].comment, "OK");
    // Without a driver the shuttle still stops and resumes.
    create(0).stopShuttle();
    shuttle().resumeAfterStop();
    // The log carries on across the new shuttle: two rows from before and two from this stop and
    // resume.
    EXPECT_EQ(log_rows().size(), 4u);
}

}  // namespace
