/*
 * Tests how the machine's objects are created from settings and package records: gantry, axes,
 * shuttle, loaders, trays, tubes, programming sites, single places and the vision link. The
 * fixture fills in settings and a record table; a test changes a few of these, runs the creation
 * and reads the objects back through m(). Settings, INI entries and records therefore have to be
 * in place before the creation, and objects are fetched anew after it. One test starts from the
 * demo files instead and also covers the release.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "SettingsFixture.h"
#include "areas/CArray.h"
#include "areas/CFlashNok.h"
#include "areas/CStdNok.h"
#include "areas/CTrayLoader.h"
#include "areas/CTrayUnLoader.h"
#include "areas/CTubes.h"
#include "core/PackageRecords.h"
#include "motion_io/Cservor.h"
#include "platform/LegacyValues.h"
#include "devices/Cgantry.h"
#include "stations/CLaserLoader.h"
#include "jobs/CStdJob.h"
#include "stations/CLabel_Brady_Apollo.h"
#include "stations/CLaser_Synrad.h"
#include "stations/CVisionSystem.h"

namespace {

// Area names are compared without surrounding spaces, so a padded name still matches.
std::string trimmed(const std::string& name) { return std::string(trim_spaces(name)); }

// Settings and records for a creation from tables: five sites, trays 5 x 3, pitches 0.1 and
// 0.2 in, devices 0.4 x 0.6 in.
class MachineObjectsTest : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        s().language_offset = 1000;
        s().Orvel_MODE = 'A';
        // Sites start at area 17, so a last area of 21 gives the five sites.
        s().last_area = 21;
        s().tray_count = 3;
        auto& t = m().PackageTable;
        // Positions are held in thousandths of an inch and pitches in ten-thousandths: record 332
        // = 9000 becomes 9.0, while record 212 = 1000 becomes 0.1.
        for (auto [n, v] :
             {std::pair{1, 8000}, {3, 400000},  {4, 80000},  {9, 8000},   {11, 300000}, {12, 90000}, {17, 20000},
              {18, 500000},       {19, 100000}, {24, 2000},  {25, 50000}, {26, 10000},  {210, 5},    {211, 3},
              {212, 1000},        {213, 2000},  {220, 0},    {221, 1},    {222, 2},     {249, 3},    {337, 2},
              {338, 6},           {339, 4000},  {340, 8000}, {332, 9000}, {333, 7000},  {132, 1000}, {133, 2000},
              {235, -15000},      {157, 3000},  {158, 4000}})
            t.set(n, v);
        m().core.device_size_x = 0.4;
        m().core.device_size_y = 0.6;
    }
    // An empty optional means success. A failed ASSERT in this helper leaves the helper, not the
    // test that called it.
    void create() { ASSERT_FALSE(m().machine_objects.create_objects().has_value()); }
    static void xy(const CArray& a, int position, double& x, double& y) { a.get_coordinates(position, x, y); }
    // The slot has to be filled already, so this belongs after create().
    CArray& tray(int n) { return *m().trays[static_cast<size_t>(n)]; }
    // Indexed by area number, not by site number: site 1 is area 17 and site 5 is area 21.
    ProgrammerSite& site(int area) { return *m().sites[static_cast<size_t>(area)]; }
};

// Runs the whole path on the demo files: settings, log and job first, then the package file, then
// the creation, which works from what those steps loaded.
TEST_F(MachineObjectsTest, DemoPackageCreatesEveryObjectAndReleaseEmptiesThem) {
    use_demo();
    install_log(dir.path());
    read_and_create_job();
    ASSERT_EQ(m().package_files.read_package_file("044PLCC.txt"), 365);
    ASSERT_FALSE(m().machine_objects.create_objects().has_value());

    // An ASSERT, because the lines below dereference several of these objects.
    ASSERT_TRUE(m().gantry && m().shuttle && m().tray_loader && m().tray_unloader && m().vision_link);
    EXPECT_EQ(m().gantry->state().ShowGantryDelay, 75);
    const Cservor* axes[] = {m().axis_x.get(), m().axis_y.get(), m().axis_z.get(), m().axis_r.get()};
    for (int16_t n = 0; n < 4; ++n) {
        ASSERT_TRUE(axes[n]);
        EXPECT_EQ(axes[n]->GetAxisNumber(), n);
        EXPECT_EQ(axes[n]->Get_Homed(), 0);
        EXPECT_EQ(axes[n]->SimulatedMovementOverheadTime(), 30);
    }
    for (int n = 1; n <= 4; ++n) EXPECT_EQ(trimmed(tray(n).GetName()), "Tray " + std::to_string(n));
    EXPECT_EQ(tray(1).TotalDevice(), 48);
    EXPECT_FALSE(m().trays[5] || m().trays[6]);
    // Feeders 3 and 4 are switched off in the demo settings.
    for (int a = 13; a <= 16; ++a) {
        SCOPED_TRACE(a);
        ASSERT_TRUE(m().tubes[static_cast<size_t>(a)]);
        EXPECT_EQ(m().tubes[static_cast<size_t>(a)]->lanes(), 3);
        EXPECT_EQ(m().tubes[static_cast<size_t>(a)]->Enabled(), a <= 14 ? VB_TRUE : VB_FALSE);
    }
    // programmer_of() turns the area into the site number, 17 into 1 and 20 into 4.
    for (int a = 17; a <= 20; ++a) EXPECT_EQ(trimmed(site(a).GetName()), "P" + std::to_string(areas::programmer_of(a)));
    EXPECT_FALSE(m().sites[21]);
    EXPECT_EQ(trimmed(m().precisor_area->GetName()), "Precisor");
    EXPECT_EQ(trimmed(m().tape_area->GetName()), "Tape");
    EXPECT_EQ(trimmed(m().shuttle_cups_area->GetName()), "Label");
    EXPECT_EQ(trimmed(m().vision_area->GetName()), "Vision");
    EXPECT_EQ(trimmed(m().label_area->GetName()), "Label");

    // Released twice: the second call meets empty slots and has to leave them empty without
    // failing.
    for (int i = 0; i < 2; ++i) m().machine_objects.release_objects();
    EXPECT_FALSE(m().gantry || m().axis_x || m().axis_y || m().axis_z || m().axis_r || m().shuttle || m().tray_loader ||
                 m().tray_unloader || m().vision_link || m().precisor_area || m().vision_area ||
                 m().shuttle_cups_area || m().tape_area || m().label_area);
    for (const auto& t : m().trays) EXPECT_FALSE(t);
    for (const auto& t : m().tubes) EXPECT_FALSE(t);
    for (const auto& x : m().sites) EXPECT_FALSE(x);
}

// The jerk of X and Y is four times the square of one record divided by another. X takes records 3
// and 4: 4 x 400000 x 400000 / 80000 = 8000000. Y takes records 11 and 12: 4 x 300000 x 300000 /
// 90000 = 4000000. Z and R have none.
TEST_F(MachineObjectsTest, AxesFollowTheirTableAndTheSimulationOverheads) {
    // Written before create(), which picks the entries up. The X/Y entry serves both axes, the
    // 12.5 of R becomes the whole number 12, and Z, which has no entry here, gets 30.
    write_file(dir / "winorvel.ini",
               "[SIMULATION]\r\nX/Y Movement Overhead (msec)=45\r\nR Movement Overhead (msec)=12.5\r\n");
    create();
    struct Case {
        const Cservor* axis;
        int16_t direction;
        double stop_rate, jerk, stage3_velocity;
        vbool needs_homed, verify_opener;
        int32_t overhead;
    } cases[] = {
        {m().axis_x.get(), -1, 600000.0, 4.0 * 400000.0 * 400000.0 / 80000.0, 0.25, VB_TRUE, VB_TRUE, 45},
        {m().axis_y.get(), -1, 900000.0, 4.0 * 300000.0 * 300000.0 / 90000.0, 0.2, VB_TRUE, VB_TRUE, 45},
        {m().axis_z.get(), 1, 600000.0, 0.0, 0.2, VB_TRUE, VB_FALSE, 30},
        {m().axis_r.get(), 1, 60000.0, 0.0, 1.0, VB_FALSE, VB_FALSE, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.axis->GetAxisNumber());
        EXPECT_EQ(c.axis->config().MechanicalDirection, c.direction);
        EXPECT_EQ(c.axis->AxisStopRate(), c.stop_rate);
        EXPECT_EQ(c.axis->AxisEStopRate(), c.stop_rate);
        EXPECT_DOUBLE_EQ(c.axis->AxisJerk(), c.jerk);
        EXPECT_EQ(c.axis->AxisHomingStage3VelocityScaleFactor(), c.stage3_velocity);
        EXPECT_EQ(c.axis->AxisNeedsHomed(), c.needs_homed);
        EXPECT_EQ(c.axis->VerifySocketOpenerUpBeforeHoming(), c.verify_opener);
        EXPECT_EQ(c.axis->SimulatedMovementOverheadTime(), c.overhead);
    }
}

TEST_F(MachineObjectsTest, TraysAndSitesTurnWithTheVariant) {
    // The same site under both numberings: site 3 is area 16 + 3 = 19. The two arrays have to
    // agree.
    s().flash_sites[3] = s().flash_sites_by_area[19] = VB_TRUE;
    m().PackageTable.set(346, 1100);
    m().PackageTable.set(347, 2200);
    struct Case {
        char mode;
        int rows;  // of trays 1 and 2
        double pitch_x, pitch_y;
        int16_t functions[3];
        int tray3_rows, tray3_columns;
        double socket_step_x, socket_step_y;
    } cases[] = {
        {'A', 5, 0.1, 0.2, {0, 1, 2}, 5, 3, 0.11, 0.22},
        {'B', 3, 0.2, 0.1, {0, 0, 2}, 6, 3, 0.22, 0.11},
        {'a', 3, 0.2, 0.1, {0, 0, 2}, 6, 3, 0.22, 0.11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        s().Orvel_MODE = c.mode;
        create();
        double x1, y1, x2, y2, xr, yr;
        xy(tray(1), 1, x1, y1);
        xy(tray(1), 2, x2, y2);
        // The first place of the next run: place 6 with five places along X, place 4 with three.
        // It differs from place 1 by one Y pitch.
        xy(tray(1), c.rows + 1, xr, yr);
        EXPECT_NEAR(x2 - x1, c.pitch_x, 1e-12);
        EXPECT_NEAR(yr - y1, c.pitch_y, 1e-12);
        EXPECT_NEAR(xr, 1.0, 1e-12);  // the next column starts over at place 1's X
        EXPECT_EQ(tray(1).TotalDevice(), 15);
        // Tray 2 has function 1 on variant A and 0 on the others; trays 1 and 3 keep theirs.
        for (int n = 1; n <= 3; ++n) EXPECT_EQ(tray(n).GetFunction(), c.functions[n - 1]);
        EXPECT_EQ(tray(3).TotalDevice(), c.tray3_rows * c.tray3_columns);
        // Sites: a four-socket site at area 19, one-socket sites elsewhere.
        EXPECT_NE(dynamic_cast<CFlashNok*>(&site(19)), nullptr);
        EXPECT_EQ(site(19).TotalDevice(), 4);
        EXPECT_NEAR(site(19).step_x(), c.socket_step_x, 1e-12);
        EXPECT_NEAR(site(19).step_y(), c.socket_step_y, 1e-12);
        EXPECT_NE(dynamic_cast<CStdNok*>(&site(18)), nullptr);
        EXPECT_EQ(site(18).TotalDevice(), 1);
        EXPECT_EQ(trimmed(site(21).GetName()), "P5");
        EXPECT_EQ(site(21).type(), 3);
    }
}

// Tray 4 has 2 places along X and 6 along Y, and neither its layout nor its function changes with
// the variant. Its recorded Y is that of the far end, so place 1 lies five pitches lower: 7.0 - 5
// x 0.8 = 3.0. Place 3 then starts the second row at 3.8.
TEST_F(MachineObjectsTest, TrayFourHasItsOwnGeometryAndFailsOnBothVariants) {
    for (char mode : {'A', 'B'}) {
        s().Orvel_MODE = mode;
        create();
        CArray& t = tray(4);
        EXPECT_EQ(t.TotalDevice(), 12);
        EXPECT_EQ(t.GetFunction(), 2);
        double x1, y1, x2, y2, x3, y3;
        xy(t, 1, x1, y1);
        xy(t, 2, x2, y2);
        xy(t, 3, x3, y3);
        EXPECT_NEAR(x1, 9.0, 1e-12);
        EXPECT_NEAR(y1, 7.0 - 5 * 0.8, 1e-12);
        EXPECT_NEAR(x2 - x1, 0.4, 1e-12);
        EXPECT_NEAR(y3 - y1, 0.8, 1e-12);
    }
}

// Both conditions have to hold: the entry in capitals and the make of the first row. Feeder 2 then
// gets 2 lanes and type 2; otherwise it has the 3 lanes of record 249 and type 1. Feeder 1, at
// index 13, is checked as well, to show that the entry does not reach the neighbouring feeder.
TEST_F(MachineObjectsTest, SortedFeedersNeedExactlyTrueAndTheFileHandshakeMake) {
    struct Case {
        const char* value;
        const char* make;
        int16_t lanes, type;
    } cases[] = {
        {"TRUE", "Pexo", 2, 2},
        {"true", "Pexo", 3, 1},
        {"TRUE", "Data I/O", 3, 1},
        {"FALSE", "Pexo", 3, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.value) + " " + c.make);
        ini(std::string("Feeder2Sorted=") + c.value + "\r\n");
        s().ProgrammerManufactury = c.make;
        create();
        const CTubes& t = *m().tubes[14];
        EXPECT_EQ(t.lanes(), c.lanes);
        EXPECT_EQ(t.GetTType(), c.type);
        EXPECT_EQ(m().tubes[13]->GetTType(), 1);
    }
}

// With sites 1 to 5 present, the record counts from 1 to 5: 3 names area 16 + 3 = 19, and 5 the
// last one, area 21. The values 0, -1 and 6 fall outside and leave the five sites with their P
// names and function 0.
TEST_F(MachineObjectsTest, SerialNumberSiteOnlyWithinTheSites) {
    struct Case {
        int32_t record54;
        int named_area;  // 0: none
    } cases[] = {{0, 0}, {-1, 0}, {6, 0}, {3, 19}, {5, 21}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record54);
        m().PackageTable.set(rec::serial_number_site, c.record54);
        create();
        for (int a = 17; a <= 21; ++a) {
            const bool serial = a == c.named_area;
            EXPECT_EQ(trimmed(site(a).GetName()), serial ? "S" : "P" + std::to_string(areas::programmer_of(a)));
            EXPECT_EQ(site(a).GetFunction(), serial ? 1 : 0);
        }
    }
}

// Asking for four sockets at site 13 does not stop the creation: the operator gets a message and
// the site is made with one socket.
TEST_F(MachineObjectsTest, FourSocketSiteAboveTwelveGetsOneSocketAndAMessage) {
    // Area 30 is site 14, so that site 13, at area 29, is among those created.
    s().last_area = 30;
    s().flash_sites[13] = s().flash_sites_by_area[29] = VB_TRUE;
    op.expect("Site 13", 1);
    create();
    EXPECT_NE(dynamic_cast<CStdNok*>(&site(29)), nullptr);
    EXPECT_EQ(site(29).TotalDevice(), 1);
    // An empty script shows that the expected message did appear and was answered.
    EXPECT_TRUE(op.script.empty());
}

TEST_F(MachineObjectsTest, SinglePlacesAndTheShuttleCupsName) {
    struct Case {
        const char* marker;
        int32_t code;
        const char* cups;
    } cases[] = {{"SYNRAD", 5, "Laser"}, {"BRADY_APOLLO", 2, "Label"}, {"NONE", 99, "Label"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.marker);
        // The code and the INI entry are set together, so both sources speak of the same marker.
        s().marker_system_code = c.code;
        ini(std::string("MarkerSystem=") + c.marker + "\r\n");
        create();
        EXPECT_EQ(trimmed(m().shuttle_cups_area->GetName()), c.cups);
    }
    // The cups lie |record 235| apart in Y; the tape pocket's two pitches are fixed.
    double x1, y1, x2, y2;
    xy(*m().shuttle_cups_area, 1, x1, y1);
    xy(*m().shuttle_cups_area, 2, x2, y2);
    // Cup 2 sits at the recorded Y of 4.0 and cup 1 at 4.0 - 1.5 = 2.5. Record 235 is negative
    // here and its size alone counts: -15000 gives 1.5.
    EXPECT_NEAR(x1, 3.0, 1e-12);
    EXPECT_NEAR(y2, 4.0, 1e-12);
    EXPECT_NEAR(y2 - y1, 1.5, 1e-12);
    EXPECT_EQ(m().shuttle_cups_area->TotalDevice(), 2);
    struct Place {
        const CArray* area;
        int16_t function;
    } places[] = {
        {m().precisor_area.get(), 3}, {m().tape_area.get(), 3}, {m().vision_area.get(), 3}, {m().label_area.get(), 3}};
    for (const auto& p : places) {
        EXPECT_EQ(p.area->TotalDevice(), 1);
        EXPECT_EQ(p.area->GetFunction(), p.function);
    }
}

// The creation goes from gantry to axes, trays and tubes, stops at the first error and keeps what
// was built before it. A velocity of 0 is the divisor in the jerk and gives error 11, division by
// zero. 40000 lies above 32767 and -40000 below -32768, the limits of 16 bits, and both give error
// 6, overflow.
TEST_F(MachineObjectsTest, AnErrorEndsTheCreationAtItsStep) {
    struct Case {
        const char* name;
        int record;
        int32_t value;
        int32_t number;
        bool axes, trays;
    } cases[] = {
        {"X velocity 0", 4, 0, 11, false, false},
        {"tray rows beyond 16 bits", 210, 40000, 6, true, false},
        {"tube lanes beyond 16 bits", 249, -40000, 6, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Begins each case on a new machine; otherwise axes or trays left from the case before
        // would be found where this one stopped short.
        restart();
        SetUp();
        m().PackageTable.set(c.record, c.value);
        const auto e = m().machine_objects.create_objects();
        ASSERT_TRUE(e.has_value());
        EXPECT_EQ(e->number, c.number);
        EXPECT_TRUE(m().gantry);
        EXPECT_EQ(bool(m().axis_r), c.axes);
        EXPECT_EQ(bool(m().trays[1]), c.trays);
        // Objects of the later steps are absent in each case, and so is the last feeder, even when
        // the tube step is the one that fails.
        EXPECT_FALSE(m().tubes[16] || m().sites[17] || m().tape_area || m().vision_link);
    }
}

// Takes one tray, one site and one single place. Their statuses 2, 3 and 5 must not be carried
// over, so each reads 0 after the second creation.
TEST_F(MachineObjectsTest, ASecondCreationStartsEveryAreaEmpty) {
    create();
    tray(1).Setstatus(1, 2);
    site(17).Setstatus(1, 3);
    m().precisor_area->Setstatus(1, 5);
    create();
    EXPECT_EQ(tray(1).Getstatus(1), 0);
    EXPECT_EQ(site(17).Getstatus(1), 0);
    EXPECT_EQ(m().precisor_area->Getstatus(1), 0);
}

// Codes 2 and 5 each bring their own driver class, while 0, 3 and 99 leave the slot empty without
// failing the creation. Both classes are asked for in each case, so a wrong driver shows up as
// well as a missing one.
TEST_F(MachineObjectsTest, ShuttleGetsTheMarkerDriverOfItsCode) {
    struct Case {
        int32_t code;
        const char* driver;  // "" none
    } cases[] = {{0, ""}, {3, ""}, {99, ""}, {2, "Brady"}, {5, "Synrad"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        s().marker_system_code = c.code;
        create();
        // Taken after create(), so that it refers to the shuttle of this case.
        MarkerDriverSlot& d = m().shuttle->LaserSystem;
        EXPECT_EQ(d.is_nothing(), std::string(c.driver).empty());
        EXPECT_EQ(d.get<CLabel_Brady_Apollo>() != nullptr, std::string(c.driver) == "Brady");
        EXPECT_EQ(d.get<CLaser_Synrad>() != nullptr, std::string(c.driver) == "Synrad");
    }
}

// A project set on the job wins over the record. Without one, record 190 is used with its outer
// spaces removed, and a name such as chip.txt gives way to unmanned.prj. Reference and rotation
// come in thousandths: 1500 gives 1.5, 90000 gives 90.0 and 250 gives 0.25.
TEST_F(MachineObjectsTest, VisionLinkTakesReferenceRotationAndProject) {
    for (auto [n, v] : {std::pair{207, 1500}, {208, -2500}, {209, 90000}, {196, 250}}) m().PackageTable.set(n, v);
    struct Case {
        const char* job_project;
        const char* record190;
        const char* kept;
    } cases[] = {
        {"", "  CHIP.PRJ  ", "CHIP.PRJ"},
        {"", "chip.txt", "unmanned.prj"},
        {"JOB.prj", "CHIP.PRJ", "JOB.prj"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kept);
        m().CStdJob->set_VisionPRJ(c.job_project);
        m().PackageTable.set_description(rec::vision_project, c.record190);
        create();
        const CVisionSystem& v = *m().vision_link;
        EXPECT_FLOAT_EQ(v.REQ_Ref_WorldPosition(0), 1.5f);
        EXPECT_FLOAT_EQ(v.REQ_Ref_WorldPosition(1), -2.5f);
        EXPECT_FLOAT_EQ(v.REQ_Ref_WorldPosition(2), 90.0f);
        EXPECT_DOUBLE_EQ(v.ThetaOffset(), 0.25);
        EXPECT_EQ(v.ProjectFile(), c.kept);
    }
}

}  // namespace
