/*
 * Drives the two gantry steps at the precisor, precise_device and precise_device_vision, by
 * calling them again and again through run until they report an end. Both keep their stage in
 * g().state().PutCycle and leave it at 0, so a second run can follow the first in the same test.
 * The checks compare the path of stages, the clock time used, the cup status, the prompts and the
 * final axis positions. The vacuum switch setting decides whether a lost chip leads to a prompt.
 */
#include <gtest/gtest.h>

#include "TransferFixture.h"

namespace {

using Stages = std::vector<int16_t>;

class PreciseTest : public TransferTest {
protected:
    // The stage is noted before each call, so the list begins with 0, the stage on entry, and the
    // closing return to 0 is not in it. A stage that lasts several calls appears once.
    Stages precise_stages(int16_t cup, int* result) {
        Stages stages;
        *result = run([&] {
            if (stages.empty() || stages.back() != g().state().PutCycle) stages.push_back(g().state().PutCycle);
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
    ASSERT_GT(run([&] { return last = g().precise_device(pic, cup); }), 0);
    EXPECT_EQ(last, 1);
    // The start was taken before the first of the two runs, so this span covers both.
    EXPECT_GT(clock.tick() - start, 300);
    EXPECT_EQ(ax().Current_Position(), inches(182));
    EXPECT_EQ(ay().Current_Position(), inches(183));
    EXPECT_EQ(az().Current_Position(), kTravel);
    EXPECT_EQ(g().cup_status(1), NOT_TESTED);
    EXPECT_EQ(g().state().PutCycle, 0);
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
        g().set_cup_status(c.cup, PASS);
        for (int b : c.answers) op.expect("Chip lost on Precisor !", b);
        int16_t cup = c.cup;
        int descents = 0;
        int16_t last = 0;
        const int result = run([&] {
            const int16_t r = g().precise_device(pic, cup);
            // A descent is counted when one call takes the stage from 5 to 6. With answers {1, 2}
            // the Yes repeats the descent and the No gives up, which makes two; without answers
            // there is still one, hence the maximum with 1 below.
            if (last == 5 && g().state().PutCycle == 6) ++descents;
            last = g().state().PutCycle;
            return r;
        });
        EXPECT_GT(result, 0);
        EXPECT_EQ(descents, static_cast<int>(std::max<size_t>(1, c.answers.size())));
        EXPECT_EQ(g().cup_status(c.cup), c.cup_after);
        EXPECT_EQ(prompts(), std::vector<std::string>(c.answers.size(),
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
        // Zero means not yet seen, so the time is kept from the first call that leaves the step in
        // stage 4. From there at least 350 ms must pass.
        if (g().state().PutCycle == 4 && at_station == 0) at_station = clock.tick();
        return r;
    });
    ASSERT_GT(calls, 0);
    EXPECT_GE(clock.tick() - at_station, 150 + 200);
    EXPECT_EQ(g().state().PutCycle, 0);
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
    ASSERT_GT(run([&] { return g().precise_device_vision(pic, cup); }), 0);
    EXPECT_EQ(g().GetPaused(), VB_TRUE);
    // The step that found the pause request still finished; this next one is held and never leaves
    // stage 0.
    EXPECT_EQ(run([&] { return g().precise_device_vision(pic, cup); }, 300), -1);
    EXPECT_EQ(g().state().PutCycle, 0);
}

}  // namespace
