#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "EventLogRows.h"
#include "ShuttleFixture.h"
#include "core/NumberText.h"
#include "core/PackageFile.h"
#include "core/PackageRecords.h"
#include "jobs/CStdJob.h"
#include "ScriptedStationPeers.h"
#include "stations/ShuttleService.h"

// The marker service window's logic over the shuttle in hardware simulation, the job's package
// S.txt in the program directory.
class ShuttleServiceTest : public ShuttleTest {
protected:
    ShuttleServiceTest() {
        in_simulation();
        std::filesystem::create_directories(dir.path() / "package");
        m().CStdJob->set_Package("S.txt");
        m().settings.LabelSensor = "NONE";
    }
    ShuttleService& open(int32_t code) {
        create(code);
        w = std::make_unique<ShuttleService>(m());
        w->load();
        return *w;
    }
    int32_t record(int n) { return m().PackageTable[n]; }
    std::unique_ptr<ShuttleService> w;
};

TEST_F(ShuttleServiceTest, LoadShowsThePositionsAndTheControlsOfTheMarker) {
    ShuttleService& s = open(5);
    EXPECT_EQ(m().service_windows.FLaser_FormIsActive, VB_TRUE);
    EXPECT_EQ(s.Text3[0].text, "2.500");
    EXPECT_EQ(s.Text3[3].text, "9.000");
    EXPECT_TRUE(s.Text3[3].visible);
    EXPECT_FALSE(s.tabs[2].visible);
    EXPECT_FALSE(s.SSCommand7.visible);
    EXPECT_FALSE(s.SSCommand4.enabled);
    EXPECT_EQ(s.selected_position, 4);
    s.unload();
    EXPECT_EQ(m().service_windows.FLaser_FormIsActive, VB_FALSE);

    // The serial laser keeps the task field and hides the send-chip position.
    ShuttleService& serial = open(4);
    EXPECT_FALSE(serial.Text3[3].visible);
    EXPECT_FALSE(serial.Label4[7].visible);
    EXPECT_TRUE(serial.SSCommand7.visible);
    EXPECT_TRUE(serial.Text4.visible);
}

// Each marker system's own pages on the window, and what the window's timer shows of it.
TEST_F(ShuttleServiceTest, EachMarkerSystemShowsItsOwnPagesAndItsStateOnTheTimer) {
    struct Case {
        int32_t code;
        bool subsystem_page;  // the subsystem page with editable label retries, no task file
        bool labeller_page;   // the labeller's control page
        bool send_position;   // the send-chip position is shown
        const char* shown;    // the state field after three timer ticks; nullptr: left alone
    };
    const Case cases[] = {
        {0, true, true, false, nullptr},        {1, true, false, true, nullptr},
        {2, true, false, true, nullptr},        {3, true, true, false, nullptr},
        {4, true, true, false, nullptr},        {5, true, false, true, "DONE MARKING"},
        {6, true, false, true, "DONE MARKING"}, {7, true, false, true, "DONE MARKING"},
        {8, false, true, true, nullptr},        {99, true, true, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        ShuttleService& s = open(c.code);
        const bool task_file = !c.subsystem_page || c.labeller_page;
        EXPECT_EQ(s.tabs[1].visible, c.subsystem_page);
        EXPECT_EQ(s.tabs[2].visible, c.labeller_page);
        EXPECT_EQ(s.tabs_per_row, c.subsystem_page && c.labeller_page ? 3 : 2);
        EXPECT_EQ(s.Text3[3].visible, c.send_position);
        EXPECT_EQ(s.Label4[7].visible, c.send_position);
        EXPECT_EQ(s.SSCommand7.visible, task_file);
        EXPECT_EQ(s.Text4.visible, task_file);
        EXPECT_EQ(s.Text5.read_only, task_file);
        s.Text2.text = "before";
        std::vector<std::string> shown;
        for (int tick = 0; tick < 3; ++tick) {
            s.Timer1_Timer();
            shown.push_back(s.Text2.text);
        }
        if (c.shown)
            EXPECT_EQ(shown, (std::vector<std::string>{"", "", c.shown}));
        else
            EXPECT_EQ(shown, (std::vector<std::string>{"before", "before", "before"}));
        s.unload();
    }
}

// The serial laser's answers go to the state field while its port is open; the digital-I/O
// labeller's busy input goes to its busy lamp.
TEST_F(ShuttleServiceTest, TheTimerShowsTheSerialLasersAnswersAndTheLabellersBusyInput) {
    ShuttleService& laser = open(4);
    laser.Text2.text = "before";
    laser.Timer1_Timer();
    EXPECT_EQ(laser.Text2.text, "before");  // the port is closed
    laser.Text2.text = "";
    open_port();
    peer.send("DO");
    laser.Timer1_Timer();
    peer.send("NE");
    laser.Timer1_Timer();
    EXPECT_EQ(laser.Text2.text, "DONE");
    laser.unload();

    on_card();
    ShuttleService& labeller = open(8);
    board.set_input(34, true);
    labeller.Timer1_Timer();
    EXPECT_TRUE(labeller.busy_lamp());
    board.set_input(34, false);
    labeller.Timer1_Timer();
    EXPECT_FALSE(labeller.busy_lamp());
}

TEST_F(ShuttleServiceTest, AJogChangesOnlyTheSelectedPosition) {
    ShuttleService& s = open(5);
    s.SSCommand9_Click();  // to the label sensor, nothing selected
    EXPECT_DOUBLE_EQ(shuttle().LaserCurrentPosition(), 8.25);
    s.SSCommand8_Click(1);  // the shuttle moves, no position changes
    EXPECT_DOUBLE_EQ(shuttle().LaserCurrentPosition(), 8.26);
    EXPECT_DOUBLE_EQ(shuttle().Cup1_MarkPosition(), 4.0);
    s.Command1_Click(1);
    EXPECT_TRUE(s.Text3[1].highlighted);
    EXPECT_TRUE(s.SSCommand4.enabled);
    s.SSCommand8_Click(1);  // +0.01
    EXPECT_NEAR(shuttle().Cup1_MarkPosition(), 4.01, 1e-9);
    EXPECT_EQ(s.Text3[1].text, "4.010");
    s.Command1_Click(3);
    EXPECT_FALSE(s.SSCommand4.enabled);
}

TEST_F(ShuttleServiceTest, SaveStoresTheShuttleRecordsAndDerivedPositions) {
    ShuttleService& s = open(5);
    s.Text3[0].text = "1.000";
    s.Text3[1].text = "2.000";
    s.Text3[2].text = "0.500";
    s.Text3[3].text = "3.000";
    op.expect("Previous Values will be overwritten.", 1);
    s.SSCommand5_Click();
    CLaserLoader& l = shuttle();
    EXPECT_DOUBLE_EQ(l.CupDistance(), 1.5);
    EXPECT_EQ(record(235), 15000);
    EXPECT_DOUBLE_EQ(l.Cup1_GetchipPosition(), 2.5);
    EXPECT_EQ(record(236), 2500);
    EXPECT_DOUBLE_EQ(l.Cup1_SendChipPosition(), 4.5);
    EXPECT_EQ(record(237), 1000);
    EXPECT_EQ(record(247), 2000);
    EXPECT_EQ(record(248), 500);
    EXPECT_EQ(record(246), 3000);
    EXPECT_DOUBLE_EQ(l.ParkPosition(), 1.0);
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "package" / "S.txt"));

    // Cut toward zero, with the binary error of a typed decimal allowed for.
    struct Case {
        const char* typed;
        int32_t stored;
    };
    for (const Case& c : {Case{"1.2345", 1234}, Case{"2.001", 2001}, Case{"4.999", 4999}}) {
        s.Text3[0].text = c.typed;
        op.expect("Previous Values", 1);
        s.SSCommand5_Click();
        EXPECT_EQ(record(237), c.stored) << c.typed;
    }
    EXPECT_DOUBLE_EQ(l.Cup2_GetchipPosition(), 4.999);

    s.Text3[0].text = "7";
    op.expect("Previous Values", 2);  // No
    s.SSCommand5_Click();
    EXPECT_EQ(record(237), 4999);
}

TEST_F(ShuttleServiceTest, APositionBeyondTheRecordsIsRefusedAndNothingIsSaved) {
    ShuttleService& s = open(5);
    const int32_t park = record(246), cup2 = record(237);
    for (const char* typed : {"3000000", "-2147484", "1e300"}) {
        SCOPED_TRACE(typed);
        s.Text3[0].text = "1.000";
        s.Text3[3].text = typed;
        op.expect("is not taken", 1);
        s.SSCommand5_Click();
        EXPECT_EQ(record(246), park);
        EXPECT_EQ(record(237), cup2);  // not even the positions before it
    }
}

// Save as the operator does it, with a position typed beyond the shuttle's travel (-0.2 to
// 12 in): each record is held at the limit and told once, the distance between the cups and
// cup 1's places come from the held positions, and the table, the package file, the shuttle,
// the window and a shuttle made anew from the file (as a restart makes it) all hold the same.
TEST_F(ShuttleServiceTest, SaveDerivesTheCupDistanceAndCup1sPlacesFromTheHeldPositions) {
    struct Case {
        std::array<const char*, 4> typed;  // cup 2 get-chip, cup 1 mark, cup 2 mark, cup 2 send-chip
        std::vector<std::string> told;     // the limits told, in order
        std::array<int32_t, 6> records;    // 235, 236, 237, 246, 247, 248 afterwards
    };
    const Case cases[] = {
        {{"2.500", "99999", "5.500", "9.000"}, {"Upper Limit #247"}, {65000, 9000, 2500, 9000, 12000, 5500}},
        {{"2.500", "300000", "5.500", "9.000"}, {"Upper Limit #247"}, {65000, 9000, 2500, 9000, 12000, 5500}},
        {{"2.500", "-99999", "5.500", "9.000"}, {"Lower Limit #247"}, {57000, 8200, 2500, 9000, -200, 5500}},
        {{"2.500", "4.000", "99999", "9.000"}, {"Upper Limit #248"}, {80000, 10500, 2500, 9000, 4000, 12000}},
        {{"-1", "4.000", "5.500", "9.000"}, {"Lower Limit #237"}, {15000, 1300, -200, 9000, 4000, 5500}},
        {{"2.500", "4.000", "5.500", "-5"}, {"Lower Limit #246"}, {15000, 4000, 2500, -200, 4000, 5500}},
        // Cup 1's get-chip place, derived beyond the travel from held positions, is held too.
        {{"10.000", "99999", "5.500", "9.000"},
         {"Upper Limit #247", "Upper Limit #236"},
         {65000, 12000, 10000, 9000, 12000, 5500}},
        // Within the travel, as ever.
        {{"1.000", "2.000", "0.500", "3.000"}, {}, {15000, 2500, 1000, 3000, 2000, 500}},
    };
    constexpr std::array<int, 6> kSaved{235, 236, 237, 246, 247, 248};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed[0]) + " " + c.typed[1] + " " + c.typed[2] + " " + c.typed[3]);
        set_sample_shuttle_records(m().PackageTable);
        ShuttleService& s = open(5);
        for (size_t i = 0; i < 4; ++i) s.Text3[i].text = c.typed[i];
        const size_t before = op.shown.size();
        op.expect("Previous Values will be overwritten.", 1);
        for (const std::string& limit : c.told) op.expect(limit, 1);
        s.SSCommand5_Click();
        EXPECT_TRUE(op.script.empty());
        std::vector<std::string> told;
        for (size_t i = before + 1; i < op.shown.size(); ++i) told.push_back(op.shown[i].text);
        EXPECT_EQ(told.size(), c.told.size());

        PackageTable file;
        ASSERT_FALSE(package_file::parse(read_file(dir.path() / "package" / "S.txt"), file).error);
        const int32_t lower = record(244), upper = record(243);
        for (size_t k = 0; k < kSaved.size(); ++k) {
            const int n = kSaved[k];
            EXPECT_EQ(record(n), c.records[k]) << "#" << n;
            EXPECT_EQ(file[n], c.records[k]) << "#" << n << " in the file";
            if (n == rec::shuttle_cup_distance) continue;
            EXPECT_GE(record(n), lower) << "#" << n;
            EXPECT_LE(record(n), upper) << "#" << n;
        }
        // The distance is that of the held marks, and cup 1's get-chip place lies that far from
        // cup 2's, or at the limit.
        EXPECT_EQ(record(235), 10 * std::abs(record(247) - record(248)));
        EXPECT_EQ(record(236), std::min(upper, record(237) + std::abs(record(247) - record(248))));

        // The shuttle and the window hold what the file holds.
        CLaserLoader& l = shuttle();
        const std::array<double, 7> saved{l.Cup2_GetchipPosition(),  l.Cup1_MarkPosition(),    l.Cup2_MarkPosition(),
                                          l.Cup2_SendChipPosition(), l.Cup1_GetchipPosition(), l.CupDistance(),
                                          l.Cup1_SendChipPosition()};
        EXPECT_EQ(s.Text3[0].text, numtext::format(record(237) / 1000.0, "###0.000"));
        EXPECT_EQ(s.Text3[1].text, numtext::format(record(247) / 1000.0, "###0.000"));
        EXPECT_EQ(s.Text3[2].text, numtext::format(record(248) / 1000.0, "###0.000"));
        EXPECT_EQ(s.Text3[3].text, numtext::format(record(246) / 1000.0, "###0.000"));
        s.unload();
        CLaserLoader& again = create(5);
        const std::array<double, 7> read{again.Cup2_GetchipPosition(), again.Cup1_MarkPosition(),
                                         again.Cup2_MarkPosition(),    again.Cup2_SendChipPosition(),
                                         again.Cup1_GetchipPosition(), again.CupDistance(),
                                         again.Cup1_SendChipPosition()};
        for (size_t i = 0; i < saved.size(); ++i) EXPECT_NEAR(saved[i], read[i], 1e-9) << "shuttle position " << i;
    }
}

// Shuttle travel so long that no record holds the distance between the cups: the save is
// refused before anything is asked or taken.
TEST_F(ShuttleServiceTest, ASaveWhoseCupDistanceNoRecordHoldsIsRefused) {
    m().PackageTable.set(rec::shuttle.upper_limit, 2000000000);
    m().PackageTable.set(rec::shuttle.lower_limit, -2000000000);
    ShuttleService& s = open(5);
    s.Text3[1].text = "1000000";
    s.Text3[2].text = "-1000000";
    op.expect("not taken", 1);
    s.SSCommand5_Click();
    EXPECT_TRUE(op.script.empty());
    EXPECT_EQ(record(235), -15000);
    EXPECT_EQ(record(247), 4000);
    EXPECT_EQ(record(248), 5500);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "package" / "S.txt"));
}

TEST_F(ShuttleServiceTest, LabelRetriesAboveFourFallBackToThree) {
    m().settings.LabelSensor = "LOW";
    ShuttleService& s = open(1);
    EXPECT_TRUE(s.Text5.visible);
    struct Case {
        const char* typed;
        int16_t retries;
    };
    for (const Case& c :
         {Case{"4", 4}, Case{"5", 3}, Case{"7", 3}, Case{"99", 3}, Case{"", 0}, Case{"x", 0}, Case{"2.5", 2}}) {
        s.Text5.text = c.typed;
        s.Text5_Change();
        EXPECT_EQ(shuttle().LaserSystem.Max_LabelRetries(), c.retries) << c.typed;
    }
}

TEST_F(ShuttleServiceTest, TheHiddenTapeCommandNeverSendsControlCharacters) {
    ShuttleService& s = open(5);
    EXPECT_FALSE(s.Frame1.visible);
    s.Text8.text = "STATUS";
    s.SSCommand11_Click();  // the group is hidden: nothing is sent
    EXPECT_EQ(s.Text8.text, "STATUS");
    s.Frame1.visible = true;
    s.Text8.text = "RESET\rSTART";
    op.expect("control characters", 1);
    s.SSCommand11_Click();
    EXPECT_EQ(s.Text8.text, "RESET\rSTART");
}

TEST_F(ShuttleServiceTest, CycleEndsAtTheGetChipPositionSelected) {
    ShuttleService& s = open(5);
    s.SSCommand6_Click();
    EXPECT_EQ(s.selected_position, 0);
    EXPECT_TRUE(s.Text3[0].highlighted);
    EXPECT_DOUBLE_EQ(shuttle().LaserCurrentPosition(), 2.5);
}

TEST_F(ShuttleServiceTest, TheMarkerTestOfASerialLaserWithAFailingPortTellsTheOperatorOnce) {
    on_card();
    board.set_input(16, true);  // doors closed
    ShuttleService& s = open(4);
    s.Command1_Click(1);
    ASSERT_TRUE(s.SSCommand4.enabled);
    // COM2 is not open.
    op.expect("the Chip is not marked", 1);
    s.SSCommand4_Click();
    ASSERT_EQ(op.shown.size(), 1u);
    EXPECT_EQ(op.shown[0].caption, "Com Port Error");
    EXPECT_EQ(peer.received, "");
}

// Print/Apply of the digital-I/O labeller on the window: its two signals show on the window's
// lamps, and a failure shows the window's own form with its OK button, never the run's box.
TEST_F(ShuttleServiceTest, PrintApplyShowsTheLabellersSignalsAndItsFailuresOnTheWindow) {
    on_card();
    board.set_input(16, true);  // doors closed
    ShuttleService& s = open(8);
    std::vector<std::pair<bool, bool>> lamps;  // (print/apply, busy) as they changed
    s.changed = [&] {
        const std::pair<bool, bool> now{s.print_apply_lamp(), s.busy_lamp()};
        if (lamps.empty() || lamps.back() != now) lamps.push_back(now);
    };
    {
        ScriptedLabeller labeller(pump, board);
        s.Command2_Click();
        EXPECT_EQ(labeller.labels, 1);
    }
    EXPECT_EQ(lamps,
              (std::vector<std::pair<bool, bool>>{{false, false}, {true, false}, {false, true}, {false, false}}));
    EXPECT_TRUE(s.Command2.enabled);

    // The labeller is busy when the label is asked for.
    board.set_input(34, true);
    op.expect("Labeler test: the Labeler was busy!", 1);
    s.Command2_Click();
    ASSERT_EQ(op.shown.size(), 1u);
    EXPECT_EQ(op.shown[0].style, 1);
    EXPECT_EQ(m().Mrunning.station.stop_presses, 0);
    EXPECT_TRUE(s.busy_lamp());
}

// A task that Load Task cannot load is told to the operator and noted in the event log, and the
// window goes on.
TEST_F(ShuttleServiceTest, LoadTaskThatCannotLoadItsTaskSaysWhy) {
    install_event_log(dir.path());
    m().processes.simulate = true;
    const auto layout = dir.path() / "drives" / "C" / "Label.PRN";
    struct Case {
        const char* name;
        int32_t marker;
        bool layout;
        const char* why;
    } cases[] = {
        {"the label layout is missing", 2, false, "the label layout C:\\Label.PRN cannot be read"},
        {"the labeller's port is closed", 2, true, "Operation valid only when the port is open"},
        {"the marker has no task", 8, false, "has no member load_job"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(layout);
        if (c.layout) {
            std::filesystem::create_directories(layout.parent_path());
            std::ofstream(layout) << "^XA^XZ";
        }
        ShuttleService& s = open(c.marker);
        s.Text4.text = "TASK";
        op.expect("The Marker Task was not loaded:", 1);
        s.SSCommand7_Click();
        ASSERT_FALSE(op.shown.empty());
        EXPECT_NE(op.shown.back().text.find(c.why), std::string::npos) << op.shown.back().text;
        EXPECT_EQ(op.shown.back().caption, "Attention");
        claim_diag(std::string("load task: "));
        bool logged = false;
        for (const auto& [event, comment] : event_log_rows(dir.path()))
            logged = logged || (event.find(c.why) != std::string::npos && comment == "Error");
        EXPECT_TRUE(logged);
        s.unload();
    }
}

// A label layout that is no regular file, or larger than any layout, is not read and is told by
// name with what is wrong with it: before, the layout was read whole however large it was, and
// one that could not be read was told as "cannot be read" without why.
TEST_F(ShuttleServiceTest, LoadTaskTellsALabelLayoutItCannotReadByNameWithWhy) {
    install_event_log(dir.path());
    m().processes.simulate = true;
    const auto layout = dir.path() / "drives" / "C" / "Label.PRN";
    std::filesystem::create_directories(layout.parent_path());
    const struct {
        const char* what;
        std::function<void()> make;
        const char* why;
    } cases[] = {
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(layout.c_str(), 0644), 0); },
         "the label layout C:\\Label.PRN cannot be read: Label.PRN is not a regular file (a pipe)"},
        {"a directory", [&] { std::filesystem::create_directory(layout); },
         "the label layout C:\\Label.PRN cannot be read: Label.PRN is a directory"},
        {"too large", [&] { std::ofstream(layout) << std::string((256u << 10) + 1, '^'); },
         "the label layout C:\\Label.PRN cannot be read: Label.PRN is too large (over 256 KiB)"},
    };
    claim_diag("load task: ");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(layout);
        c.make();
        ShuttleService& s = open(2);
        s.Text4.text = "TASK";
        op.expect("The Marker Task was not loaded:", 1);
        s.SSCommand7_Click();
        ASSERT_FALSE(op.shown.empty());
        EXPECT_NE(op.shown.back().text.find(c.why), std::string::npos) << op.shown.back().text;
        s.unload();
    }
}

// The window's functions on the simulated card and board, with something to do from inside
// them.
class ShuttleServiceLoopTest : public ShuttleServiceTest {
protected:
    ShuttleServiceLoopTest() {
        on_card();
        board.set_input(16, true);  // the doors closed
        later.handler = [this] {
            pump.enable(later, false);
            if (later_fn) later_fn();
        };
        pump.add(later);
    }
    ~ShuttleServiceLoopTest() override { pump.remove(later); }
    // Runs fn once, ms of machine time from now, from inside whatever loop runs then.
    void at(int32_t ms, std::function<void()> fn) {
        later_fn = std::move(fn);
        later.interval = ms;
        pump.enable(later, true);
    }
    size_t shuttle_motions() { return card.calls_of("start_move", 6).size() + card.calls_of("v_move", 6).size(); }

    MachineTimer later;
    std::function<void()> later_fn;
};

// A command that reaches the service while one of its functions runs does nothing.
TEST_F(ShuttleServiceLoopTest, WhileAFunctionRunsEveryOtherCommandIsRefused) {
    ShuttleService& s = open(5);
    bool inside = false;
    at(50, [&] {
        inside = s.busy();
        s.Command1_Click(1);
        s.SSCommand8_Click(0);
        s.SSCommand9_Click();
        s.SSCommand6_Click();
        s.SSCommand4_Click();
        s.SSRibbon6_Click(true);
        s.Text3[0].text = "1.5";
        s.SSCommand5_Click();
        s.Text5.text = "2";
        s.Text5_Change();
        s.SSCommand3_Click();
    });
    s.SSCommand2_Click();
    EXPECT_TRUE(inside);
    EXPECT_EQ(axis().Get_Homed(), 1);
    EXPECT_EQ(s.selected_position, 4);
    EXPECT_FALSE(on(53));
    EXPECT_FALSE(s.SSRibbon6.pressed);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "package" / "S.txt"));
    EXPECT_TRUE(op.shown.empty());
    EXPECT_TRUE(m().ContextIDs.recorder.calls.empty());
    EXPECT_FALSE(s.busy());
}

// SIGTERM's request ends each loop of the window at its next pass: the shuttle is sent nowhere
// after the step under way, the marker is asked no more, and nothing is saved.
TEST_F(ShuttleServiceLoopTest, TheProgramsEndEndsEveryLoopWithinOneStep) {
    struct Case {
        const char* function;
        std::function<void(ShuttleService&)> run;
    };
    ShuttleService& s = open(5);
    const Case cases[] = {
        {"home", [](ShuttleService& w) { w.SSCommand2_Click(); }},
        {"cycle", [](ShuttleService& w) { w.SSCommand6_Click(); }},
        {"go", [](ShuttleService& w) { w.Command1_Click(1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        m().core.shutdown_request = {};
        axis().set_homed(0);  // each homes first
        size_t commanded = 0;
        at(50, [&] {
            m().start_and_shut_down.on_termination_signal(SIGTERM);
            commanded = shuttle_motions();
        });
        c.run(s);
        pump.enable(later, false);
        EXPECT_TRUE(m().core.program_ending());
        EXPECT_GT(commanded, 0u);
        EXPECT_LE(shuttle_motions(), commanded + 1);
        EXPECT_EQ(axis().Get_Homed(), 0);
        EXPECT_FALSE(s.busy());
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "package" / "S.txt"));
    EXPECT_TRUE(op.shown.empty());
}

TEST_F(ShuttleServiceLoopTest, TheProgramsEndEndsTheMarkerTestAndPrintApplyAtOnce) {
    ShuttleService& laser = open(5);
    laser.Command1_Click(1);
    ASSERT_TRUE(laser.SSCommand4.enabled);
    int32_t signalled = 0;
    const auto signal_at = [&](int32_t ms) {
        at(ms, [&] {
            m().start_and_shut_down.on_termination_signal(SIGTERM);
            signalled = clock.tick();
        });
    };
    // The laser reports its mark done once its start wait is over.
    signal_at(50);
    laser.SSCommand4_Click();
    EXPECT_TRUE(m().core.program_ending());
    EXPECT_LT(Clock::elapsed(signalled, clock.tick()), 50);

    m().core.shutdown_request = {};
    ShuttleService& labeller_window = open(8);
    ScriptedLabeller labeller(pump, board);
    signal_at(100);
    labeller_window.Command2_Click();
    EXPECT_TRUE(m().core.program_ending());
    EXPECT_EQ(labeller.labels, 0);
    EXPECT_TRUE(labeller_window.Command2.enabled);
    EXPECT_TRUE(op.shown.empty());
}
