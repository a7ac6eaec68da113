/*
 * Tests the run window and its production loop: what loading, refreshing and the buttons do, and
 * how a run ends, in order or by an error. RunWindowTest mostly sets the state by hand and calls
 * single steps, while RunWindowLotTest runs a small simulated lot. The Run click returns only when
 * its loop has ended, so a test acts in the middle of a run through at(), whose timer fires while
 * the loop handles messages. What a run leaves behind is then read from the buttons, the run
 * state, the saved machine image and the event log.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

#include "RunFixture.h"
#include "DirWatch.h"
#include "EventLogRows.h"
#include "WholeLot.h"
#include "run/ProductionLoop.h"
#include "stations/CLaserLoader.h"

namespace {

class RunWindowTest : public RunTest {
protected:
    void SetUp() override {
        deck(2, 6);
        io_mode(0);
        m().CStdJob->set_NewJob(VB_TRUE);
        op.default_button = 1;  // the lot start's checklist
    }
    ProductionLoop& loop() { return m().Frunning; }

    // Runs fn at a virtual time while the loop runs, as a click of the window would.
    MachineTimer later;
    void at(int32_t ms, std::function<void()> fn) {
        later.interval = ms;
        later.handler = [this, fn] {
            // Disabled before fn is called, so that it fires once even if fn throws or handles
            // messages itself.
            pump.enable(later, false);
            fn();
        };
        pump.add(later);
        pump.enable(later, true);
    }
    void TearDown() override {
        // The handler refers to this fixture and the timer is its member, so the pump must let go
        // of it before either is gone.
        pump.remove(later);
        RunTest::TearDown();
    }
    // Board commands as the tower lamp gives them.
    void board_in_simulation() {
        m().port_io = &board;
        m().core.io_board_present = VB_TRUE;
        ASSERT_EQ(m().Mquibo.init_quibo(), VB_TRUE);
        // Drops the commands sent by the initialisation, so a test sees only its own.
        board.commands.clear();
    }
};

TEST_F(RunWindowTest, LoadCopiesThePickDelayArmsTheTrayWatchStartsThePollAndLeavesFinishOff) {
    m().PackageTable.set(70, 1400);
    // Each value set here differs from what the load is expected to leave or must survive it: the
    // delay in field 70 is to be copied, and the single places in trays 1 and 2 are to keep their
    // status.
    run().tray_tube_stop = VB_TRUE;
    tray(1).set_all_devices_same_status(NOT_TESTED);
    tray(1).Setstatus(1, EMPTY);
    tray(2).Setstatus(1, PASS);
    loop().buttons.run_accepted(false);

    loop().load(picture);
    EXPECT_EQ(m().core.pickup_delay, 1400);
    EXPECT_EQ(m().core.tray_present[0], VB_TRUE);
    // Entry 0 says that the watch is armed, and entries 1 to 3 stand for the trays themselves.
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(m().core.tray_present[static_cast<size_t>(k)], VB_TRUE) << "tray " << k;
    EXPECT_TRUE(m().FProgrammer.enabled()) << "in hardware simulation too";
    EXPECT_TRUE(loop().SSRibbon1_visible);
    EXPECT_TRUE(loop().SSRibbon1_value);
    EXPECT_FALSE(loop().buttons.finish);
    EXPECT_TRUE(loop().buttons.run);
    EXPECT_FALSE(picture.ops.empty()) << "the deck is drawn";

    // The trays that stayed in place keep their chips through the idle refreshes.
    for (int i = 0; i < 8; ++i) loop().refresh(picture);
    EXPECT_EQ(tray(1).Getstatus(1), EMPTY);
    EXPECT_EQ(tray(1).Getstatus(2), NOT_TESTED);
    EXPECT_EQ(tray(2).Getstatus(1), PASS);
}

TEST_F(RunWindowTest, LoadWithoutTraysLeavesTheTrayWatchAndTheSwitchAlone) {
    io_mode(1);
    // Cleared first, so that a 0 afterwards shows that load did not write here.
    m().core.tray_present = {};
    loop().load(picture);
    EXPECT_EQ(m().core.tray_present[0], 0);
    EXPECT_FALSE(loop().SSRibbon1_visible);
}

TEST_F(RunWindowTest, AVariantBMachineWatchesTwoTrays) {
    m().settings.Orvel_MODE = 'B';
    m().core.tray_present = {};
    loop().load(picture);
    EXPECT_EQ(m().core.tray_present[2], VB_TRUE);
    // Tray 3 keeps the 0 it was given above, because this variant watches only trays 1 and 2.
    EXPECT_EQ(m().core.tray_present[3], 0);
    EXPECT_TRUE(loop().buttons.clear_tray_visible);
}

TEST_F(RunWindowTest, ThePictureLeaseEndsWithItsWindowAndLeavesALaterPictureAlone) {
    RecordingCanvas first, second;
    {
        RunPictureLease lease(m(), first);
        EXPECT_EQ(m().core.run_picture, &first);
    }
    EXPECT_EQ(m().core.run_picture, nullptr);
    // Two leases overlap here, as when a new window opens before the old one is gone. The old
    // lease may clear the pointer only while it still names its own picture; otherwise it would
    // take away the picture of the newer window.
    auto old_lease = std::make_unique<RunPictureLease>(m(), first);
    RunPictureLease newer(m(), second);
    old_lease.reset();
    EXPECT_EQ(m().core.run_picture, &second);
}

TEST_F(RunWindowTest, TheRefreshBlinksTheLampByAlarmLevelAndCountsItsPhases) {
    board_in_simulation();
    // Board commands: 106 red, 107 yellow, 108 green, 109 beeper on, 112 beeper off, 113 off.
    struct Case {
        int16_t level;
        // The commands of three refreshes in one list, since the board's record is cleared before
        // the first of them only.
        std::vector<uint8_t> three_runs;
        int16_t level_after;
    };
    const std::vector<Case> cases{
        {0, {112, 112, 112}, 0},
        {4, {109, 106, 109, 106, 113, 112}, 4},
        {6, {109, 107, 109, 107, 106, 112}, 6},
        {7, {108, 108, 107, 112}, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "alarm level " << c.level);
        // The blink counter carries over from one refresh to the next, so each case must start it
        // at the same point to get the same sequence.
        loop().lamp.blink_count = 0;
        m().core.alarm_level = c.level;
        board.commands.clear();
        for (int i = 0; i < 3; ++i) loop().refresh(picture);
        EXPECT_EQ(board.commands, c.three_runs);
        EXPECT_EQ(m().core.alarm_level, c.level_after);
    }

    loop().refresh_phase = 6;
    loop().refresh(picture);
    // Phase 7 is the last: from 6 the first refresh leads to 7 and the second back to 0, and by
    // then the countdown is at 2000 again.
    EXPECT_EQ(loop().refresh_phase, 7);
    loop().refresh(picture);
    EXPECT_EQ(loop().refresh_phase, 0);
    EXPECT_EQ(run().refresh_countdown, 2000);
}

TEST_F(RunWindowTest, TheIdleRefreshShowsTheFiguresEveryEighthRunAndTheRunningOneAsksTheLoopForThem) {
    int figures = 0;
    loop().show_run_time_status = [&] { ++figures; };
    loop().refresh_phase = 0;
    // Sixteen runs are two full rounds of eight phases, and each round shows the figures once.
    for (int i = 0; i < 16; ++i) loop().refresh(picture);
    EXPECT_EQ(figures, 2);

    run().run_loop_active = VB_TRUE;
    run().poll_phase = 0;
    loop().refresh_phase = 0;
    loop().refresh(picture);
    EXPECT_EQ(run().poll_phase, 0);
    loop().refresh(picture);
    // With the loop running the refresh does not show the figures itself. It moves poll_phase on
    // for the loop to act upon, and the count of figures stays at 2.
    EXPECT_EQ(run().poll_phase, 1) << "past phase 1";
    EXPECT_EQ(figures, 2);
    run().run_loop_active = VB_FALSE;
    // The callback holds a reference to the local counter and must not outlive this test.
    loop().show_run_time_status = nullptr;
}

TEST_F(RunWindowTest, StopPressesEndTheLoopOnlyWhenSixFallWithin2500Ms) {
    struct Case {
        const char* what;
        // These are times, not gaps: 0, 3000, 3000 is one press and then two together three
        // seconds later. The limit is exclusive, so a sixth press at 2499 ms still counts and one
        // at 2500 ms does not.
        std::vector<int32_t> press_ms;  // from the first press
        bool ends;
    };
    const std::vector<Case> cases{
        {"six at once", {0, 0, 0, 0, 0, 0}, true},
        {"the sixth at 2499 ms", {0, 0, 0, 0, 0, 2499}, true},
        {"the sixth at 2500 ms", {0, 0, 0, 0, 0, 2500}, false},
        {"five only", {0, 0, 0, 0, 0}, false},
        {"late presses start a new series", {0, 3000, 3000, 3000, 3000, 3000}, false},
        {"and six of the new series end it", {0, 3000, 3000, 3000, 3000, 3000, 3000, 3000}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Run has been accepted and its loop goes on.
        loop().buttons.run_accepted(false);
        run().run_loop_active = VB_TRUE;
        const int32_t start = clock.tick();
        for (int32_t ms : c.press_ms) {
            clock.set_tick(start + ms);
            loop().SSCommand2_Click();
        }
        // Run and Exit come back only when the series ended the loop. With too few presses they
        // stay off, although the pause has been requested each time.
        EXPECT_EQ(loop().buttons.run, c.ends);
        EXPECT_EQ(loop().buttons.exit, c.ends);
        EXPECT_FALSE(loop().buttons.finish) << "any press disables Finish";
        EXPECT_EQ(g().PauseRequested(), VB_TRUE);
        // The next series starts afresh.
        clock.set_tick(start + 100000);
        // Idle presses at wide distances follow, so that none of this case's presses can count
        // toward the series of the next.
        run().run_loop_active = VB_FALSE;
        loop().SSCommand2_Click();
        clock.set_tick(start + 200000);
        loop().SSCommand2_Click();
    }
    // Idle, a press lets a stuck message window go.
    m().core.message_box_open = VB_TRUE;
    loop().SSCommand2_Click();
    EXPECT_EQ(m().core.message_box_open, VB_FALSE);
}

// The demo machine in simulation with a small lot, for what a whole run shows.
class RunWindowLotTest : public ::testing::Test {
protected:
    RunWindowLotTest() : lot(options()) {}
    // Static because the constructor calls it to build the lot, before the fixture is complete.
    static LotOptions options() {
        LotOptions o;
        o.chips = 6;
        return o;
    }
    // Done in the destructor's body, where the lot and its pump still exist; the members are
    // destroyed only after it.
    ~RunWindowLotTest() override { lot.pump.remove(later); }
    ProductionLoop& loop() { return lot.m().Frunning; }
    RunState& run() { return lot.m().run; }
    Cgantry& g() { return *lot.m().gantry; }
    // The click works through the whole run and returns when the loop has ended, whatever ended
    // it.
    void run_once() { loop().SSCommand3_Click(lot.picture); }

    // Runs fn at a virtual time while the loop runs, as a click of the window would.
    MachineTimer later;
    void at(int32_t ms, std::function<void()> fn) {
        later.interval = ms;
        later.handler = [this, fn] {
            lot.pump.enable(later, false);
            fn();
        };
        lot.pump.add(later);
        lot.pump.enable(later, true);
    }

    WholeLot lot;
};

TEST_F(RunWindowLotTest, ButtonsBeforeDuringAndAfterARunThatEndsItsLot) {
    loop().load(lot.picture);
    // A copy, since the run changes the window's own buttons; after the run a reference is enough.
    const RunButtons before = loop().buttons;
    EXPECT_TRUE(before.run && before.exit && before.clear && !before.finish);

    RunButtons during;
    // Shows that the timer really fired inside the loop. Without it the checks on during could
    // pass or fail on a set of buttons that was not taken from the run.
    bool loop_seen = false;
    at(5000, [&] {
        during = loop().buttons;
        loop_seen = loop().loop_running();
    });
    ASSERT_TRUE(lot.run_lot(1));
    ASSERT_TRUE(loop_seen);
    EXPECT_FALSE(during.run);
    EXPECT_FALSE(during.exit);
    EXPECT_FALSE(during.clear);
    EXPECT_FALSE(during.clear_tray);
    EXPECT_TRUE(during.stop);
    EXPECT_TRUE(during.finish);

    const RunButtons& after = loop().buttons;
    EXPECT_TRUE(after.run && after.exit && after.clear && after.clear_tray && after.stop);
    EXPECT_FALSE(after.finish);
}

TEST_F(RunWindowLotTest, RunClearsAPauseAHomingStoppedByItAndSingleStepping) {
    // A homing stopped by a pause makes every move answer 99: nothing could be picked.
    at(5000, [&] { loop().SSCommand2_Click(); });
    run_once();
    ASSERT_LT(lot.m().lot.chips_done, 6);
    // Three states that would each hold the gantry back are set at once. The lot can only be
    // finished if Run clears them before its loop begins.
    g().PauseRequest(VB_TRUE);
    g().stoppedWhileHoming(VB_TRUE);
    g().SetSingleStepMode(VB_TRUE);
    EXPECT_TRUE(lot.run_lot(1)) << "RunCycle " << run().RunCycle << ", done " << lot.m().lot.chips_done;
    EXPECT_EQ(g().stoppedWhileHoming(), VB_FALSE);
}

TEST_F(RunWindowLotTest, TheLoopSavesTheMachineImageAtMostOncePer61111Ms) {
    // Six chips would be done too soon; 30 make the lot long enough for at least two saves.
    lot.m().CStdJob->set_TotalChipsToDo(30);
    // The window's refresh every 500 ms, which moves the phase the autosave waits for.
    MachineTimer refresh;
    refresh.interval = 500;
    refresh.handler = [&] { loop().refresh(lot.picture); };
    lot.pump.add(refresh);
    lot.pump.enable(refresh, true);
    DirWatch watch(lot.dir.path());
    std::vector<int32_t> saves;  // ticks of the saves made while the loop ran
    MachineTimer look;
    // The look comes every 50 ms, so a save may be noticed up to 50 ms late, and the distance
    // between two of them may seem that much shorter. The check below allows for it: 61111 - 50 =
    // 61061.
    look.interval = 50;
    look.handler = [&] {
        // Counts only saves made while the loop works on a chip. Those made before or after the
        // loop do not keep to the interval.
        if (watch.take("machstat.img").replaced > 0 && run().run_loop_active && run().RunCycle != 0)
            saves.push_back(lot.clock.tick());
    };
    lot.pump.add(look);
    lot.pump.enable(look, true);
    EXPECT_TRUE(lot.run_lot(1));
    // Both timers are locals and must leave the pump before they go out of scope.
    lot.pump.remove(look);
    lot.pump.remove(refresh);

    ASSERT_GE(saves.size(), 2u) << "a lot of some minutes is saved on the way";
    for (size_t i = 1; i < saves.size(); ++i) EXPECT_GT(Clock::elapsed(saves[i - 1], saves[i]), 61111 - 50) << i;
}

TEST_F(RunWindowLotTest, APendingShutdownEndsTheLoopInThePassItIsSeen) {
    int64_t passes_at_request = -1;
    at(8000, [&] {
        // Taken together with the request, so that the passes made after it can be counted. The
        // pass under way may still finish, hence the one more that is allowed below.
        passes_at_request = loop().passes;
        lot.m().core.request_shut_down(VB_FALSE, VB_TRUE);
    });
    run_once();
    ASSERT_GE(passes_at_request, 0);
    EXPECT_LE(loop().passes, passes_at_request + 1);
    EXPECT_LT(lot.m().lot.chips_done, 6);
    EXPECT_FALSE(run().run_loop_active);
}

TEST_F(RunWindowLotTest, ExitDuringALoopOnlyPausesAndExitAfterItSavesAndLetsTheWindowGo) {
    bool closed_while_running = true;
    // During a run the click must answer false, which tells the caller to keep the window open.
    // The variable starts as true, so the check also fails if the timer did not fire.
    at(5000, [&] { closed_while_running = loop().SSCommand1_Click(); });
    run_once();
    EXPECT_FALSE(closed_while_running);
    EXPECT_TRUE(loop().exiting);
    EXPECT_FALSE(lot.lot_ended()) << "the pause ended the run";

    // Removed so that its presence after the second click proves a save made by that click.
    std::filesystem::remove(lot.dir.path() / "machstat.img");
    EXPECT_TRUE(loop().SSCommand1_Click());
    EXPECT_TRUE(std::filesystem::exists(lot.dir.path() / "machstat.img"));
    EXPECT_FALSE(loop().buttons.exit);
    EXPECT_EQ(g().PauseRequested(), VB_TRUE);

    // Showing the window again takes back the exit, or the next run would start with it still
    // pending.
    loop().activate();
    EXPECT_FALSE(loop().exiting);
}

TEST_F(RunWindowLotTest, AnErrorInsideTheLoopLeavesNoRunningLoopBehindAndGivesBackRunAndExit) {
    int busy = 0, shown = 0;
    // Keeps a balance of on and off as well as a count of the times shown. The balance must end at
    // 0 even when an error leaves the loop, or the pointer would stay busy.
    lot.m().show_busy_pointer = [&](bool on) {
        busy += on ? 1 : -1;
        shown += on ? 1 : 0;
    };
    loop().load(lot.picture);
    // Called from within the loop, so the error passes through the loop's own clean-up before it
    // reaches the test.
    loop().Timer2_Timer = [] { throw std::runtime_error("the refresh failed"); };
    EXPECT_THROW(run_once(), std::runtime_error);
    EXPECT_FALSE(run().run_loop_active);
    EXPECT_FALSE(loop().loop_running());
    EXPECT_TRUE(loop().buttons.run);
    EXPECT_TRUE(loop().buttons.exit);
    EXPECT_EQ(busy, 0);
    EXPECT_GE(shown, 1) << "the preparation's park shows the busy pointer";

    // A run that ends as it should shows it for its wind-up too.
    loop().Timer2_Timer = nullptr;
    shown = 0;
    EXPECT_TRUE(lot.run_lot(1));
    EXPECT_EQ(busy, 0);
    // At least two now: once for the park before the run and once for the wind-up after it.
    EXPECT_GE(shown, 2);
}

// An error in the middle of a run: the machine is still put back to rest as after any run.
TEST_F(RunWindowLotTest, AnErrorInsideTheLoopStillParksLogsAndSaves) {
    loop().load(lot.picture);
    const auto image = lot.dir.path() / "machstat.img";
    const int32_t run_number = lot.m().core.run_number;
    bool failed = false;
    // The gantry is in the middle of a move then.
    at(5000, [&] {
        failed = true;
        // Makes sure that the error strikes during a move, so that the park has to start from an
        // unfinished one.
        EXPECT_NE(g().state().MoveCycle, 0);
        std::filesystem::remove(image);
        throw std::runtime_error("a device failed");
    });
    EXPECT_THROW(run_once(), std::runtime_error);
    ASSERT_TRUE(failed);
    // The error still reaches the caller, but only after the axes are parked, the lamp is yellow,
    // the image is saved and the run number has gone up by one.
    EXPECT_DOUBLE_EQ(lot.m().axis_x->Current_Position(), lot.m().core.park_x);
    EXPECT_DOUBLE_EQ(lot.m().axis_y->Current_Position(), lot.m().core.park_y);
    EXPECT_EQ(lot.m().core.lamp_state, LAMP_YELLOW);
    EXPECT_TRUE(std::filesystem::exists(image));
    EXPECT_EQ(lot.m().core.run_number, run_number + 1);
    const auto rows = event_log_rows(lot.dir.path());
    ASSERT_GE(rows.size(), 2u);
    // The order of the last two rows matters: the entry for the run comes first and the saving of
    // the image closes the log.
    EXPECT_EQ(rows[rows.size() - 2].first, lot.m().MWzAdds.res_text(337));
    EXPECT_EQ(rows.back().first,
              as_logged("Machine-Image saved: " + (lot.m().paths.program_dir() / "machstat.img").string()));
    EXPECT_TRUE(loop().buttons.run);
    EXPECT_TRUE(loop().buttons.exit);
}

TEST_F(RunWindowLotTest, ExitWaitsForTheCloseDoorDialogOnlySoLong) {
    // Exit from inside the open dialog: its own loop cannot close it while Exit waits.
    MachineTimer watchdog;
    // Ten minutes of the lot's own clock. If Exit waited without a limit, this would throw from
    // its message handling and end the test instead of letting it hang.
    watchdog.interval = 600000;
    watchdog.handler = [] { throw std::logic_error("Exit still waits for the close-door dialog"); };
    lot.pump.add(watchdog);
    lot.pump.enable(watchdog, true);
    lot.m().core.door_interlock_busy = VB_TRUE;
    const int32_t start = lot.clock.tick();
    // The refusal comes only after the full waiting time, and the operator is told what to do
    // before Exit is pressed again.
    EXPECT_FALSE(loop().SSCommand1_Click());
    EXPECT_GE(Clock::elapsed(start, lot.clock.tick()), ProductionLoop::kExitDoorWaitMs);
    ASSERT_FALSE(lot.op.shown.empty());
    EXPECT_EQ(lot.op.shown.back().text,
              "The doors are still open: close them and confirm the close-door dialog, then press Exit again.");
    EXPECT_TRUE(loop().buttons.exit) << "Exit is offered again";

    // An end of the program does not wait at all.
    lot.m().core.request_shut_down(VB_FALSE, VB_TRUE);
    const int32_t again = lot.clock.tick();
    // The door flag is still set here, so it is the pending shutdown alone that makes Exit go
    // through within a second.
    EXPECT_TRUE(loop().SSCommand1_Click());
    EXPECT_LT(Clock::elapsed(again, lot.clock.tick()), 1000);
    lot.m().core.door_interlock_busy = VB_FALSE;
    lot.pump.remove(watchdog);
}

// A marker shuttle that never finishes its cycle is given up a minute after the loop has
// ended, and the operator and the event log are told that the cycle was left unfinished.
TEST_F(RunWindowTest, AShuttleThatNeverFinishesItsCycleIsGivenUpAndTold) {
    // The second half of the test reads the event log, so it must be in place before the run.
    install_event_log(dir.path());
    // Marking is on but no marker is configured: the chip under the marker waits for ever.
    m().settings.marker_system_code = 99;
    m().PackageTable.set(rec::marking_on, 1);
    m().shuttle = std::make_unique<CLaserLoader>(m());
    m().shuttle->SetMarkerType(99);
    m().setup.cached_options.marking_enabled = VB_TRUE;
    m().setup.cached_options.shuttle_on = VB_TRUE;
    // A chip in the first cup and the shuttle in the middle of its cycle, as a run would leave
    // them when it stops at this point.
    m().shuttle_cups_area->Setstatus(1, NOT_TESTED);
    run().shuttle_cycle_state = 3;
    // Ends the loop after a second; what then remains is the wait for the shuttle.
    at(1000, [&] { loop().SSCommand2_Click(); });
    loop().SSCommand3_Click(picture);
    // The state is left as it was. The run gives up waiting but does not pretend that the cycle
    // was completed.
    EXPECT_EQ(run().shuttle_cycle_state, 3);
    EXPECT_FALSE(run().run_loop_active);
    EXPECT_TRUE(loop().buttons.run);
    const std::string told = "The Shuttle did not finish its Cycle. The Run has stopped with the Cycle unfinished.";
    int shown = 0;
    for (const auto& p : op.shown)
        if (p.text.rfind(told, 0) == 0) {
            ++shown;
            EXPECT_EQ(p.caption, "Shuttle System");
        }
    EXPECT_EQ(shown, 1);
    int logged = 0;
    for (const auto& [event, comment] : event_log_rows(dir.path()))
        if (event == "Run stopped with the marker shuttle's cycle unfinished" && comment == "Error") ++logged;
    // Exactly one message and one log entry: a report repeated while waiting would fail here.
    EXPECT_EQ(logged, 1);
}

TEST_F(RunWindowTest, TheCaptionNamesThePackageWithoutItsEnding) {
    m().settings.language_offset = 1000;
    m().CStdJob->set_Package(" 044PLCC.txt");
    // The leading blank goes as well as the ending, so " 044PLCC.txt" becomes 044PLCC. The second
    // name has no ending and loses only its trailing blank.
    EXPECT_EQ(loop().activate(), "RUN | Package:044PLCC | Order:,  Cksm:");
    m().CStdJob->set_VerifyOnly(VB_TRUE);
    m().CStdJob->set_Package("PLCC44 ");
    EXPECT_EQ(loop().activate(), "RUN | Package:PLCC44 | Order:, VERIFY ONLY,  Cksm:");
}

TEST_F(RunWindowTest, TheFiguresCountTheLotAndMarkStarvedHandlers) {
    m().settings.language_offset = 1000;
    m().CStdJob->set_TotalChipsToDo(40);
    m().lot.chips_done = 10;
    m().lot.chips_failed = 3;
    // One below the programmer's countdown of 900 set in the next line.
    run().refresh_countdown = 899;
    m().FProgrammer.poll_countdown = 900;
    m().PackageTable.set(31, 1);
    const auto f = loop().figures_on(picture);
    // The figures come back as an optional, so it must be checked before the fields are read.
    ASSERT_TRUE(f.has_value());
    EXPECT_NE(f->Label1.find("   *+\rTotals:40\rPASS:10  FAIL:3"), std::string::npos) << f->Label1;
    // Percent of the lot that has passed: 10 of 40 chips give 25. The 3 failed chips do not count,
    // or it would be about 32.
    EXPECT_EQ(f->Gauge1, 25);
    EXPECT_EQ(f->Label3_colour, 0) << "door contacts in use: the warning stays dark";
    EXPECT_EQ(f->Label4, "");
}

}  // namespace
