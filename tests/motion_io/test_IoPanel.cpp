/*
 * Exercises a service panel that shows the board's inputs as a grid of captions and states and
 * lets the user switch outputs, lights and the shuttle and edit a few settings. A test changes the
 * machine's settings, opens a new panel on them and then looks at the panel, the simulated board,
 * the package records or the files. The panel's own timer refreshes the grid while the pump runs
 * virtual time. Edits go to memory first, and the tests fix which of them reach a file at once and
 * which wait for the exit.
 */
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "BoardFixture.h"
#include "core/PackageRecords.h"
#include "jobs/CStdJob.h"
#include "motion_io/IoPanel.h"
#include "platform/ProfileFile.h"
#include "stations/CLaserLoader.h"

namespace {

using Cup = IoPanel::CupSwitch;
constexpr vbool T = VB_TRUE;
constexpr vbool F = VB_FALSE;

// Marker systems by their code.
constexpr int32_t kMR = 0;          // label system, no shuttle
constexpr int32_t kMRTape = 1;      // label system on the shuttle
constexpr int32_t kLasermark = 4;   // laser on the shuttle
constexpr int32_t kRofinSinar = 6;  // laser on the shuttle, with shutter inputs
// With this code neither a label system nor a laser is present, so a case that uses it shows what
// the other settings bring by themselves.
constexpr int32_t kNoMarker = 99;

// Sets up a machine with English captions, variant A and no marker, and holds the one panel under
// test. Tests override these settings before they call open, so that the panel loads with them.
class IoPanelTest : public BoardTest {
protected:
    // Offset 1000 selects the English texts; 0 would give the German ones. The package directory
    // is created here because saving the panel's edits writes PANEL.TXT into it.
    IoPanelTest() {
        m().settings.language_offset = 1000;
        m().settings.Orvel_MODE = 'A';
        m().settings.marker_system_code = kNoMarker;
        m().CStdJob->set_Package("PANEL.TXT");
        std::filesystem::create_directories(dir / "package");
        // Every package save is logged.
        std::filesystem::copy(source_dir() / "demo" / "log", dir / "log");
        start_board();
    }
    void TearDown() override {
        // The panel was built on the machine, so it is released before the base fixture takes its
        // own parts down.
        panel.reset();
        BoardTest::TearDown();
    }

    IoPanel& open() {
        // The new panel is constructed before the assignment destroys the previous one. A
        // reference returned by an earlier open is dangling afterwards, so a test must go on with
        // the new one.
        panel = std::make_unique<IoPanel>(m());
        panel->load();
        return *panel;
    }
    IoPanel& open(int32_t marker_code) {
        // The code stays in the settings, so a later open without an argument uses it again.
        m().settings.marker_system_code = marker_code;
        return open();
    }
    // Runs the machine's timers for ms of virtual time.
    void run_for(int32_t ms) {
        // The loop does not advance the clock itself. It relies on process_pending to move virtual
        // time on and would not end without that.
        const int32_t start = clock.tick();
        while (Clock::elapsed(start, clock.tick()) < ms) pump.process_pending();
    }
    std::filesystem::path package() const { return dir / "package" / "PANEL.TXT"; }
    // Record n as the package file holds it.
    int32_t saved_record(int n) {
        // A second machine on the same directory reads the file back, so the value comes from the
        // disk and not from the records that the machine under test holds in memory.
        auto saved = std::make_unique<Machine>(MachineEnv{clock, pump, op, dir.path()});
        saved->diag = [](const std::string&) {};
        EXPECT_EQ(saved->package_files.read_package_file("PANEL.TXT"), 365);
        return saved->PackageTable[n];
    }

    std::unique_ptr<IoPanel> panel;
};

// Cuts out the rows from..to with both ends included: rows(a, 11, 15) gives five strings.
std::vector<std::string> rows(const std::array<std::string, IoPanel::kRows>& a, size_t from, size_t to) {
    return {a.begin() + static_cast<long>(from), a.begin() + static_cast<long>(to) + 1};
}
using Strings = std::vector<std::string>;

TEST_F(IoPanelTest, GridCaptionsFollowTheVariantAndTheMarkerStation) {
    const Strings label_station{"Labeler UP", "Labeler DOWN", "Labeler Vacuum", "Labeler Door", "Labeling DONE"};
    const Strings shuttle{"Shuttle Cup1 Vacuum", "Shuttle Cup2 Vacuum", "Laser System Ready", "Laser busy", ""};
    const Strings shuttle_shutter{"Shuttle Cup1 Vacuum", "Shuttle Cup2 Vacuum", "Laser System Ready", "Laser busy",
                                  "Laser Shutter closed"};
    const Strings none(5, "");
    // The label station takes rows 11 to 15 whenever the ink marker is installed, even with a
    // shuttle laser code. Otherwise the shuttle fills them, brought by the marker code or by the
    // tape output unit, and codes 6 and 7 add the shutter in row 15.
    const struct {
        char variant;
        vbool ink_marker;
        vbool tape_output;
        int32_t marker_code;
        Strings rows_11_15;
    } cases[] = {
        {'A', F, F, kNoMarker, none},
        {'A', F, F, kMR, none},  // a label system beside the shuttle
        {'B', T, F, kNoMarker, label_station},
        {'A', T, F, kRofinSinar, label_station},  // the label station wins over the shuttle
        {'A', F, F, kLasermark, shuttle},
        {'B', F, F, 5, shuttle},
        {'A', F, F, kRofinSinar, shuttle_shutter},
        {'B', F, F, 7, shuttle_shutter},
        {'A', F, F, 2, shuttle},
        {'A', F, T, kNoMarker, shuttle},  // the tape output unit brings the shuttle
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(1, c.variant) + " ink " + std::to_string(c.ink_marker) + " code " +
                     std::to_string(c.marker_code));
        m().settings.Orvel_MODE = c.variant;
        m().settings.InkMarkerInstalled = c.ink_marker;
        m().settings.TapeOutputInstalled = c.tape_output;
        IoPanel& p = open(c.marker_code);
        // Variant A has a third tray in row 5 and leaves rows 7 to 10 empty. Variant B is the
        // other way round and also shows the loader frames.
        const bool a = c.variant == 'A';
        EXPECT_EQ(rows(p.captions, 0, 4),
                  (Strings{"SMAC Vacuum", "Opener UP", "Opener DOWN", "Tray 1 found", "Tray 2 found"}));
        EXPECT_EQ(p.captions[5], a ? "Tray 3 found" : "");
        EXPECT_EQ(p.captions[6], "Safety Contacts");
        EXPECT_EQ(rows(p.captions, 7, 10), a ? Strings(4, "")
                                             : (Strings{"Tray-Stack found", "Tray Transfer Home",
                                                        "Tray Transfer Pos. 1", "Tray Transfer Pos. 2"}));
        EXPECT_EQ(rows(p.captions, 11, 15), c.rows_11_15);
        EXPECT_EQ(p.loader_frames_shown(), !a);
    }
}

TEST_F(IoPanelTest, CaptionsComeInTheConfiguredLanguage) {
    // Must be set before open, because the fixture has already chosen English.
    m().settings.language_offset = 0;
    m().settings.InkMarkerInstalled = T;
    IoPanel& p = open(kMR);
    EXPECT_EQ(p.captions[0], "SMAC Vakuum");
    EXPECT_EQ(p.captions[11], "Etikettierer OBEN");
    EXPECT_EQ(p.marker_tab_caption(), "Etikett");
    // Called directly, so the states are filled without waiting for the timer.
    p.update_sensers();
    EXPECT_EQ(p.states[0], "Aus");
    board.set_input(10, true);
    p.update_sensers();
    EXPECT_EQ(p.states[0], "Ein");
}

TEST_F(IoPanelTest, MarkerTabAndTestButtonNameTheMarkerSystem) {
    const struct {
        int32_t marker_code;
        const char* tab;
        const char* button;
    } cases[] = {
        {kMR, "Label", "Apply &Label"},       {kMRTape, "Label", "Apply &Label"}, {8, "Label", "Apply &Label"},
        {kLasermark, "Laser", "Laser &Mark"}, {7, "Laser", "Laser &Mark"},        {kNoMarker, "Label", "apply label"},
    };
    // The tab falls back to the label text when there is no marker, while the button then has a
    // plain lower-case text without an access key.
    for (const auto& c : cases) {
        IoPanel& p = open(c.marker_code);
        EXPECT_EQ(p.marker_tab_caption(), c.tab);
        EXPECT_EQ(p.test_button_caption(), c.button);
    }
}

// The grid follows the board every 300 ms while the panel is loaded, and stops when it unloads.
TEST_F(IoPanelTest, LiveWatchFollowsTheBoardEvery300Ms) {
    m().settings.Orvel_MODE = 'B';
    m().settings.InkMarkerInstalled = T;
    IoPanel& p = open();
    std::vector<int32_t> refresh_ticks;
    p.refreshed = [&] { refresh_ticks.push_back(clock.tick()); };
    // The first refresh is due one full interval after loading, so the tick is noted right after
    // open.
    const int32_t loaded = clock.tick();
    board.set_input(10, true);  // cup vacuum
    board.set_input(20, true);  // tray stack
    board.set_input(33, true);  // labeler door
    run_for(299);
    EXPECT_TRUE(refresh_ticks.empty());
    EXPECT_EQ(p.states[0], "") << "nothing is shown before the first refresh";
    // 299 ms and 2 ms make 301, just past the first refresh at 300. Running one millisecond too
    // far keeps the later steps of 300 ms clear of the edge: they end at 601 and 901, after the
    // refreshes at 600 and 900.
    run_for(2);
    ASSERT_EQ(refresh_ticks.size(), 1u);
    EXPECT_EQ(Clock::elapsed(loaded, refresh_ticks[0]), 300);
    // Inputs 10, 20 and 33 appear in rows 0, 7 and 14. Row 5 stays empty because variant B has no
    // third tray.
    EXPECT_EQ(p.states, (std::array<std::string, 16>{"On", "Off", "Off", "Off", "Off", "", "Off", "On", "Off", "Off",
                                                     "Off", "Off", "Off", "Off", "On", "Off"}));

    // A change on the board shows at the next refresh, and a change back too.
    board.set_input(10, false);
    board.set_input(16, true);
    board.set_input(34, true);
    run_for(300);
    EXPECT_EQ(Clock::elapsed(refresh_ticks[0], refresh_ticks.back()), 300);
    EXPECT_EQ(p.states[0], "Off");
    EXPECT_EQ(p.states[6], "On");
    EXPECT_EQ(p.states[15], "On");
    board.set_input(16, false);
    run_for(300);
    EXPECT_EQ(p.states[6], "Off");

    p.unload();
    const size_t refreshes = refresh_ticks.size();
    // Input 16 would turn row 6 on at the next refresh. That the row still reads Off shows that
    // the unloaded panel keeps its last states.
    board.set_input(16, true);
    run_for(1000);
    EXPECT_EQ(refresh_ticks.size(), refreshes) << "the refresh ends with the panel";
    EXPECT_EQ(p.states[6], "Off");
}

TEST_F(IoPanelTest, ShuttleRowsShowTheLaserLinesInTheirOwnForms) {
    IoPanel& p = open(kRofinSinar);
    const struct {
        std::vector<int> active;
        Strings rows_11_15;
    } cases[] = {
        // Ready is active high, busy shows the digit, the shutter needs both 40 and 31 low.
        {{}, {"Off", "Off", "On", "1", "Off"}},      {{27, 42, 47}, {"On", "Off", "Off", "0", "Off"}},
        {{25, 40}, {"Off", "On", "On", "1", "Off"}}, {{31}, {"Off", "Off", "On", "1", "Off"}},
        {{40, 31}, {"Off", "Off", "On", "1", "On"}},
    };
    for (const auto& c : cases) {
        // The inputs are cleared first, since the board keeps them from one case to the next.
        for (int point : {25, 27, 31, 40, 42, 47}) board.set_input(point, false);
        for (int point : c.active) board.set_input(point, true);
        p.update_sensers();
        // The shutter row needs two inputs together: 31 alone, or 40 without 31, leaves it Off,
        // and 40 with 31 turns it On. With no input active, row 13 already reads On and row 14
        // shows 1.
        EXPECT_EQ(rows(p.states, 11, 15), c.rows_11_15) << "active: " << c.active.size();
    }

    // One read per sensor shown: 17 with the shutter inputs. A marker system without them
    // leaves row 15 empty and does not read them.
    board.log.clear();
    p.update_sensers();
    EXPECT_EQ(board.log.size(), 17u);
    // The code changes under the open panel, so the refresh has to look at the current setting and
    // not at the one it was loaded with. The count falls from 17 to 15 by the two shutter inputs.
    m().settings.marker_system_code = kLasermark;
    board.log.clear();
    p.update_sensers();
    EXPECT_EQ(p.states[15], "");
    EXPECT_EQ(board.log.size(), 15u);
}

TEST_F(IoPanelTest, InSimulationEveryFilledRowReadsOnButReadyAndBusy) {
    m().core.hardware_simulation = T;
    IoPanel& p = open(7);
    p.update_sensers();
    // Rows 7 to 10 are empty because this is variant A. The empty board log shows that simulated
    // states are made up without reading the board.
    EXPECT_EQ(p.states, (std::array<std::string, 16>{"On", "On", "On", "On", "On", "On", "On", "", "", "", "", "On",
                                                     "On", "Off", "0", "On"}));
    EXPECT_TRUE(board.log.empty());
}

TEST_F(IoPanelTest, OutputSwitchesDriveTheBoardAndOpenAsTheOutputsRead) {
    IoPanel& p = open();
    EXPECT_FALSE(p.output_on(51));
    p.switch_output(51, true);
    EXPECT_FALSE(board.line_high(51)) << "an output is on while its line is low";
    EXPECT_TRUE(p.output_on(51));
    p.switch_output(51, false);
    EXPECT_TRUE(board.line_high(51));
    EXPECT_FALSE(p.output_on(51));

    // Output 51 was switched off just before, so this On cannot come from the board.
    m().core.hardware_simulation = T;
    EXPECT_TRUE(p.output_on(51)) << "in simulation every output reads on";
}

TEST_F(IoPanelTest, FeedersAndThePickupSliderFollowTheDisabledFeeders) {
    // In these cases the slider depends on feeders 2 and 3. One of them is enough to show it,
    // while feeder 1 or feeder 4 alone is not.
    const struct {
        std::array<vbool, 4> disabled;  // feeders 1..4
        bool slider;
    } cases[] = {
        {{F, F, F, F}, true},  {{T, T, T, T}, false}, {{F, T, T, T}, false},
        {{T, T, T, F}, false}, {{T, F, T, T}, true},  {{T, T, F, T}, true},
    };
    for (const auto& c : cases) {
        // TubeFeederDisabled counts feeders from 1, the case's array from 0.
        for (size_t f = 1; f <= 4; ++f) m().settings.TubeFeederDisabled[f] = c.disabled[f - 1];
        IoPanel& p = open();
        for (int f = 1; f <= 4; ++f) EXPECT_EQ(p.feeder_fitted(f), !c.disabled[static_cast<size_t>(f - 1)]) << f;
        EXPECT_EQ(p.pickup_slider_shown(), c.slider);
    }
}

TEST_F(IoPanelTest, MarkerStationSwitchesServeTheStationThatIsThere) {
    // What one switch should do: whether it is shown, which output it drives, and whether it opens
    // in the position its output has.
    struct Expect {
        bool shown;
        int output;  // 0: none
        bool read_at_load;
    };
    // With the label station the cup 2 switches drive its outputs 70 to 72 and the cup 1 switches
    // are hidden. On the shuttle both cups have vacuum and blow-off outputs, but the mark switches
    // drive none, since they move the shuttle. With neither station, cup 2 is shown without
    // effect.
    const struct {
        const char* name;
        vbool ink_marker;
        int32_t marker_code;
        std::array<Expect, 6> switches;  // cup2 mark, vacuum, blow-off; cup1 mark, vacuum, blow-off
    } cases[] = {
        {"label station",
         T,
         kRofinSinar,
         {{{true, 70, false},
           {true, 71, true},
           {true, 72, false},
           {false, 0, false},
           {false, 53, false},
           {false, 55, false}}}},
        {"shuttle",
         F,
         kLasermark,
         {{{true, 0, false},
           {true, 54, true},
           {true, 57, true},
           {true, 0, false},
           {true, 53, true},
           {true, 55, true}}}},
        {"neither",
         F,
         kMR,
         {{{true, 0, false},
           {true, 0, false},
           {true, 0, false},
           {false, 0, false},
           {false, 53, false},
           {false, 55, false}}}},
    };
    const std::vector<int> outputs{53, 54, 55, 57, 70, 71, 72};
    for (const auto& c : cases) {
        m().settings.InkMarkerInstalled = c.ink_marker;
        IoPanel& p = open(c.marker_code);
        for (size_t i = 0; i < 6; ++i) {
            SCOPED_TRACE(std::string(c.name) + " switch " + std::to_string(i));
            // The index is cast to the switch, so the order of the six entries in a case must
            // follow the order of CupSwitch.
            const Cup s = static_cast<Cup>(i);
            const Expect& e = c.switches[i];
            EXPECT_EQ(p.cup_switch_shown(s), e.shown);
            // Every output on: a switch whose state is read opens down.
            for (int o : outputs) m().Mquibo.io_bit(static_cast<int16_t>(o), 0);
            EXPECT_EQ(p.cup_switch_opens_down(s), e.read_at_load);
            // Switching the outputs off again makes every switch open up, and it is also the clean
            // start for the presses below.
            for (int o : outputs) m().Mquibo.io_bit(static_cast<int16_t>(o), 1);
            EXPECT_FALSE(p.cup_switch_opens_down(s));

            p.cup_switch(s, true);
            // All the listed outputs are checked, not just the expected one, so a switch that
            // drives a neighbour's line fails too. An expected output of 0 matches none of them
            // and requires every line to stay high.
            for (int o : outputs) EXPECT_EQ(!board.line_high(o), o == e.output) << "output " << o;
            p.cup_switch(s, false);
            for (int o : outputs) EXPECT_TRUE(board.line_high(o)) << "output " << o;
        }
    }
}

TEST_F(IoPanelTest, ShuttleSwitchesMoveTheShuttleOnceItExists) {
    claim_diag("LaserSystem is nothing: no marker driver for moveto");
    IoPanel& p = open(kRofinSinar);
    p.cup_switch(Cup::cup2_mark, true);  // no shuttle object yet: nothing happens
    EXPECT_EQ(m().not_built_calls().size(), 0u);
    // Shuttle places (thousandths of an inch): cup 1 get-chip 1.0 and mark 4.0, cup 2 get-chip
    // 2.5 and mark 5.5; travel -0.2 .. 12.
    for (auto [n, v] : {std::pair{236, 1000}, {237, 2500}, {247, 4000}, {248, 5500}, {243, 12000}, {244, -200}})
        m().PackageTable.set(n, v);
    // The shuttle as the machine objects' creation makes it; it moves in computed time.
    m().core.hardware_simulation = VB_TRUE;
    // Created after the places are set and simulation is on, and after the press above that had to
    // work without a shuttle.
    m().shuttle = std::make_unique<CLaserLoader>(m());
    m().shuttle->SetMarkerType(kRofinSinar);
    // A switch pressed down goes to the cup's mark place and one let up to its get-chip place. Cup
    // 1 down reads record 247, 4000 thousandths, and so ends at 4.0 inches.
    const struct {
        Cup which;
        bool down;
        double at;
    } presses[] = {{Cup::cup1_mark, true, 4.0},
                   {Cup::cup2_mark, false, 2.5},
                   {Cup::cup1_mark, false, 1.0},
                   {Cup::cup2_mark, true, 5.5}};
    for (const auto& press : presses) {
        p.cup_switch(press.which, press.down);
        EXPECT_EQ(m().shuttle->LaserCurrentPosition(), press.at);
    }
    // Without a marker driver the shuttle cannot move: the switch goes on past that.
    m().shuttle->SetMarkerType(kNoMarker);
    // With a driver this would move the shuttle to 1.0. It stays at 5.5, where the last press left
    // it.
    p.cup_switch(Cup::cup1_mark, false);
    EXPECT_EQ(m().shuttle->LaserCurrentPosition(), 5.5);
    EXPECT_EQ(m().not_built_calls().size(), 0u);
}

// Records when an output's line goes low and high again, millisecond by millisecond.
struct PulseWatch {
    // The handler keeps this object and the board by reference, so a watch must stay where it was
    // built and must not outlive either the board or the pump.
    PulseWatch(Pump& pump, SimulatedBoard& board, int point) : pump(pump) {
        t.interval = 1;
        t.handler = [&board, &pump, point, this] {
            const bool low = !board.line_high(point);
            // The first low and the first high after it are kept; later changes do not overwrite
            // them. A tick of -1 means not seen yet, so the ticks must not be negative.
            if (low && on < 0) on = pump.clock().tick();
            if (!low && on >= 0 && off < 0) off = pump.clock().tick();
        };
        pump.add(t);
        pump.enable(t, true);
    }
    // The timer is a member, so the pump has to let go of it before the watch is gone.
    ~PulseWatch() { pump.remove(t); }
    Pump& pump;
    MachineTimer t;
    int32_t on = -1, off = -1;
};

TEST_F(IoPanelTest, TestPulseSwitchesTheApplicatorOrTheLaserForItsTime) {
    const struct {
        int32_t marker_code;
        int output;
        int32_t ms;
    } cases[] = {{kMR, 76, 250}, {3, 76, 250}, {kLasermark, 74, 20}, {7, 74, 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        clock.advance(1000);
        IoPanel& p = open(c.marker_code);
        int refreshes = 0;
        p.refreshed = [&] { ++refreshes; };
        // Puts the panel 200 ms after loading, with its refresh due at 300. A pulse of 250 ms
        // lasts until 450 and spans that one refresh; a pulse of 20 ms ends long before it.
        run_for(200);
        PulseWatch watch(pump, board, c.output);
        p.test_pulse();
        // Gives the watch a few more ticks to see the line go high after the pulse has returned.
        run_for(5);
        ASSERT_GE(watch.on, 0);
        ASSERT_GE(watch.off, 0);
        EXPECT_GE(watch.off - watch.on, c.ms);
        // The line is sampled once per millisecond, so the measured length may be slightly longer
        // than the pulse but not shorter.
        EXPECT_LE(watch.off - watch.on, c.ms + 2);
        EXPECT_TRUE(board.line_high(c.output));
        EXPECT_EQ(refreshes, c.ms > 100 ? 1 : 0) << "the grid is refreshed during a wait that spans its tick";
    }

    IoPanel& p = open(kNoMarker);
    board.log.clear();
    const int32_t before = clock.tick();
    // Without a marker there is nothing to pulse: the board is not accessed and no time is spent
    // waiting.
    p.test_pulse();
    EXPECT_TRUE(board.log.empty());
    EXPECT_EQ(clock.tick(), before);
}

// While the test pulse waits, a switch, a setting or the exit that reaches the panel anyway
// does nothing.
TEST_F(IoPanelTest, WhileTheTestPulseWaitsEveryOtherCommandIsRefused) {
    IoPanel& p = open(kMR);
    m().PackageTable.set(rec::labels_in_loop, 6);
    m().PackageTable.set(rec::door_contacts, 1);
    // Service mode enables the safety box, so it is the running pulse that must refuse the click
    // below and not a disabled control.
    m().settings.service_mode = VB_TRUE;
    bool inside = false;
    MachineTimer later;
    // Falls inside the 250 ms pulse of the label system, so the handler runs from within
    // test_pulse while that is still waiting.
    later.interval = 100;
    later.handler = [&] {
        // Switches itself off first, so that the commands are tried once.
        pump.enable(later, false);
        inside = p.busy();
        p.switch_output(51, true);
        p.lamp(LAMP_RED);
        p.gantry_light(false);
        p.vision_light(true);
        p.cup_switch(Cup::cup2_vacuum, true);
        p.test_pulse();
        p.pickup_delay_moved(30);
        p.label_time_moved(20);
        p.label_time_mouse(20);
        p.labels_in_loop_edited("12", true);
        p.safety_box_clicked(true);
        p.exit();
    };
    pump.add(later);
    pump.enable(later, true);
    const int16_t lamp = m().core.lamp_state;
    const int16_t label_time = m().settings.LabelTimer;
    board.log.clear();
    p.test_pulse();
    pump.remove(later);
    EXPECT_TRUE(inside);
    EXPECT_FALSE(p.busy());
    // Only the pulse's own output was written.
    for (const auto& a : board.log) {
        // Reads change nothing and are passed over; what counts is that no write went to another
        // port than the pulse's own.
        if (a.write) {
            EXPECT_EQ(a.address, m().Mquibo.port_table[7]) << a.address;
        }
    }
    EXPECT_TRUE(board.line_high(51));
    EXPECT_EQ(m().core.lamp_state, lamp);
    EXPECT_EQ(m().PackageTable[rec::tube_settle_time], 0);
    EXPECT_EQ(m().settings.LabelTimer, label_time);
    EXPECT_EQ(m().PackageTable[rec::labels_in_loop], 6);
    EXPECT_EQ(m().PackageTable[rec::door_contacts], 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "package" / "PANEL.TXT"));
    EXPECT_FALSE(std::filesystem::exists(dir / "winorvel.ini"));
    // A working exit would have stopped the refresh, so the running timer shows that it was
    // refused as well.
    EXPECT_TRUE(p.Timer1.enabled());
    EXPECT_TRUE(op.shown.empty());
}

TEST_F(IoPanelTest, PickupDelaySliderOpensAtTheNearestTenthAndStoresWholeTenths) {
    const struct {
        int32_t record;
        int position;
    } cases[] = {{0, 0}, {1200, 12}, {1250, 12}, {1350, 14}, {1349, 13}, {4000, 40}, {5000, 40}, {-300, 0}};
    for (const auto& c : cases) {
        m().PackageTable.set(rec::tube_settle_time, c.record);
        IoPanel& p = open();
        EXPECT_EQ(p.pickup_slider_position(), c.position) << c.record;
        EXPECT_EQ(m().PackageTable[rec::tube_settle_time], c.record) << "opening changes nothing";
    }
    IoPanel& p = open();
    // Step 17 is stored as 1700, both in the package record and in the delay that the machine
    // holds in its core state.
    p.pickup_delay_moved(17);
    EXPECT_EQ(m().PackageTable[rec::tube_settle_time], 1700);
    EXPECT_EQ(m().core.pickup_delay, 1700);
    EXPECT_FALSE(std::filesystem::exists(package())) << "the package file waits for the exit";
}

TEST_F(IoPanelTest, SliderTooltipShowsSecondsInTheirShortestForm) {
    const struct {
        int position;
        const char* tip;
    } cases[] = {{0, "0sec."}, {1, "0.1sec."}, {15, "1.5sec."}, {20, "2sec."}, {40, "4sec."}};
    // The position counts tenths of a second. Whole seconds lose their decimals, so 20 gives 2sec.
    // and not 2.0sec.
    for (const auto& c : cases) EXPECT_EQ(IoPanel::slider_tooltip(c.position), c.tip);
}

TEST_F(IoPanelTest, LabelTimeIsKeptInMemoryAndWrittenToTheSettingsFileByTheMouse) {
    for (int32_t code : {0, 1, 2, 3, 4, 8, 99})
        EXPECT_EQ(open(code).label_settings_shown(), code == 0 || code == 1) << code;
    write_file(dir / "winorvel.ini", "[Orvel]\r\nLangId=1000\r\nLabelTimer=2500\r\nUseTray4=TRUE\r\n");
    m().settings.LabelTimer = 1350;
    IoPanel& p = open(kMR);
    EXPECT_EQ(p.label_slider_position(), 14);
    // Changed under the open panel: the position is worked out from the current setting and stops
    // at the slider's end, 25, though 9000 would be step 90.
    m().settings.LabelTimer = 9000;
    EXPECT_EQ(p.label_slider_position(), 25);

    // Moving the slider changes the setting in memory, 7 steps giving 700, and leaves the file
    // alone. The mouse event then writes its own position as 900 and keeps the other lines of the
    // file.
    p.label_time_moved(7);
    EXPECT_EQ(m().settings.LabelTimer, 700);
    EXPECT_EQ(read_file(dir / "winorvel.ini"), "[Orvel]\r\nLangId=1000\r\nLabelTimer=2500\r\nUseTray4=TRUE\r\n");
    p.label_time_mouse(9);
    EXPECT_EQ(read_file(dir / "winorvel.ini"), "[Orvel]\r\nLangId=1000\r\nLabelTimer=900\r\nUseTray4=TRUE\r\n");
}

TEST_F(IoPanelTest, LabelsInLoopStoresTheLeadingNumberAndSavesWhileThePanelIsActive) {
    m().PackageTable.set(rec::labels_in_loop, 3);
    IoPanel& p = open(kMR);
    EXPECT_EQ(p.labels_in_loop_text(), "3");
    const struct {
        const char* text;
        int32_t record;
    } cases[] = {{"12abc", 12},       {"", 0},   {" 7 ", 7}, {"2.5", 2},
                 {"3.5", 4},          {"x9", 0}, {"-5", -5}, {"99999999999", INT32_MAX},
                 {"-1e12", INT32_MIN}};
    for (const auto& c : cases) {
        // The number is read from the start of the text and the rest is dropped, so 12abc gives 12
        // and text without a leading number gives 0. Halves round to even, 2.5 to 2 and 3.5 to 4,
        // and values too large for the record stop at its limits.
        p.labels_in_loop_edited(c.text, false);
        EXPECT_EQ(m().PackageTable[rec::labels_in_loop], c.record) << c.text;
    }
    EXPECT_FALSE(std::filesystem::exists(package())) << "not written while another window is active";

    // While the panel is active an edit is saved at once, so typing 42 writes first 4 and then 42.
    p.labels_in_loop_edited("4", true);
    EXPECT_EQ(saved_record(rec::labels_in_loop), 4);
    p.labels_in_loop_edited("42", true);
    EXPECT_EQ(saved_record(rec::labels_in_loop), 42);
}

TEST_F(IoPanelTest, SafetyContactsBoxWarnsBeforeTheyAreIgnored) {
    // A ticked box means that the contacts are ignored, which is record 0. The warning comes when
    // ticking takes the record from 1 to 0; ticking again at 0 is silent. A record that is
    // neither, such as 5, is left as it is.
    const struct {
        int32_t record;
        bool ticked;
        bool warns;
        int32_t after;
    } cases[] = {
        {1, true, true, 0}, {0, false, false, 1}, {0, true, false, 0}, {1, false, false, 1}, {5, true, false, 5}};
    for (const auto& c : cases) {
        m().PackageTable.set(rec::door_contacts, c.record);
        IoPanel& p = open();
        EXPECT_EQ(p.safety_contacts_ignored(), c.record == 0);
        if (c.warns) op.expect("Safety Contacts should never be ignored !!!", 1);
        // Prompts from earlier cases are still in the list, so the check counts from here on.
        const size_t shown = op.shown.size();
        p.safety_box_clicked(c.ticked);
        EXPECT_EQ(m().PackageTable[rec::door_contacts], c.after);
        ASSERT_EQ(op.shown.size(), shown + (c.warns ? 1 : 0));
        if (c.warns) {
            EXPECT_EQ(op.shown.back().caption, "Attention");
            EXPECT_EQ(op.shown.back().style, 1);
        }
    }
    EXPECT_FALSE(std::filesystem::exists(package())) << "record 31 reaches the file at the exit";

    m().settings.service_mode = F;
    EXPECT_FALSE(open().safety_box_enabled());
    m().settings.service_mode = T;
    EXPECT_TRUE(open().safety_box_enabled());
}

TEST_F(IoPanelTest, ExitWritesThePackageFileEvenWithoutAChange) {
    m().PackageTable.set(rec::door_contacts, 1);
    IoPanel& p = open();
    // The exit also closes the help, seen as the last command the help recorder holds.
    m().ContextIDs.set_help_owner(7);
    int refreshes = 0;
    p.refreshed = [&] { ++refreshes; };
    p.exit();
    EXPECT_TRUE(std::filesystem::exists(package()));
    EXPECT_EQ(saved_record(rec::door_contacts), 1);
    ASSERT_FALSE(m().ContextIDs.recorder.calls.empty());
    EXPECT_EQ(m().ContextIDs.recorder.calls.back().command, HelpEngine::HELP_QUIT);
    // 1000 ms would hold three refreshes at 300 ms each, so a count of 0 shows that the exit has
    // ended them.
    run_for(1000);
    EXPECT_EQ(refreshes, 0);
}

}  // namespace
