/*
 * Tests the door-closing dialog on a simulated board, driving its timer tick by hand or through
 * the message pump. The fixture builds a small machine whose door contacts, vibrators and clamp
 * are board lines; a test sets the door input, calls tick() and reads back the output lines, the
 * OK state and the machine's clocks. load() has to come before tick(), click_ok() or close_box(),
 * and unload() or a successful close ends the round. The modal tests instead register an operator
 * answer first and then call show_modal(), which runs on simulated time until the dialog closes.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BoardFixture.h"
#include "areas/AreaTypes.h"
#include "areas/CArray.h"
#include "areas/CTubes.h"
#include "core/PackageRecords.h"
#include "stations/CStandAlloneSystem.h"

namespace {

// Points on the simulated board: the door contacts and the tray sensor are inputs, the vibrators
// and the clamp outputs.
constexpr int kDoorContacts = 16;
constexpr int kTube1Vibrator = 91, kTube2Vibrator = 92;
constexpr int kTrayClampA = 73;
constexpr int kTray1Sensor = 13;

// The close-door dialog headless, on the simulated board: variant "A" with tray clamps, tubes
// 1 and 2 with their vibrators, tray 1 in place for the tray watch.
class CloseDoorDialogTest : public BoardTest {
protected:
    void SetUp() override {
        op.door_default_button = Operator::kDoorOk;
        start_board();
        m().settings.language_offset = 1000;
        m().settings.DoorCloseTimer = 200;
        m().settings.Orvel_MODE = 'A';
        m().settings.UseTrayClamps = VB_TRUE;
        m().PackageTable.set(rec::io_mode, 1);  // tubes to tubes
        m().PackageTable.set(rec::tube_lanes, 4);
        // Every area the dialog's image save writes, and the log it notes the save in.
        install_event_log(dir.path());
        m().machine_objects.create_tubes();
        m().machine_objects.create_single_places();
        // Tube 1 goes to index 13 and tube 2 to index 14 (12 + n). The loop follows create_tubes()
        // because it puts its own objects in those two places.
        for (int16_t n : {1, 2}) {
            auto t = std::make_unique<CTubes>(m());
            t->SetWhichTube(n);
            t->SetXRows(4);
            t->SetTubeType(1);
            m().tubes[static_cast<size_t>(12 + n)] = std::move(t);
        }
        // Doors start closed, so in a test that leaves them alone each tick() counts as a closed
        // one.
        doors(true);
    }
    // A test that stops early can leave the dialog loaded; it is unloaded here before the base
    // fixture takes its turn.
    void TearDown() override {
        if (d().loaded()) d().unload();
        BoardTest::TearDown();
    }

    CloseDoorDialog& d() { return m().DoorClose; }
    void doors(bool closed) { board.set_input(kDoorContacts, closed); }
    // Outputs are active low: io_bit(point, 0) pulls the line low and switches the device on,
    // io_bit(point, 1) switches it off. Hence the negation.
    bool output_on(int point) const { return !board.line_high(point); }
    void vibrators_on() {
        m().Mquibo.io_bit(kTube1Vibrator, 0);
        m().Mquibo.io_bit(kTube2Vibrator, 0);
    }
    // Matches by substring, so a note that carries more text than the bare routine name is found
    // too.
    bool reached(const std::string& routine) {
        for (const auto& r : m().not_built_calls())
            if (r.find(routine) != std::string::npos) return true;
        return false;
    }
    // The run's tray clamps are closed: output 73 on once the clamps are built, until then the
    // call reached.
    bool clamped() { return output_on(kTrayClampA) || reached("clamp_trays_for_run"); }

    // Tray 1 in place but not yet seen, so that a pass of the tray watch shows in tray_present.
    void tray_watch_ready() {
        m().PackageTable.set(rec::io_mode, 4);  // tubes to trays: trays and tubes in use
        auto t = std::make_unique<CArray>(m());
        t->SetArrayRows(1);
        t->SetArrayCols(1);
        t->SetWhichArray(TRAY_1);
        t->SetArrayType(AREA_TRAY);
        m().trays[1] = std::move(t);
        board.set_input(kTray1Sensor, true);
        // Tray 1 is element 1, the first VB_FALSE here, while its sensor input already reads on.
        m().core.tray_present = {VB_TRUE, VB_FALSE, VB_FALSE, VB_FALSE};
    }
};

// The count adds up closed ticks and an open one leaves it as it is, so they need not be
// consecutive: in "cococ" it goes 1, 1, 2, 2, 3 and OK comes on at tick 5. Clamping belongs to the
// tick that reaches 3, not to the value 3 itself, as "cccoo" shows. Eight closed ticks run 1, 2,
// 3, 4, 0, 1, 2, 3, which gives clamps at ticks 3 and 8.
TEST_F(CloseDoorDialogTest, OkOnTheThirdTickOnWhichTheDoorsReadClosed) {
    // c: doors closed at that tick, o: open. The ticks on which OK became enabled, and those
    // on which the trays were clamped and the vibrator of tube 1 switched on.
    struct Case {
        const char* doors;
        int enabled_at;  // 0: never
        std::vector<int> clamp_ticks;
    } cases[] = {
        {"ccc", 3, {3}},
        {"ooccc", 5, {5}},
        {"cocc", 4, {4}},
        {"cococ", 5, {5}},
        {"oooooooo", 0, {}},
        // Once enabled OK stays so; the count runs on through 4 and 0 and clamps again on the
        // fifth closed tick after.
        {"cccoo", 3, {3}},
        {"cccccccc", 3, {3, 8}},
        // At 4 the count goes back to 0 whatever the doors.
        {"ccccocc", 3, {3}},
        {"ccccoccc", 3, {3, 8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.doors);
        d().load();
        // Hands the dialog's view to the simulated operator without a modal loop, so that
        // op.door_dialog can be compared with the dialog's own OK state after each tick.
        op.open_door_dialog(d().view());
        int enabled_at = 0;
        std::vector<int> clamp_ticks;
        // The string is the schedule: character tick - 1 is the door state for that tick, and the
        // terminating zero ends the round.
        for (int tick = 1; c.doors[tick - 1] != '\0'; ++tick) {
            doors(c.doors[tick - 1] == 'c');
            // Switched off before the tick, so an output found on afterwards was switched on by
            // this very tick and not by an earlier one.
            m().Mquibo.io_bit(kTube1Vibrator, 1);
            d().tick();
            if (output_on(kTube1Vibrator)) clamp_ticks.push_back(tick);
            if (d().ok_enabled() && enabled_at == 0) enabled_at = tick;
            EXPECT_EQ(d().ok_enabled(), enabled_at != 0) << "tick " << tick;
            EXPECT_EQ(op.door_dialog.ok_enabled, enabled_at != 0) << "tick " << tick;
        }
        EXPECT_EQ(enabled_at, c.enabled_at);
        EXPECT_EQ(clamp_ticks, c.clamp_ticks);
        d().unload();
        op.door_dialogs.clear();
    }
}

TEST_F(CloseDoorDialogTest, ShownModallyUntilOkWithDoorsClosedAllTheTime) {
    // Registered before show_modal(), which does not return until the dialog has closed.
    op.expect_door_dialog(Operator::kDoorOk);
    const int32_t start = clock.tick();
    d().show_modal();
    // Three ticks of 200 ms, then the operator's OK.
    EXPECT_GE(Clock::elapsed(start, clock.tick()), 600);
    // The upper bound lies below a fourth tick at 800 ms, so OK coming on one tick late would fail
    // here.
    EXPECT_LT(Clock::elapsed(start, clock.tick()), 700);
    ASSERT_EQ(op.door_dialogs.size(), 1u);
    EXPECT_EQ(op.door_dialogs[0].caption, "Attention");
    EXPECT_EQ(op.door_dialogs[0].text, "CLOSE DOORS!");
    EXPECT_FALSE(op.door_dialogs[0].ok_enabled);
    EXPECT_FALSE(d().loaded());
    EXPECT_FALSE(op.door_dialog_open());
    EXPECT_FALSE(d().Timer1x.enabled());

    // Opened again: three closed ticks once more.
    doors(false);
    op.expect_door_dialog(Operator::kDoorOk);
    const int32_t again = clock.tick();
    // Closes the doors 1000 ms into the dialog. With ticks 200 ms apart, those at 1200, 1400 and
    // 1600 ms are the three closed ones, which gives the bounds of 1600 and 1700 below.
    MachineTimer close_doors;
    close_doors.interval = 1000;
    close_doors.handler = [&] {
        // Disabled on its first run, so the timer acts once.
        pump.enable(close_doors, false);
        doors(true);
    };
    pump.add(close_doors);
    pump.enable(close_doors, true);
    d().show_modal();
    // The timer is a local object, so it leaves the pump before the scope ends.
    pump.remove(close_doors);
    EXPECT_GE(Clock::elapsed(again, clock.tick()), 1600);
    EXPECT_LT(Clock::elapsed(again, clock.tick()), 1700);
    EXPECT_EQ(op.door_dialogs.size(), 2u);
}

// The step clocks start at 1, 2 and 3, so that a base left untouched is told apart from a reset
// one. With two closed ticks neither way out closes the dialog or changes them; with three, both
// close it and set all three clocks to the current time.
TEST_F(CloseDoorDialogTest, OkAndTheCloseBoxOnlyOnceEnabledAndBothResetTheTimeOutBases) {
    struct Case {
        const char* name;
        int closed_ticks;
        bool use_close_box;
        bool closes;
    } cases[] = {
        {"OK while disabled", 2, false, false},
        {"OK once enabled", 3, false, true},
        // The trays stay released and the vibrator off until OK is enabled: no way out before.
        {"close box while OK is disabled", 2, true, false},
        {"close box once OK is enabled", 3, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m().step_clocks = {1, 2, 3};
        d().load();
        for (int i = 0; i < c.closed_ticks; ++i) d().tick();
        // Moves time away from the load, so a base reset at load could not pass for one reset at
        // closing.
        clock.advance(1234);
        if (c.use_close_box)
            d().close_box();
        else
            d().click_ok();
        EXPECT_EQ(d().loaded(), !c.closes);
        const int32_t expected = c.closes ? clock.tick() : 1;
        EXPECT_EQ(m().step_clocks.gantry_step_time, expected);
        EXPECT_EQ(m().step_clocks.shuttle_step_time, c.closes ? clock.tick() : 2);
        EXPECT_EQ(m().step_clocks.other_step_time, c.closes ? clock.tick() : 3);
        if (d().loaded()) d().unload();
        // In the two cases left open it is unload() that makes this reset; in the closed ones the
        // clock has not moved since.
        EXPECT_EQ(m().step_clocks.gantry_step_time, clock.tick());
    }
}

// Modes 1 and 5 involve tubes, 0 and 2 do not. The vibrator of tube 2 is the control: it is set by
// hand before the load and again before the ticks, and has to keep what it was given in each mode.
TEST_F(CloseDoorDialogTest, OnlyTheVibratorOfTube1AndOnlyWhenTubesAreUsed) {
    struct Case {
        const char* name;
        int32_t io_mode;
        bool off_at_load, on_with_ok;
    } cases[] = {
        {"tubes to tubes", 1, true, true},
        {"trays to tubes", 5, true, true},
        {"trays to trays", 0, false, false},
        {"tape to trays", 2, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m().PackageTable.set(rec::io_mode, c.io_mode);
        vibrators_on();
        d().load();
        EXPECT_EQ(output_on(kTube1Vibrator), !c.off_at_load);
        EXPECT_TRUE(output_on(kTube2Vibrator));
        // Both are switched off so that the state after the third tick comes from OK being enabled
        // and not from the load.
        m().Mquibo.io_bit(kTube1Vibrator, 1);
        m().Mquibo.io_bit(kTube2Vibrator, 1);
        for (int i = 0; i < 3; ++i) d().tick();
        ASSERT_TRUE(d().ok_enabled());
        EXPECT_EQ(output_on(kTube1Vibrator), c.on_with_ok);
        EXPECT_FALSE(output_on(kTube2Vibrator));
        d().click_ok();
    }
}

TEST_F(CloseDoorDialogTest, ReleasesTheTraysAtLoadAndClampsThemWithOk) {
    m().Mquibo.io_bit(kTrayClampA, 1);
    d().load();
    // Either trace counts: the release routine noted as reached, or the clamp line high, which is
    // its off state.
    EXPECT_TRUE(reached("release_trays_for_operator") || board.line_high(kTrayClampA));
    // The machine image is written during load(), before the first tick.
    EXPECT_TRUE(std::filesystem::exists(dir / "machstat.img"));
    d().tick();
    d().tick();
    EXPECT_FALSE(clamped());
    d().tick();
    EXPECT_TRUE(clamped());
}

// The labeler runs while its state is not 0 and no message window is open. The shuttle runs when
// its option is on or when a tape output unit exists with UnitUsed at -1. A station that runs does
// so once per tick, so two ticks count 2.
TEST_F(CloseDoorDialogTest, EachTickCarriesTheStationCycles) {
    int labeler = 0, shuttle = 0;
    m().station_cycle_hooks.labeler_cycle = [&] { ++labeler; };
    m().station_cycle_hooks.marker_shuttle_cycle = [&] { ++shuttle; };
    struct Case {
        const char* name;
        int16_t label_state;
        bool message_box_open;
        int unit;  // -2 no tape output unit, else its UnitUsed
        vbool shuttle_on;
        bool labeler_runs, shuttle_runs;
    } cases[] = {
        {"label station busy", 3, false, -2, VB_FALSE, true, false},
        {"label station idle", 0, false, -2, VB_FALSE, false, false},
        {"label station left to an open message window", 3, true, -2, VB_FALSE, false, false},
        {"marker shuttle in use", 0, false, 0, VB_TRUE, false, true},
        {"tape output unit used", 0, false, -1, VB_FALSE, false, true},
        {"tape output unit not used", 0, false, 0, VB_FALSE, false, false},
        {"both", 5, false, -1, VB_TRUE, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m().run.label_station_cycle_state = c.label_state;
        m().core.message_box_open = vb(c.message_box_open);
        m().setup.cached_options.shuttle_on = c.shuttle_on;
        // Dropped first, so that -2 really means no unit and one from the case before cannot
        // linger.
        m().tape_output_unit.reset();
        if (c.unit != -2) {
            m().tape_output_unit = std::make_unique<CStandAlloneSystem>(m());
            m().tape_output_unit->UnitUsed = static_cast<vbool>(c.unit);
        }
        labeler = shuttle = 0;
        d().load();
        for (int i = 0; i < 2; ++i) d().tick();
        EXPECT_EQ(labeler, c.labeler_runs ? 2 : 0);
        EXPECT_EQ(shuttle, c.shuttle_runs ? 2 : 0);
        d().unload();
    }
    m().core.message_box_open = VB_FALSE;
}

TEST_F(CloseDoorDialogTest, AFailingStationStepDoesNotStopTheTick) {
    // Claimed ahead because the texts are expected: the station's name, then the message of the
    // exception thrown by its hook.
    claim_diag("close-door dialog, label station: no run window");
    claim_diag("close-door dialog, marker shuttle: shuttle step");
    m().run.label_station_cycle_state = 1;
    m().setup.cached_options.shuttle_on = VB_TRUE;
    // Both hooks throw whenever they are called. Each exception has to end within its station's
    // step, because the same tick still has to count the closed doors; otherwise OK would not come
    // on and the modal dialog could not be answered.
    m().station_cycle_hooks.labeler_cycle = [] { throw std::runtime_error("no run window"); };
    m().station_cycle_hooks.marker_shuttle_cycle = [] { throw std::runtime_error("shuttle step"); };
    op.expect_door_dialog(Operator::kDoorOk);
    d().show_modal();
    EXPECT_EQ(op.door_dialogs.size(), 1u);
    EXPECT_FALSE(d().loaded());
}

// The first tick already runs the watch and the snapshot, and then each seventh after it: 1, 1 + 7
// = 8, 8 + 7 = 15.
TEST_F(CloseDoorDialogTest, TrayWatchAndStatusSnapshotOnEverySeventhTick) {
    tray_watch_ready();
    d().load();
    std::vector<int> ran;
    for (int tick = 1; tick <= 15; ++tick) {
        // Both traces are wiped before the tick, so whatever is found afterwards was made by it.
        // Comparing the two shows that they share the same ticks.
        std::filesystem::remove(dir / "remote.sts");
        m().core.tray_present[1] = VB_FALSE;
        d().tick();
        const bool watched = m().core.tray_present[1] == VB_TRUE;
        const bool written = std::filesystem::exists(dir / "remote.sts");
        EXPECT_EQ(watched, written) << "tick " << tick;
        if (written) ran.push_back(tick);
    }
    EXPECT_EQ(ran, (std::vector<int>{1, 8, 15}));
}

TEST_F(CloseDoorDialogTest, TimerRunsOnlyWhileOpenAndNotDuringItsOwnTick) {
    // Starts as true, so the test also fails if the hook does not run at all.
    bool enabled_in_tick = true;
    m().setup.cached_options.shuttle_on = VB_TRUE;
    // This hook is called from inside tick(), which lets it look at the timer in the middle of
    // one.
    m().station_cycle_hooks.marker_shuttle_cycle = [&] { enabled_in_tick = d().Timer1x.enabled(); };
    m().settings.DoorCloseTimer = 300;
    d().load();
    EXPECT_TRUE(d().Timer1x.enabled());
    EXPECT_EQ(d().Timer1x.interval, 300);
    d().tick();
    EXPECT_FALSE(enabled_in_tick);
    EXPECT_TRUE(d().Timer1x.enabled());
    d().unload();
    EXPECT_FALSE(d().Timer1x.enabled());
}

}  // namespace

// With the doors open OK stays disabled, so the scripted answer cannot end the dialog; the
// termination at 1000 ms does. The bound of 2000 ms shows that the modal loop leaves soon after
// it.
TEST_F(CloseDoorDialogTest, AnEndOfTheProgramClosesTheDialogUnanswered) {
    doors(false);
    op.expect_door_dialog(Operator::kDoorOk, 50000);
    MachineTimer signal;
    signal.interval = 1000;
    signal.handler = [&] {
        pump.enable(signal, false);
        // The handler is called directly with the signal's number; no real signal is raised in the
        // test process.
        m().start_and_shut_down.on_termination_signal(SIGINT);
    };
    pump.add(signal);
    pump.enable(signal, true);
    const int32_t start = clock.tick();
    d().show_modal();
    pump.remove(signal);
    EXPECT_LT(Clock::elapsed(start, clock.tick()), 2000);
    EXPECT_FALSE(d().loaded());
    EXPECT_FALSE(op.door_dialog_open());
    EXPECT_FALSE(d().Timer1x.enabled());
}
