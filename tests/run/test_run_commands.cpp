/*
 * Clicks the run window's commands on a test machine and checks where the chips, buttons, counters
 * and alarm level end up. A test builds its deck, sets the sockets, registers the answers to the
 * prompts it expects and then clicks. The click returns when the command is over, so whatever has
 * to happen in the middle comes from a pump timer, a prompt callback or the buttons_changed hook.
 * Tests that loop over cases with a deck of their own call restart() and then make_deck(), in that
 * order, because the hooks and settings live in the machine that restart() replaces.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "RunFixture.h"
#include "TrayStacks.h"
#include "areas/CTrayUnLoader.h"
#include "run/ProductionLoop.h"
#include "stations/CStandAlloneSystem.h"

namespace {

constexpr int kYes = 1, kNo = 2;  // button positions of a Yes/No prompt
// Handed to op.expect as the prompt to answer, so it has to match the program's wording exactly,
// including the space before the line break.
const std::string kClearQuestion =
    "Clear only when you have Problems \nor after aborted System and new Lot. Continue ?";
const std::string kFailTrayFull = "FAIL-TRAY full. Please exchange.";
const std::string kFailTubesFull = "FAIL-Tube(s) full. Please exchange.";
constexpr int kFailTray = 3;
// An area number, not the tube's place in the row: the third tube is area 15 and the pass tube
// beside it is area 14.
constexpr int kFailTube = 15;

using Socket = std::pair<int, int>;  // site, socket

// Trays 1 INPUT/PASS, 2 PASS, 3 FAIL (six places each) or, in the tube mode, tube 15 as the
// fail tube; the run window's picture is the fixture's.
class RunCommandsTest : public RunTest {
protected:
    // The timer stays registered for the fixture's whole life; at() and once() just fill it in and
    // enable it. The destructor has to remove it because later is destroyed before the base
    // fixture is torn down.
    RunCommandsTest() { pump.add(later); }
    ~RunCommandsTest() override { pump.remove(later); }

    // On a new machine (after restart()) too.
    void make_deck(int sites, std::vector<int> four_socket = {}, int mode = 0) {
        m().settings.language_offset = 1000;
        gantry_axes::fill_axis_records(m());
        // Cleared here so that counts such as two prompts shown or one button change cover the
        // current case alone when a test builds several decks in a loop.
        op.shown.clear();
        button_history.clear();
        deck(sites, 10, std::move(four_socket));
        // A failed chip taken out does not count toward disabling its socket here.
        m().PackageTable.set(rec::socket_error_limit, 100);
        // The tests use mode 0 for trays, 1 for tubes alone and 5 for trays to tubes, where
        // trays_used and tubes_used both hold.
        io_mode(mode);
        // The input tray starts full and the other two empty, so a chip counted on tray 2 or 3 was
        // put there by the command, unless the test placed it there itself.
        for (int t = 1; t <= 3; ++t) tray(t).set_all_devices_same_status(t == 1 ? NOT_TESTED : EMPTY);
        m().core.run_picture = &picture;
        loop().buttons_changed = [this] { button_history.push_back(loop().buttons); };
    }
    void set_sockets(const std::map<Socket, int16_t>& statuses) {
        for (const auto& [where, status] : statuses) set_socket(where.first, where.second, status);
    }
    // The answer is registered before the click because the prompt opens inside Clear_Click, which
    // returns only once the clearing has ended.
    void clear(int answer = kYes) {
        op.expect(kClearQuestion, answer);
        loop().Clear_Click();
    }
    // Places of the tray that hold a chip.
    int chips_on(int t) {
        // Places count from 1, and a place counts whatever the status of its chip, so a PASS chip
        // on the fail tray is included.
        int n = 0;
        for (int k = 1; k <= tray(t).TotalDevice(); ++k) n += tray(t).Getstatus(k) != EMPTY ? 1 : 0;
        return n;
    }
    // Takes an area number such as kFailTube and adds up the counters of all lanes, so the result
    // does not depend on which lane a chip went down.
    int chips_in_tube(int area) {
        int n = 0;
        for (int lane = 1; lane <= tube(area).lanes(); ++lane) n += tube(area).get_tube_counter(lane);
        return n;
    }
    int16_t cup() { return g().cup_status(1); }
    ProductionLoop& loop() { return m().Frunning; }

    // Something to do at a virtual time while a command runs.
    MachineTimer later;
    // Fires once: the handler switches its timer off before calling fn. There is a single timer
    // behind at() and once(), so a second call to either replaces whatever was still pending.
    void at(int32_t ms_from_now, std::function<void()> fn) {
        later.interval = ms_from_now;
        later.handler = [this, fn] {
            pump.enable(later, false);
            fn();
        };
        pump.enable(later, true);
    }

    // Something to do once cond holds, looked at every millisecond while a command runs.
    void once(std::function<bool()> cond, std::function<void()> fn) {
        // Unlike at(), the timer stays on while cond is false and is switched off just before fn
        // runs. If cond never holds, fn is never called and the test's own expectations have to
        // reveal it.
        later.interval = 1;
        later.handler = [this, cond, fn] {
            if (!cond()) return;
            pump.enable(later, false);
            fn();
        };
        pump.enable(later, true);
    }

    // Copies of the button states in the order they were announced: the first entry is the state
    // at the command's start if it moves anything, the last one the state it leaves behind.
    std::vector<RunButtons> button_history;
};

TEST_F(RunCommandsTest, ClearEmptiesEverySocketThatIsNotDisabledIntoTheFailTray) {
    struct Case {
        const char* name;
        int sites;
        std::vector<int> four_socket;
        std::map<Socket, int16_t> before;
        std::map<Socket, int16_t> after;
        // The sockets in before that are neither EMPTY nor DISABLED_9. In the four-socket case
        // these are (1,1), (1,4) and (2,1), which makes 3.
        int chips_moved;
    };
    const std::vector<Case> cases{
        {"one-socket sites",
         3,
         {},
         {{{1, 1}, PASS}, {{2, 1}, DISABLED_9}, {{3, 1}, FAIL}},
         {{{1, 1}, EMPTY}, {{2, 1}, DISABLED_9}, {{3, 1}, EMPTY}},
         2},
        {"a four-socket site beside a one-socket site",
         2,
         {1},
         {{{1, 1}, PASS}, {{1, 2}, DISABLED_9}, {{1, 3}, EMPTY}, {{1, 4}, FAIL}, {{2, 1}, NOT_TESTED}},
         {{{1, 1}, EMPTY}, {{1, 2}, DISABLED_9}, {{1, 3}, EMPTY}, {{1, 4}, EMPTY}, {{2, 1}, EMPTY}},
         3},
        {"every socket disabled",
         2,
         {},
         {{{1, 1}, DISABLED_9}, {{2, 1}, DISABLED_9}},
         {{{1, 1}, DISABLED_9}, {{2, 1}, DISABLED_9}},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        make_deck(c.sites, c.four_socket);
        set_sockets(c.before);
        // Raised beforehand so that ALARM_NONE at the end shows that Clear resets the level, even
        // in the case where no chip moves.
        m().core.alarm_level = ALARM_EXCHANGE;
        clear();
        for (const auto& [where, status] : c.after)
            EXPECT_EQ(socket(where.first, where.second), status)
                << "site " << where.first << " socket " << where.second;
        EXPECT_EQ(chips_on(kFailTray), c.chips_moved);
        EXPECT_EQ(chips_on(2), 0) << "a PASS tray is no fail place";
        EXPECT_EQ(cup(), EMPTY);
        EXPECT_EQ(m().core.alarm_level, ALARM_NONE);
        const RunButtons& b = loop().buttons;
        EXPECT_TRUE(b.run && b.exit && b.clear && b.statistics);
        EXPECT_FALSE(b.finish);
        EXPECT_FALSE(loop().finish_enabled);
    }
}

// Every socket Clear empties is EMPTY for the programmer interface and on the deck, and each
// chip it puts into the fail tray is counted once: a chip waiting for its second seating is
// not seated again later, and one that was loaded, programming or kept as an error counts as
// failed.
TEST_F(RunCommandsTest, ClearEmptiesEachSocketEverywhereAndCountsEachChipOnce) {
    make_deck(4);
    set_sockets({{{1, 1}, FAIL_CONTINUITY}, {{2, 1}, PROGRAMMING}, {{3, 1}, ERROR_11}, {{4, 1}, PASS}});
    // A socket's status is kept both for the programmer interface and on the deck. Both start out
    // occupied here, so finding EMPTY in each afterwards shows that Clear updated the two of them.
    for (int n = 1; n <= 4; ++n) site(n).Setstatus(1, socket(n, 1));
    clear();
    for (int n = 1; n <= 4; ++n) {
        EXPECT_EQ(socket(n, 1), EMPTY) << "site " << n;
        EXPECT_EQ(site(n).Getstatus(1), EMPTY) << "site " << n << " on the deck";
    }
    EXPECT_EQ(m().core.socket_put_back(1, 1), 0);
    EXPECT_EQ(chips_on(kFailTray), 4);
    // FAIL_CONTINUITY, PROGRAMMING and ERROR_11 make the three failures and PASS the one done; 3 +
    // 1 equals the four chips on the tray, so none is counted twice.
    EXPECT_EQ(m().lot.chips_failed, 3);
    EXPECT_EQ(m().lot.chips_done, 1) << "the PASS chip";
    int16_t area = 0, pos = 0;
    EXPECT_EQ(m().Mrunning.site_choice.find_retry_socket(area, pos), 0) << "no chip is seated again";
    EXPECT_EQ(m().Mrunning.site_choice.find_fail_socket(area, pos), 0);
    EXPECT_EQ(m().Mrunning.chip_accounting.count_chips_in_process(), 0);
}

TEST_F(RunCommandsTest, WhileClearMovesOnlyStopCanBePressed) {
    make_deck(1);
    set_socket(1, 1, PASS);
    RunButtons during;
    loop().buttons_changed = [&] {
        // This hook replaces the one from make_deck, so it must go on filling the history itself:
        // the empty history is what marks the first change, the one made before the moves begin.
        if (button_history.empty()) during = loop().buttons;
        button_history.push_back(loop().buttons);
    };
    clear();
    EXPECT_TRUE(during.stop);
    EXPECT_FALSE(during.run || during.exit || during.clear || during.finish || during.statistics);
    EXPECT_EQ(socket(1, 1), EMPTY);
}

TEST_F(RunCommandsTest, AChipLeftOnTheCupGoesFirstThenTheSocketIsEmptied) {
    make_deck(1);
    set_socket(1, 1, PASS);
    g().set_cup_status(1, FAIL);
    clear();
    EXPECT_EQ(socket(1, 1), EMPTY);
    EXPECT_EQ(cup(), EMPTY);
    std::vector<int16_t> on_tray;
    for (int k = 1; k <= tray(kFailTray).TotalDevice(); ++k)
        if (tray(kFailTray).Getstatus(k) != EMPTY) on_tray.push_back(tray(kFailTray).Getstatus(k));
    // Sorting takes the tray place out of the comparison, leaving just the two statuses. The
    // expected list relies on PASS being numerically smaller than FAIL.
    std::sort(on_tray.begin(), on_tray.end());
    EXPECT_EQ(on_tray, (std::vector<int16_t>{PASS, FAIL})) << "the cup's chip and the socket's chip";
}

TEST_F(RunCommandsTest, ClearAnsweredNoMovesNothing) {
    make_deck(1);
    set_socket(1, 1, PASS);
    clear(kNo);
    EXPECT_EQ(socket(1, 1), PASS);
    EXPECT_EQ(chips_on(kFailTray), 0);
    EXPECT_EQ(g().Get_Homed(), 0) << "the gantry never moved";
    ASSERT_EQ(button_history.size(), 1u) << "only the buttons of the end";
    EXPECT_TRUE(button_history[0].run && button_history[0].exit && button_history[0].clear);
    EXPECT_FALSE(button_history[0].finish);
}

// The fail tray fills up on the second socket of a four-socket site: Yes empties it and the
// same socket is taken again, No leaves the rest as it was.
TEST_F(RunCommandsTest, AFullFailTrayIsExchangedAndTheSameSocketTakenAgain) {
    for (const int answer : {kYes, kNo}) {
        SCOPED_TRACE(answer == kYes ? "Yes" : "No");
        restart();
        make_deck(1, {1});
        set_sockets({{{1, 1}, PASS}, {{1, 2}, FAIL}, {{1, 3}, PASS}, {{1, 4}, EMPTY}});
        // Five of six places are taken, so socket 1 fills place 6 and socket 2 finds the tray
        // full. After Yes the tray holds the chips of sockets 2 and 3, so 2; after No it keeps 5 +
        // 1 = 6.
        for (int k = 1; k <= 5; ++k) tray(kFailTray).Setstatus(k, FAIL);
        int16_t level_at_prompt = -1;
        // The level is sampled while the prompt is open, since its value after the command would
        // not tell what the operator was shown.
        while_prompt_open([&] { level_at_prompt = m().core.alarm_level; }, kFailTrayFull);
        op.expect(kClearQuestion, kYes);
        op.expect(kFailTrayFull, answer, 2);
        loop().Clear_Click();
        // An assertion rather than an expectation, because the lines below index the second
        // prompt.
        ASSERT_EQ(op.shown.size(), 2u);
        EXPECT_EQ(op.shown[1].text, kFailTrayFull);
        EXPECT_EQ(op.shown[1].caption, "Attention");
        EXPECT_EQ(op.shown[1].style, 2);
        EXPECT_EQ(level_at_prompt, ALARM_EXCHANGE);
        EXPECT_EQ(socket(1, 1), EMPTY) << "the first socket went to the last free place";
        EXPECT_EQ(cup(), EMPTY);
        if (answer == kYes) {
            EXPECT_EQ(socket(1, 2), EMPTY) << "the socket that found the tray full is not skipped";
            EXPECT_EQ(socket(1, 3), EMPTY);
            EXPECT_EQ(chips_on(kFailTray), 2) << "the emptied tray holds the two chips after the exchange";
        } else {
            EXPECT_EQ(socket(1, 2), FAIL);
            EXPECT_EQ(socket(1, 3), PASS);
            EXPECT_EQ(chips_on(kFailTray), 6);
        }
    }
}

// Tubes 1 input, 2 pass, 3 fail: the second chip finds the fail tube held back by its
// one-second lane spacing, which is no full tube. Trays to tubes puts its failed chips into the
// fail tube too, whatever roles its trays have.
TEST_F(RunCommandsTest, FailTubesTakeTheChipsOneAfterTheOther) {
    for (const int mode : {1, 5}) {
        SCOPED_TRACE(mode);
        restart();
        make_deck(2, {}, mode);
        ASSERT_EQ(m().Mrunning.tubes_used(), VB_TRUE);
        ASSERT_EQ(m().Mrunning.trays_used(), vb(mode == 5));
        // With this tray turned into a PASS tray, mode 5 has no fail tray left, so a Clear that
        // looked for one would have to ask and the prompt count would show it.
        if (mode == 5) tray(kFailTray).SetArrayFunction(TRAY_PASS);
        op.default_button = kNo;  // a question for a fail place would end Clear
        set_sockets({{{1, 1}, PASS}, {{2, 1}, FAIL}});
        clear();
        EXPECT_EQ(op.shown.size(), 1u) << "no full-tube or fail-tray question";
        EXPECT_EQ(socket(1, 1), EMPTY);
        EXPECT_EQ(socket(2, 1), EMPTY);
        EXPECT_EQ(chips_in_tube(kFailTube), 2);
        EXPECT_EQ(chips_in_tube(14), 0) << "the pass tube takes no failed chip";
        EXPECT_EQ(chips_on(kFailTray), 0);
    }
}

TEST_F(RunCommandsTest, FullFailTubesAreEmptiedOnYesAndEndClearOnNo) {
    for (const int answer : {kYes, kNo}) {
        SCOPED_TRACE(answer == kYes ? "Yes" : "No");
        restart();
        make_deck(1, {}, 1);
        set_socket(1, 1, PASS);
        fill_tube(kFailTube);
        // Taken after filling instead of assuming a capacity: No must leave exactly this count,
        // while Yes empties the tube and then adds the socket's chip, giving 1.
        const int full = chips_in_tube(kFailTube);
        op.expect(kClearQuestion, kYes);
        op.expect(kFailTubesFull, answer);
        loop().Clear_Click();
        ASSERT_EQ(op.shown.size(), 2u);
        EXPECT_EQ(op.shown[1].caption, "Attention");
        EXPECT_EQ(socket(1, 1), answer == kYes ? EMPTY : PASS);
        EXPECT_EQ(chips_in_tube(kFailTube), answer == kYes ? 1 : full);
        EXPECT_EQ(m().core.alarm_level, ALARM_NONE);
    }
}

TEST_F(RunCommandsTest, StopDuringClearParksAndLeavesTheOtherSocketsWithNothingLost) {
    make_deck(2);
    set_sockets({{{1, 1}, PASS}, {{2, 1}, PASS}});
    at(50, [this] { loop().SSCommand2_Click(); });
    clear();
    EXPECT_EQ(socket(2, 1), PASS) << "the next socket is not visited after Stop";
    // Each comparison adds 0 or 1. Where the stop catches the chip depends on timing, so the test
    // fixes only the sum: a total of 0 would be a lost chip, 2 one counted in two places.
    const int chips = (socket(1, 1) != EMPTY) + chips_on(kFailTray) + (cup() != EMPTY);
    EXPECT_EQ(chips, 1) << "the first chip is in its socket, on the cup or on the fail tray";
    // The pause request is still set when Clear returns, and the second Clear below must work in
    // spite of it.
    EXPECT_NE(g().PauseRequested(), 0);
    EXPECT_TRUE(loop().buttons.run && loop().buttons.clear);

    // Clear again finishes the job.
    clear();
    EXPECT_EQ(socket(1, 1), EMPTY);
    EXPECT_EQ(socket(2, 1), EMPTY);
    EXPECT_EQ(cup(), EMPTY);
    EXPECT_EQ(chips_on(kFailTray), 2);
}

// A station that stops the run presses the run window's Stop as the operator does: the gantry
// is asked to pause and Finish goes out.
TEST_F(RunCommandsTest, TheProgramsStopPressIsTheRunWindowsStop) {
    make_deck(1);
    // Switched on by hand so that the stop press has something to switch off.
    loop().buttons.finish = true;
    m().run_hooks.press_run_stop();
    EXPECT_EQ(m().Mrunning.station.stop_presses, 1);
    EXPECT_NE(g().PauseRequested(), 0);
    EXPECT_FALSE(loop().buttons.finish);
}

TEST_F(RunCommandsTest, FinishStatisticsAndHelp) {
    make_deck(1);
    loop().buttons.finish = true;
    loop().SSCommand81_Click();
    EXPECT_EQ(run().input_exhausted, VB_TRUE);
    EXPECT_FALSE(loop().buttons.finish);
    EXPECT_FALSE(loop().finish_enabled);

    // Starts as true so that the check below also fails if the statistics window is never opened.
    bool statistics_enabled_while_open = true;
    m().show_statistics_window = [&] { statistics_enabled_while_open = loop().buttons.statistics; };
    loop().SSCommand4_Click();
    EXPECT_FALSE(statistics_enabled_while_open);
    EXPECT_TRUE(loop().buttons.statistics);

    loop().SSCommand6_Click();
    ASSERT_FALSE(m().ContextIDs.recorder.calls.empty());
    EXPECT_EQ(m().ContextIDs.recorder.calls.back().data, 90);
}

TEST_F(RunCommandsTest, TheStopSwitchKeepsItsTargetOnlyWithTheTapeOutputUnit) {
    struct Case {
        const char* name;
        bool unit_used;
        bool pressed;
        int32_t total;
        int32_t target;
    };
    // Only the pressed switch with the unit takes chips_done, 123; released, it takes the job's
    // total. 40000 is above 32767, so a target squeezed through a signed 16-bit value would come
    // out wrong.
    const std::vector<Case> cases{
        {"pressed with the unit: the chips done", true, true, 500, 123},
        {"released with the unit: the job's total", true, false, 500, 500},
        {"a job beyond 16 bits keeps its total", true, false, 40000, 40000},
        {"pressed without the unit: unchanged", false, true, 500, -1},
        {"released without the unit: unchanged", false, false, 500, -1},
    };
    make_deck(1);
    m().tape_output_unit = std::make_unique<CStandAlloneSystem>(m());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m().tape_output_unit->UnitUsed = vb(c.unit_used);
        m().CStdJob->set_TotalChipsToDo(c.total);
        m().lot.chips_done = 123;
        // Set to the opposite of the expected result, and the target to -1, which is neither the
        // chips done nor any total, so both a missing write and an unwanted one show up.
        run().tray_tube_stop = vb(!c.pressed);
        run().tray_tube_stop_target = -1;
        loop().SSRibbon1_Click(c.pressed);
        EXPECT_EQ(run().tray_tube_stop, vb(c.pressed));
        EXPECT_EQ(run().tray_tube_stop_target, c.target);
    }
}

// Variant "B" with the tray loader and unloader.
class ClearTrayTest : public RunCommandsTest {
protected:
    void SetUp() override {
        make_deck(2);
        m().settings.Orvel_MODE = 'B';
        m().settings.tray_count = 2;
        m().core.tray_present[0] = VB_TRUE;
        // Both trays start as PASS, so NOT_TESTED on tray 1 afterwards can only come from the
        // exchange.
        tray(1).set_all_devices_same_status(PASS);
        tray(2).set_all_devices_same_status(PASS);
        tray_stacks::fill_records(m());
        tray_stacks::create(m());
        loop().buttons_changed = [this] { button_history.push_back(loop().buttons); };
    }
    CTrayUnLoader& unloader() { return *m().tray_unloader; }
    // Stops at the first place that differs; a tray without places would count as matching.
    bool all(int t, int16_t status) {
        for (int k = 1; k <= tray(t).TotalDevice(); ++k)
            if (tray(t).Getstatus(k) != status) return false;
        return true;
    }
};

TEST_F(ClearTrayTest, ExchangesTheTraysAndEmptiesTheUnloaderStack) {
    unloader().StackCounts(3);
    int16_t watch_at_prompt = -1;
    // The flag is on before and after the command, so its being off can be seen only from inside
    // the prompt.
    while_prompt_open([&] { watch_at_prompt = m().core.tray_present[0]; });
    op.expect("Output Traystack is full.", 1, 2);
    loop().SSCommand5_Click(picture);
    EXPECT_EQ(watch_at_prompt, VB_FALSE) << "the watch is off while the stack is emptied";
    EXPECT_EQ(m().core.tray_present[0], VB_TRUE);
    EXPECT_TRUE(all(1, NOT_TESTED)) << "a new input tray";
    EXPECT_EQ(unloader().EmptyStep, 0);
    EXPECT_EQ(unloader().StackCounts(), 0);
    ASSERT_EQ(button_history.size(), 2u);
    // Stop is out as well during the exchange, unlike Clear, which leaves Stop as the one button
    // that can be pressed.
    EXPECT_FALSE(button_history[0].run || button_history[0].stop || button_history[0].exit);
    EXPECT_TRUE(button_history[1].run && button_history[1].stop && button_history[1].exit);
}

// The emptying set back to its idle step from outside (a reset of the unit) must not start
// over: it ends and is reported.
TEST_F(ClearTrayTest, AnEmptyingResetFromOutsideEndsWithAMessage) {
    // Waits until the emptying is under way at step 4 and then forces it to 0, the same value it
    // has when idle or finished, so the command has to tell an interrupted emptying from one not
    // yet begun.
    once([this] { return unloader().EmptyStep == 4; }, [this] { unloader().EmptyStep = 0; });
    op.expect("Error moving a Trays.", 1);
    loop().SSCommand5_Click(picture);
    ASSERT_EQ(op.shown.size(), 1u);
    EXPECT_EQ(op.shown[0].caption, "**** Alarm ****");
    EXPECT_EQ(unloader().EmptyStep, 0) << "no second emptying begun";
    // The error path must restore the watch, the alarm level and the buttons just as the normal
    // end does.
    EXPECT_EQ(m().core.tray_present[0], VB_TRUE);
    EXPECT_EQ(m().core.alarm_level, ALARM_NONE);
    EXPECT_TRUE(loop().buttons.run && loop().buttons.stop && loop().buttons.exit);
}

}  // namespace
