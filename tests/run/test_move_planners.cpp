/*
 * Checks the planners that choose the gantry's next move. A planner looks at the sockets, trays,
 * tubes or shuttle cups and either writes a source and a destination into m().run and returns 1,
 * or returns 21 when there is nothing to carry; the idle planner returns 27 for a waiting
 * position. Planners also leave found, full and waiting flags in m().run that outlive the call, so
 * tests set them by hand where an old value could hide a result. In the expected moves a site's
 * area is its number plus 16, so site 2 is area 18, while trays 1 to 3 and tubes 13 to 16 keep
 * their own numbers.
 */
#include <gtest/gtest.h>

#include "TransferFixture.h"
#include "jobs/CStdJob.h"
#include "stations/CStandAlloneSystem.h"

namespace {

// A copy of the four move fields, so that a whole move can be compared at once. Equal source and
// destination mean a chip seated again in its socket, or a place to wait.
struct Move {
    int16_t from_area, from_pos, goto_area, goto_pos;
    bool operator==(const Move&) const = default;
};

// GoogleTest prints a Move through this operator when a comparison fails. It has to stay in the
// namespace of Move to be found.
std::ostream& operator<<(std::ostream& os, const Move& mv) {
    return os << mv.from_area << "/" << mv.from_pos << " -> " << mv.goto_area << "/" << mv.goto_pos;
}

// The planners over the whole deck in hardware simulation; every socket starts disabled.
class PlannerTest : public TransferTest {
protected:
    void SetUp() override {
        deck_in_simulation();
        // With every socket disabled, a planner finds only the sockets a test opens, so the
        // expected move is unambiguous.
        for (int s = 1; s <= areas::kProgrammers; ++s)
            for (int k = 1; k <= site(s).TotalDevice(); ++k) set_socket(s, k, DISABLED_9);
        for (int n = 1; n <= 4; ++n) tray(n).set_all_devices_same_status(EMPTY);
        m().settings.tray_count = 3;
        tray(3).SetArrayFunction(2);  // the fail tray
        // Far more chips than a test moves, so the lot's quantity does not end a plan unless a
        // test asks for it.
        m().CStdJob->set_TotalChipsToDo(1000);
        m().run.chips_to_start = 1000;
    }
    mod::Mrunning& r() { return m().Mrunning; }
    // Reads the fields as they stand and cannot tell whether the last call planned anything, so
    // check the planner's result first.
    Move move() { return {m().run.from_area, m().run.from_pos, m().run.goto_area, m().run.goto_pos}; }
    // Every socket of site 2 (area 18, four sockets) in one status.
    void fill_site_2(int16_t status) {
        for (int k = 1; k <= 4; ++k) set_socket(2, k, status);
    }
};

TEST_F(PlannerTest, TrayToSiteNeedsAChipASiteAndAnOpenLot) {
    auto& run = m().run;
    // The last two rows have no chip in the tray, yet the chip flag stays true: a closed lot is
    // noticed before the search. In the row with neither chip nor site both flags fall, so one
    // failed search does not skip the other.
    struct Case {
        const char* name;
        bool chip, site, quantity_reached, exhausted;
        int16_t result;
        vbool chip_found, site_found;  // flags after the call; both start true
    } cases[] = {
        {"a move", true, true, false, false, 1, VB_TRUE, VB_TRUE},
        {"no chip: the chip flag falls, the site flag stays", false, true, false, false, 21, VB_FALSE, VB_TRUE},
        {"no site", true, false, false, false, 21, VB_TRUE, VB_FALSE},
        {"no site and no chip: both flags fall", false, false, false, false, 21, VB_FALSE, VB_FALSE},
        {"quantity reached: flags untouched", false, false, true, false, 21, VB_TRUE, VB_TRUE},
        {"input exhausted: flags untouched", false, false, false, true, 21, VB_TRUE, VB_TRUE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tray(1).set_all_devices_same_status(c.chip ? NOT_TESTED : EMPTY);
        set_socket(4, 1, c.site ? EMPTY : DISABLED_9);
        run.quantity_reached = c.quantity_reached ? 1 : 0;
        m().lot.chips_done = c.quantity_reached ? m().CStdJob->TotalChipsToDo() : 0;
        run.input_exhausted = vb(c.exhausted);
        // Raised again for each case, because an earlier row may have lowered them and a stale
        // false would look like a result.
        run.input_tray_chip_found = VB_TRUE;
        run.site_free_found = VB_TRUE;
        // Neither 1 nor 21, so the check below proves that the planner wrote the cycle itself.
        run.RunCycle = 4;
        EXPECT_EQ(r().planners.plan_tray_to_site(pic), c.result);
        EXPECT_EQ(run.RunCycle, c.result);
        EXPECT_EQ(run.input_tray_chip_found, c.chip_found);
        EXPECT_EQ(run.site_free_found, c.site_found);
        if (c.result == 1) {
            EXPECT_EQ(move().from_area, 1);
            EXPECT_GT(move().from_pos, 0);
            EXPECT_EQ(move().goto_area, 20);
            EXPECT_EQ(move().goto_pos, 1);
        }
    }
}

TEST_F(PlannerTest, SiteToOutputTrayAndPassTubeWriteTheirFlags) {
    auto& run = m().run;
    EXPECT_EQ(r().planners.plan_site_to_output_tray(pic), 21);
    set_socket(5, 1, PASS);
    EXPECT_EQ(r().planners.plan_site_to_output_tray(pic), 1);
    EXPECT_EQ(run.output_place_found, VB_TRUE);
    EXPECT_EQ(move().from_area, 21);
    EXPECT_NE(move().goto_area, 3) << "never into the fail tray";

    // Trays 1 and 2 are now full. Tray 3 is still empty, but as the fail tray it does not count as
    // a place for a passed chip.
    tray(1).set_all_devices_same_status(PASS);
    tray(2).set_all_devices_same_status(PASS);
    EXPECT_EQ(r().planners.plan_site_to_output_tray(pic), 21);
    EXPECT_EQ(run.output_place_found, VB_FALSE);

    // Four pass tubes, all disabled: they offer no place and are reported as full until tube 16 is
    // enabled.
    for (int a = 13; a <= 16; ++a) {
        ASSERT_TRUE(tube(a).SetTubeFunction(1));
        tube(a).Enabled(VB_FALSE);
    }
    EXPECT_EQ(r().planners.plan_site_to_pass_tube(pic), 21);
    EXPECT_EQ(run.pass_tube_full, VB_TRUE);
    tube(16).Enabled(VB_TRUE);
    tube(16).SetTubeCounts(10);
    EXPECT_EQ(r().planners.plan_site_to_pass_tube(pic), 1);
    EXPECT_EQ(run.pass_tube_full, VB_FALSE);
    EXPECT_EQ(move(), (Move{21, 1, 16, 1}));
}

TEST_F(PlannerTest, FailedChipsGoToAFailTrayAndContactFailsBackIntoTheirSocket) {
    auto& run = m().run;
    tray(3).set_all_devices_same_status(FAIL);
    EXPECT_EQ(r().planners.plan_fail_to_tray(pic), 21);
    EXPECT_EQ(run.fail_tray_full, VB_TRUE) << "full fail trays are reported even with no failed chip";

    set_socket(2, 3, FAIL_CONTINUITY);
    // The fail tray is still full from above, but a contact failure goes back into its own socket
    // and needs no tray place.
    EXPECT_EQ(r().planners.plan_fail_to_tray(pic), 1);
    EXPECT_EQ(move(), (Move{18, 3, 18, 3}));

    // Takes the contact failure out of the search, so that the failed chip of site 6 is the only
    // candidate.
    set_socket(2, 3, DISABLED_9);
    set_socket(6, 1, FAIL);
    tray(3).set_all_devices_same_status(EMPTY);
    EXPECT_EQ(r().planners.plan_fail_to_tray(pic), 1);
    EXPECT_EQ(run.fail_tray_full, VB_FALSE);
    EXPECT_EQ(move().from_area, 22);
    EXPECT_EQ(move().goto_area, 3);
}

TEST_F(PlannerTest, EveryFailedSocketGetsAFailTubeMoveAndASpacedLaneIsAWaitNotFull) {
    auto& run = m().run;
    for (int a = 13; a <= 16; ++a) {
        ASSERT_TRUE(tube(a).SetTubeFunction(1));
        tube(a).Enabled(VB_FALSE);
    }
    // Tube 14 becomes the only enabled tube and the only one with function 2, so each planned move
    // has to end there.
    ASSERT_TRUE(tube(14).SetTubeFunction(2));
    tube(14).Enabled(VB_TRUE);
    tube(14).SetTubeCounts(10);
    set_socket(1, 1, FAIL);  // result code 0
    ASSERT_EQ(m().CProgrammer->GetResponse(1, 1), 0);
    EXPECT_EQ(r().planners.plan_fail_to_tube(pic), 1) << "the result code only chooses the lane";
    EXPECT_EQ(move(), (Move{17, 1, 14, 1}));
    EXPECT_EQ(run.fail_tube_full, VB_FALSE);

    run.fail_tube_full = VB_FALSE;
    EXPECT_EQ(r().planners.plan_fail_to_tube(pic), 21) << "the next lane only after a second";
    EXPECT_EQ(run.fail_tube_full, VB_FALSE);
    // 1001 ms is just past the one-second spacing.
    clock.advance(1001);
    EXPECT_EQ(r().planners.plan_fail_to_tube(pic), 1);

    // Ten chips fill a lane, as set by SetTubeCounts(10). Both lanes are filled, since one free
    // lane would still be a place.
    for (int i = 0; i < 10; ++i) tube(14).tube_counts_inc(1), tube(14).tube_counts_inc(2);
    // Lets the spacing run out again, so that the refusal below can only mean full lanes.
    clock.advance(1001);
    EXPECT_EQ(r().planners.plan_fail_to_tube(pic), 21);
    EXPECT_EQ(run.fail_tube_full, VB_TRUE);
}

TEST_F(PlannerTest, TheSerialNumberSiteSeatsAContactFailAgainUnlessItsIdSaysFailed) {
    m().PackageTable.set(rec::serial_number_site, 3);
    m().setup.cached_options.serial_site_valid = VB_TRUE;
    set_socket(3, 1, FAIL_CONTINUITY);
    // Planning changes neither the socket nor its status, so a second call gives the same move.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(r().planners.plan_serial_fail_to_tray(pic), 1);
        EXPECT_EQ(move(), (Move{19, 1, 19, 1}));
    }
    site(3).ID("FAIL_16 contact");
    EXPECT_EQ(r().planners.plan_serial_fail_to_tray(pic), 21);
    // The ID still says failed, but a plain FAIL goes to the fail tray.
    set_socket(3, 1, FAIL);
    EXPECT_EQ(r().planners.plan_serial_fail_to_tray(pic), 1);
    EXPECT_EQ(move().goto_area, 3);
}

TEST_F(PlannerTest, MarkerCupsGoOnOnlyFromCupOneWhileTheTapeOutputUnitIsUsed) {
    m().tape_output_unit = std::make_unique<CStandAlloneSystem>(m());
    m().tape_output_unit->UnitUsed = VB_TRUE;
    m().shuttle_cups_area->Setstatus(2, PASS);
    EXPECT_EQ(r().planners.plan_marker_to_output_tray(pic), 21);
    // Cup 2 keeps its chip; only the tape unit's flag changes between the two calls.
    m().tape_output_unit->UnitUsed = VB_FALSE;
    EXPECT_EQ(r().planners.plan_marker_to_output_tray(pic), 1);
    EXPECT_EQ(move().from_area, 9);
    EXPECT_EQ(move().from_pos, 2);
}

TEST_F(PlannerTest, AMarkerCupIsUnloadedOnlyWhileTheShuttleIsIdle) {
    m().shuttle_cups_area->Setstatus(1, PASS);
    // The chip is ready in cup 1 all along, so the shuttle state alone holds the move back.
    for (int16_t busy : {4, 7, 8, 16}) {
        m().run.shuttle_cycle_state = busy;
        EXPECT_EQ(r().planners.plan_marker_to_output_tray(pic), 21) << "shuttle state " << busy;
    }
    m().run.shuttle_cycle_state = 0;
    EXPECT_EQ(r().planners.plan_marker_to_output_tray(pic), 1);
    EXPECT_EQ(move().from_area, 9);
    EXPECT_EQ(move().from_pos, 1);
}

TEST_F(PlannerTest, TheGantryWaitsAtTheNextSiteToUnloadButNotWhileASiteIsFilling) {
    auto& run = m().run;
    fill_site_2(PROGRAMMING);
    // Socket 2 is ready and socket 4 still programming; the gantry waits at 4, because the
    // position counts and not which chip is done.
    set_socket(2, 2, PASS);
    run.quantity_reached = 1;
    EXPECT_EQ(r().planners.plan_idle_wait(pic), 27);
    EXPECT_EQ(move(), (Move{18, 4, 18, 4})) << "the highest socket that is PASS or programming";
    EXPECT_EQ(run.gantry_waiting, VB_TRUE);
    EXPECT_EQ(run.poll_phase, 1);

    EXPECT_EQ(r().planners.plan_idle_wait(pic), 21) << "already waiting: only the programmers are polled";
    EXPECT_EQ(run.poll_phase, 0);

    // Cleared, so that the next refusal comes from the site in filling and not from a gantry that
    // already waits.
    run.gantry_waiting = VB_FALSE;
    m().MProgInterface.site_in_filling = 2;
    EXPECT_EQ(r().planners.plan_idle_wait(pic), 21);
    EXPECT_EQ(run.gantry_waiting, VB_FALSE);

    m().MProgInterface.site_in_filling = 0;
    run.quantity_reached = 0;
    set_socket(7, 1, EMPTY);
    // Set to 1 so that the 0 below is seen to be written by this call.
    run.poll_phase = 1;
    EXPECT_EQ(r().planners.plan_idle_wait(pic), 21) << "a chip can still be loaded";
    EXPECT_EQ(run.poll_phase, 0);
}

}  // namespace
