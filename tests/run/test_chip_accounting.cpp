#include <gtest/gtest.h>

#include <vector>

#include "RunFixture.h"
#include "run/ProductionLoop.h"

namespace {

class AccountingTest : public RunTest {
protected:
    void SetUp() override {
        deck(2, 10, {2});  // site 2 has four sockets
        io_mode(0);
    }
    int32_t count() { return m().Mrunning.chip_accounting.count_chips_in_process(); }
};

TEST_F(AccountingTest, ChipsOnTheirWayAreCountedWhereverTheyAre) {
    struct Case {
        const char* name;
        int16_t status;
        bool counts;
    };
    const std::vector<Case> sockets{
        {"empty", EMPTY, false},
        {"pass waiting", PASS, true},
        {"failed", FAIL, false},
        {"loaded", NOT_TESTED, true},
        {"programming", PROGRAMMING, true},
        {"disabled 8", DISABLED, false},
        {"disabled", DISABLED_9, false},
        {"error", ERROR_11, true},
        {"vacuum error", ERROR_VACUUM, false},
        {"seat again", FAIL_CONTINUITY, true},
        {"job loaded", JOB_LOADED_PROM, false},
        {"job loaded", JOB_LOADED_PAL, false},
    };
    for (const Case& c : sockets) {
        SCOPED_TRACE(c.name);
        set_socket(2, 3, c.status);
        EXPECT_EQ(count(), c.counts ? 1 : 0);
    }
    set_socket(2, 3, EMPTY);

    // Marker cups only while the shuttle is in use.
    m().shuttle_cups_area->Setstatus(1, PASS);
    m().shuttle_cups_area->Setstatus(2, NOT_TESTED);
    EXPECT_EQ(count(), 0);
    m().setup.cached_options.shuttle_on = VB_TRUE;
    EXPECT_EQ(count(), 2);
    m().shuttle_cups_area->Setstatus(2, FAIL);
    EXPECT_EQ(count(), 1);

    // The gantry's cup.
    for (int16_t s : {EMPTY, FAIL, DISABLED_9, ERROR_VACUUM}) {
        g().set_cup_status(1, s);
        EXPECT_EQ(count(), 1) << s;
    }
    g().set_cup_status(1, NOT_TESTED);
    EXPECT_EQ(count(), 2);

    // The label station only with the ink marker installed.
    m().label_area->Setstatus(1, PASS);
    EXPECT_EQ(count(), 2);
    m().settings.InkMarkerInstalled = VB_TRUE;
    EXPECT_EQ(count(), 3);

    // Just marking: the sockets are not looked at.
    set_socket(1, 1, PROGRAMMING);
    EXPECT_EQ(count(), 4);
    m().setup.just_marking = VB_TRUE;
    EXPECT_EQ(count(), 3);
}

TEST_F(AccountingTest, TheQuantityIsReachedOnceDoneAndInProcessMakeTheJob) {
    m().lot.chips_done = 9;
    set_socket(1, 1, FAIL);
    count();
    EXPECT_EQ(run().quantity_reached, 0) << "a failed chip in a socket is not on its way";
    EXPECT_EQ(run().chips_to_start, 1);
    EXPECT_EQ(run().few_chips_left, VB_TRUE);

    set_socket(2, 1, PROGRAMMING);
    count();
    EXPECT_EQ(run().quantity_reached, 1) << "1, not -1";
    EXPECT_EQ(run().chips_to_start, 0);

    m().lot.chips_done = 5;
    count();
    EXPECT_EQ(run().quantity_reached, 0);
    EXPECT_EQ(run().chips_to_start, 4);
    EXPECT_EQ(run().few_chips_left, VB_FALSE);
}

TEST_F(AccountingTest, TheStopSwitchPutsTheCurrentTrayInPlaceOfTheJob) {
    run().tray_tube_stop = VB_TRUE;
    run().last_input_tray = 1;
    // The tray knows what is left as its last search found it: nothing searched yet, nothing.
    count();
    EXPECT_EQ(run().chips_to_start, 1);
    EXPECT_EQ(run().input_exhausted, VB_TRUE);

    run().input_exhausted = VB_FALSE;
    tray(1).set_all_devices_same_status(NOT_TESTED);
    ASSERT_GT(tray(1).get_a_no_programmed_device(VB_TRUE), 0);
    const int16_t left = tray(1).NoProgrammedDevices();
    ASSERT_GT(left, 0);
    count();
    EXPECT_EQ(run().chips_to_start, left + 1);
    EXPECT_EQ(run().input_exhausted, VB_FALSE);

    // A cursor outside the trays in use reads as an empty tray.
    run().last_input_tray = 9;
    count();
    EXPECT_EQ(run().input_exhausted, VB_TRUE);
}

TEST_F(AccountingTest, TubesOfNoCapacityDoNotHangTheLabelRoll) {
    // The M&R labeller with marking on, tubes to tubes, the stop switch on.
    io_mode(1);
    m().settings.marker_system_code = 0;
    m().setup.cached_options.marking_enabled = VB_TRUE;
    run().tray_tube_stop = VB_TRUE;
    m().PackageTable.set(341, 5);  // labels in the loop
    m().PackageTable.set(rec::tube_lane_chips, 0);
    int opened = 0;
    m().show_label_change_dialog = [&] { ++opened; };
    count();
    EXPECT_LE(run().chips_to_start, 0);
    EXPECT_EQ(run().input_exhausted, run().chips_to_start == 0 ? VB_TRUE : VB_FALSE);
}

TEST_F(AccountingTest, TheLabelRollAsksForNewLabelsWhenTheLoopRunsPastTheJob) {
    m().settings.marker_system_code = 1;
    m().setup.cached_options.marking_enabled = VB_TRUE;
    m().PackageTable.set(341, 5);  // L
    int opened = 0;
    m().show_label_change_dialog = [&] { ++opened; };

    m().lot.chips_done = 5;  // reach 5 + 5 - 0 = 10, ahead 10
    count();
    EXPECT_EQ(opened, 0);
    m().lot.chips_done = 6;
    count();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(m().CStdJob->Storno(), 1);
    EXPECT_FALSE(m().Frunning.SSRibbon1_enabled);

    // Labels printed ahead at the job load: never.
    m().lot.extra_labels = 6;
    count();
    EXPECT_EQ(opened, 1);
}

}  // namespace
