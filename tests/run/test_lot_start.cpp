/*
 * Runs the start of a lot and checks which checklist the operator gets, what the answer does to
 * the deck and counters, and which run cycle follows. The fixture leaves the remains of an earlier
 * lot everywhere, so a reset shows up as a change. A test chooses a new or an unchanged job,
 * queues the operator's answers with op.expect, and then calls start_run, lot_start_trays or
 * run_step. The answers have to be queued first, because the prompt is shown and answered inside
 * that call. Some tests also go through the machine image on disk, which carries a lot across a
 * restart.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "RunFixture.h"
#include "run/ProductionLoop.h"

namespace {

// The leftovers set here differ from what a new lot writes, so a value that was merely left alone
// cannot pass for one that was reset.
class LotStartTest : public RunTest {
protected:
    void SetUp() override {
        deck(2);
        io_mode(0);
        // Something of an earlier lot everywhere.
        for (int n = 1; n <= 3; ++n) tray(n).set_all_devices_same_status(PASS);
        set_socket(1, 1, PASS);
        set_socket(2, 1, ERROR_VACUUM);
        m().shuttle_cups_area->Setstatus(1, PASS);
        m().precisor_area->Setstatus(1, PASS);
        // Four different nonzero values, so that a counter that is kept, cleared or mixed up with
        // another can be told apart.
        m().lot.chips_done = 7;
        m().lot.chips_failed = 2;
        m().lot.chips_to_tubes = 3;
        m().lot.lot_reset_counter = 4;
    }
    void new_job(bool is_new) { m().CStdJob->set_NewJob(vb(is_new)); }
    // Needs at least one recorded prompt, since back() on an empty list is undefined; the tests
    // assert on op.shown before they call it.
    const Prompt& last_prompt() { return op.shown.back(); }
};

TEST_F(LotStartTest, ANewJobConfirmsTheTrayChecklistAndStartsANewLot) {
    new_job(true);
    op.expect("Tray 1:", 1);
    EXPECT_EQ(m().Mrunning.lot_start.start_run(picture), 4);

    const std::string cr = "\r";
    // Whether a tray is found is read from the deck, so the expected text follows the simulated
    // inputs. The std::string around the first found/missing is needed because two plain literals
    // cannot be joined with +.
    const std::string expected =
        "Tray 1:    INPUT/PASS Tray        " + std::string(tray(1).Array_present() ? "found" : "missing") + cr +
        "Tray 2:    INPUT/PASS Tray        " + (tray(2).Array_present() ? "found" : "missing") + cr +
        "Tray 3:    FAIL Tray        " + "      " + (tray(3).Array_present() ? "found" : "missing") + cr + cr +
        "(1) At least 1 PASS and 1 FAIL Tray needed." + cr + "(2) INPUT/PASS:  new Chips." + cr +
        "(3) FAIL-Tray:   empty." + cr + "(4) Programmers: empty. " + cr + cr;
    ASSERT_EQ(op.shown.size(), 1u);
    EXPECT_EQ(last_prompt().text, expected);
    EXPECT_EQ(last_prompt().caption, "Orvel  RUN");
    // Style 1 goes with the plain confirmation for a new job; the checklist that adds the YES/NO
    // question has style 2.
    EXPECT_EQ(last_prompt().style, 1);

    // Input trays NOT_TESTED, PASS and FAIL trays EMPTY.
    for (int k = 1; k <= 6; ++k) {
        EXPECT_EQ(tray(1).Getstatus(k), NOT_TESTED);
        EXPECT_EQ(tray(2).Getstatus(k), EMPTY);
        EXPECT_EQ(tray(3).Getstatus(k), EMPTY);
    }
    EXPECT_EQ(socket(1, 1), EMPTY);
    EXPECT_EQ(socket(2, 1), ERROR_VACUUM) << "a socket in vacuum error keeps its status";
    EXPECT_EQ(m().shuttle_cups_area->Getstatus(1), EMPTY);
    EXPECT_EQ(m().precisor_area->Getstatus(1), EMPTY);
    EXPECT_EQ(m().lot.chips_done, 0);
    EXPECT_EQ(m().lot.chips_failed, 0);
    EXPECT_EQ(m().lot.chips_to_tubes, 3) << "only the tube modes clear it";
    EXPECT_EQ(m().lot.lot_reset_counter, 0) << "every new lot clears it";
    // Both cursors start on the last tray in use: 3 here, and 2 in the cases below where tray 3 is
    // disabled or the variant is B.
    EXPECT_EQ(run().last_input_tray, 3);
    EXPECT_EQ(run().last_output_tray, 3);
    EXPECT_EQ(run().align_next_chip, VB_TRUE);
    EXPECT_EQ(run().lot_start_done, 0);
    EXPECT_EQ(m().lot.operator_wait_seconds, 0);
    EXPECT_FALSE(picture.ops.empty()) << "the deck is drawn";
}

TEST_F(LotStartTest, TheSameJobAsksAndNoContinuesTheLastLotFromItsImage) {
    new_job(false);
    // The lot's places as its image copy holds them.
    m().CStdJob->set_Package("");
    // The image is written while the earlier lot's counters and places are still in memory, so
    // that No has a lot to go back to.
    m().Morvel.save_machine_image();
    const auto image = dir / "machstat.img";
    ASSERT_TRUE(std::filesystem::exists(image));

    op.expect("NO, continue last Lot.", 2);
    set_socket(1, 1, PASS);
    // The result is the operator's answer: 2 for No here, 1 for Yes further down.
    EXPECT_EQ(m().Mrunning.lot_start.lot_start_trays(picture), 2);
    ASSERT_EQ(op.shown.size(), 1u);
    const std::string& text = last_prompt().text;
    EXPECT_NE(text.find("(4) Programmers: empty. \r\rYES, new Lot. - NO, continue last Lot."), std::string::npos)
        << text;
    EXPECT_EQ(last_prompt().style, 2);
    EXPECT_EQ(m().lot.chips_done, 7) << "a continued lot keeps its counters";
    EXPECT_EQ(tray(2).Getstatus(1), PASS);

    // The same deck with the other answer: tray 2 is emptied now, so the PASS seen above came from
    // continuing the lot.
    op.expect("YES, new Lot.", 1);
    EXPECT_EQ(m().Mrunning.lot_start.lot_start_trays(picture), 1);
    EXPECT_EQ(tray(2).Getstatus(1), EMPTY);
}

// A checklist that could not be shown (another message window is open) is no answer: the last
// lot is not continued from its image, no new lot begins, and the lot start asks on the next pass.
TEST_F(LotStartTest, AnUnshownChecklistStartsNoLotAndIsAskedAgainOnTheNextPass) {
    new_job(false);
    m().CStdJob->set_Package("");
    m().Morvel.save_machine_image();
    set_socket(1, 1, PASS);
    // RunCycle 0 is where run_step asks for the lot start. It has to stay 0 through the blocked
    // passes, or the question would not come again.
    run().RunCycle = 0;
    m().core.message_box_open = VB_TRUE;
    for (int pass = 0; pass < 3; ++pass) EXPECT_NE(m().Mrunning.run_step(picture), 0) << "the run goes on";
    EXPECT_EQ(run().RunCycle, 0);
    EXPECT_EQ(m().lot.chips_done, 7) << "neither lot begun";
    EXPECT_EQ(socket(1, 1), PASS);
    EXPECT_EQ(tray(2).Getstatus(1), PASS);
    EXPECT_TRUE(op.shown.empty());

    m().core.message_box_open = VB_FALSE;
    // Queued only now, because the blocked passes must not show a prompt at all.
    op.expect("YES, new Lot.", 1);
    EXPECT_NE(m().Mrunning.run_step(picture), 0);
    EXPECT_EQ(run().RunCycle, 4);
    EXPECT_EQ(m().lot.chips_done, 0);
}

// The image on disk belongs to the new lot at once: a restart before the first autosave of the
// run finds the new lot's counters and places, not the last lot's.
TEST_F(LotStartTest, ANewLotIsSavedSoThatARestartFindsItsCounters) {
    new_job(false);
    // Puts the earlier lot on disk first, with 7 chips done and 2 failed. If the new lot did not
    // overwrite this image, the load below would bring those numbers back.
    m().Morvel.save_machine_image();
    op.expect("YES, new Lot.", 1);
    EXPECT_EQ(m().Mrunning.lot_start.lot_start_trays(picture), 1);

    // Memory is spoiled on purpose: after the load, zeros and empty places can only have come from
    // the file.
    m().lot.chips_done = 99;
    m().lot.chips_failed = 99;
    tray(2).set_all_devices_same_status(PASS);
    m().Morvel.load_machine_image(VB_TRUE);
    EXPECT_EQ(m().lot.chips_done, 0);
    EXPECT_EQ(m().lot.chips_failed, 0);
    EXPECT_EQ(tray(2).Getstatus(1), EMPTY);
    EXPECT_EQ(site(1).Getstatus(1), EMPTY);
}

TEST_F(LotStartTest, AfterAnAbortYesClearsTheRunWindowAndNoLoadsTheImageWithoutSites) {
    // The job is new, yet after an abort the checklist still offers YES and NO, as the second half
    // of the test shows.
    new_job(true);
    m().Morvel.save_machine_image();
    m().settings.system_aborted = VB_TRUE;
    op.expect("YES, new Lot.", 1);
    // After an abort, Yes leads to a second question, which is answered No here; the new lot
    // begins all the same.
    op.expect("Clear only when you have Problems", 2);
    m().Mrunning.lot_start.start_run(picture);
    EXPECT_TRUE(m().Frunning.finish_enabled);
    EXPECT_EQ(m().settings.system_aborted, VB_FALSE);
    EXPECT_EQ(m().lot.chips_done, 0);

    m().settings.system_aborted = VB_TRUE;
    // Taken back by hand, because the first half left it true; only then can the check below show
    // that No does not enable it.
    m().Frunning.finish_enabled = false;
    op.expect("NO, continue last Lot.", 2);
    m().Mrunning.lot_start.start_run(picture);
    EXPECT_FALSE(m().Frunning.finish_enabled);
    EXPECT_EQ(m().settings.system_aborted, VB_FALSE);
}

TEST_F(LotStartTest, ChecklistsAndCursorsFollowTheVariantAndTheTrays) {
    struct Case {
        const char* name;
        char variant;
        bool tray3_disabled;
        int mode;
        std::vector<std::string> lines;  // the checklist's lines up to its questions
        int16_t cursor;
        int16_t cycle;
    };
    // Modes 0 and 5 lead to run cycle 4, modes 4 and 1 to cycle 5. The machine is not rebuilt
    // between cases, so the loop sets the variant, tray 3, mode and job each time.
    const std::vector<Case> cases{
        {"A without tray 3",
         'A',
         true,
         0,
         {"Tray 1:    INPUT/PASS Tray        ", "Tray 2:    INPUT/PASS Tray        ", "",
          "(1) At least 1 PASS and 1 FAIL Tray needed."},
         2,
         4},
        {"B trays to tubes",
         'B',
         false,
         5,
         {"Tray Stack       has no Tray", "Tray 1:          missing", "Tray 2:          missing",
          "(1) At least 1 PASS and 1 FAIL Tray needed."},
         2,
         4},
        {"an empty variant is B",
         ' ',
         false,
         4,
         {"Tray-Stack empty    ", "Tray 1:    missing", "Tray 2:    missing", "(1) Tray 1 and Tray 2 : PASS.",
          "(2) INPUT/PASS: empty."},
         2,
         5},
        {"tubes",
         'A',
         false,
         1,
         {"(1) Min. 1 INPUT+PASS+FAIL-Tube", "(2) INPUT:         New Chips!", "(3) PASS and FAIL: EMPTY!",
          "(4) Programmers:   EMPTY!", ""},
         3,
         5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m().settings.Orvel_MODE = c.variant;
        m().settings.DisableTray3 = vb(c.tray3_disabled);
        io_mode(c.mode);
        new_job(true);
        op.expect("", 1);
        EXPECT_EQ(m().Mrunning.lot_start.start_run(picture), c.cycle);
        ASSERT_FALSE(op.shown.empty());
        const std::string text = last_prompt().text;
        size_t at = 0;
        for (const std::string& line : c.lines) {
            const size_t end = text.find('\r', at);
            // Stops the test here, because npos + 1 wraps to 0 and the next round would read the
            // text from its beginning again.
            ASSERT_NE(end, std::string::npos);
            // Only as many characters as the expected line has are compared, so "Tray 1:
            // INPUT/PASS Tray        " matches whether found or missing follows. With a carriage
            // return at 31 the next line is read from 32.
            EXPECT_EQ(text.substr(at, end - at).substr(0, line.size()), line);
            at = end + 1;
        }
        EXPECT_EQ(run().last_input_tray, c.cursor);
        EXPECT_EQ(run().last_output_tray, c.cursor);
    }
}

TEST_F(LotStartTest, TubeLotsResetTheLanesByFunctionAndClearTheTubeCounter) {
    io_mode(1);
    new_job(true);
    // Tubes 13 to 15 start with a status other than the one expected afterwards; tube 16 starts
    // with PASS and must still have it.
    tube(13).set_all_devices_same_status(EMPTY);
    tube(14).set_all_devices_same_status(PASS);
    tube(15).set_all_devices_same_status(FAIL);
    tube(16).Enabled(VB_FALSE);
    tube(16).set_all_devices_same_status(PASS);
    op.expect("(1) Min. 1 INPUT+PASS+FAIL-Tube", 1);
    EXPECT_EQ(m().Mrunning.lot_start.start_run(picture), 5);
    for (int lane = 1; lane <= 2; ++lane) {
        EXPECT_EQ(tube(13).Getstatus(lane), NOT_TESTED);
        EXPECT_EQ(tube(14).Getstatus(lane), EMPTY);
        EXPECT_EQ(tube(15).Getstatus(lane), EMPTY);
        EXPECT_EQ(tube(16).Getstatus(lane), PASS) << "a disabled tube is left alone";
    }
    // The fixture set this to 3, and a tray lot leaves it there; a tube lot has to bring it to 0.
    EXPECT_EQ(m().lot.chips_to_tubes, 0);
}

TEST_F(LotStartTest, TapeLotsMakeTheTapePocketReadyAndATapeModeWithoutTheAdvanceDoesNothing) {
    io_mode(3);
    new_job(true);
    m().settings.TapeAdvanceInstalled = VB_TRUE;
    // Starts empty, so the NOT_TESTED below can only come from the lot start.
    m().tape_area->Setstatus(1, EMPTY);
    op.expect("(1) Min. 1 INPUT+FEHLER-Tube", 1);
    EXPECT_EQ(m().Mrunning.lot_start.start_run(picture), 3);
    EXPECT_EQ(m().tape_area->Getstatus(1), NOT_TESTED);

    io_mode(2);
    op.expect("(2) INPUT/PASS: empty.", 1);
    EXPECT_EQ(m().Mrunning.lot_start.start_run(picture), 3);
    // In mode 2 the chips do not come from a tray, so tray 1 is emptied too instead of being set
    // to NOT_TESTED as in mode 0.
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(tray(n).Getstatus(1), EMPTY) << "tray " << n;
    EXPECT_EQ(run().input_tray_chip_found, VB_TRUE);

    m().settings.TapeAdvanceInstalled = VB_FALSE;
    // Zeroed by hand, so that a cycle chosen by the refused start would be seen.
    run().RunCycle = 0;
    // The two earlier starts have already recorded prompts, so the count is compared before and
    // after rather than with zero.
    const size_t shown = op.shown.size();
    EXPECT_EQ(m().Mrunning.lot_start.start_run(picture), 0);
    EXPECT_EQ(run().RunCycle, 0);
    EXPECT_EQ(op.shown.size(), shown) << "no checklist";
}

}  // namespace
