#include <gtest/gtest.h>

#include <algorithm>

#include "GantryFixture.h"

namespace {

class GantryHomingTest : public GantryTest {
protected:
    // Index in the card's call list of the first / last call of that name on that axis.
    long first(std::string_view name, int16_t axis) {
        for (size_t i = 0; i < card.calls.size(); ++i)
            if (card.calls[i].name == name && card.calls[i].axis == axis) return static_cast<long>(i);
        return -1;
    }
    long last(std::string_view name, int16_t axis) {
        for (size_t i = card.calls.size(); i-- > 0;)
            if (card.calls[i].name == name && card.calls[i].axis == axis) return static_cast<long>(i);
        return -1;
    }
};

TEST_F(GantryHomingTest, InSimulationEveryStageTakesOneCall) {
    create_in_simulation();
    std::vector<int16_t> stages;
    int16_t result = 0;
    for (int call = 0; call < 11; ++call) {
        ASSERT_EQ(result, 0);
        result = g().perform_home();
        stages.push_back(g().state().HomeCycle);
    }
    EXPECT_EQ(result, 1);
    EXPECT_EQ(stages, (std::vector<int16_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0}));
    EXPECT_EQ(g().Get_Homed(), 1);
    for (Cservor* a : {&ax(), &ay(), &az(), &ar()}) EXPECT_EQ(a->Get_Homed(), 1);
    EXPECT_EQ(ax().Current_Position(), kHomeX);
    EXPECT_EQ(ay().Current_Position(), kHomeY);
    EXPECT_EQ(m().step_clocks.gantry_step_time, clock.tick());
}

TEST_F(GantryHomingTest, OnTheCardZThenRThenXAndYTogetherAndYFinishesFirst) {
    create_on_card();
    card.wiring(1) = {1, -100, 1, {}, {}};  // Y stands on its sensor and must leave it first
    board.set_input(11, true);
    ASSERT_GT(home(), 0);
    EXPECT_EQ(g().Get_Homed(), 1);
    EXPECT_TRUE(board.line_high(50));  // opener output off

    // Z is homed to its end before R starts, R before X and Y.
    EXPECT_LT(last("set_position", 2), first("set_stop_rate", 3));
    EXPECT_LT(last("set_position", 3), first("set_stop_rate", 0));
    EXPECT_LT(last("set_position", 3), first("set_stop_rate", 1));
    // X and Y start together; Y leaves its sensor while X waits at its search, and Y's homing
    // is over before X searches.
    const long y_leaves = first("v_move", 1);
    const long x_searches = first("v_move", 0);
    EXPECT_LT(first("set_stop_rate", 0), y_leaves);
    EXPECT_LT(y_leaves, x_searches);
    EXPECT_LT(last("set_position", 1), x_searches);
    EXPECT_EQ(card.calls_of("v_move", 0).size(), 2u);
    EXPECT_EQ(card.calls_of("v_move", 1).size(), 3u);

    EXPECT_DOUBLE_EQ(card_inches(ax()), kHomeX);
    EXPECT_DOUBLE_EQ(card_inches(ay()), kHomeY);
    EXPECT_EQ(az().Get_Homed(), 1);
    EXPECT_EQ(ar().Get_Homed(), 1);
    EXPECT_TRUE(op.shown.empty());
}

TEST_F(GantryHomingTest, WithoutDrivenZAndROnlyXAndYAreSearched) {
    create_on_card();
    m().PackageTable.set(rec::z_and_r_driven, 0);
    ASSERT_GT(home(), 0);
    EXPECT_TRUE(card.commands_of(2).empty());
    EXPECT_TRUE(card.commands_of(3).empty());
    EXPECT_EQ(az().Get_Homed(), 1);
    EXPECT_EQ(ar().Get_Homed(), 1);
    EXPECT_FALSE(card.calls_of("v_move", 0).empty());
    EXPECT_FALSE(card.calls_of("v_move", 1).empty());

    // A move then takes the cup's height and rotation as given, without motion.
    ASSERT_GT(move(10, 9, 0.3, 0.125), 0);
    EXPECT_EQ(az().Current_Position(), 0.3);
    EXPECT_EQ(ar().Current_Position(), 0.125);
    EXPECT_TRUE(card.calls_of("start_move", 2).empty());
    EXPECT_TRUE(card.calls_of("start_move", 3).empty());
}

TEST_F(GantryHomingTest, AnOpenerNotUpIsToldAfterASecondAndHomingGoesOn) {
    create_on_card();
    m().PackageTable.set(rec::z_and_r_driven, 0);  // straight to the opener check
    board.set_input(11, false);
    op.expect("TimeOut at Socket Opener. Please check Sensors!", 1);
    int32_t told_at = 0;
    while_prompt_open([&] {
        told_at = clock.tick();
        board.set_input(11, true);
    });
    const int32_t start = clock.tick();
    ASSERT_GT(home(), 0);
    ASSERT_EQ(prompts(), (std::vector<std::string>{"[Attention] TimeOut at Socket Opener. Please check Sensors!"}));
    EXPECT_GT(Clock::elapsed(start, told_at), Cgantry::kOpenerWaitMs);
    EXPECT_LT(Clock::elapsed(start, told_at), Cgantry::kOpenerWaitMs + 50);
    EXPECT_EQ(g().Get_Homed(), 1);
    EXPECT_FALSE(card.calls_of("v_move", 0).empty());
}

TEST_F(GantryHomingTest, APauseRequestDuringHomingStopsItAndMoveRefusesUntilTheRunClearsIt) {
    create_on_card();
    m().PackageTable.set(rec::beeper, 0);
    // The first move homes; pause while X and Y are homing.
    for (int i = 0; i < 100000 && g().state().HomeCycle != 8; ++i) {
        ASSERT_EQ(g().move(12, 10, 0.1, 0.1, 0.25, 0.25), 0);
        pump.process_pending();
    }
    ASSERT_EQ(g().state().HomeCycle, 8);
    card.forget_calls();
    g().PauseRequest(VB_TRUE);
    EXPECT_EQ(g().move(12, 10, 0.1, 0.1, 0.25, 0.25), 0);
    for (int16_t a : {0, 1, 2, 3}) EXPECT_EQ(card.calls_of("set_e_stop", a).size(), 1u) << a;
    EXPECT_EQ(card.calls_of("enable_amplifier").size(), 4u);  // recovered
    const auto& s = g().state();
    EXPECT_EQ(s.stoppedWhileHoming, VB_TRUE);
    EXPECT_EQ(s.paused, VB_TRUE);
    EXPECT_EQ(s.Homed, 0);
    EXPECT_EQ(s.HomeCycle, 0);

    // Refused at once, without even asking the door interlock.
    m().core.door_stop = 5;
    EXPECT_EQ(g().move(12, 10, 0.1, 0.1, 0.25, 0.25), 99);
    EXPECT_EQ(m().core.door_stop, 5);
    g().PauseRequest(0);
    EXPECT_EQ(g().move(12, 10, 0.1, 0.1, 0.25, 0.25), 99);

    // The run window clears it: the next move homes from the start and then moves.
    g().stoppedWhileHoming(VB_FALSE);
    EXPECT_EQ(g().move(12, 10, 0.1, 0.1, 0.25, 0.25), 0);
    EXPECT_EQ(s.HomeCycle, 1);
    ASSERT_GT(move(12, 10, 0.1, 0.25), 0);
    EXPECT_EQ(g().Get_Homed(), 1);
    EXPECT_NEAR(card_inches(ax()), 12, 1e-6);
    EXPECT_NEAR(card_inches(ay()), 10, 1e-6);
}

TEST_F(GantryHomingTest, WhileTheDoorStopHoldsHomingStartsOver) {
    create_in_simulation();
    for (int i = 0; i < 6; ++i) g().perform_home();
    ASSERT_EQ(g().state().HomeCycle, 6);
    m().core.door_stop = VB_TRUE;
    EXPECT_EQ(g().perform_home(), 0);
    EXPECT_EQ(g().state().HomeCycle, 1);
    m().core.door_stop = VB_FALSE;
    EXPECT_EQ(home(), 10);
}

TEST_F(GantryHomingTest, AnErrorInAHomingStageStopsXYAndZAndUnhomesTheGantry) {
    create_on_card();
    m().PackageTable.set(rec::z_and_r_driven, 0);
    ASSERT_GT(home(), 0);
    // R is gone, as when the creation of the machine objects failed half-way.
    m().axis_r.reset();
    card.forget_calls();
    op.expect("Gantry: Error while homing! ", 1);
    EXPECT_EQ(g().perform_home(), 0);
    EXPECT_EQ(prompts(), (std::vector<std::string>{"[Attention] Gantry: Error while homing! "}));
    EXPECT_EQ(g().state().HomeCycle, 0);
    EXPECT_EQ(g().Get_Homed(), 0);
    for (int16_t a : {0, 1, 2}) EXPECT_EQ(card.calls_of("set_e_stop", a).size(), 1u) << a;
    for (Cservor* a : {&ax(), &ay(), &az()}) EXPECT_EQ(a->Get_Homed(), 0);
}

TEST_F(GantryHomingTest, TheDoorStopsTheGantryAndItResumesTheInterruptedMove) {
    create_on_card();
    ASSERT_GT(move(kHomeX, kHomeY, kTravel, 0), 0);
    // Interrupted while X and Y run.
    int calls = 0;
    while (!(card.moving(0) && card_inches(ax()) > 4) && calls++ < 100000) {
        ASSERT_EQ(g().move(15, 12, 0.1, 0.1, 0.25, 0.25), 0);
        pump.process_pending();
    }
    ASSERT_TRUE(card.moving(1));
    card.forget_calls();
    EXPECT_EQ(g().stopGantry(), VB_TRUE);
    for (int16_t a : {0, 1, 2, 3}) EXPECT_EQ(card.calls_of("set_e_stop", a).size(), 1u) << a;
    EXPECT_EQ(card.calls_of("controller_idle").size(), 2u);
    clock.advance(2000);
    EXPECT_FALSE(card.moving(0));
    EXPECT_FALSE(card.moving(1));
    const double stopped_x = card_inches(ax());
    EXPECT_LT(stopped_x, 15);

    g().resumeAfterStop();
    const auto& s = g().state();
    EXPECT_EQ(s.MoveCycle, 0);
    EXPECT_EQ(s.xy_sync_cycle, 0);
    // The nominal speeds again, not the scaled ones of the interrupted move.
    EXPECT_EQ(ax().AxisVelocity(), m().PackageTable[rec::axis_x.velocity]);
    EXPECT_EQ(ay().AxisVelocity(), m().PackageTable[rec::axis_y.velocity]);
    EXPECT_EQ(ay().AxisAcceleration(), m().PackageTable[rec::axis_y.acceleration]);
    EXPECT_DOUBLE_EQ(ax().Current_Position(), stopped_x);

    ASSERT_GT(move(15, 12, 0.1, 0.25), 0);
    EXPECT_NEAR(card_inches(ax()), 15, 1e-6);
    EXPECT_NEAR(card_inches(ay()), 12, 1e-6);
    EXPECT_NEAR(card_inches(az()), 0.1, 0.08);
    EXPECT_EQ(ar().Current_Position(), 0.25);
    const auto rows = log_rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].event, "Door opened! ");
    EXPECT_EQ(rows[0].comment, "Unknown");
    EXPECT_EQ(rows[1].event, "Door closed. ");
    EXPECT_EQ(rows[1].comment, "OK");
    EXPECT_TRUE(op.shown.empty());
}

TEST_F(GantryHomingTest, VacuumSensorSelfTest) {
    create_on_card();
    // When the sensor reports vacuum (input 10 active): never, always, while the suction
    // (output 51) is on, or after the suction has been on for 100 ms.
    enum class Vacuum { Never, Always, WithSuction, Late };
    struct Case {
        const char* name;
        Vacuum vacuum;
        vbool passed;
    } cases[] = {
        {"healthy", Vacuum::Never, VB_TRUE},
        {"stuck active", Vacuum::Always, VB_FALSE},
        {"active at once", Vacuum::WithSuction, VB_FALSE},
        {"active late", Vacuum::Late, VB_FALSE},
    };
    MachineTimer sensor;
    sensor.interval = 1;
    int32_t suction_since = 0;
    bool suction = false;
    Vacuum vacuum = Vacuum::Never;
    sensor.handler = [&] {
        const bool on = !board.line_high(51);
        if (on && !suction) suction_since = clock.tick();
        suction = on;
        bool active = vacuum == Vacuum::Always || (vacuum == Vacuum::WithSuction && on) ||
                      (vacuum == Vacuum::Late && on && Clock::elapsed(suction_since, clock.tick()) >= 100);
        board.set_input(10, active);
    };
    pump.add(sensor);
    pump.enable(sensor, true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        op.shown.clear();
        vacuum = c.vacuum;
        if (!c.passed) op.expect("Vacuum Sensor: Malefunction!!", 1);
        EXPECT_EQ(g().checkVacSensor(1), c.passed);
        EXPECT_EQ(op.shown.size(), c.passed ? 0u : 1u);
        EXPECT_TRUE(board.line_high(51));  // suction off afterwards
    }
    pump.remove(sensor);

    // In simulation it tells nothing and leaves the suction alone.
    m().Mquibo.io_bit(51, 0);
    m().core.hardware_simulation = VB_TRUE;
    const size_t accesses = board.log.size();
    EXPECT_EQ(g().checkVacSensor(1), VB_FALSE);
    EXPECT_EQ(board.log.size(), accesses);
    EXPECT_FALSE(board.line_high(51));
}

}  // namespace
