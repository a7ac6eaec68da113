/*
 * Drives the gantry's precisor and vision steps to their end on a simulated machine and checks
 * cycle states, axis positions, cup status and operator prompts. Both steps are polled: run calls
 * a lambda again and again until it returns nonzero, then gives back a positive count, or -1 if
 * its limit runs out first. Progress is kept in g().state(), so a lambda can sample it between
 * calls. The second fixture adds a simulated camera, whose inspection leaves offsets in the gantry
 * that a following put_device applies to the drop position.
 */
#include <gtest/gtest.h>

#include "TransferFixture.h"
#include "platform/SimulatedVision.h"
#include "stations/CVisionSystem.h"

namespace {

using Stages = std::vector<int16_t>;

class PreciseTest : public TransferTest {
protected:
    // Samples PreciseCycle before each call, so the list starts with the idle 0 and ends with the
    // state that the finishing call began in; the return to 0 does not appear.
    Stages precise_stages(int16_t cup, int* result) {
        Stages stages;
        *result = run([&] {
            // The empty check must come first, since back() on an empty vector is undefined.
            // Repeated polls in one state add a single entry.
            if (stages.empty() || stages.back() != g().state().PreciseCycle) stages.push_back(g().state().PreciseCycle);
            return g().precise_device(pic, cup);
        });
        return stages;
    }
};

TEST_F(PreciseTest, TheChipIsSetDownOnThePrecisorAndTakenUpAgain) {
    deck_in_simulation();
    m().PackageTable.set(rec::precisor_release_wait, 300);
    g().set_cup_status(1, NOT_TESTED);
    int calls = 0;
    const int32_t start = clock.tick();
    EXPECT_EQ(precise_stages(1, &calls), (Stages{0, 3, 4, 5, 6, 8, 9, 10}));
    EXPECT_GT(calls, 0);
    int16_t cup = 1;
    int16_t last = 0;
    // The assignment is also the lambda's return value, so the test keeps the very result that
    // ended the run.
    ASSERT_GT(run([&] { return last = g().precise_device(pic, cup); }), 0);
    EXPECT_EQ(last, 1);
    EXPECT_GT(clock.tick() - start, 300);
    // The argument of inches is a record number, as in inches(x_rec + 4) further down, not a
    // distance.
    EXPECT_EQ(ax().Current_Position(), inches(182));
    EXPECT_EQ(ay().Current_Position(), inches(183));
    EXPECT_EQ(az().Current_Position(), kTravel);
    EXPECT_EQ(g().cup_status(1), NOT_TESTED);
    EXPECT_EQ(g().state().PreciseCycle, 0);
}

TEST_F(PreciseTest, APrecisorInTheCrashZoneNeverLetsTheChipGo) {
    deck_on_card();
    ASSERT_GT(move(kHomeX, kHomeY, kTravel, 0), 0);
    // These outputs are active low: 0 on 51 switches the vacuum on, and 1 on 52 keeps the blow-off
    // shut.
    m().Mquibo.io_bit(51, 0);  // the cup holds the chip
    m().Mquibo.io_bit(52, 1);
    g().CRASHX(100);  // the precisor lies in the crash zone now
    g().CRASHY(100);
    g().set_cup_status(1, PASS);
    int16_t cup = 1;
    int16_t last = 0;
    // Starts at travel height and can only fall, so equality with kTravel at the end means that no
    // sample lay below it.
    double lowest = kTravel;
    op.expect("CRASH-Area", 1);
    EXPECT_GT(run([&] {
                  lowest = std::min(lowest, az().Current_Position());
                  return last = g().precise_device(pic, cup);
              }),
              0);
    // A refusal is nonzero too and ends the run with a positive count; this value is what tells it
    // from a finished cycle.
    EXPECT_EQ(last, Cgantry::kRefused);
    EXPECT_EQ(lowest, kTravel);
    EXPECT_EQ(ax().Current_Position(), kHomeX);
    EXPECT_EQ(g().cup_status(1), PASS);  // still held
    EXPECT_FALSE(board.line_high(51));   // the vacuum stays on
    EXPECT_TRUE(board.line_high(52));    // and nothing is blown off
    EXPECT_EQ(g().state().PreciseCycle, 0);
    EXPECT_EQ(m().core.alarm_level, ALARM_EXCHANGE);
    EXPECT_EQ(prompts(),
              (std::vector<std::string>{"[Attention] Destination in CRASH-Area!!!! System will be terminated."}));
}

TEST_F(PreciseTest, AVisionStationInTheCrashZoneIsNeverReachedNorPassed) {
    deck_on_card();
    ASSERT_GT(move(kHomeX, kHomeY, kTravel, 0), 0);
    g().CRASHX(100);  // the vision station lies in the crash zone now
    g().CRASHY(100);
    int16_t cup = 1;
    vbool last = 0;
    double lowest = kTravel;
    op.expect("CRASH-Area", 1);
    EXPECT_GT(run([&] {
                  lowest = std::min(lowest, az().Current_Position());
                  return last = g().precise_device_vision(pic, cup);
              }),
              0);
    // The vision step returns VB_TRUE for a refused move as well as for a finished one, so a
    // caller has to look at VisionResult to know whether the chip passed.
    EXPECT_EQ(last, VB_TRUE);
    EXPECT_EQ(lowest, kTravel);
    EXPECT_EQ(ax().Current_Position(), kHomeX);
    EXPECT_EQ(g().VisionResult(), "") << "not inspected is not passed";
    EXPECT_EQ(g().state().VisionCycle, 0);
    EXPECT_EQ(m().core.alarm_level, ALARM_EXCHANGE);
}

TEST_F(PreciseTest, AChipLostOnThePrecisorIsAskedAbout) {
    deck_on_card();
    struct Case {
        const char* name;
        int32_t vacuum_switches;
        int16_t cup;
        std::vector<int> answers;  // buttons: 1 Yes, 2 No
        int16_t cup_after;
    } cases[] = {
        {"not watched", 0, 1, {}, PASS},
        {"cup 2 is not watched", 1, 2, {}, PASS},
        {"given up", 1, 1, {2}, EMPTY},
        {"tried again, then given up", 1, 1, {1, 2}, EMPTY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        op.shown.clear();
        m().PackageTable.set(rec::vacuum_switches, c.vacuum_switches);
        // Set anew for each case, because giving up leaves the cup EMPTY.
        g().set_cup_status(c.cup, PASS);
        for (int b : c.answers) op.expect("Chip lost on Precisor !", b);
        int16_t cup = c.cup;
        int descents = 0;
        int16_t last = 0;
        const int result = run([&] {
            const int16_t r = g().precise_device(pic, cup);
            // Counts the step from state 5 to 6. Here last still holds the state after the
            // previous call, so it must be updated after this test.
            if (last == 5 && g().state().PreciseCycle == 6) ++descents;
            last = g().state().PreciseCycle;
            return r;
        });
        EXPECT_GT(result, 0);
        // One descent happens even without a question, and each Yes adds another: no answers give
        // max(1, 0) = 1, {2} gives 1 and {1, 2} gives 2.
        EXPECT_EQ(descents, static_cast<int>(std::max<size_t>(1, c.answers.size())));
        EXPECT_EQ(g().cup_status(c.cup), c.cup_after);
        EXPECT_EQ(prompts(), std::vector<std::string>(
                                 c.answers.size(),
                                 "[**** Alarm ****] Chip lost on Precisor !\rCheck Position of Chip and continue."));
        EXPECT_EQ(az().Current_Position(), kTravel);
    }
}

TEST_F(PreciseTest, InSimulationTheVisionStepOnlyWaitsAndKeepsTheLastValues) {
    deck_in_simulation();
    m().PackageTable.set(rec::vision_settle_time, 150);
    int16_t cup = 1;
    int32_t at_station = 0;
    const int calls = run([&] {
        const vbool r = g().precise_device_vision(pic, cup);
        // Zero marks the tick as not yet taken, so later polls in state 4 do not overwrite the
        // first one.
        if (g().state().VisionCycle == 4 && at_station == 0) at_station = clock.tick();
        return r;
    });
    ASSERT_GT(calls, 0);
    EXPECT_GE(clock.tick() - at_station, 150 + 200);
    EXPECT_EQ(g().state().VisionCycle, 0);
    EXPECT_EQ(g().VisionResult(), "");
    EXPECT_EQ(g().VisionOffsetX(), 0.0);
    // The cup stays down over the camera.
    EXPECT_EQ(ax().Current_Position(), inches(192));
    EXPECT_EQ(ay().Current_Position(), inches(193));
    EXPECT_EQ(az().Current_Position(), inches(194));
}

TEST_F(PreciseTest, TheVisionStepReturnsTrueAndHonoursAPause) {
    deck_in_simulation();
    int16_t cup = 1;
    vbool last = 0;
    ASSERT_GT(run([&] { return last = g().precise_device_vision(pic, cup); }), 0);
    EXPECT_EQ(last, VB_TRUE);
    // A pause asked for holds the gantry once the inspection has finished.
    g().PauseRequest(1);
    // The request does not cut this inspection short: it runs to its end, and the gantry is paused
    // afterwards.
    ASSERT_GT(run([&] { return g().precise_device_vision(pic, cup); }), 0);
    EXPECT_EQ(g().GetPaused(), VB_TRUE);
    // While paused the step never reports an end, so run gives up with -1, and VisionCycle stays 0
    // because no new inspection has begun.
    EXPECT_EQ(run([&] { return g().precise_device_vision(pic, cup); }, 300), -1);
    EXPECT_EQ(g().state().VisionCycle, 0);
}

}  // namespace

// ---- Vision alignment on the card, with a simulated camera --------------------------------------

namespace {

class VisionAlignTest : public TransferTest {
protected:
    void SetUp() override {
        deck_on_card();
        board.set_input(12, true);
        m().PackageTable.set(rec::opener_press_time, 50);
        m().settings.VisionSystem = "COGNEX";
        camera = std::make_unique<SimulatedVision>(m().paths);
        camera->program_runs(3);
        m().vision_library = camera.get();
        // Built last, when the settings and the library pointer reachable through m() are in
        // place.
        m().vision_link = std::make_unique<CVisionSystem>(m());
    }
    void TearDown() override {
        TransferTest::TearDown();
        // The machine holds a plain pointer to the camera, which dies with this fixture, so it is
        // pointed back at the machine's own library.
        m().vision_library = &m().no_vision_library;
    }
    // A failed ASSERT leaves this helper only; the calling test goes on.
    void inspect() {
        int16_t cup = 1;
        ASSERT_GT(run([&] { return g().precise_device_vision(pic, cup); }), 0);
    }
    std::unique_ptr<SimulatedVision> camera;
};

TEST_F(VisionAlignTest, AnInspectionKeepsTheOffsetsOfTheLastPassedChip) {
    m().PackageTable.set(rec::vision_min_score, 80);
    camera->world_scene = {0.25f, -0.125f, 36.0f, 1.0f, 95.0f, 0.0f};
    camera->pixel_scene[4] = 95.0f;
    inspect();
    EXPECT_EQ(g().VisionResult(), "PASS");
    EXPECT_EQ(g().VisionOffsetX(), 0.25);
    EXPECT_EQ(g().VisionOffsetY(), -0.125);
    // The scene's angle of 36 degrees is kept as a fraction of a turn: 36 / 360 = 0.1.
    EXPECT_EQ(g().VisionOffsetR(), 0.1);
    // The cup stays at the camera height.
    EXPECT_EQ(az().Current_Position(), inches(194));

    camera->world_scene = {0.5f, 0.5f, 0.0f, 1.0f, 50.0f, 0.0f};
    camera->pixel_scene[4] = 50.0f;
    inspect();
    // A score of 50 is under the minimum of 80: the result is cleared but the older offsets stay,
    // so they may be used only together with a PASS.
    EXPECT_EQ(g().VisionResult(), "");
    EXPECT_EQ(g().VisionOffsetX(), 0.25);
    EXPECT_EQ(g().VisionOffsetY(), -0.125);
    EXPECT_EQ(g().VisionOffsetR(), 0.1);
}

TEST_F(VisionAlignTest, APlaceIntoASocketIsCorrectedByTheTurnedOffsets) {
    m().PackageTable.set(rec::vision_min_score, 80);
    camera->world_scene = {0.25f, -0.125f, 36.0f, 1.0f, 95.0f, 0.0f};
    // The first case meets every condition for a correction; each of the others changes one of
    // them and must drop at the uncorrected place.
    struct Case {
        const char* name;
        int32_t vision_use;
        int16_t to, cup;
        double score;
        bool shifted;
    } cases[] = {
        {"socket", 1, 17, 1, 95, true}, {"correction off", 0, 17, 1, 95, false},    {"into a tray", 1, 1, 1, 95, false},
        {"cup 2", 1, 17, 2, 95, false}, {"failed inspection", 1, 17, 1, 10, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m().PackageTable.set(rec::vision_use, c.vision_use);
        // The score in world_scene stays at 95, so the case with 10 fails on the pixel score
        // alone.
        camera->pixel_scene[4] = static_cast<float>(c.score);
        // A fresh gantry forgets the offsets of the case before.
        m().gantry = std::make_unique<Cgantry>(m());
        inspect();
        set_socket(1, 1, EMPTY);
        g().set_cup_status(c.cup, NOT_TESTED);
        double drop_x = 0, drop_y = 0, drop_r = 0;
        const int result = run([&] {
            const int16_t r = g().put_device(pic, c.to, 1, c.cup, 1, Variant());
            // The axes are read while the cycle is in state 8, the last such poll winning, because
            // they may move on before the run ends.
            if (g().state().PutCycle == 8) {
                drop_x = ax().Current_Position();
                drop_y = ay().Current_Position();
                drop_r = ar().Current_Position();
            }
            return r;
        });
        ASSERT_GT(result, 0);
        const int x_rec = group_record(c.to, 0);
        const double rotation = inches(x_rec + 4);
        double x = 0, y = 0;
        if (c.to == 17)
            site(1).get_coordinates(1, x, y);
        else
            tray(1).get_coordinates(1, x, y);
        // The place's rotation (0.15 turn at the socket) is a quarter turn back from the
        // camera's: the offset (0.25, -0.125) becomes (0.125, 0.25).
        if (c.shifted) {
            EXPECT_NEAR(drop_x, x - 0.125, 1e-9);
            EXPECT_NEAR(drop_y, y - 0.25, 1e-9);
            // The turn is subtracted like the offsets: 0.15 - 0.1 leaves 0.05 at the socket. The
            // tolerance absorbs floating-point rounding, while the uncorrected cases below must
            // match exactly.
            EXPECT_NEAR(drop_r, rotation - 0.1, 1e-9);
        } else {
            EXPECT_EQ(drop_x, x);
            EXPECT_EQ(drop_y, y);
            EXPECT_EQ(drop_r, rotation);
        }
    }
}

}  // namespace
