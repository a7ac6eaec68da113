#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "GantryFixture.h"
#include "DeckBuilder.h"
#include "areas/AreaTypes.h"
#include "areas/CArray.h"
#include "areas/ProgrammerSite.h"
#include "RecordingCanvas.h"
#include "ScriptedStationPeers.h"
#include "ShuttleRecords.h"
#include "jobs/CStdJob.h"
#include "setup/GantryTeach.h"
#include "setup/HeightTeach.h"
#include "motion_io/IoPointMap.h"
#include "platform/SimulatedVision.h"
#include "run/RunState.h"
#include "stations/CLaserLoader.h"
#include "stations/CVisionSystem.h"

namespace {
constexpr int kYesButton = 1, kNoButton = 2;
}

// The teach window's logic over the gantry in hardware simulation: four programmer sites,
// trays in use, the crash zone out of the way (tests that need it put it back) and the job's
// package T.txt in the program directory.
class TeachTest : public GantryTest {
protected:
    TeachTest() {
        create_in_simulation();
        g().CRASHX(-1);
        g().CRASHY(-1);
        auto& s = m().settings;
        s.Orvel_MODE = 'A';
        s.last_area = 20;
        s.Drop = 90;
        s.Pickup = -25;
        s.VisionSystem = "NONE";
        auto& t = m().PackageTable;
        t.set(rec::io_mode, 0);
        t.set(rec::door_contacts, 1);
        for (auto [n, v] : {std::pair{210, 8}, {211, 4}, {212, 1000}, {213, 1000}, {214, 50}, {215, 50}}) t.set(n, v);
        place(132, 10, 8);       // tray 1
        place(137, 10, 11);      // tray 2
        place(44, 12, 12, 0.2);  // park
        for (int site = 1; site <= 4; ++site) place(rec::site_first_record(site), 12 + site, 10);
        std::filesystem::create_directories(dir.path() / "package");
        m().CStdJob->set_Package("T.txt");
        m().setup.changenewpackage = [this] { ++rebuilds; };
    }

    // The five records of a place from its first record: X, Y in inches, both Z heights.
    void place(int first, double x, double y, double z = 0.1) {
        auto& t = m().PackageTable;
        t.set(first, static_cast<int32_t>(std::lround(x * 1000)));
        t.set(first + 1, static_cast<int32_t>(std::lround(y * 1000)));
        t.set(first + 2, static_cast<int32_t>(std::lround(z * 1000)));
        t.set(first + 3, static_cast<int32_t>(std::lround(z * 1000)));
    }
    void create_areas() {
        create_work_areas(m());
        create_programmer_sites(m());
    }
    GantryTeach& open() {
        w = std::make_unique<GantryTeach>(m(), picture);
        w->load();
        return *w;
    }
    int32_t record(int n) { return m().PackageTable[n]; }
    std::optional<long> in_package_file(int n) {
        const std::string file = read_file(dir.path() / "package" / "T.txt");
        const std::string key = "\n#" + std::to_string(n) + " ";
        const size_t at = file.find(key);
        if (at == std::string::npos) return std::nullopt;
        return std::strtol(file.c_str() + at + key.size(), nullptr, 10);
    }
    void expect_save(int button = kYesButton) { op.expect("Previous Values will be overwritten.", button); }
    // Runs the Mark Test: the last status the place showed while the test ran.
    int16_t status_during_test(GantryTeach& t, CArray& area, int16_t place) {
        int16_t seen = EMPTY;
        MachineTimer watch;
        watch.interval = 1;
        watch.handler = [&] {
            if (area.Getstatus(place) != EMPTY) seen = area.Getstatus(place);
        };
        pump.add(watch);
        pump.enable(watch, true);
        t.SSCommand41_Click();
        pump.remove(watch);
        return seen;
    }

    RecordingCanvas picture;
    std::unique_ptr<GantryTeach> w;
    int rebuilds = 0;
};

TEST_F(TeachTest, EveryLabelBindsItsPlaceAndItsFiveRecords) {
    struct Row {
        int label;
        const char* name;
        int first;
    };
    const Row rows[] = {{0, "TRAY_1", 132},         {9, "TRAY_2", 137},        {6, "TRAY_3", 142},
                        {36, "TRAY_4", 332},        {1, "TUBE_1", 162},        {19, "TUBE_4", 177},
                        {2, "PRECISOR", 182},       {17, "VISION", 192},       {14, "MARKER_1", 157},
                        {15, "TAPE_1", 147},        {16, "MARKER_2", 152},     {3, "PROGRAMMER_1", 102},
                        {13, "PROGRAMMER_8", 202},  {12, "PROGRAMMER_7", 197}, {20, "PROGRAMMER_9", 252},
                        {31, "PROGRAMMER_20", 307}, {35, "PROGRAMMER_24", 327}};
    GantryTeach& t = open();
    for (const Row& r : rows) {
        t.Label1_MouseDown(r.label, 1);
        EXPECT_EQ(m().setup.teach_place_name, r.name);
        const std::array<int16_t, 5> want{static_cast<int16_t>(r.first), static_cast<int16_t>(r.first + 1),
                                          static_cast<int16_t>(r.first + 2), static_cast<int16_t>(r.first + 3),
                                          static_cast<int16_t>(r.first + 4)};
        EXPECT_EQ(m().setup.teach_record_indexes, want) << r.name;
    }
    t.Label1_MouseDown(GantryTeach::kParkLabel, 1);
    EXPECT_EQ(m().setup.teach_record_indexes, (std::array<int16_t, 5>{44, 45, 46, 46, 50}));
    EXPECT_EQ(t.Text2[0].text, "0.200");
    EXPECT_EQ(t.Text2[1].text, "0.200");
    EXPECT_EQ(t.Text2[2].text, "0.000");
    for (int site = 1; site <= areas::kProgrammers; ++site)
        EXPECT_EQ(GantryTeach::kPlaces[static_cast<size_t>(GantryTeach::site_label(site))].area, 16 + site);
}

TEST_F(TeachTest, FirstOpeningBindsParkWithoutMovingAndLaterOpeningsReturnToTheLastPlace) {
    GantryTeach& t = open();
    EXPECT_EQ(m().setup.teach_place_name, "PARK");
    EXPECT_EQ(t.Text1[0].text, "12");  // plain until the next selection
    EXPECT_EQ(g().Get_Homed(), 0);     // nothing moved, so nothing homed
    t.Label1_MouseDown(0, 1);
    EXPECT_DOUBLE_EQ(ax().Current_Position(), 10.0);
    t.Label1_MouseDown(9, 1);
    GantryTeach& again = open();
    EXPECT_EQ(m().setup.teach_place_name, "TRAY_2");
    EXPECT_EQ(again.Text1[1].text, "11.000");
    EXPECT_DOUBLE_EQ(ay().Current_Position(), 11.0);
}

TEST_F(TeachTest, TheGantryGoesOnlyToPlacesStrictlyInsideTheTravelLimits) {
    // X limits -0.5 .. 20, Y limits -0.5 .. 16 inches.
    struct Case {
        double x, y;
        bool moves;
    };
    const Case cases[] = {{19.999, 8, true}, {20, 8, false}, {-0.5, 8, false}, {10, 16, false}, {10, 15.999, true}};
    GantryTeach& t = open();
    for (const Case& c : cases) {
        t.Label1_MouseDown(9, 1);  // tray 2 at (10, 11)
        place(132, c.x, c.y);
        t.Label1_MouseDown(0, 1);
        EXPECT_EQ(m().setup.teach_place_name, "TRAY_1");  // bound whether or not it moves
        const bool moved = ax().Current_Position() == c.x && ay().Current_Position() == c.y;
        EXPECT_EQ(moved, c.moves) << c.x << "," << c.y;
    }
}

TEST_F(TeachTest, PictureClicksAndJogsChangeTheEditedPosition) {
    GantryTeach& t = open();
    t.Label1_MouseDown(0, 1);  // tray 1 at (10, 8)
    m().PackageTable.set(rec::door_contacts, 0);
    t.Picture1_MouseDown(12, -9);  // door contacts off: a click changes nothing
    EXPECT_EQ(t.Text1[0].text, "10.000");
    m().PackageTable.set(rec::door_contacts, 1);
    t.Picture1_MouseDown(20, -9);  // on the X limit
    EXPECT_EQ(t.Text1[0].text, "10.000");
    t.Picture1_MouseDown(12, -9);
    EXPECT_EQ(t.Text1[0].text, "12.000");
    EXPECT_EQ(t.Text1[1].text, "9.000");
    EXPECT_DOUBLE_EQ(ax().Current_Position(), 10.0);  // a click only picks the target
    t.Picture1_DblClick();
    EXPECT_DOUBLE_EQ(ax().Current_Position(), 12.0);
    EXPECT_DOUBLE_EQ(ay().Current_Position(), 9.0);

    const double drop = t.edit_z_drop;
    t.SSCommand2_Click(12);  // a cup jog with no Z mode pressed changes no value
    EXPECT_EQ(t.edit_z_drop, drop);
    t.SSCommand2_Click(5);  // +0.1 along X
    EXPECT_DOUBLE_EQ(ax().Current_Position(), 12.1);
    t.set_SSRibbon1(0, true);  // the drop-off switch lowers the cup to the taught drop height
    EXPECT_DOUBLE_EQ(az().Current_Position(), 0.1);
    t.SSCommand2_Click(17);  // -0.001 on the drop height
    EXPECT_NEAR(t.edit_z_drop, 0.099, 1e-12);
    EXPECT_EQ(t.Text2[0].text, "0.099");
    t.SSCommand2_Click(9);  // a Y jog releases the drop-off switch: the cup goes up first
    EXPECT_FALSE(t.SSRibbon1[0].pressed);
    EXPECT_DOUBLE_EQ(az().Current_Position(), 0.2);
}

TEST_F(TeachTest, SaveRoundsHalvesToEvenAndUpdatesTheAreaObject) {
    create_areas();
    GantryTeach& t = open();
    t.Label1_MouseDown(0, 1);
    double x0 = 0, y0 = 0;
    m().trays[1]->get_coordinates(1, x0, y0);
    t.edit_x = 10.0625;  // 10062.5 -> 10062
    t.edit_y = 8.1875;   // 8187.5 -> 8188
    t.edit_z_drop = 0.5;
    t.edit_z_pick = -0.0625;  // -62.5 -> -62
    t.edit_rotation = 0.0234375;
    expect_save();
    t.SSCommand3_Click(0);
    EXPECT_EQ((std::array<int32_t, 5>{record(132), record(133), record(134), record(135), record(136)}),
              (std::array<int32_t, 5>{10062, 8188, 500, -62, 23}));
    EXPECT_EQ(in_package_file(132), 10062);
    double x = 0, y = 0;
    m().trays[1]->get_coordinates(1, x, y);
    EXPECT_NEAR(x - x0, 0.062, 1e-9);  // the tray's first place moved with the saved values
    EXPECT_NEAR(y - y0, 0.188, 1e-9);

    // No leaves everything; PARK stores its Z pick in the travel height.
    t.edit_x = 11;
    expect_save(kNoButton);
    t.SSCommand3_Click(0);
    EXPECT_EQ(record(132), 10062);
    t.Label1_MouseDown(GantryTeach::kParkLabel, 1);
    t.edit_z_drop = 0.3;
    t.edit_z_pick = 0.25;
    expect_save();
    t.SSCommand3_Click(0);
    EXPECT_EQ(record(46), 250);
}

TEST_F(TeachTest, CrashCornerFieldsSaveOnlyACheckedNumber) {
    GantryTeach& t = open();
    g().CRASHX(5);
    struct Case {
        const char* typed;
        int32_t record;
        const char* shown;
    };
    // An empty or garbled field no longer saves 0 (= not taught): it gets the corner back.
    const Case cases[] = {{"", 5000, "5"},   {"abc", 5000, "5"},       {"6.5x", 5000, "5"},
                          {"-1", 5000, "5"}, {"2.001", 2001, "2.001"}, {" 7.25 ", 7250, " 7.25 "}};
    m().PackageTable.set(rec::crash_x, 5000);
    for (const Case& c : cases) {
        t.Text3.text = c.typed;
        t.Text3_Commit();
        EXPECT_EQ(record(rec::crash_x), c.record) << c.typed;
        EXPECT_EQ(t.Text3.text, c.shown) << c.typed;
    }
    EXPECT_DOUBLE_EQ(g().CRASHX(), 7.25);
    EXPECT_EQ(in_package_file(rec::crash_x), 7250);
}

TEST_F(TeachTest, NumbersBeyondWhatTheRecordsAndAreasHoldAreRefusedAndTold) {
    create_areas();
    GantryTeach& t = open();
    const std::string told = "is not taken";

    // The crash corner: its thousandths would not fit a record.
    g().CRASHX(5);
    m().PackageTable.set(rec::crash_x, 5000);
    t.Text3.text = "3000000";
    op.expect(told, 1);
    t.Text3_Commit();
    EXPECT_EQ(record(rec::crash_x), 5000);
    EXPECT_EQ(t.Text3.text, "5");
    EXPECT_DOUBLE_EQ(g().CRASHX(), 5);

    // Tray rows and columns that no 16-bit count holds (70000 would become 4464), or below 0.
    t.Label1_MouseDown(0, 1);
    for (const auto& [x, y] : {std::pair{"70000", "4"}, {"8", "70000"}, {"-3", "4"}}) {
        SCOPED_TRACE(std::string(x) + " x " + y);
        t.Text6.text = x;
        t.Text7.text = y;
        op.expect(told, 1);
        t.SSCommand8_Click();
        op.expect(told, 1);
        t.SSCommand4_Click();
        EXPECT_EQ(record(210), 8);
        EXPECT_EQ(record(211), 4);
        EXPECT_EQ(m().trays[1]->TotalDevice(), 32);
    }
    EXPECT_EQ(rebuilds, 0);

    // Tray 4's counts.
    t.Text8.text = "40000";
    t.Text9.text = "2";
    op.expect(told, 1);
    t.SSCommand9_Click();
    EXPECT_NE(record(rec::tray4_rows), 40000);

    // A position whose thousandths no record holds is not saved.
    t.Label1_MouseDown(0, 1);
    const int32_t x_before = record(132);
    t.edit_x = 3000000;
    op.expect(told, 1);
    t.SSCommand3_Click(0);
    EXPECT_EQ(record(132), x_before);
}

TEST_F(TeachTest, ACupNeverGoesDownAtAPlaceInTheCrashZone) {
    GantryTeach& t = open();
    g().CRASHX(5);
    g().CRASHY(4);
    place(132, 3, 3);
    // The gantry refuses each move; the second right click's down-and-up action then lowers
    // nothing (every step of a lowering would be refused and told again).
    op.expect("CRASH-Area", 1);
    t.Label1_MouseDown(0, 2);
    op.expect("CRASH-Area", 1);
    t.Label1_MouseDown(0, 2);
    EXPECT_FALSE(t.last_move_arrived());
    EXPECT_FALSE(t.AutoFuncRunning);
}

TEST_F(TeachTest, ZAxisAutomaticSetsBothHeightsFromTheProbeAndSaves) {
    struct Case {
        int label;
        int first;
        int32_t drop, pick;
    };
    // In simulation the cup senses vacuum at once: found = 0.2 - 0.004 = 0.196.
    const Case cases[] = {{0, 132, 286, 171}, {14, 157, 171, 171}};
    place(157, 14, 12);
    GantryTeach& t = open();
    for (const Case& c : cases) {
        t.Label1_MouseDown(c.label, 1);
        expect_save();
        t.SSCommand5_Click();
        EXPECT_EQ(record(c.first + 2), c.drop);
        EXPECT_EQ(record(c.first + 3), c.pick);
        EXPECT_FALSE(t.AutoFuncRunning);
    }
    t.Label1_MouseDown(GantryTeach::kParkLabel, 1);
    t.SSCommand5_Click();  // nothing to teach at PARK: no prompt
    EXPECT_EQ(record(46), 200);
}

TEST_F(TeachTest, AllSocketsTeachAnswersOnlyItsOwnPromptsAndClearsAutoConfirm) {
    create_areas();
    GantryTeach& t = open();
    op.expect("One Chip in Cup", kYesButton);
    for (int site = 1; site <= 4; ++site) expect_save();
    t.SSCommand12_Click();
    for (int site = 1; site <= 4; ++site) EXPECT_EQ(record(rec::site_first_record(site) + 3), 171) << site;
    EXPECT_EQ(m().core.auto_confirm, 0);
    EXPECT_FALSE(t.AutoFuncRunning);
    EXPECT_EQ(t.SSCommand12.caption, "&All Sockets X-Y-Z auto.");
}

// What the operator's handlers do while the socket teach probes site 1 (a click that reaches
// the logic all the same): nothing. Before, the Tube 1 label took site 1's heights, Get
// Movetimes ran inside the teach and calc rebuilt the machine objects under it.
TEST_F(TeachTest, WhileAFunctionRunsTheOperatorsHandlersDoNothingAndItsOwnStepsGoOn) {
    create_areas();
    GantryTeach& t = open();
    op.expect("One Chip in Cup", kYesButton);
    for (int site = 1; site <= 4; ++site) expect_save();
    MachineTimer clicks;
    clicks.interval = 1;
    clicks.handler = [&] {
        if (m().setup.teach_place_name != "PROGRAMMER_1" || az().state().requested_position >= kTravel) return;
        pump.enable(clicks, false);
        t.Label1_MouseDown(1, 1);  // Tube 1
        t.Label1_MouseDown(0, 1);  // Tray 1, then its geometry tab, Chip N and calc
        t.show_tab(3);
        t.Text6.text = "8";
        t.Text7.text = "4";
        t.SSCommand4_Click();
        t.SSCommand8_Click();
        t.SSCommand11_Click();  // Get Movetimes
        t.SSCommand5_Click();   // Z-Axis autom.
        t.SSCommand3_Click(0);  // Save
        t.SSCommand2_Click(5);  // a jog
        t.Picture1_MouseDown(12, -9);
        t.Picture1_DblClick();
        t.SSRibbon2_Click(false);
        t.Text3.text = "7";
        t.Text3_Commit();
    };
    pump.add(clicks);
    pump.enable(clicks, true);
    t.SSCommand12_Click();
    pump.remove(clicks);
    EXPECT_FALSE(clicks.enabled()) << "the clicks never came";
    for (int site = 1; site <= 4; ++site) EXPECT_EQ(record(rec::site_first_record(site) + 3), 171) << site;
    EXPECT_EQ(record(165), 0);  // Tube 1's pick height
    EXPECT_EQ(rebuilds, 0);
    EXPECT_EQ(g().CRASHX(), -1);
    EXPECT_EQ(t.shown_tab, 0);

    // Once it has ended, they work again.
    t.Label1_MouseDown(0, 1);
    EXPECT_DOUBLE_EQ(ax().Current_Position(), 10.0);
}

// The place the height teach saves to is the one selected when it began, though the selection
// changed under it (before, the save went to the place selected at its end).
TEST_F(TeachTest, TheHeightTeachSavesToThePlaceItBeganAt) {
    create_areas();
    GantryTeach& t = open();
    t.Label1_MouseDown(3, 1);  // P1
    MachineTimer reaim;
    reaim.interval = 1;
    reaim.handler = [&] {
        if (az().state().requested_position >= kTravel) return;
        pump.enable(reaim, false);
        m().setup.teach_label_index = 2;
        m().setup.teach_place_name = "PRECISOR";
        m().setup.teach_record_indexes = {182, 183, 184, 185, 186};
    };
    pump.add(reaim);
    pump.enable(reaim, true);
    expect_save();
    t.SSCommand5_Click();
    pump.remove(reaim);
    EXPECT_EQ(op.shown.back().caption, "Attention  Position: PROGRAMMER_1");
    EXPECT_EQ(record(105), 171);
    EXPECT_EQ(record(102), 13000);
    EXPECT_EQ(record(185), 0);
}

TEST_F(TeachTest, TrayGeometryTurnsTheFarPlaceIntoPitchesAndRebuilds) {
    create_areas();
    GantryTeach& t = open();
    t.Label1_MouseDown(0, 1);
    t.Text6.text = "8";
    t.Text7.text = "4";
    t.SSCommand4_Click();
    EXPECT_TRUE(t.SSCommand8.enabled);
    EXPECT_FALSE(t.SSCommand3[0].enabled);
    t.Text1[0].text = "10.700";  // jogged onto the far chip: 7 pitches of 0.1 along X
    t.Text1[1].text = "8.000";
    expect_save();
    t.SSCommand8_Click();
    EXPECT_EQ(record(210), 8);
    EXPECT_EQ(record(211), 4);
    EXPECT_EQ(record(212), 1000);
    EXPECT_EQ(record(213), 500);  // no difference along Y: the default of variant "A"
    EXPECT_EQ(record(214), 50);
    EXPECT_EQ(record(215), 25);
    EXPECT_EQ(rebuilds, 1);
    EXPECT_EQ(in_package_file(212), 1000);
}

TEST_F(TeachTest, TrayGeometryOnVariantBSwapsTheRecordsAndFixesTray3) {
    m().settings.Orvel_MODE = 'B';
    create_areas();
    GantryTeach& t = open();
    t.Label1_MouseDown(0, 1);
    t.Text6.text = "8";
    t.Text7.text = "4";
    t.Text1[0].text = "10.000";  // far place equal to the first: default pitches
    t.Text1[1].text = "8.000";
    expect_save();
    t.SSCommand8_Click();
    EXPECT_EQ(record(211), 8);
    EXPECT_EQ(record(210), 4);
    EXPECT_EQ(record(212), 400);
    EXPECT_EQ(record(213), 400);
    EXPECT_EQ(m().trays[3]->TotalDevice(), 18);
}

TEST_F(TeachTest, TubeGeometrySetsTheLanePitchAndChipSize) {
    m().PackageTable.set(rec::io_mode, 1);
    place(162, 10, 12);
    // The deck, with the lanes taught, which the set-up window rebuilds from the package as the
    // geometry is saved.
    m().PackageTable.set(rec::tube_lanes, 4);
    create_areas();
    m().setup.changenewpackage = [this] {
        ++rebuilds;
        create_work_areas(m());
    };
    GantryTeach& t = open();
    t.Label1_MouseDown(1, 1);
    t.Text6.text = "4";
    t.Text7.text = "20";
    t.Text1[0].text = "10.600";
    t.Text1[1].text = "12.000";
    expect_save();
    t.SSCommand8_Click();
    EXPECT_EQ(record(249), 4);
    EXPECT_EQ(record(250), 2000);
    EXPECT_EQ(record(214), 100);
    EXPECT_EQ(record(215), 400);
    EXPECT_EQ(record(231), 20);
    EXPECT_DOUBLE_EQ(m().core.device_size_x, 0.1);
}

TEST_F(TeachTest, FourSocketPitchKeepsTheSignOfYAndSitesAbove12AreRefused) {
    m().settings.flash_sites[1] = VB_TRUE;
    m().settings.flash_sites_by_area[17] = VB_TRUE;
    create_areas();
    GantryTeach& t = open();
    t.Label1_MouseDown(3, 1);  // P1 at (13, 10)
    EXPECT_TRUE(t.SSFrame8.visible);
    EXPECT_FALSE(t.SSCommand15[1].enabled);
    t.SSCommand15_Click(0);
    EXPECT_TRUE(t.SSCommand15[1].enabled);
    t.Text1[0].text = "12.700";  // socket 4 left of and below socket 1
    t.Text1[1].text = "9.700";
    expect_save();
    t.SSCommand15_Click(1);
    EXPECT_EQ(record(342), 1000);
    EXPECT_EQ(record(343), -1000);

    m().settings.last_area = 29;
    t.Label1_MouseDown(24, 1);  // P13
    EXPECT_FALSE(t.SSFrame8.visible);
    op.expect("four-socket programmer sites 1 to 12", 1);
    t.SSCommand15_Click(1);
}

TEST_F(TeachTest, GoToANumberedPlaceKeepsTheSelection) {
    create_areas();
    GantryTeach& t = open();
    t.Label1_MouseDown(9, 1);
    t.Combo3[0].selected = 0;  // TRAY 1
    t.Combo3[1].selected = 1;  // Chip 2: one pitch along X
    t.SSCommand7_Click();
    EXPECT_EQ(m().setup.teach_place_name, "TRAY_2");
    EXPECT_EQ(t.Text1[0].text, "10.100");
    EXPECT_DOUBLE_EQ(ax().Current_Position(), 10.1);
}

class TravelTimeTest : public TeachTest {
protected:
    TravelTimeTest() {
        // The statistics directory comes from the settings of the file-handshake make.
        write_file(dir.path() / "winorvel.ini", "[Orvel]\r\nSTATDIR=M:\\STAT\r\n");
        m().settings.ProgrammerManufactury = "Pexo";
        m().new_job();
        m().CStdJob->set_Package("T.txt");
        std::filesystem::create_directories(file().parent_path());
        m().settings.last_area = 17;
    }
    std::filesystem::path file() const { return dir.path() / "drives" / "M" / "STAT" / "runtime.dta"; }
    // Line of entry (a, b) in runtime.dta.
    std::string entry(int a, int b) {
        const std::string text = read_file(file());
        size_t at = 0;
        for (int line = 1; line < (a - 1) * 40 + b; ++line) at = text.find("\r\n", at) + 2;
        return text.substr(at, text.find("\r\n", at) - at);
    }
};

TEST_F(TravelTimeTest, OneSiteMeasuresItsRowAgainstTheTraysAndWritesTheFile) {
    GantryTeach& t = open();
    op.expect("really ALL Positions saved?", kYesButton);
    t.SSCommand11_Click();
    ASSERT_TRUE(std::filesystem::exists(file()));
    EXPECT_GT(m().core.travel_time(17, 1), 0);
    EXPECT_EQ(m().core.travel_time(17, 1), m().core.travel_time(1, 17));
    EXPECT_EQ(entry(17, 2), std::to_string(m().core.travel_time(17, 2)));
    EXPECT_EQ(m().core.travel_time(17, 4), 0);   // no tray 4
    EXPECT_EQ(m().core.travel_time(17, 13), 0);  // no tubes
    EXPECT_EQ(t.SSCommand11.caption, "Get &Movetimes");
    EXPECT_FALSE(t.AutoFuncRunning);
}

TEST_F(TravelTimeTest, AFailedWriteIsReportedAndAStopLeavesTheFile) {
    claim_diag("travel times not saved to");
    GantryTeach& t = open();
    std::filesystem::remove_all(file().parent_path());
    op.expect("really ALL Positions saved?", kYesButton);
    op.expect("could not be saved", 1);
    t.SSCommand11_Click();

    std::filesystem::create_directories(file().parent_path());
    write_file(file(), "old");
    op.expect("really ALL Positions saved?", kYesButton);
    // Stop arrives while the gantry travels to the first target.
    int polls = 0;
    MachineTimer stop;
    stop.interval = 1;
    stop.handler = [&] {
        if (++polls == 50) t.SSCommand11_Click();
    };
    pump.add(stop);
    pump.enable(stop, true);
    t.SSCommand11_Click();
    pump.remove(stop);
    EXPECT_EQ(read_file(file()), "old");
    EXPECT_FALSE(t.AutoFuncRunning);
}

TEST_F(TeachTest, MarkTestPreparesTheShuttleCupAndEndsWhenTheCycleNeverDoes) {
    m().settings.marker_system_code = 5;
    set_sample_shuttle_records(m().PackageTable);
    create_areas();
    m().shuttle = std::make_unique<CLaserLoader>(m());
    m().shuttle->SetMarkerType(5);
    // The set-up window's copy says marking while the package no longer does: no marker is
    // asked, and the cycle never takes the chip up.
    m().setup.cached_options.marking_enabled = VB_TRUE;
    GantryTeach& t = open();
    op.expect("did not finish its cycle", 1);
    const int16_t in_cup = status_during_test(t, *m().shuttle_cups_area, 2);
    EXPECT_EQ(in_cup, 5);
    // The test's chip is no chip of the lot: the deck does not keep it.
    EXPECT_EQ(m().shuttle_cups_area->Getstatus(2), EMPTY);
    EXPECT_EQ(m().setup.teach_place_name, "MARKER_1");
    EXPECT_EQ(t.shown_tab, 2);
    EXPECT_FALSE(t.AutoFuncRunning);
}

TEST_F(TeachTest, MarkTestEndsWithTheCycleThatTheLabelQuestionEnds) {
    // The M&R labeller over the shuttle with a label sensor that never sees a label.
    m().settings.marker_system_code = 1;
    m().settings.LabelSensor = "LOW";
    set_sample_shuttle_records(m().PackageTable);
    m().PackageTable.set(rec::marking_on, 1);
    create_areas();
    m().shuttle = std::make_unique<CLaserLoader>(m());
    m().shuttle->SetMarkerType(1);
    auto& c = m().setup.cached_options;
    c.marking_enabled = m().Mrunning.marking_enabled();
    c.labelling_on = m().Mrunning.labelling_on();
    c.shuttle_on = m().Mrunning.shuttle_on();
    GantryTeach& t = open();
    // One new label, a second miss, and No: the chip stays in cup 2 unmarked and the test is over.
    op.expect("No Label detected", kNoButton);
    EXPECT_EQ(status_during_test(t, *m().shuttle_cups_area, 2), NOT_TESTED);
    EXPECT_EQ(op.shown.size(), 1u);
    EXPECT_EQ(m().shuttle_cups_area->Getstatus(2), EMPTY);
    EXPECT_EQ(m().Mrunning.station.station_cycle_done, VB_TRUE);
    EXPECT_FALSE(t.AutoFuncRunning);
}

// On the simulated board and card, each thing a station lacks for a cycle that takes its chip up
// is told by name before anything moves, and the test does not start: the gantry does not park,
// the shuttle does not move, no cycle begins. Before, the gantry parked, the shuttle carried its
// cup, and the test waited two minutes for a cycle that could not begin.
TEST_F(TeachTest, MarkTestTellsWhatTheStationLacksBeforeAnythingMoves) {
    on_card();
    set_sample_shuttle_records(m().PackageTable);
    m().PackageTable.set(rec::marking_on, 1);
    create_areas();
    constexpr int16_t kDoors = 16, kCup2Vacuum = 25, kCup1Vacuum = 27, kLabellerUp = 30, kLabellerVacuum = 32,
                      kLabellerDoor = 33;
    struct Case {
        const char* name;
        int32_t marker;
        bool label_station;
        int16_t lacking;  // the input that reads inactive; -1: none
        const char* told;
    } cases[] = {
        {"the labeller over the shuttle, doors open", 8, false, kDoors, "The doors are open"},
        {"the labeller over the shuttle, no chip in cup 2", 8, false, kCup2Vacuum,
         "Cup 2 of the shuttle holds no chip"},
        {"the serial laser, its port closed", 4, false, -1, "The marker's serial port is not open"},
        {"the label station, its door open", 3, true, kLabellerDoor, "The label station's door is open"},
        {"the label station, its lift not up", 3, true, kLabellerUp, "The label station's lift is not up"},
        {"the label station, no chip", 3, true, kLabellerVacuum, "The label station holds no chip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const int16_t input : {kDoors, kCup1Vacuum, kCup2Vacuum, kLabellerUp, kLabellerVacuum, kLabellerDoor})
            board.set_input(input, input != c.lacking);
        m().settings.marker_system_code = c.marker;
        m().settings.InkMarkerInstalled = vb(c.label_station);
        m().shuttle.reset();
        if (!c.label_station) {
            m().shuttle = std::make_unique<CLaserLoader>(m());
            m().shuttle->SetMarkerType(c.marker);
        }
        auto& o = m().setup.cached_options;
        o.marking_enabled = m().Mrunning.marking_enabled();
        o.ink_marker_on = m().Mrunning.ink_marker_on();
        o.has_shuttle = m().Mrunning.has_shuttle();
        GantryTeach& t = open();
        const std::string place = m().setup.teach_place_name;
        card.forget_calls();
        op.expect(c.told, 1);
        t.SSCommand41_Click();
        EXPECT_TRUE(op.script.empty());
        ASSERT_EQ(op.shown.size(), 1u);
        EXPECT_NE(op.shown[0].text.find("The marking test does not start."), std::string::npos);
        EXPECT_TRUE(card.calls_of("start_move", -1).empty()) << "something moved";
        EXPECT_EQ(m().setup.teach_place_name, place);
        EXPECT_EQ(m().run.shuttle_cycle_state, 0);
        EXPECT_EQ(m().run.label_station_cycle_state, 0);
        EXPECT_FALSE(t.AutoFuncRunning);
        op.shown.clear();
    }
}

// The marking test on the simulated board and card with the label station installed, as the
// operator finds it: the machine's doors and the station's door closed, and a chip put on the
// station, whose vacuum input senses it while the station's vacuum output is on. The station's
// lift follows output 70 over kLiftMs; a print-and-apply labeller answers output 76 on input 34.
class MarkTestOnBoardTest : public TeachTest {
public:
    static constexpr int kDoors = 16, kCup2Vacuum = 25, kLiftUp = 30, kLiftDown = 31, kStationVacuum = 32,
                         kStationDoor = 33;
    static constexpr int32_t kLiftMs = 200;
    // Every output the label station and its test switch.
    static constexpr std::array<int16_t, 4> kStationOutputs{io::kMarkStationDown, io::kLabelVacuum, io::kLabelBlowOff,
                                                            io::kApplyLabel};

protected:
    MarkTestOnBoardTest() {
        on_card();
        set_sample_shuttle_records(m().PackageTable);
        m().PackageTable.set(rec::marking_on, 1);
        m().settings.InkMarkerInstalled = VB_TRUE;
        m().settings.LabelTimer = 2500;
        board.set_input(kDoors, true);
        board.set_input(kStationDoor, true);
        board.set_input(kCup2Vacuum, true);
        labeller.start_ms = 600;
        labeller.busy_ms = 300;
        last = clock.tick();
        devices.interval = 1;
        devices.handler = [this] { follow_outputs(); };
        pump.add(devices);
        pump.enable(devices, true);
        follow_outputs();
    }
    ~MarkTestOnBoardTest() override { pump.remove(devices); }

    // The marker over the shuttle (settings code; 99 none) and the tape output beside the label
    // station, as the program's start makes the machine of those settings.
    void install(int32_t marker, bool tape_output) {
        auto& s = m().settings;
        s.marker_system_code = marker;
        s.TapeOutputInstalled = vb(tape_output);
        m().shuttle.reset();
        if (m().Mrunning.has_shuttle()) {
            m().shuttle = std::make_unique<CLaserLoader>(m());
            m().shuttle->SetMarkerType(marker);
        }
        create_areas();
        auto& o = m().setup.cached_options;
        o.marking_enabled = m().Mrunning.marking_enabled();
        o.ink_marker_on = m().Mrunning.ink_marker_on();
        o.has_shuttle = m().Mrunning.has_shuttle();
    }
    bool on(int16_t output) const { return !board.line_high(output); }
    std::string outputs_on() const {
        std::string out;
        for (const int16_t o : kStationOutputs)
            if (on(o)) out += " " + std::to_string(o);
        return out;
    }
    int16_t station_state() { return m().run.label_station_cycle_state; }
    int16_t apply_state() { return m().run.label_apply_state; }
    // The operator puts the chip on the station and switches its vacuum on.
    void put_chip_on_station(GantryTeach& t) {
        t.SSRibbon6_Click(true);
        pass(10);
    }
    void pass(int32_t ms) {
        const int32_t from = clock.tick();
        while (Clock::elapsed(from, clock.tick()) < ms) pump.process_pending();
    }
    // Runs the test: whether the station's chip was labelled while it ran.
    bool labelled_by_test(GantryTeach& t) {
        bool labelled = false;
        MachineTimer watch;
        watch.interval = 1;
        watch.handler = [&] { labelled = labelled || m().label_area->Getstatus(1) == PASS; };
        pump.add(watch);
        pump.enable(watch, true);
        t.SSCommand41_Click();
        pump.remove(watch);
        return labelled;
    }

    ScriptedLabeller labeller{pump, board};

private:
    void follow_outputs() {
        const int32_t now = clock.tick();
        const int32_t step = Clock::elapsed(last, now);
        last = now;
        lift = on(io::kMarkStationDown) ? std::min(kLiftMs, lift + step) : std::max(int32_t{0}, lift - step);
        board.set_input(kLiftUp, lift == 0);
        board.set_input(kLiftDown, lift == kLiftMs);
        board.set_input(kStationVacuum, on(io::kLabelVacuum));
    }
    MachineTimer devices;
    int32_t lift = 0;  // ms of travel down
    int32_t last = 0;
};

struct BothStationsCase {
    const char* name;
    int32_t marker;  // over the shuttle; 99 none
    bool tape_output;
    int32_t door_contacts;
    int16_t lacking;            // the input that reads inactive; -1: none
    const char* shuttle_lacks;  // what the shuttle's own test is refused for
    const char* refused;        // what the label station's test is refused for; null: it goes on
};

void PrintTo(const BothStationsCase& c, std::ostream* os) { *os << c.name; }

class MarkTestWithBothStationsTest : public MarkTestOnBoardTest,
                                     public ::testing::WithParamInterface<BothStationsCase> {};

// With the label station and a shuttle both installed (the start warns that the machine should not
// have both, and goes on), the label station is tested: what only the shuttle's marker needs (its
// serial port, closed doors for the digital labeller, a marker at all) does not refuse it, while
// without the label station the shuttle's test is refused for just that. A chip missing from cup
// 2, which the test asks of both stations, refuses it.
TEST_P(MarkTestWithBothStationsTest, TheLabelStationsTestAsksOnlyWhatItNeeds) {
    const BothStationsCase& c = GetParam();
    m().PackageTable.set(rec::door_contacts, c.door_contacts);
    if (c.lacking >= 0) board.set_input(c.lacking, false);
    install(c.marker, c.tape_output);
    ASSERT_TRUE(m().shuttle);
    ASSERT_FALSE(m().setup.MSComm1.PortOpen());
    GantryTeach& t = open();
    put_chip_on_station(t);
    if (c.refused) op.expect(c.refused, 1);
    const std::string before = outputs_on();
    const bool labelled = labelled_by_test(t);
    EXPECT_TRUE(op.script.empty());
    EXPECT_FALSE(t.AutoFuncRunning);
    if (c.refused) {
        EXPECT_FALSE(labelled);
        EXPECT_EQ(labeller.labels, 0);
        EXPECT_EQ(outputs_on(), before);
    } else {
        EXPECT_TRUE(op.shown.empty()) << op.shown.front().text;
        EXPECT_TRUE(labelled) << "the label station never labelled its chip";
        EXPECT_EQ(m().Mrunning.station.station_cycle_done, VB_TRUE);
        pass(1000);
        EXPECT_EQ(labeller.labels, 1);
        EXPECT_EQ(outputs_on(), "");
    }
    EXPECT_EQ(station_state(), 0);
    EXPECT_EQ(apply_state(), 0);
    EXPECT_EQ(m().run.shuttle_cycle_state, 0);
    if (!c.shuttle_lacks) return;

    // The same machine without the label station: the shuttle's test is refused for it.
    op.shown.clear();
    m().settings.InkMarkerInstalled = VB_FALSE;
    m().setup.cached_options.ink_marker_on = m().Mrunning.ink_marker_on();
    card.forget_calls();
    op.expect(c.shuttle_lacks, 1);
    t.SSCommand41_Click();
    EXPECT_TRUE(op.script.empty());
    EXPECT_TRUE(card.calls_of("start_move", -1).empty()) << "something moved";
    EXPECT_EQ(m().run.shuttle_cycle_state, 0);
}

INSTANTIATE_TEST_SUITE_P(Stations, MarkTestWithBothStationsTest,
                         ::testing::Values(BothStationsCase{"SerialLaserPortClosed", 4, false, 1, -1,
                                                            "The marker's serial port is not open", nullptr},
                                           BothStationsCase{"DigitalLabellerDoorsOpen", 8, false, 0,
                                                            MarkTestOnBoardTest::kDoors, "The doors are open", nullptr},
                                           BothStationsCase{"TapeOutputWithoutMarker", 99, true, 1, -1,
                                                            "No marker system is configured over the shuttle", nullptr},
                                           BothStationsCase{"NoChipInCup2", 4, false, 1,
                                                            MarkTestOnBoardTest::kCup2Vacuum, nullptr,
                                                            "Cup 2 of the shuttle holds no chip"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ExitMoment {
    const char* name;
    LabelStationState station;
    std::optional<ApplyState> apply;
    int16_t label_timer;  // ms after which the applicator lets the chip move on before its done input
    std::string on_at_press;
};

void PrintTo(const ExitMoment& c, std::ostream* os) { *os << c.name; }

class MarkTestExitTest : public MarkTestOnBoardTest, public ::testing::WithParamInterface<ExitMoment> {};

// Exit pressed at a moment of the label station's cycle ends the test with every output of the
// station off, whatever the cycle had switched on: the lift is not left down nor the applicator
// applying. The station is then at rest on its inputs too: the test pressed again runs a whole
// cycle and labels its chip, asking nothing.
TEST_P(MarkTestExitTest, ExitLeavesEveryOutputOfTheStationOff) {
    const ExitMoment& c = GetParam();
    m().settings.LabelTimer = c.label_timer;
    install(3, false);  // ETMA
    GantryTeach& t = open();
    put_chip_on_station(t);
    std::string at_press = "-";
    MachineTimer press;
    press.interval = 1;
    press.handler = [&] {
        if (!t.AutoFuncRunning || at_press != "-") return;
        if (station_state() != number(c.station) || (c.apply && apply_state() != number(*c.apply))) return;
        at_press = outputs_on();
        t.SSCommand1_Click();
    };
    pump.add(press);
    pump.enable(press, true);
    t.SSCommand41_Click();
    pump.remove(press);
    ASSERT_NE(at_press, "-") << "the cycle never came to the moment";
    EXPECT_EQ(at_press, c.on_at_press);
    EXPECT_FALSE(t.AutoFuncRunning);
    EXPECT_TRUE(op.shown.empty());
    EXPECT_EQ(outputs_on(), "");
    EXPECT_EQ(station_state(), 0);
    EXPECT_EQ(apply_state(), 0);
    EXPECT_EQ(m().label_area->Getstatus(1), EMPTY);

    // The operator puts a chip on again once the labeller has finished what it was asked.
    pass(2000);
    put_chip_on_station(t);
    const int labels = labeller.labels;
    EXPECT_TRUE(labelled_by_test(t));
    EXPECT_TRUE(op.shown.empty()) << op.shown.front().text;
    EXPECT_EQ(m().Mrunning.station.station_cycle_done, VB_TRUE);
    pass(1000);
    EXPECT_EQ(labeller.labels, labels + 1);
    EXPECT_EQ(outputs_on(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Moments, MarkTestExitTest,
    ::testing::Values(ExitMoment{"LiftGoingDown", LabelStationState::WaitDown, std::nullopt, 2500, " 70 71"},
                      ExitMoment{"ApplyPulse", LabelStationState::Apply, ApplyState::PulseEnd, 2500, " 70 71 76"},
                      ExitMoment{"LabellerAtWork", LabelStationState::Apply, ApplyState::WaitDone, 2500, " 70 71"},
                      ExitMoment{"LiftGoingUp", LabelStationState::Raise, std::nullopt, 2500, " 71"},
                      ExitMoment{"UpWhileTheLabellerWorks", LabelStationState::End, ApplyState::WaitDone, 100, " 71"}),
    [](const auto& info) { return std::string(info.param.name); });

// The vision teach needs the camera of the simulated devices, so the gantry runs on the
// simulated card and board too.
class VisionTeachTest : public TeachTest {
protected:
    VisionTeachTest() {
        on_card();
        m().PackageTable.set(rec::door_contacts, 0);  // no door interlock on this bench
        m().settings.VisionSystem = "COGNEX";
        m().PackageTable.set(rec::vision_min_score, 80);
        m().PackageTable.set(rec::vision_use, 1);
        place(192, 15, 14);  // the vision station
        sim.program_runs(4100);
        m().vision_library = &sim;
        m().vision_link = std::make_unique<CVisionSystem>(m());
        sim.world_scene[0] = 0.0123f;  // offsets against the zero reference, inches
        sim.world_scene[1] = -0.0004f;
    }
    ~VisionTeachTest() override { m().vision_library = &m().no_vision_library; }
    SimulatedVision sim{m().paths};
};

TEST_F(VisionTeachTest, TheCameraCorrectsTheSavedPositionAndShowsTheOffsets) {
    GantryTeach& t = open();
    t.Label1_MouseDown(0, 1);
    t.Text1[0].text = "11.000";  // an unsaved edit is dropped: the teach starts from the record
    expect_save();
    t.SSCommand6_Click();
    EXPECT_EQ(t.Label6[0].caption, "X:12");
    EXPECT_EQ(t.Label6[1].caption, "Y:0");
    EXPECT_EQ(t.Label6[3].caption, "PASS");
    EXPECT_EQ(record(132), 10012);
    EXPECT_EQ(record(133), 8000);
    EXPECT_FALSE(t.AutoFuncRunning);

    // Without the camera in use the chip travels all the same and nothing changes.
    m().PackageTable.set(rec::vision_use, 0);
    op.expect("Vision Inspection Error !", 1);
    t.SSCommand6_Click();
    EXPECT_EQ(record(132), 10012);
}

// SIGTERM while a function of the teach window runs: the function ends before the gantry's
// next motion and asks nothing more. (Its own steps may still select a place: nothing moves.)
class SignalDuring {
public:
    SignalDuring(Machine& m, ScriptedOperator& op) : m(m), op(op) {}
    // SIGTERM comes at the first pass of the pump where when() holds.
    void when(const std::function<bool(Machine&)>& holds) {
        signal_.interval = 1;
        signal_.handler = [this, holds] {
            if (!holds(m)) return;
            m.pump.enable(signal_, false);
            m.start_and_shut_down.on_termination_signal(SIGTERM);
            at_signal_ = targets();
            prompts_at_signal_ = op.shown.size();
        };
        m.pump.add(signal_);
        m.pump.enable(signal_, true);
    }
    void expect_nothing_after() {
        ASSERT_TRUE(m.core.program_ending()) << "the signal never came";
        EXPECT_EQ(targets(), at_signal_) << "the gantry moved on";
        EXPECT_EQ(op.shown.size(), prompts_at_signal_) << "asked after the signal";
    }

private:
    std::array<double, 3> targets() const {
        return {m.axis_x->state().requested_position, m.axis_y->state().requested_position,
                m.axis_z->state().requested_position};
    }
    Machine& m;
    ScriptedOperator& op;
    MachineTimer signal_;
    std::array<double, 3> at_signal_{};
    size_t prompts_at_signal_ = 0;
};

struct EndCase {
    const char* name;
    // Selects what the function starts from and scripts its confirmation.
    std::function<void(GantryTeach&, ScriptedOperator&)> prepare;
    // The moment inside the function when the signal comes.
    std::function<bool(Machine&)> when;
    std::function<void(GantryTeach&)> run;
    // The place selected at the end: no further place was taught.
    const char* ends_at;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class TeachEndTest : public TeachTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(TeachEndTest, TheFunctionEndsAtTheSignalBeforeItsNextMotionAndSavesNothing) {
    const EndCase& c = GetParam();
    create_areas();
    GantryTeach& t = open();
    c.prepare(t, op);
    SignalDuring signal(m(), op);
    signal.when(c.when);
    c.run(t);
    signal.expect_nothing_after();
    EXPECT_EQ(m().setup.teach_place_name, c.ends_at);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "package" / "T.txt"));
    EXPECT_FALSE(t.AutoFuncRunning);
}

namespace {
bool lowering_at(Machine& m, const char* place) {
    return m.setup.teach_place_name == place && m.axis_z->state().requested_position < 0.2;
}
void at_p1(GantryTeach& t, ScriptedOperator&) { t.Label1_MouseDown(3, 1); }
}  // namespace

INSTANTIATE_TEST_SUITE_P(
    Functions, TeachEndTest,
    ::testing::Values(EndCase{"ZAxisAutom", at_p1, [](Machine& m) { return lowering_at(m, "PROGRAMMER_1"); },
                              [](GantryTeach& t) { t.SSCommand5_Click(); }, "PROGRAMMER_1"},
                      EndCase{"AllSockets",
                              [](GantryTeach&, ScriptedOperator& op) { op.expect("One Chip in Cup", kYesButton); },
                              [](Machine& m) { return lowering_at(m, "PROGRAMMER_1"); },
                              [](GantryTeach& t) { t.SSCommand12_Click(); }, "PROGRAMMER_1"},
                      EndCase{"PickAndDrop", at_p1, [](Machine& m) { return lowering_at(m, "PROGRAMMER_1"); },
                              [](GantryTeach& t) { t.Label1_MouseDown(3, 2); }, "PROGRAMMER_1"}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

// The height teach on the simulated card and board, where the cup's vacuum holds only at a
// surface far below the place (a watch on the Z axis stands in for it), so that the probe steps
// down many times: in hardware simulation the vacuum holds at once, and the probe ends after
// its first step with or without its end check. Once without a signal the probe goes down to
// the surface and saves; then SIGTERM while it steps down ends it within the step under way,
// and nothing is saved.
class HeightTeachEndTest : public TeachTest {
protected:
    static constexpr int kCupVacuumSensor = 10;  // input point
    static constexpr double kSurface = -0.05;    // 63 steps of the probe below the travel height

    HeightTeachEndTest() {
        on_card();
        m().PackageTable.set(rec::door_contacts, 0);  // no door interlock on this bench
        create_areas();
        cup.interval = 1;
        cup.handler = [this] {
            const double z = card_inches(az());
            lowest = std::min(lowest, z);
            board.set_input(kCupVacuumSensor, z <= kSurface + 1e-9);
        };
        pump.add(cup);
        pump.enable(cup, true);
        board.set_input(kCupVacuumSensor, false);
    }
    ~HeightTeachEndTest() override { pump.remove(cup); }

    std::array<int32_t, 5> p1_records() { return {record(102), record(103), record(104), record(105), record(106)}; }

    MachineTimer cup;
    double lowest = 1;
};

TEST_F(HeightTeachEndTest, TheProbeEndsAtTheSignalWithinItsStepAndSavesNothing) {
    GantryTeach& t = open();
    t.Label1_MouseDown(3, 1);  // P1
    expect_save();
    t.SSCommand5_Click();
    // The first step at the surface, 0.200 - 63 * 0.004, with the drop and pick adjustments.
    EXPECT_EQ(record(104), -52 + 90);
    EXPECT_EQ(record(105), -52 - 25);
    EXPECT_LT(lowest, kSurface);
    const std::filesystem::path package = dir.path() / "package" / "T.txt";
    ASSERT_TRUE(std::filesystem::exists(package));
    const std::string saved = read_file(package);
    const std::array<int32_t, 5> taught = p1_records();

    m().Mquibo.wait_ms(500);  // the cup settles at travel height
    lowest = 1;
    SignalDuring signal(m(), op);
    // While the third step down is under way.
    constexpr double kThirdStep = kTravel - 3 * HeightTeach::kProbeStep;
    signal.when([](Machine& m) { return m.axis_z->state().requested_position < kThirdStep + 1e-6; });
    t.SSCommand5_Click();
    signal.expect_nothing_after();
    m().Mquibo.wait_ms(500);  // where the step under way takes the cup
    EXPECT_GT(lowest, kThirdStep - 1e-6);
    EXPECT_EQ(read_file(package), saved);
    EXPECT_EQ(p1_records(), taught);
    EXPECT_NE(m().Mquibo.io_bit(io::kCupVacuum, 2), 0) << "the vacuum stayed on";
    EXPECT_FALSE(t.AutoFuncRunning);
}

TEST_F(TravelTimeTest, GetMovetimesEndsAtTheSignalAndWritesNothing) {
    GantryTeach& t = open();
    write_file(file(), "old");
    op.expect("really ALL Positions saved?", kYesButton);
    SignalDuring signal(m(), op);
    signal.when([](Machine& m) { return m.setup.teach_place_name == "TRAY_1"; });
    t.SSCommand11_Click();
    signal.expect_nothing_after();
    EXPECT_EQ(read_file(file()), "old");
    EXPECT_FALSE(t.AutoFuncRunning);
}

TEST_F(TeachTest, MarkTestEndsAtTheSignalWithoutWaitingForTheCycle) {
    m().settings.marker_system_code = 5;
    set_sample_shuttle_records(m().PackageTable);
    create_areas();
    m().shuttle = std::make_unique<CLaserLoader>(m());
    m().shuttle->SetMarkerType(5);
    // No marker is asked (as above): the cycle never ends.
    m().setup.cached_options.marking_enabled = VB_TRUE;
    GantryTeach& t = open();
    SignalDuring signal(m(), op);
    // The cycle never ends here: before, the test waited for its time-out and asked.
    signal.when([](Machine& m) { return m.shuttle_cups_area->Getstatus(2) == NOT_TESTED; });
    t.SSCommand41_Click();
    signal.expect_nothing_after();
    EXPECT_FALSE(t.AutoFuncRunning);
}

TEST_F(VisionTeachTest, XYAutomaticEndsAtTheSignalAndSavesNothing) {
    GantryTeach& t = open();
    t.Label1_MouseDown(0, 1);
    SignalDuring signal(m(), op);
    signal.when([](Machine& m) { return m.setup.teach_place_name == "VISION"; });
    t.SSCommand6_Click();
    signal.expect_nothing_after();
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "package" / "T.txt"));
    EXPECT_EQ(record(132), 10000);
}
