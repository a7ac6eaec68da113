/*
 * Checks how finished trays are replaced, by hand through a prompt and automatically through the
 * tray loader's stacks. Each test fills the trays with chip statuses, scripts the operator's
 * answer where a prompt is due, makes one call to the exchange, and then compares the prompt text,
 * the alarm level, the tray places and the last output tray. The automatic tests build on the
 * manual fixture, so they start from the same tray contents. A callback that samples state while a
 * prompt is open must be registered before the exchange call, because the prompt opens and closes
 * inside that call.
 */
#include <gtest/gtest.h>

#include <string>

#include "RunFixture.h"
#include "TrayStacks.h"
#include "areas/CTrayLoader.h"
#include "areas/CTrayUnLoader.h"

namespace {

constexpr int kYes = 1, kNo = 2;  // button positions of a Yes/No prompt
// The expected prompts are put together from these pieces with "\r" between them: the exchange
// request, the unfinished-chips warning if one is due, and the closing question. The automatic
// exchange leaves out the request.
const std::string kExchange = "New Chips, please. Exchange INPUT/PASS Trays.";
const std::string kUnfinished = " \nAttention \nNON-PROGRAMMED CHIPS ON TRAY \nmove this Window to see them";
const std::string kContinue = "When ready, continue Task?";

// Trays 1 (INPUT/PASS), 2 (PASS) and 3 (FAIL) in hardware simulation.
class TrayExchangeTest : public RunTest {
protected:
    // Trays 1 and 2 start all PASS and tray 3 all FAIL, so no place counts as unfinished until a
    // test makes one so.
    void SetUp() override {
        deck(2, 10);
        io_mode(0);
        m().core.tray_present[0] = VB_TRUE;
        for (int t = 1; t <= 3; ++t) tray(t).set_all_devices_same_status(t == 3 ? FAIL : PASS);
    }
    vbool ask() { return m().Mrunning.supply_checks.ask_new_input_trays(picture); }
    vbool automatic() { return m().Mrunning.exchange_trays_automatically(picture); }
    // Places are numbered from 1 up to and including TotalDevice(). A tray with no places would
    // pass for any status.
    bool all(int t, int16_t status) {
        for (int k = 1; k <= tray(t).TotalDevice(); ++k)
            if (tray(t).Getstatus(k) != status) return false;
        return true;
    }
    // Stays -1 if no prompt opens, and otherwise holds the last level sampled.
    int16_t alarm_during_prompt = -1;
    void watch_alarm() {
        while_prompt_open([this] { alarm_during_prompt = m().core.alarm_level; });
    }
};

TEST_F(TrayExchangeTest, ManualExchangeOfFinishedTraysResetsTheInputAndPassTrays) {
    op.expect(kExchange, kYes, 3);
    watch_alarm();
    run().last_output_tray = 1;
    EXPECT_EQ(ask(), VB_TRUE);
    // An ASSERT, since the next lines index shown[0] and must not run on an empty list.
    ASSERT_EQ(op.shown.size(), 1u);
    EXPECT_EQ(op.shown[0].text, kExchange + "\r" + kContinue);
    EXPECT_EQ(op.shown[0].caption, "Attention");
    EXPECT_EQ(alarm_during_prompt, ALARM_EXCHANGE);
    EXPECT_EQ(m().core.alarm_level, ALARM_NONE) << "green lamp after the answer";
    EXPECT_TRUE(all(1, NOT_TESTED));
    EXPECT_TRUE(all(2, EMPTY));
    EXPECT_TRUE(all(3, FAIL)) << "the fail tray is not the operator's exchange";
    EXPECT_EQ(run().last_output_tray, 2);
}

// Two unfinished chips on two trays still give a single prompt, with the warning placed between
// request and question, and the level rises from ALARM_EXCHANGE to ALARM_ALARM.
TEST_F(TrayExchangeTest, UnfinishedChipsWarnOnceAndNoLeavesEveryPlaceAsItWas) {
    tray(1).Setstatus(2, NOT_TESTED);
    tray(2).Setstatus(5, PROGRAMMING);
    tray(3).Setstatus(1, NOT_TESTED);  // fail trays are not looked at
    op.expect(kExchange, kNo, 3);
    watch_alarm();
    run().last_output_tray = 1;
    EXPECT_EQ(ask(), VB_FALSE);
    ASSERT_EQ(op.shown.size(), 1u);
    EXPECT_EQ(op.shown[0].text, kExchange + "\r" + kUnfinished + "\r" + kContinue);
    EXPECT_EQ(alarm_during_prompt, ALARM_ALARM);
    EXPECT_EQ(m().core.alarm_level, ALARM_NONE);
    EXPECT_EQ(tray(1).Getstatus(2), NOT_TESTED);
    EXPECT_EQ(tray(1).Getstatus(1), PASS);
    EXPECT_EQ(tray(2).Getstatus(5), PROGRAMMING);
    EXPECT_EQ(run().last_output_tray, 1);
}

TEST_F(TrayExchangeTest, ManualExchangeSkipsADisabledTrayThree) {
    m().PackageTable.set(rec::function_of(3), TRAY_PASS);
    // The areas are created again after tray 3's function changes, and the statuses are filled in
    // only after that.
    create_work_areas(m());
    m().settings.DisableTray3 = VB_TRUE;
    tray(1).set_all_devices_same_status(PASS);
    tray(2).set_all_devices_same_status(PASS);
    // Unfinished chips on tray 3 would bring up the warning if the disabled tray were looked at;
    // the prompt text below shows that it is not.
    tray(3).set_all_devices_same_status(NOT_TESTED);
    op.expect(kExchange, kYes);
    EXPECT_EQ(ask(), VB_TRUE);
    ASSERT_EQ(op.shown.size(), 1u);
    EXPECT_EQ(op.shown[0].text, kExchange + "\r" + kContinue);
    EXPECT_EQ(run().last_output_tray, 3) << "the highest PASS tray";
}

// Variant "B" with the tray loader and unloader.
class AutoExchangeTest : public TrayExchangeTest {
protected:
    void SetUp() override {
        TrayExchangeTest::SetUp();
        m().settings.Orvel_MODE = 'B';
        m().settings.tray_count = 2;
        tray_stacks::fill_records(m());
        tray_stacks::create(m());
    }
    // Dereferences tray_loader unchecked, so it may be used only once SetUp has created the
    // stacks.
    CTrayLoader& loader() { return *m().tray_loader; }
    // Whether the tray watch was on while a prompt of the exchange was open.
    int16_t watch_during_prompt = -1;
    void note_watch() {
        while_prompt_open([this] { watch_during_prompt = m().core.tray_present[0]; });
    }
};

TEST_F(AutoExchangeTest, TheStacksMoveTwoTraysTheOldInputTrayBecomesTheOutputTray) {
    tray(1).set_all_devices_same_status(PASS);
    // One FAIL among PASS chips marks this tray, so it can be recognised at position 2 afterwards.
    tray(1).Setstatus(1, FAIL);
    tray(2).set_all_devices_same_status(PASS);
    EXPECT_EQ(automatic(), VB_TRUE);
    EXPECT_TRUE(op.shown.empty());
    EXPECT_EQ(tray(2).Getstatus(1), FAIL) << "tray 1 moved on to position 2 with its chips";
    EXPECT_EQ(tray(2).Getstatus(2), PASS);
    EXPECT_TRUE(all(1, NOT_TESTED));
    EXPECT_EQ(run().last_output_tray, 2);
    EXPECT_EQ(run().last_input_tray, 2);
    EXPECT_EQ(loader().LoaderStep, 0);
    EXPECT_EQ(m().core.tray_present[0], VB_TRUE) << "the watch is on again";
}

TEST_F(AutoExchangeTest, WithTheTapeAsInputTheNewTrayIsEmpty) {
    io_mode(2);  // tape to trays
    m().settings.TapeAdvanceInstalled = VB_TRUE;
    // Stops here if the tape mode did not take effect, as the EMPTY check below means nothing in
    // another mode.
    ASSERT_EQ(m().Mrunning.config.mode_tape_to_trays(), VB_TRUE);
    EXPECT_EQ(automatic(), VB_TRUE);
    EXPECT_TRUE(all(1, EMPTY));
}

TEST_F(AutoExchangeTest, UnfinishedChipsOnTrayTwoAreReportedOnceAndTheExchangeGoesOn) {
    tray(2).Setstatus(3, NOT_TESTED);
    tray(2).Setstatus(4, PROGRAMMING);
    op.expect(kUnfinished + "\r" + kContinue, 1, 3);
    watch_alarm();
    EXPECT_EQ(automatic(), VB_TRUE);
    ASSERT_EQ(op.shown.size(), 1u);
    EXPECT_EQ(op.shown[0].caption, "**** Alarm ****");
    EXPECT_EQ(alarm_during_prompt, ALARM_ALARM);
    EXPECT_EQ(m().core.alarm_level, ALARM_NONE);
    EXPECT_TRUE(all(1, NOT_TESTED));
}

// The loader answers 0 also when it ends having moved nothing: that is no endless wait but a
// failed exchange, told to the operator, with the watch back on.
TEST_F(AutoExchangeTest, AnExchangeThatMovedNoTrayFailsWithAMessage) {
    tray(1).set_all_devices_same_status(PASS);
    loader().LoaderStep = 13;  // an exchange left at its last step, nothing moved
    loader().TraysMoved = 0;
    op.expect("Error moving a Trays.", 1, 3);
    note_watch();
    EXPECT_EQ(automatic(), VB_FALSE);
    ASSERT_EQ(op.shown.size(), 1u);
    EXPECT_EQ(op.shown[0].caption, "**** Alarm ****");
    EXPECT_EQ(watch_during_prompt, VB_FALSE) << "the watch is off during the exchange";
    EXPECT_EQ(m().core.tray_present[0], VB_TRUE);
    EXPECT_EQ(m().core.alarm_level, ALARM_NONE);
    EXPECT_TRUE(all(1, PASS)) << "nothing reset";
    EXPECT_EQ(loader().LoaderStep, 0) << "no second exchange begun";
}

// Between the two other outcomes: with no tray moved the exchange fails, with two moved tray 2
// receives tray 1's chips. With one moved it succeeds, but tray 2 keeps its PASS chips and the
// output tray stays 1.
TEST_F(AutoExchangeTest, OneTrayMovedKeepsTrayTwoAndResetsTrayOne) {
    tray(2).set_all_devices_same_status(PASS);
    loader().LoaderStep = 13;
    loader().TraysMoved = 1;
    run().last_output_tray = 1;
    EXPECT_EQ(automatic(), VB_TRUE);
    EXPECT_TRUE(all(2, PASS));
    EXPECT_TRUE(all(1, NOT_TESTED));
    EXPECT_EQ(run().last_output_tray, 1);
}

}  // namespace
