/*
 * Exercises the supply check that a run makes before it plans its next moves. Tests set the flags
 * that the searches would leave behind, script the operator's answers, and call the check directly
 * or through a whole dispatcher pass. The check returns 21 when the run goes on and 0 when it
 * ends, and leaves in RunCycle the state from which the next pass or start continues. Prompts are
 * queued with op.expect and recorded in op.shown. A flag that stays set means that the same
 * question comes up again at a later check.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "RunFixture.h"
#include "run/ProductionLoop.h"

namespace {

constexpr int kYes = 1, kNo = 2;  // button positions of a Yes/No prompt

class SupplyTest : public RunTest {
protected:
    void SetUp() override {
        // Two sites and a lot of 10 chips: the loops over sites 1 and 2 below therefore cover
        // every socket, and chips_done = 10 means that the quantity is reached.
        deck(2, 10);
        io_mode(0);
        nothing_missing();
    }
    // Every search found what it looked for, and a chip is on its way: the lot is not over.
    void nothing_missing() {
        RunState& r = run();
        r.site_free_found = r.input_tray_chip_found = r.output_place_found = r.input_tube_chip_found = VB_TRUE;
        r.fail_tray_full = r.fail_tube_full = r.pass_tube_full = VB_FALSE;
        // The programming chip keeps the machine from counting as empty. Tests that want the lot
        // to end, or Stop to be pressed, must clear this socket first.
        set_socket(1, 1, PROGRAMMING);
    }
    int16_t check() { return m().Mrunning.supply_checks.check_supplies(picture); }
    int16_t alarm_during_prompt = -1;
    // Notes the alarm level while the next prompt is open.
    void watch_alarm() {
        // Must be called before the check, because the prompt opens and closes inside it. By the
        // time the check returns the level is back at ALARM_NONE, so this hook is the only view of
        // the alarm itself.
        while_prompt_open([this] { alarm_during_prompt = m().core.alarm_level; });
    }
};

TEST_F(SupplyTest, NothingMissingGoesOnWithoutAPrompt) {
    run().RunCycle = 2;
    EXPECT_EQ(check(), 21);
    EXPECT_EQ(run().RunCycle, 21);
    EXPECT_TRUE(op.shown.empty());
}

TEST_F(SupplyTest, EverySocketInErrorOrDisabledEndsTheRunAfterTheNotice) {
    run().site_free_found = VB_FALSE;
    // One socket is disabled and the other in error, which shows that the two kinds together leave
    // nothing to load into.
    for (int s = 1; s <= 2; ++s) set_socket(s, 1, s == 1 ? DISABLED_9 : ERROR_11);
    op.expect("All Sockets have Errors / are disabled.  \ncorrect Errors / enable Sockets, then continue.", 1, 5);
    watch_alarm();
    EXPECT_EQ(check(), 0);
    EXPECT_EQ(alarm_during_prompt, ALARM_ALARM);
    EXPECT_EQ(m().core.alarm_level, ALARM_NONE);
    EXPECT_EQ(run().site_free_found, VB_FALSE) << "asked again at the next start";
    EXPECT_NE(run().RunCycle, 0) << "the lot is not ended";

    // A contact fail may be seated once more, so its socket still counts as usable. The check then
    // sets the flag itself and goes on without another notice.
    set_socket(2, 1, FAIL_CONTINUITY);  // to be seated again: usable
    EXPECT_EQ(check(), 21);
    EXPECT_EQ(run().site_free_found, VB_TRUE);
}

TEST_F(SupplyTest, AFullPlaceIsEmptiedOnYesAndEndsTheRunOnNo) {
    struct Case {
        const char* name;
        int mode;
        // A pointer to the member lets one loop set and read a different flag of the run state in
        // each case.
        vbool RunState::*flag;
        std::string text;
        int16_t alarm;
        std::function<void()> fill;
        std::function<bool()> emptied;
    };
    const std::vector<Case> cases{
        {"fail tray", 0, &RunState::fail_tray_full, "FAIL-Tray full. Please exchange.", 5,
         [&] { tray(3).set_all_devices_same_status(FAIL); }, [&] { return tray(3).Getstatus(6) == EMPTY; }},
        {"fail tubes", 1, &RunState::fail_tube_full, "FAIL-Tube(s) full. Please exchange.", 6, [&] { fill_tube(15); },
         [&] { return tube(15).get_tube_counter(1) == 0; }},
        {"pass tubes", 1, &RunState::pass_tube_full, "PASS-Tube(s) full. Please replace.", 5, [&] { fill_tube(14); },
         [&] { return tube(14).get_tube_counter(1) == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        io_mode(c.mode);
        c.fill();
        // No comes first on purpose: it leaves the place full for the second round. After a Yes
        // the place would be empty, and the check would clear the flag without asking.
        for (int answer : {kNo, kYes}) {
            run().*c.flag = VB_TRUE;
            op.expect(c.text, answer, 5);
            watch_alarm();
            EXPECT_EQ(check(), answer == kYes ? 21 : 0);
            EXPECT_EQ(alarm_during_prompt, c.alarm);
            EXPECT_EQ(m().core.alarm_level, ALARM_NONE) << "green lamp after the prompt";
            EXPECT_EQ(run().*c.flag, answer == kYes ? VB_FALSE : VB_TRUE);
            EXPECT_EQ(c.emptied(), answer == kYes);
        }
    }
}

// The check ends the run where the operator declined or where no socket can be used; the
// dispatcher's pass ends with it, from either of the check's states: the question is asked once,
// and an answer to a second one could not override the first.
TEST_F(SupplyTest, ACheckThatEndsTheRunAsksOnceInItsPassFromEitherState) {
    struct Case {
        const char* name;
        int mode;
        std::string text;
        int answer;  // No to a question, OK to a notice
        std::function<void()> make_it_so;
        std::function<bool()> emptied;  // the place was emptied (for a full place)
    };
    // Each make_it_so both fills the place and sets the flag. The flag alone would not bring up a
    // question, since the check looks at a full place again and clears the flag if there is room.
    const std::vector<Case> cases{
        {"fail tray declined", 0, "FAIL-Tray full. Please exchange.", kNo,
         [&] {
             tray(3).set_all_devices_same_status(FAIL);
             run().fail_tray_full = VB_TRUE;
         },
         [&] { return tray(3).Getstatus(6) == EMPTY; }},
        {"fail tubes declined", 1, "FAIL-Tube(s) full. Please exchange.", kNo,
         [&] {
             fill_tube(15);
             run().fail_tube_full = VB_TRUE;
         },
         [&] { return tube(15).get_tube_counter(1) == 0; }},
        {"pass tubes declined", 1, "PASS-Tube(s) full. Please replace.", kNo,
         [&] {
             fill_tube(14);
             run().pass_tube_full = VB_TRUE;
         },
         [&] { return tube(14).get_tube_counter(1) == 0; }},
        {"no usable socket", 0, "All Sockets have Errors / are disabled.", 1,
         [&] {
             for (int s = 1; s <= 2; ++s) set_socket(s, 1, DISABLED_9);
             run().site_free_found = VB_FALSE;
         },
         [] { return false; }},
    };
    for (const Case& c : cases) {
        for (const int16_t state : {2, 21}) {
            SCOPED_TRACE(std::string(c.name) + ", from state " + std::to_string(state));
            // The case before left its own flag set and perhaps its sockets disabled. Resetting
            // the flags and socket 1 keeps that shortage from asking its own question here.
            nothing_missing();
            io_mode(c.mode);
            c.make_it_so();
            run().RunCycle = state;
            // op.shown grows over all cases, so only the prompts added after this point are
            // counted.
            const auto before = static_cast<std::ptrdiff_t>(op.shown.size());
            op.expect(c.text, c.answer);
            op.expect(c.text, kYes);  // a second question would be answered Yes
            // Runs a whole dispatcher pass instead of the check alone, since a repeated question
            // could only come from the pass returning to the check.
            EXPECT_EQ(m().Mrunning.run_step(picture), 0) << "the run ends";
            const auto asked = std::count_if(op.shown.begin() + before, op.shown.end(),
                                             [&](const Prompt& p) { return p.text.find(c.text) != std::string::npos; });
            EXPECT_EQ(asked, 1);
            EXPECT_FALSE(c.emptied()) << "the operator's No holds";
            EXPECT_EQ(run().RunCycle, 21) << "the next Run checks again";
            // The Yes for a second question was never used. Left in the script, it would answer a
            // prompt of the next case.
            op.script.clear();
        }
    }
}

// The check's two states are one check: a pass that began with it does not run it again when
// the planners it chose lead back to it (here the tape planner, which plans nothing).
TEST_F(SupplyTest, APassRunsTheCheckOnceWhicheverOfItsStatesItBeganIn) {
    io_mode(2);
    m().settings.TapeAdvanceInstalled = VB_TRUE;
    m().setup.just_tape_to_tray = VB_TRUE;
    // Trays 1 and 2 are filled with PASS chips, so they offer no room for a chip from the tape.
    for (int t = 1; t <= 2; ++t) tray(t).set_all_devices_same_status(PASS);
    for (const int16_t state : {2, 21}) {
        SCOPED_TRACE("from state " + std::to_string(state));
        run().RunCycle = state;
        // The counter is cleared by hand before each pass, so the 1 expected below counts the
        // checks of this pass alone.
        run().supply_checks_since_unload = 0;
        EXPECT_NE(m().Mrunning.run_step(picture), 0);
        EXPECT_EQ(run().supply_checks_since_unload, 1) << "checks in the pass";
        EXPECT_EQ(run().RunCycle, 2) << "the next pass checks";
    }
}

TEST_F(SupplyTest, AFullPlaceWithRoomLeftIsSolvedWithoutAsking) {
    // The flag says full while the fail tray still has free places. The check looks again before
    // it asks, and clears a flag that no longer holds.
    run().fail_tray_full = VB_TRUE;
    EXPECT_EQ(check(), 21);
    EXPECT_EQ(run().fail_tray_full, VB_FALSE);
    EXPECT_TRUE(op.shown.empty());
}

TEST_F(SupplyTest, EmptyInputTubesAreRefilledSilentlyUpToTheRetriesThenAsked) {
    io_mode(1);
    // This entry sets how many times the input tubes are refilled without a question. With 2, the
    // first two checks refill them silently and the third asks; with 0, as in a test below, the
    // first one asks.
    m().PackageTable.set(55, 2);
    tube(13).set_all_devices_same_status(ERROR_VACUUM);
    for (int retry = 1; retry <= 2; ++retry) {
        run().input_tube_chip_found = VB_FALSE;
        run().align_next_chip = VB_FALSE;
        EXPECT_EQ(check(), 21);
        EXPECT_EQ(m().core.tube_retry_count, retry);
        EXPECT_EQ(tube(13).Getstatus(1), NOT_TESTED);
        EXPECT_EQ(run().input_tube_chip_found, VB_TRUE);
        EXPECT_EQ(run().align_next_chip, VB_TRUE);
        // Makes the refilled tube fail again, as if no chip had come, so that the next check has a
        // reason to act.
        tube(13).set_all_devices_same_status(ERROR_VACUUM);
    }
    EXPECT_TRUE(op.shown.empty());

    run().input_tube_chip_found = VB_FALSE;
    op.expect("INPUT-Tube(s) empty. Please replace.", kYes);
    EXPECT_EQ(check(), 21);
    EXPECT_EQ(tube(13).Getstatus(1), NOT_TESTED);
    EXPECT_EQ(run().input_tube_chip_found, VB_TRUE);
    EXPECT_EQ(m().core.tube_retry_count, 2) << "not cleared by the prompt";

    tube(13).set_all_devices_same_status(ERROR_VACUUM);
    run().input_tube_chip_found = VB_FALSE;
    op.expect("INPUT-Tube(s) empty.", kNo);
    // No to new input does not end the run, unlike No to a full place: the check still returns 21
    // and only marks the input as exhausted, so the chips already in the machine can be finished.
    EXPECT_EQ(check(), 21);
    EXPECT_EQ(run().input_exhausted, VB_TRUE);
    EXPECT_EQ(tube(13).Getstatus(1), ERROR_VACUUM);
}

TEST_F(SupplyTest, APromptThatCouldNotBeShownIsAskedAgainLaterNotTakenForNo) {
    run().fail_tray_full = VB_TRUE;
    tray(3).set_all_devices_same_status(FAIL);
    // While this flag is set the prompt is not shown and the check gets no answer. It must go on
    // and leave the shortage flagged, because taking silence for No would end the run.
    m().core.message_box_open = VB_TRUE;  // another message window is open
    EXPECT_EQ(check(), 21) << "no answer is not No";
    EXPECT_EQ(run().fail_tray_full, VB_TRUE);
    EXPECT_TRUE(op.shown.empty());

    io_mode(1);
    // No silent refills, so the empty tube leads straight to the question, which again cannot be
    // shown.
    m().PackageTable.set(55, 0);
    run().fail_tray_full = VB_FALSE;
    run().input_tube_chip_found = VB_FALSE;
    tube(13).set_all_devices_same_status(ERROR_VACUUM);
    EXPECT_EQ(check(), 21);
    EXPECT_EQ(run().input_exhausted, VB_FALSE);
    EXPECT_EQ(run().input_tube_chip_found, VB_FALSE) << "asked again at the next check";

    m().core.message_box_open = VB_FALSE;
    op.expect("INPUT-Tube(s) empty.", kYes);
    EXPECT_EQ(check(), 21);
    EXPECT_EQ(run().input_tube_chip_found, VB_TRUE);
}

// Not shown is no answer: the input trays are not given up and the socket notice does not end
// the run untold; both are asked on a later check.
TEST_F(SupplyTest, AnUnshownTrayExchangeOrSocketNoticeIsAskedAgainLater) {
    for (int t = 1; t <= 2; ++t) tray(t).set_all_devices_same_status(PASS);  // no chip, no room
    run().output_place_found = VB_FALSE;
    m().core.message_box_open = VB_TRUE;
    EXPECT_EQ(check(), 21);
    EXPECT_EQ(run().input_exhausted, VB_FALSE) << "no answer is not No";
    EXPECT_EQ(run().output_place_found, VB_FALSE) << "asked again at the next check";

    // Takes back the first shortage so that the socket notice is the only thing left to ask about.
    run().output_place_found = VB_TRUE;
    run().site_free_found = VB_FALSE;
    for (int s = 1; s <= 2; ++s) set_socket(s, 1, DISABLED_9);
    EXPECT_EQ(check(), 21) << "the run ends only once the notice was shown";
    EXPECT_EQ(run().site_free_found, VB_FALSE);
    EXPECT_TRUE(op.shown.empty());

    m().core.message_box_open = VB_FALSE;
    op.expect("All Sockets have Errors / are disabled.", 1);
    EXPECT_EQ(check(), 0);

    // The sockets are still disabled, yet no notice comes: the check acts on this flag and does
    // not search the sockets while it is set. Trays 1 and 2 are still full from the start, so the
    // exchange is asked for.
    run().site_free_found = VB_TRUE;
    run().output_place_found = VB_FALSE;
    op.expect("New Chips, please. Exchange INPUT/PASS Trays.", kNo);
    EXPECT_EQ(check(), 21);
    EXPECT_EQ(run().input_exhausted, VB_TRUE) << "No gives the input up";
}

TEST_F(SupplyTest, AChipLostOnTheShuttleIsTriedAgainOnYesAndForgottenOnNo) {
    m().setup.cached_options.shuttle_on = VB_TRUE;
    m().shuttle_cups_area->Setstatus(2, ERROR_VACUUM);
    op.expect("Could not get Chip from Laser. \nYes, try again \nNo, Chip removed manually", kYes);
    check();
    EXPECT_EQ(op.shown.back().caption, "**** Alarm ****");
    // Yes puts the cup back to PASS, so the chip is due for pick-up again. No, below, sets the cup
    // to EMPTY and the chip is forgotten.
    EXPECT_EQ(m().shuttle_cups_area->Getstatus(2), PASS);

    m().shuttle_cups_area->Setstatus(1, ERROR_VACUUM);
    op.expect("Could not get Chip from Laser. \nYes, try again \nNo, Chip removed manually", kNo);
    check();
    EXPECT_EQ(m().shuttle_cups_area->Getstatus(1), EMPTY);
    EXPECT_EQ(m().shuttle_cups_area->Getstatus(2), PASS);

    m().setup.cached_options.shuttle_on = VB_FALSE;
    m().shuttle_cups_area->Setstatus(1, ERROR_VACUUM);
    // No prompt is scripted for this call, so the number of prompts shown must stay as it is.
    const size_t shown = op.shown.size();
    check();
    EXPECT_EQ(op.shown.size(), shown) << "only while the shuttle is in use";
}

TEST_F(SupplyTest, TheLotEndsOnceTheQuantityIsDeliveredAndTheMachineIsEmpty) {
    m().lot.chips_done = 10;
    run().RunCycle = 2;
    EXPECT_EQ(check(), 21) << "a chip is still in a socket";
    EXPECT_EQ(run().quantity_reached, 1);
    EXPECT_EQ(run().RunCycle, 21);

    set_socket(1, 1, EMPTY);
    EXPECT_EQ(check(), 0);
    // The end of a lot is the one ending here that resets RunCycle to 0. The endings by a declined
    // question or a lack of sockets leave it at 21, so that the next Run repeats the check.
    EXPECT_EQ(run().RunCycle, 0) << "the next start begins with the lot start";
    EXPECT_EQ(g().PauseRequested(), 0);

    // The quantity is judged afresh at each check: with 3 of 10 delivered the mark set earlier
    // goes back to 0.
    m().lot.chips_done = 3;
    EXPECT_EQ(check(), 21);
    EXPECT_EQ(run().quantity_reached, 0);
}

// A failed chip does not count toward the quantity, but it has left the input: the lot waits
// until it has reached a fail place, in a socket (the fail lane's spacing holds it back in the
// tube modes) or on the cup.
TEST_F(SupplyTest, AFailedChipOnItsWayKeepsTheLotAndTheRunGoing) {
    for (const bool on_cup : {false, true}) {
        SCOPED_TRACE(on_cup ? "on the cup" : "in a socket");
        // The failed chip is in one place at a time and the other is emptied, so each round shows
        // that this place alone keeps the machine from counting as empty.
        set_socket(1, 1, on_cup ? EMPTY : FAIL);
        g().set_cup_status(1, on_cup ? FAIL : EMPTY);
        m().lot.chips_done = 10;
        run().RunCycle = 2;
        EXPECT_EQ(check(), 21);
        EXPECT_EQ(run().RunCycle, 21);
        // The second half tries the other way to finish, an exhausted input before the quantity is
        // reached. It must not press Stop either while the failed chip is on its way.
        m().lot.chips_done = 3;
        run().input_exhausted = VB_TRUE;
        EXPECT_EQ(check(), 21);
        EXPECT_EQ(g().PauseRequested(), 0) << "the machine is not empty";
        run().input_exhausted = VB_FALSE;
    }
    // The last round left its chip on the cup, with socket 1 already empty. Clearing the cup
    // empties the machine, and the lot may end.
    g().set_cup_status(1, EMPTY);
    m().lot.chips_done = 10;
    EXPECT_EQ(check(), 0);
}

TEST_F(SupplyTest, AnExhaustedInputOnAnEmptyMachinePressesStop) {
    run().input_exhausted = VB_TRUE;
    EXPECT_EQ(check(), 21);
    EXPECT_EQ(g().PauseRequested(), 0) << "a chip is still on its way";
    set_socket(1, 1, EMPTY);
    // Without the full quantity an empty machine does not end the run through the return value,
    // which stays 21. Instead the check requests the pause, as a press of Stop would.
    EXPECT_EQ(check(), 21);
    EXPECT_NE(g().PauseRequested(), 0);
}

}  // namespace
