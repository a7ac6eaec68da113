/*
 * Drives the logic of the status window without a window: filling its text panels, stepping the
 * run by button and refreshing on a timer. SetUp plans one move, and a press of SSCommand2 goes
 * through the dispatcher, which in turn moves the gantry, so progress is read from ChipCycle and
 * from the gantry's device cycle. In single-step mode one press repeats the dispatcher call until
 * the gantry has used its permission or a limit is reached. Time comes from the fixture's clock,
 * so a test can let seconds pass at once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "RunFixture.h"
#include "run/RunTimeStatus.h"

namespace {

// Each line of a panel ends with a carriage return, the last one too, so their number is the
// number of lines with nothing to add.
int lines_in(const std::string& panel) { return static_cast<int>(std::count(panel.begin(), panel.end(), '\r')); }

// One planned move from tray 1 to the socket of site 1; the status window's logic over it.
class RunTimeStatusTest : public RunTest {
protected:
    void SetUp() override {
        deck(1);
        io_mode(0);
        tray(1).set_all_devices_same_status(NOT_TESTED);
        // Trays 2 and 3 are emptied so that tray 1 alone offers chips to pick.
        for (int t = 2; t <= 3; ++t) tray(t).set_all_devices_same_status(EMPTY);
        m().core.run_picture = &picture;
        status = std::make_unique<RunTimeStatus>(m());
        // Counts the refills of the panels, by which the tests tell whether a refresh took place.
        status->changed = [this] { ++refills; };
        run().RunCycle = 1;
        run().from_area = 1;
        run().from_pos = 1;
        run().goto_area = 17;
        run().goto_pos = 1;
    }
    void TearDown() override {
        // The status logic was built over the machine, so it must go before the base fixture takes
        // its turn.
        status.reset();
        RunTest::TearDown();
    }
    std::string sequencer() { return status->panels[RunTimeStatus::kSequencer]; }

    std::unique_ptr<RunTimeStatus> status;
    int refills = 0;
};

TEST_F(RunTimeStatusTest, TheSequencerLinesInTheirOrder) {
    RunState& r = run();
    r.RunCycle = 4;
    r.ChipCycle = 2;
    r.from_area = 1, r.from_pos = 3, r.goto_area = 17, r.goto_pos = 4;
    r.label_station_cycle_state = 5;
    r.shuttle_cycle_state = 7;
    r.label_apply_state = 2;
    r.tape_feed_state = 3;
    std::vector<std::string> lines;
    EXPECT_EQ(m().Mrunning.run_state_lines(lines), 7);
    // Ten fields make seven lines: area and position share a line, and the label apply state
    // follows the shuttle's after a slash, so 7 and 2 read 7/2.
    EXPECT_EQ(lines, (std::vector<std::string>{"M:RunCycle=4", "M:ChipCycle=2", "M:from_area=1,3", "M:goto_area=17,4",
                                               "I:RunCycle=5", "L:RunCycle=7/2", "T:RunCycle=3"}));
}

TEST_F(RunTimeStatusTest, EachPanelShowsAsManyLinesAsItsRoutineReturns) {
    status->show_it();
    std::vector<std::string> gantry;
    const int16_t n = g().RunTimeStatus(gantry);
    EXPECT_EQ(lines_in(status->panels[RunTimeStatus::kGantry]), n);
    EXPECT_EQ(status->panels[RunTimeStatus::kGantry].substr(0, gantry[0].size() + 1), gantry[0] + "\r");
    for (const auto panel : {RunTimeStatus::kAxisX, RunTimeStatus::kAxisY, RunTimeStatus::kAxisZ})
        EXPECT_EQ(lines_in(status->panels[panel]), 5) << panel;
    EXPECT_EQ(status->panels[RunTimeStatus::kAxisZ].substr(0, 2), "Z:");
    EXPECT_EQ(lines_in(sequencer()), 7);
    EXPECT_EQ(sequencer().substr(0, 13), "M:RunCycle=1\r");
    EXPECT_EQ(refills, 1);
}

// Without Run: one press is one dispatcher step, and the time since the last press does not
// count toward a time-out.
TEST_F(RunTimeStatusTest, StepAdvancesTheRunByOneDispatcherStep) {
    // Both step clocks are set far into the past, so a step time of at least now can only come
    // from the press that restarted it.
    m().step_clocks.gantry_step_time = 0;
    m().step_clocks.shuttle_step_time = 0;
    clock.advance(5000);
    const int32_t now = clock.tick();
    EXPECT_EQ(status->SSCommand2_Click(), 1);
    EXPECT_EQ(run().ChipCycle, 1) << "the transfer has begun";
    EXPECT_GE(m().step_clocks.shuttle_step_time, now);
    EXPECT_NE(sequencer().find("M:ChipCycle=1\r"), std::string::npos);
    // The first press only begins the transfer; it takes the second one to reach the gantry.
    EXPECT_EQ(status->SSCommand2_Click(), 1);
    EXPECT_NE(g().GetDeviceCycle(), 0) << "the pick has begun";
}

TEST_F(RunTimeStatusTest, SingleStepAdvancesTheGantryOneStepPerPress) {
    status->SSRibbon1_Click(true);
    EXPECT_EQ(g().state().single_step_mode, VB_TRUE);
    std::vector<int16_t> pick_steps;
    for (int press = 0; press < 3; ++press) {
        const int calls = status->SSCommand2_Click();
        // The gantry takes its permission only after several dispatcher calls. Staying below the
        // limit shows that the press ended because the permission was used, not because it gave
        // up.
        EXPECT_GT(calls, 1) << "press " << press;
        EXPECT_LT(calls, RunTimeStatus::kSingleStepLimit) << "press " << press;
        EXPECT_EQ(g().IsSingleStepping(), 0) << "the permission was used";
        pick_steps.push_back(g().GetDeviceCycle());
    }
    EXPECT_NE(pick_steps[0], pick_steps[1]);
    EXPECT_NE(pick_steps[1], pick_steps[2]);

    status->SSCommand1_Click();
    EXPECT_EQ(g().state().single_step_mode, VB_FALSE) << "Close leaves single-step mode";
}

TEST_F(RunTimeStatusTest, ASingleStepPressIsBoundedWhenTheGantryNeverTakesItsPermission) {
    // A pick paused at its first step: the dispatcher leaves the gantry alone.
    g().PauseRequest(VB_TRUE);
    g().get_device(picture, 1, 1, 1);
    ASSERT_EQ(g().GetPaused(), VB_TRUE);
    status->SSRibbon1_Click(true);
    // A paused gantry does not use its permission, so without the limit this press would not
    // return.
    EXPECT_EQ(status->SSCommand2_Click(), RunTimeStatus::kSingleStepLimit);
    status->SSRibbon1_Click(false);
    EXPECT_EQ(g().state().single_step_mode, VB_FALSE);
}

TEST_F(RunTimeStatusTest, TheTimerRefreshesWhileLoadedOnly) {
    status->load();
    EXPECT_EQ(refills, 1) << "load fills the panels";
    const int32_t start = clock.tick();
    while (Clock::elapsed(start, clock.tick()) < 1000) pump.process_pending();
    // One of these refills is the one made by load, so the timer itself gave 5 to 7 within the
    // 1000 ms.
    EXPECT_GE(refills, 6);
    EXPECT_LE(refills, 8);
    const size_t help_calls = m().ContextIDs.recorder.calls.size();
    status->unload();
    EXPECT_GT(m().ContextIDs.recorder.calls.size(), help_calls) << "unload closes help";
    const int after = refills;
    const int32_t stop = clock.tick();
    while (Clock::elapsed(stop, clock.tick()) < 1000) pump.process_pending();
    // An unchanged count after another 1000 ms shows that unload took the timer out of action.
    EXPECT_EQ(refills, after);
}

}  // namespace
