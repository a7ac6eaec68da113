#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "GantryFixture.h"

namespace {

class GantryMoveTest : public GantryTest {
protected:
    struct Sample {
        int32_t tick;
        double x, y;
        int16_t cycle;
    };
    // The whole move on the card, with the head's place on the card after every call.
    std::vector<Sample> move_sampled(double x, double y, double z, double r) {
        std::vector<Sample> out;
        const int calls = run([&] {
            const int16_t result = g().move(x, y, z, z, r, r);
            out.push_back({clock.tick(), card_inches(ax()), card_inches(ay()), g().state().MoveCycle});
            return result;
        });
        EXPECT_GT(calls, 0);
        return out;
    }
    // The stages a move went through, in order, without repeats; the result of its last call.
    std::vector<int16_t> stages_of(double x, double y, double z, double r, int16_t* result = nullptr) {
        std::vector<int16_t> stages;
        run([&] {
            const int16_t res = g().move(x, y, z, z, r, r);
            if (stages.empty() || stages.back() != g().state().MoveCycle) stages.push_back(g().state().MoveCycle);
            if (result) *result = res;
            return res;
        });
        return stages;
    }
    void homed_in_simulation() {
        create_in_simulation();
        ASSERT_GT(home(), 0);
    }
    void homed_on_card() {
        create_on_card();
        ASSERT_GT(home(), 0);
        card.forget_calls();
    }
    double counts_x(double inches) { return -inches * 8000; }
    double counts_y(double inches) { return -inches * 8000; }

    // The whole move, timed on the virtual clock without the moments its prompts stood open.
    int32_t timed_move(double x, double y, double z, double r) {
        const int32_t start = clock.tick();
        int32_t prompting = 0;
        const int calls = run([&] {
            const size_t told = op.shown.size();
            const int32_t before = clock.tick();
            const int16_t result = g().move(x, y, z, z, r, r);
            if (op.shown.size() != told) prompting += Clock::elapsed(before, clock.tick());
            return result;
        });
        EXPECT_GT(calls, 0) << "the move never ended";
        return Clock::elapsed(start, clock.tick()) - prompting;
    }

    // Targets beyond the travel limits (X -0.5 .. 20, Y -0.5 .. 16, Z -0.1 .. 1.5, R -1 .. 1),
    // each from (10, 10) at travel height: each value beyond is told once, the head ends at the
    // limits, no axis faults, and the move takes no longer than the way to the limits does: in
    // simulation the slowest axis's own time to its limit and its overhead, on the card the
    // move asked straight to the limits.
    void targets_beyond_the_limits(bool on_card) {
        on_card ? homed_on_card() : homed_in_simulation();
        g().CRASHX(-100);  // no crash zone in the way
        g().CRASHY(-100);
        const auto told = [](bool above, const char* axis, const char* tried, const char* limit) {
            return std::string("[**** Alarm ****] ") + (above ? "Maximum" : "Minimum") + " Servo Position exceeded! " +
                   axis + "\rTried:" + tried + "Limit:" + limit +
                   "\rOperation will continue proceeding to the Limit...";
        };
        struct Place {
            double x, y, z, r;
        };
        struct Case {
            const char* name;
            Place asked, end;  // the end at the limits
            std::vector<std::string> prompts;
        } cases[] = {
            // The other axis moves a little: the shared profile must be the way to the limit's.
            {"X above", {1000, 12, kTravel, 0}, {20, 12, kTravel, 0}, {told(true, "Gantry X", "1000", "20")}},
            {"X below", {-1000, 12, kTravel, 0}, {-0.5, 12, kTravel, 0}, {told(false, "Gantry X", "-1000", "-0.5")}},
            {"Y above", {12, 1000, kTravel, 0}, {12, 16, kTravel, 0}, {told(true, "Gantry Y", "1000", "16")}},
            {"Y below", {12, -1000, kTravel, 0}, {12, -0.5, kTravel, 0}, {told(false, "Gantry Y", "-1000", "-0.5")}},
            {"both above",
             {1000, 30, kTravel, 0},
             {20, 16, kTravel, 0},
             {told(true, "Gantry X", "1000", "20"), told(true, "Gantry Y", "30", "16")}},
            {"both below",
             {-1000, -30, kTravel, 0},
             {-0.5, -0.5, kTravel, 0},
             {told(false, "Gantry X", "-1000", "-0.5"), told(false, "Gantry Y", "-30", "-0.5")}},
            {"X above, Y below",
             {30, -3, kTravel, 0},
             {20, -0.5, kTravel, 0},
             {told(true, "Gantry X", "30", "20"), told(false, "Gantry Y", "-3", "-0.5")}},
            {"Z above", {10, 10, 5, 0}, {10, 10, 1.5, 0}, {told(true, "SMAC Cup1 Z", "5", "1.5")}},
            {"Z below", {10, 10, -5, 0}, {10, 10, -0.1, 0}, {told(false, "SMAC Cup1 Z", "-5", "-0.1")}},
            {"R above", {10, 10, kTravel, 3}, {10, 10, kTravel, 1}, {told(true, "SMAC Cup1 R", "3", "1")}},
            {"R below", {10, 10, kTravel, -3}, {10, 10, kTravel, -1}, {told(false, "SMAC Cup1 R", "-3", "-1")}},
        };
        // An axis's simulated way, over at the millisecond after its end.
        const auto ms = [](const Cservor& a, double from, double to) {
            if (from == to) return 0;
            return static_cast<int32_t>(
                       std::nearbyint(a.MoveTime(from, to) * 500 + a.SimulatedMovementOverheadTime())) +
                   1;
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            ASSERT_GT(move(10, 10, kTravel, 0), 0);
            int32_t way_to_the_limits = 0;
            if (on_card) {
                way_to_the_limits = timed_move(c.end.x, c.end.y, c.end.z, c.end.r);
                ASSERT_GT(move(10, 10, kTravel, 0), 0);
            } else {
                way_to_the_limits = std::max(
                    {ms(ax(), 10, c.end.x), ms(ay(), 10, c.end.y), ms(az(), kTravel, c.end.z), ms(ar(), 0, c.end.r)});
            }
            op.shown.clear();
            for (const auto& p : c.prompts) op.expect(p.substr(std::string("[**** Alarm ****] ").size()), 1);
            const int32_t took = timed_move(c.asked.x, c.asked.y, c.asked.z, c.asked.r);
            EXPECT_EQ(prompts(), c.prompts);
            op.script.clear();  // each case on its own
            EXPECT_EQ(ax().TheError(), 0);
            EXPECT_EQ(ay().TheError(), 0);
            EXPECT_EQ(ax().Current_Position(), c.end.x);
            EXPECT_EQ(ay().Current_Position(), c.end.y);
            EXPECT_EQ(az().Current_Position(), c.end.z);
            EXPECT_EQ(ar().Current_Position(), c.end.r);
            if (on_card) {
                EXPECT_NEAR(card_inches(ax()), c.end.x, 1e-9);
                EXPECT_NEAR(card_inches(ay()), c.end.y, 1e-9);
            }
            EXPECT_LE(took, way_to_the_limits);
            // The nominal speeds again afterwards.
            EXPECT_EQ(ax().AxisVelocity(), 80000);
            EXPECT_EQ(ay().AxisVelocity(), 80000);
        }
        for (const auto& row : log_rows()) EXPECT_EQ(row.event.find("Motion Error"), std::string::npos) << row.event;
    }
};

using Stages = std::vector<int16_t>;

TEST_F(GantryMoveTest, EachMoveTakesOnlyTheStagesItNeeds) {
    homed_in_simulation();
    struct Case {
        const char* name;
        double x, y, z, r;
        Stages stages;
        int calls;  // of the same move once more; 0: not tried
    } cases[] = {
        {"already there", kHomeX, kHomeY, 0, 0, {1, 7, 8, 0}, 4},
        {"Z only", kHomeX, kHomeY, 0.3, 0, {1, 7, 8, 0}, 0},
        // No opener wait and no crash check when X and Y stay.
        {"R only", kHomeX, kHomeY, 0.3, 0.25, {1, 2, 4, 5, 6, 7, 8, 0}, 0},
        // R is there before X and Y.
        {"X and Y", 12, 10, 0.1, 0.25, {1, 2, 3, 4, 6, 7, 8, 0}, 0},
        {"back", kHomeX, kHomeY, 0, 0, {1, 2, 3, 4, 6, 7, 8, 0}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int16_t result = 0;
        const Stages stages = stages_of(c.x, c.y, c.z, c.r, &result);
        EXPECT_EQ(stages, c.stages);
        EXPECT_EQ(result, 1);
        if (c.calls) {
            EXPECT_EQ(run([&] { return g().move(c.x, c.y, c.z, c.z, c.r, c.r); }), c.calls);
        }
        EXPECT_EQ(ax().Current_Position(), c.x);
        EXPECT_EQ(ay().Current_Position(), c.y);
        EXPECT_EQ(az().Current_Position(), c.z);
        EXPECT_EQ(ar().Current_Position(), c.r);
        EXPECT_EQ(g().state().xy_sync_cycle, 0);
    }
}

// A step whose condition holds goes on at once: a move takes the time of its axes (each
// simulated move over at the millisecond after its end) and not a moment more for its stages,
// however many calls they take.
TEST_F(GantryMoveTest, AMoveTakesTheTimeOfItsAxesAndNothingForItsSteps) {
    homed_in_simulation();
    ASSERT_GT(move(kHomeX, kHomeY, kTravel, 0), 0);
    const auto ms = [](const Cservor& a, double from, double to) {
        return static_cast<int32_t>(std::nearbyint(a.MoveTime(from, to) * 500 + a.SimulatedMovementOverheadTime())) + 1;
    };
    struct Case {
        const char* name;
        double x, z, r;
        int32_t takes;
    } cases[] = {
        {"X", 10.5, kTravel, 0, ms(ax(), kHomeX, 10.5)},
        {"X, then Z down", kHomeX, 0.1, 0, ms(ax(), 10.5, kHomeX) + ms(az(), kTravel, 0.1)},
        {"Z up, R, Z down", kHomeX, 0.1, 0.25, ms(az(), 0.1, kTravel) + ms(ar(), 0, 0.25) + ms(az(), kTravel, 0.1)},
        {"Z up, X beside R", 10.5, kTravel, 0,
         ms(az(), 0.1, kTravel) + std::max(ms(ax(), kHomeX, 10.5), ms(ar(), 0.25, 0))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t start = clock.tick();
        EXPECT_GT(move(c.x, kHomeY, c.z, c.r), 6);
        EXPECT_EQ(Clock::elapsed(start, clock.tick()), c.takes);
        EXPECT_EQ(ax().Current_Position(), c.x);
        EXPECT_EQ(az().Current_Position(), c.z);
        EXPECT_EQ(ar().Current_Position(), c.r);
    }
}

TEST_F(GantryMoveTest, TheCupRisesFirstTurnsWhileXAndYRunAndIsLoweredLast) {
    homed_on_card();
    int32_t arrived = -1;
    run([&] {
        const int16_t result = g().move(12, 10, 0.1, 0.1, 0.25, 0.25);
        if (arrived < 0 && std::fabs(card_inches(ax()) - 12) < 1e-9 && std::fabs(card_inches(ay()) - 10) < 1e-9)
            arrived = clock.tick();
        return result;
    });
    const auto z = card.calls_of("start_move", 2);
    const auto r = card.calls_of("start_move", 3);
    const auto x = card.calls_of("start_s_move", 0);
    const auto y = card.calls_of("start_s_move", 1);
    ASSERT_EQ(z.size(), 2u);
    ASSERT_EQ(r.size(), 1u);
    ASSERT_EQ(x.size(), 1u);
    ASSERT_EQ(y.size(), 1u);
    EXPECT_EQ(z[0].args[0], kTravel * 20000);
    EXPECT_EQ(z[1].args[0], 0.1 * 20000);
    EXPECT_EQ(r[0].args[0], 0.25 * 2000);
    EXPECT_EQ(x[0].args[0], counts_x(12));
    EXPECT_EQ(y[0].args[0], counts_y(10));
    // Up before X and Y start, both of them at once with the turn, down once they are there.
    EXPECT_LT(z[0].tick, x[0].tick);
    EXPECT_EQ(x[0].tick, y[0].tick);
    EXPECT_LE(std::abs(Clock::elapsed(r[0].tick, x[0].tick)), 2);
    ASSERT_GE(arrived, 0);
    EXPECT_GE(Clock::elapsed(arrived, z[1].tick), 0);
    // The opener was released on the way.
    EXPECT_TRUE(board.line_high(50));
}

TEST_F(GantryMoveTest, XAndYRunOnAStraightLineAndArriveTogether) {
    homed_on_card();
    struct Case {
        const char* name;
        double x, y;
    } cases[] = {
        {"X long, Y short", 10.5, 9}, {"Y long, X short", 1.5, 15.5}, {"diagonal", 8.5, 12},
        {"X only", 10.5, kHomeY},     {"Y only", kHomeX, 14},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(move(kHomeX, kHomeY, kTravel, 0), 0);
        const auto samples = move_sampled(c.x, c.y, kTravel, 0);
        const double dx = c.x - kHomeX, dy = c.y - kHomeY, length = std::hypot(dx, dy);
        double worst = 0;
        int32_t x_there = -1, y_there = -1;
        for (const auto& s : samples) {
            worst = std::max(worst, std::fabs((s.x - kHomeX) * dy - (s.y - kHomeY) * dx) / length);
            if (x_there < 0 && std::fabs(s.x - c.x) < 1e-9) x_there = s.tick;
            if (y_there < 0 && std::fabs(s.y - c.y) < 1e-9) y_there = s.tick;
        }
        EXPECT_LT(worst, 0.001);
        if (dx != 0 && dy != 0) {
            EXPECT_LE(std::abs(Clock::elapsed(x_there, y_there)), 1);
        }
        EXPECT_NEAR(card_inches(ax()), c.x, 1e-9);
        EXPECT_NEAR(card_inches(ay()), c.y, 1e-9);
        // The nominal speeds again afterwards.
        EXPECT_EQ(ax().AxisVelocity(), 80000);
        EXPECT_EQ(ax().AxisAcceleration(), 400000);
        EXPECT_EQ(ay().AxisVelocity(), 80000);
        EXPECT_EQ(ay().AxisAcceleration(), 400000);
        EXPECT_EQ(ax().AxisJerk(), 8e6);
        EXPECT_EQ(ay().AxisJerk(), 8e6);
    }
}

TEST_F(GantryMoveTest, TheFasterAxisTakesTheSlowerOnesProfileScaledByTheDistances) {
    homed_in_simulation();
    g().CRASHX(-100);  // no crash zone in the way
    // X and Y nominal: 10 in/s, 50 in/s^2 (8000 counts/in): 1 inch to full speed.
    struct Case {
        const char* name;
        double dx, dy, r;
        double vx, accx, vy, accy;  // counts/s, counts/s^2 while they run
    } cases[] = {
        // Y's triangle of 1 inch runs X's 10-inch trapezoid scaled by 1/10.
        {"X trapezoid, Y triangle", 10, 1, 0, 80000, 400000, 8000, 40000},
        {"Y trapezoid, X triangle", 1, 10, 0, 8000, 40000, 80000, 400000},
        {"both trapezoids", 4, 2, 0, 80000, 400000, 40000, 200000},
        // Both triangles: the slower one's velocity becomes the peak it reaches.
        {"both triangles", 1, 0.5, 0, 8000 * std::sqrt(50.0), 400000, 4000 * std::sqrt(50.0), 200000},
        {"only Y", 0, 3, 0, 80000, 400000, 80000, 400000},
        {"only R", 0, 0, 0.25, 80000, 400000, 80000, 400000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ax().set_current_position(2);
        ay().set_current_position(3);
        const double tx = 2 + c.dx, ty = 3 + c.dy;
        bool seen = false;
        run([&] {
            const int16_t result = g().move(tx, ty, kTravel, kTravel, c.r, c.r);
            if (!seen && g().state().xy_sync_cycle == 1) {
                seen = true;
                EXPECT_NEAR(ax().AxisVelocity(), c.vx, 1e-6);
                EXPECT_NEAR(ax().AxisAcceleration(), c.accx, 1e-6);
                EXPECT_NEAR(ay().AxisVelocity(), c.vy, 1e-6);
                EXPECT_NEAR(ay().AxisAcceleration(), c.accy, 1e-6);
                EXPECT_NEAR(ax().AxisJerk(), 4 * c.accx * c.accx / c.vx, 1e-3);
                EXPECT_NEAR(ay().AxisJerk(), 4 * c.accy * c.accy / c.vy, 1e-3);
            }
            return result;
        });
        EXPECT_TRUE(seen);
        // In simulation too the two arrive together.
        if (c.dx != 0 && c.dy != 0) {
            EXPECT_EQ(ax().state().sim_end_tick, ay().state().sim_end_tick);
        }
        EXPECT_EQ(ax().Current_Position(), tx);
        EXPECT_EQ(ay().Current_Position(), ty);
        EXPECT_EQ(ax().AxisVelocity(), 80000);
        EXPECT_EQ(ay().AxisAcceleration(), 400000);
    }
}

TEST_F(GantryMoveTest, ATargetBeyondALimitIsToldOnceAndEndsAtTheLimitInTheTimeOfTheWayThereInSimulation) {
    targets_beyond_the_limits(false);
}

TEST_F(GantryMoveTest, ATargetBeyondALimitIsToldOnceAndEndsAtTheLimitInTheTimeOfTheWayThereOnTheCard) {
    targets_beyond_the_limits(true);
}

// A caller that asks for another height while the move runs (before the cup goes down) gets
// that height: the move keeps where it held its target only while the target stays the same,
// tells each new value beyond a limit (X to 20, Z -0.1 .. 1.5) once, and a value asked again,
// or a value of another axis, not again.
TEST_F(GantryMoveTest, AHeightChangedWhileTheMoveRunsIsHeldAnewAndToldOnceAValue) {
    homed_in_simulation();
    g().CRASHX(-100);
    g().CRASHY(-100);
    const auto told = [](bool above, const char* axis, const char* tried, const char* limit) {
        return std::string("[**** Alarm ****] ") + (above ? "Maximum" : "Minimum") + " Servo Position exceeded! " +
               axis + "\rTried:" + tried + "Limit:" + limit + "\rOperation will continue proceeding to the Limit...";
    };
    const std::string z_5 = told(false, "SMAC Cup1 Z", "-5", "-0.1");
    struct Case {
        const char* name;
        double x;
        double first, then;  // the height of the first two calls, and of every call after them
        double end_x, end_z;
        std::vector<std::string> prompts;
    } cases[] = {
        {"within, then another", 12, 0.5, 0.3, 12, 0.3, {}},
        {"within, then beyond", 12, 0.5, -5, 12, -0.1, {z_5}},
        {"beyond, then the same", 12, -5, -5, 12, -0.1, {z_5}},
        {"beyond, then another beyond", 12, -5, -6, 12, -0.1, {z_5, told(false, "SMAC Cup1 Z", "-6", "-0.1")}},
        {"beyond, then within", 12, -5, 0.4, 12, 0.4, {z_5}},
        {"X beyond, then another height", 1000, 0.5, 0.3, 20, 0.3, {told(true, "Gantry X", "1000", "20")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(move(10, 10, kTravel, 0), 0);
        op.shown.clear();
        op.script.clear();
        for (size_t i = 0; i < c.prompts.size(); ++i) op.expect("Servo Position exceeded", 1);
        int calls = 0;
        ASSERT_GT(run([&] {
                      const double z = ++calls <= 2 ? c.first : c.then;
                      return g().move(c.x, 12, z, z, 0, 0);
                  }),
                  2);
        EXPECT_EQ(prompts(), c.prompts);
        EXPECT_EQ(ax().Current_Position(), c.end_x);
        EXPECT_EQ(ay().Current_Position(), 12);
        EXPECT_EQ(az().Current_Position(), c.end_z);
    }
}

// The crash check takes the place where the move ends: the straight path to X's limit cuts the
// zone and goes round its corner, though the straight path to the X asked for would pass it.
TEST_F(GantryMoveTest, APathToALimitThroughTheCrashZoneGoesRoundItsCorner) {
    homed_on_card();
    ASSERT_GT(move(kHomeX, 12, kTravel, 0), 0);
    g().CRASHX(15);
    g().CRASHY(10);
    card.forget_calls();
    op.expect("Maximum Servo Position exceeded! Gantry X\rTried:1000Limit:20\r", 1);
    bool entered = false;
    run([&] {
        const int16_t result = g().move(1000, 0, kTravel, kTravel, 0, 0);
        entered |= card_inches(ax()) <= 15 && card_inches(ay()) <= 10;
        return result;
    });
    std::vector<double> x_targets;
    for (const auto& call : card.calls_of("start_s_move", 0)) x_targets.push_back(call.args[0] / -8000);
    EXPECT_EQ(x_targets, (std::vector<double>{15 + Cgantry::kDetour, 20}));
    EXPECT_FALSE(entered);
    EXPECT_EQ(op.shown.size(), 1u);
    EXPECT_NEAR(card_inches(ax()), 20, 1e-9);
    EXPECT_NEAR(card_inches(ay()), 0, 1e-9);
}

TEST_F(GantryMoveTest, CrashCheckOfTargetsAndPaths) {
    homed_in_simulation();
    g().CRASHX(10);
    g().CRASHY(10);
    struct Case {
        double px, py, x, y;
        int16_t result;
    } cases[] = {
        {0, 20, 11, 0, 3},  // the straight path cuts the zone
        {0, 20, 30, 9, 0},  // passes above its corner
        {20, 0, 0, 11, 3},
        {20, 0, 9, 30, 0},
        {0, 20, 20, 0, 3},    // through the corner itself
        {0, 20, 10, 10, -1},  // the corner is in the zone
        {20, 20, 5, 5, -1},
        {20, 20, 11, 0, 0},  // from outside both kinds: no check of the path
        {5, 5, 20, 20, 0},   // starting in the zone is not treated specially
        // Level with the corner: a right angle; such a path never enters the zone.
        {0, 20, 11, 10, 0},
        {20, 10, 0, 11, 0},
        {0, 10.5, 30, 10, 0},
        {0, 30, 10.5, 10, 0},
        // Beyond X's limit (20): the path to where the head ends, at (20, 0), cuts the zone.
        {0, 20, 1000, 0, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.px << ", " << c.py << ") to (" << c.x << ", " << c.y << ")");
        ax().set_current_position(c.px);
        ay().set_current_position(c.py);
        EXPECT_EQ(g().CheckCRASHMove(c.x, c.y), c.result);
    }
}

TEST_F(GantryMoveTest, ATargetInTheCrashZoneIsRefusedWithTheCupAtTravelHeight) {
    homed_in_simulation();
    op.expect("Destination in CRASH-Area!!!! System will be terminated.", 1);
    int told_on = 0, calls = 0;
    const int finished_on = run([&] {
        ++calls;
        const int16_t result = g().move(3, 2, 0.1, 0.1, 0.25, 0.25);
        if (!told_on && !op.shown.empty()) told_on = calls;
        return result;
    });
    EXPECT_EQ(prompts(),
              (std::vector<std::string>{"[Attention] Destination in CRASH-Area!!!! System will be terminated."}));
    EXPECT_EQ(finished_on, told_on + 1);
    EXPECT_EQ(ax().Current_Position(), kHomeX);
    EXPECT_EQ(ay().Current_Position(), kHomeY);
    EXPECT_EQ(az().Current_Position(), kTravel);
    EXPECT_EQ(ar().Current_Position(), 0);
    EXPECT_EQ(g().state().MoveCycle, 0);
}

TEST_F(GantryMoveTest, APathThroughTheCrashZoneGoesRoundItsCorner) {
    homed_on_card();
    struct Case {
        const char* name;
        double x, y;
        std::vector<double> x_targets;  // inches of the X moves started on the card
    } cases[] = {
        {"cuts the zone", 6, 1, {kCrashX + Cgantry::kDetour, 6}},
        {"passes it", 12, 2, {12}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(move(kHomeX, kHomeY, kTravel, 0), 0);
        card.forget_calls();
        bool detour_seen = false;
        bool entered = false;
        run([&] {
            const int16_t result = g().move(c.x, c.y, 0.1, 0.1, 0, 0);
            detour_seen |= g().state().crash_detour != 0;
            const double hx = card_inches(ax()), hy = card_inches(ay());
            entered |= hx <= kCrashX && hy <= kCrashY;
            return result;
        });
        std::vector<double> x_targets;
        for (const auto& call : card.calls_of("start_s_move", 0)) x_targets.push_back(call.args[0] / -8000);
        EXPECT_EQ(x_targets, c.x_targets);
        EXPECT_EQ(detour_seen, c.x_targets.size() > 1);
        EXPECT_FALSE(entered);
        EXPECT_EQ(g().state().crash_detour, VB_FALSE);
        EXPECT_NEAR(card_inches(ax()), c.x, 1e-9);
        EXPECT_NEAR(card_inches(ay()), c.y, 1e-9);
    }
}

TEST_F(GantryMoveTest, AnOpenerNotUpIsToldOnceAndTheMoveStillKeepsOutOfTheCrashZone) {
    homed_on_card();
    struct Case {
        const char* name;
        double x, y;
        std::vector<std::string> prompts;
        double end_x, end_y;
    } cases[] = {
        {"round the corner", 6, 1, {"[Attention] TimeOut at Socket Opener. Please check Sensors!"}, 6, 1},
        {"into the zone",
         3,
         2,
         {"[Attention] TimeOut at Socket Opener. Please check Sensors!",
          "[Attention] Destination in CRASH-Area!!!! System will be terminated."},
         kHomeX,
         kHomeY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // From above the zone's corner, away from it.
        board.set_input(11, true);
        ASSERT_GT(move(kHomeX, kHomeY, kTravel, 0), 0);
        board.set_input(11, false);
        op.shown.clear();
        for (const auto& p : c.prompts) op.expect(p.substr(12), 1);
        const int32_t start = clock.tick();
        int32_t told_at = -1;
        run([&] {
            const int16_t result = g().move(c.x, c.y, 0.1, 0.1, 0, 0);
            if (told_at < 0 && !op.shown.empty()) told_at = clock.tick();
            return result;
        });
        EXPECT_EQ(prompts(), c.prompts);
        EXPECT_GT(Clock::elapsed(start, told_at), Cgantry::kOpenerWaitMs);
        EXPECT_NEAR(card_inches(ax()), c.end_x, 1e-9);
        EXPECT_NEAR(card_inches(ay()), c.end_y, 1e-9);
    }
}

TEST_F(GantryMoveTest, AnAxisThatStallsIsToldAndTheMoveEndsAfterItsHoming) {
    homed_on_card();
    card.stall(0, true);
    op.expect("Motion Error on Servo: 0", 1);  // YES, HOME and continue
    while_prompt_open([&] { card.stall(0, false); });
    const int32_t start = clock.tick();
    ASSERT_GT(move(12, 10, 0.1, 0), 0);
    ASSERT_EQ(op.shown.size(), 1u);
    EXPECT_EQ(op.shown[0].caption, "**** Alarm ****");
    EXPECT_GT(Clock::elapsed(start, clock.tick()), 5000);
    EXPECT_EQ(ax().Get_Homed(), 1);
    EXPECT_NEAR(card_inches(ax()), 12, 1e-9);
    EXPECT_NEAR(card_inches(ay()), 10, 1e-9);
    const auto rows = log_rows();
    ASSERT_EQ(rows.size(), 2u);  // the fault and the homing after it
    EXPECT_EQ(rows[0].event.rfind("Motion Error on Servo: 0", 0), 0u);
    EXPECT_EQ(rows[0].comment, "Error");
    EXPECT_EQ(rows[1].comment, "Error");
}

}  // namespace
