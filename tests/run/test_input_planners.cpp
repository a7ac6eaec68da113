/*
 * Checks the planners that choose the next chip from the tube or tape input and where it goes: a
 * programming site, the marker, the label station or an output tray. Each test sets area statuses,
 * calls a planner directly and reads the outcome from the shared run state. A result of 1 means a
 * move was planned, and 21 means nothing can be picked up now. On success the from and goto fields
 * describe the move, while the found flags tell which half of the search succeeded.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "RunFixture.h"

namespace {

class InputPlannerTest : public RunTest {
protected:
    // Both inputs start with a chip waiting, in the tape pocket and in tube area 13, so a refusal
    // in a test comes from the condition that test sets up.
    void SetUp() override {
        deck(2, 100);
        io_mode(1);
        m().settings.TapeAdvanceInstalled = VB_TRUE;
        m().tape_area->Setstatus(1, NOT_TESTED);
        tube(13).set_input_tube_status(NOT_TESTED);
    }
    mod::Mrunning& mr() { return m().Mrunning; }
    // In these moves area 11 is the tape, 13 the tube, 9 the shuttle cups, 12 the label station, 1
    // to 3 the trays, and 17 upwards the sockets.
    struct Move {
        int16_t from_area, from_pos, goto_area, goto_pos;
        bool operator==(const Move&) const = default;
    };
    Move move() { return {run().from_area, run().from_pos, run().goto_area, run().goto_pos}; }
    void all_sockets(int16_t status) {
        for (int s = 1; s <= 2; ++s) set_socket(s, 1, status);
    }
};

TEST_F(InputPlannerTest, NoNewChipOnceTheLotHasAllItNeedsOrTheInputIsExhausted) {
    using Planner = std::function<int16_t()>;
    const std::vector<Planner> planners{
        [&] { return mr().planners.plan_tube_to_site(picture); },
        [&] { return mr().planners.plan_tube_to_marker(picture); },
        [&] { return mr().planners.plan_tape_to_site(picture); },
        [&] { return mr().planners.plan_tape_to_marker(picture); },
        [&] { return mr().planners.plan_tape_to_output_tray(picture); },
        [&] { return mr().planners.plan_tape_to_labeler(picture); },
    };
    // 5 is neither VB_TRUE nor VB_FALSE, so a planner that searched before checking the lot would
    // show up here.
    run().site_free_found = run().input_tube_chip_found = run().output_place_found = 5;  // none of them written
    for (int why = 0; why < 2; ++why) {
        if (why == 0) {
            // The chip still programming counts towards the lot: one wanted, one in work, so no
            // more are fetched.
            m().CStdJob->set_TotalChipsToDo(1);
            set_socket(1, 1, PROGRAMMING);
        } else {
            // With 100 wanted and the socket empty, only the exhausted input can cause the
            // refusal.
            m().CStdJob->set_TotalChipsToDo(100);
            set_socket(1, 1, EMPTY);
            run().input_exhausted = VB_TRUE;
        }
        for (size_t i = 0; i < planners.size(); ++i) {
            SCOPED_TRACE(testing::Message() << (why == 0 ? "quantity reached, planner " : "exhausted, planner ") << i);
            // Reset before each planner, or the 21 left by the previous one would satisfy the
            // check.
            run().RunCycle = 7;
            EXPECT_EQ(planners[i](), 21);
            EXPECT_EQ(run().RunCycle, 21);
        }
        // The first pass leaves this at 1 and the test never clears it, so the planners themselves
        // must set it back to 0.
        EXPECT_EQ(run().quantity_reached, why == 0 ? 1 : 0);
    }
    EXPECT_EQ(run().site_free_found, 5);
    EXPECT_EQ(run().input_tube_chip_found, 5);
    EXPECT_EQ(run().output_place_found, 5);
}

TEST_F(InputPlannerTest, TheTubeLoadNamesWhatIsMissing) {
    all_sockets(PROGRAMMING);  // no free socket
    run().input_tube_chip_found = 5;
    EXPECT_EQ(mr().planners.plan_tube_to_site(picture), 21);
    EXPECT_EQ(run().site_free_found, VB_FALSE);
    EXPECT_EQ(run().input_tube_chip_found, 5) << "untouched: a chip was found";

    all_sockets(EMPTY);
    tube(13).set_all_devices_same_status(ERROR_VACUUM);  // nothing comes out of its lanes
    run().site_free_found = VB_FALSE;
    EXPECT_EQ(mr().planners.plan_tube_to_site(picture), 21);
    EXPECT_EQ(run().input_tube_chip_found, VB_FALSE);

    tube(13).set_input_tube_status(NOT_TESTED);
    EXPECT_EQ(mr().planners.plan_tube_to_site(picture), 1);
    EXPECT_EQ(run().RunCycle, 1);
    EXPECT_EQ(run().site_free_found, VB_TRUE);
    EXPECT_EQ(run().input_tube_chip_found, VB_TRUE);
    EXPECT_EQ(run().from_area, 13);
    EXPECT_GT(run().from_pos, 0);
    // Either free socket is accepted; the test does not fix the search order.
    EXPECT_GE(run().goto_area, 17);
    EXPECT_EQ(run().goto_pos, 1);
}

TEST_F(InputPlannerTest, TapePlannersWaitForTheFeederAndTakeThePocketChip) {
    // A feed state other than 0 holds back both planners, although the pocket has a chip and the
    // destinations are free.
    run().tape_feed_state = 2;
    EXPECT_EQ(mr().planners.plan_tape_to_site(picture), 21);
    EXPECT_EQ(mr().planners.plan_tape_to_labeler(picture), 21);
    run().tape_feed_state = 0;

    EXPECT_EQ(mr().planners.plan_tape_to_site(picture), 1);
    EXPECT_EQ(move().from_area, 11);
    EXPECT_EQ(move().from_pos, 1);
    EXPECT_GE(move().goto_area, 17);

    m().tape_area->Setstatus(1, EMPTY);  // no chip in the pocket yet
    EXPECT_EQ(mr().planners.plan_tape_to_site(picture), 21);
    EXPECT_EQ(run().site_free_found, VB_TRUE) << "a site was found";
    m().tape_area->Setstatus(1, NOT_TESTED);

    EXPECT_EQ(mr().planners.plan_tape_to_labeler(picture), 1);
    EXPECT_EQ(move(), (Move{11, 1, 12, 1}));
    // A labelled chip still occupies the station, so the tape chip must wait.
    m().label_area->Setstatus(1, PASS);
    EXPECT_EQ(mr().planners.plan_tape_to_labeler(picture), 21);
}

TEST_F(InputPlannerTest, TheMarkerPlannersNeedAnEmptyCup) {
    EXPECT_EQ(mr().planners.plan_tape_to_marker(picture), 1);
    EXPECT_EQ(move().from_area, 11);
    EXPECT_EQ(move().goto_area, 9);
    EXPECT_GT(move().goto_pos, 0);
    EXPECT_EQ(mr().planners.plan_tube_to_marker(picture), 1);
    EXPECT_EQ(move().from_area, 13);
    EXPECT_EQ(move().goto_area, 9);

    // Both cups must be filled, since one empty cup would be enough for a plan.
    for (int cup : {1, 2}) m().shuttle_cups_area->Setstatus(cup, PASS);
    run().site_free_found = VB_FALSE;
    EXPECT_EQ(mr().planners.plan_tape_to_marker(picture), 21);
    EXPECT_EQ(run().site_free_found, VB_FALSE) << "left as it was";
    EXPECT_EQ(mr().planners.plan_tube_to_marker(picture), 21);
}

TEST_F(InputPlannerTest, JustTapeToTrayTakesThePocketToTheNextOutputPlace) {
    io_mode(2);
    m().tape_area->Setstatus(1, EMPTY);  // not looked at: an idle feeder means a chip is ready
    tray(2).set_all_devices_same_status(EMPTY);
    EXPECT_EQ(mr().planners.plan_tape_to_output_tray(picture), 1);
    EXPECT_EQ(move().from_area, 11);
    EXPECT_GE(move().goto_area, 1);
    EXPECT_LE(move().goto_area, 3);
    EXPECT_EQ(run().output_place_found, VB_TRUE);

    // The flag was VB_TRUE after the successful plan, so finding VB_FALSE afterwards proves that a
    // failed search writes it.
    for (int n = 1; n <= 3; ++n) tray(n).set_all_devices_same_status(PASS);
    EXPECT_EQ(mr().planners.plan_tape_to_output_tray(picture), 21);
    EXPECT_EQ(run().output_place_found, VB_FALSE);
}

}  // namespace
