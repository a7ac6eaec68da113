/*
 * Exercises the vision link against a simulated camera library that records the calls it gets. A
 * find fills a pixel pose and a world pose; the inspection judges the score, takes the reference
 * away from the world pose and turns the offset by whole quarter turns. Saving a position makes
 * the world pose the new reference and writes it to the package. The remaining tests cover
 * teaching, the project file, the start and end of the vision program, and what hardware
 * simulation holds back.
 */
#include <cmath>
#include <limits>

#include "VisionFixture.h"
#include "core/PackageRecords.h"

namespace {

using Calls = std::vector<std::string>;

// The pose is read twice because AcuWorld stands between the reads: the first gives pixels, the
// second world coordinates. Another order would fill the two poses wrongly.
const Calls kFindCalls{"AcuAcquire(Search00.image, -1)", "AcuRun(Search00, Find)",
                       "AcuGetPose(Search00)",           "AcuWorld(Search00)",
                       "AcuGetPose(Search00)",           "AcuShow(Search00, 1)"};

}  // namespace

// ---- Offsets ----------------------------------------------------------------------------------

TEST_F(VisionTest, TransformTurnsTheOffsetByWholeQuarterTurns) {
    // n is theta less rot in quarter turns, rounded with halves going to the even neighbour, and
    // only its remainder by four matters. For theta 0.375 and rot 0, 1.5 becomes 2 and both signs
    // change; for n = 1, (x, y) becomes (y, -x). A rot that is not a number leaves the offset
    // alone.
    struct Case {
        double theta, rot;
        double x, y;  // expected from (0.010, 0.002)
    } cases[] = {
        {0.0, 0.0, 0.010, 0.002},      // n = 0
        {0.25, 0.0, 0.002, -0.010},    // n = 1
        {0.0, 0.25, -0.002, 0.010},    // n = -1
        {0.5, 0.0, -0.010, -0.002},    // n = 2
        {0.0, 0.5, -0.010, -0.002},    // n = -2
        {0.75, 0.0, -0.002, 0.010},    // n = 3: a quarter turn back
        {0.0, 0.75, 0.002, -0.010},    // n = -3: a quarter turn on
        {1.25, 0.0, 0.002, -0.010},    // n = 5
        {1.0, 0.0, 0.010, 0.002},      // n = 4: a full turn
        {0.125, 0.0, 0.010, 0.002},    // 0.5 rounds to 0
        {0.375, 0.0, -0.010, -0.002},  // 1.5 rounds to 2
        {0.625, 0.0, -0.010, -0.002},  // 2.5 rounds to 2
        {0.0, 0.375, -0.010, -0.002},  // -1.5 rounds to -2
        {0.3, 0.0, 0.002, -0.010},     // 1.2 rounds to 1
        {0.0, std::numeric_limits<double>::quiet_NaN(), 0.010, 0.002},
    };
    for (const Case& c : cases) {
        link().set_ThetaOffset(c.theta);
        double x = 0.010, y = 0.002, r = 0.7;
        link().VisionTransform(x, y, r, c.rot);
        // The comparison is exact since a quarter turn only swaps the coordinates and changes
        // signs; a turn by sine and cosine could miss in the last digits.
        EXPECT_EQ(x, c.x) << c.theta << " " << c.rot;
        EXPECT_EQ(y, c.y) << c.theta << " " << c.rot;
        EXPECT_EQ(r, 0.7);
    }
    EXPECT_TRUE(sim->calls.empty());
}

TEST_F(VisionTest, InspectionJudgesTheScoreAndGivesTheOffsetsFromTheReference) {
    // Reference 0.25, 0.5 inch and 1.5 degrees; the camera finds the chip 0.0625 and 0.0078125
    // inch off and turned by 90 degrees.
    link().ASIGN_Ref_WorldPosition(0, 250);
    link().ASIGN_Ref_WorldPosition(1, 500);
    link().ASIGN_Ref_WorldPosition(2, 1500);
    // Found less reference gives 0.3125 - 0.25 = 0.0625 and 0.5078125 - 0.5 = 0.0078125; the angle
    // is 91.5 - 1.5 = 90 degrees, handed out as 0.25 turn. These are exact binary fractions, so
    // the results can be compared for equality. The world pose's own score is 0, which shows that
    // the pixel pose's score is the one judged.
    sim->world_scene = {0.3125f, 0.5078125f, 91.5f, 1.0f, 0.0f, 0.0f};
    sim->program_runs(7);
    constexpr double dx = 0.0625, dy = 0.0078125, kept = 9.0;
    // The score must lie above the limit, not on it. A rot of exactly 5.0 switches the turning
    // off: with theta 0.25 the difference would otherwise be -19 quarter turns, the same as one.
    // Just below 5.0 it counts again: 5.25 - 4.9999 is 1.0004 quarter turns, rounded to 1.
    struct Case {
        int32_t limit;
        float score;
        double theta, rot;
        std::string result;
        double x, y;  // expected; kept: as passed in
    } cases[] = {
        {80, 80.0f, 0.0, 0.0, "", kept, kept},  // equal to the limit: no pass
        {80, 79.5f, 0.0, 0.0, "", kept, kept},
        {80, 80.01f, 0.0, 0.0, "PASS", dx, dy},
        {80, 95.0f, 0.25, 5.0, "PASS", dx, dy},            // 5.0: never turned
        {80, 95.0f, 0.25, 0.0, "PASS", dy, -dx},           // n = 1
        {80, 95.0f, 0.0, 0.5, "PASS", -dx, -dy},           // n = -2
        {80, 95.0f, 0.0, 0.25, "PASS", -dy, dx},           // n = -1
        {80, 95.0f, 0.75, 0.0, "PASS", -dy, dx},           // n = 3, as -1
        {80, 95.0f, 0.0, 5.0 - 0.0001, "PASS", dx, dy},    // n = -20: five full turns
        {80, 95.0f, 5.25, 5.0 - 0.0001, "PASS", dy, -dx},  // n = 1
    };
    for (const Case& c : cases) {
        m().PackageTable.set(rec::vision_min_score, c.limit);
        sim->pixel_scene[4] = c.score;
        link().set_ThetaOffset(c.theta);
        vbool status = 0;
        // Without a pass these must come back as they went in, so they start at a value that no
        // pass gives.
        double x = kept, y = kept, r = kept;
        const std::string result = link().VisionInspection(status, x, y, r, c.rot);
        SCOPED_TRACE(testing::Message() << c.limit << " " << c.score << " " << c.theta << " " << c.rot);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(status, c.result.empty() ? 0 : VB_TRUE);
        EXPECT_EQ(r, c.result.empty() ? kept : 0.25);
    }
}

// ---- Tool ---------------------------------------------------------------------------------------

TEST_F(VisionTest, AFindReadsBothPosesUnlessItCannotReachTheCamera) {
    // The old pose scores 99, above the limit of 90, so a find that failed but left it in place
    // would show as a false pass.
    const CVisionSystem::Pose stale{0.5f, 0.5f, 0.0f, 1.0f, 99.0f, 0.0f};
    const CVisionSystem::Pose none{};
    sim->pixel_scene = {310.0f, 250.0f, 2.0f, 1.0f, 91.0f, 0.0f};
    sim->world_scene = {0.5f, 0.75f, 2.5f, 1.0f, 91.0f, 0.0f};
    m().PackageTable.set(rec::vision_min_score, 90);
    // Simulation makes no call and judges the poses as they stand. Without the program all calls
    // are made but both poses end up zero, so the score fails. Without the library the first call
    // ends the find, and the poses are cleared all the same.
    struct Case {
        const char* what;
        bool hardware_simulation, library_missing, program_running;
        Calls calls;
        bool scene;  // the poses are the camera's, else `expected`
        CVisionSystem::Pose expected;
        std::string result;
    } cases[] = {
        {"the camera's find", false, false, true, kFindCalls, true, {}, "PASS"},
        {"simulation judges the old poses", true, false, true, {}, false, stale, "PASS"},
        {"no program: nothing found", false, false, false, kFindCalls, false, none, ""},
        {"no library: the old pass is not reused",
         false,
         true,
         true,
         {"AcuAcquire(Search00.image, -1)"},
         false,
         none,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m().core.hardware_simulation = vb(c.hardware_simulation);
        sim->library_missing = c.library_missing;
        if (c.program_running)
            sim->program_runs(5);
        else
            sim->close_program(5);
        sim->calls.clear();
        link().pixel_pose = stale;
        link().world_pose = stale;
        vbool status = 0;
        double x = 0, y = 0, r = 0;
        EXPECT_EQ(link().VisionInspection(status, x, y, r, CVisionSystem::kNoRotation), c.result);
        EXPECT_EQ(sim->calls, c.calls);
        EXPECT_EQ(link().pixel_pose, c.scene ? sim->pixel_scene : c.expected);
        EXPECT_EQ(link().world_pose, c.scene ? sim->world_scene : c.expected);
    }
    for (int16_t i = 0; i < 6; ++i) {
        EXPECT_EQ(link().REQ_Position(i), link().pixel_pose[static_cast<size_t>(i)]);
        EXPECT_EQ(link().REQ_WorldPosition(i), link().world_pose[static_cast<size_t>(i)]);
    }
    // The two indexes just outside the six elements give 0 instead of reading past the pose.
    for (int16_t i : {int16_t{-1}, int16_t{6}}) {
        EXPECT_EQ(link().REQ_Position(i), 0.0f);
        EXPECT_EQ(link().REQ_WorldPosition(i), 0.0f);
        EXPECT_EQ(link().REQ_Ref_WorldPosition(i), 0.0f);
    }
}

// The pattern is taught only after a wait behind the image request: 50 ms in, the probe sees just
// the acquire. That the probe fires at all shows that the pump serves timers during the wait, so
// other handlers can run in the middle of a teach.
TEST_F(VisionTest, TeachTakesAnImageWaitsAndTeachesThePattern) {
    sim->program_runs(5);
    // Where the teach stands 50 ms after it began.
    size_t calls_at_50 = 0;
    MachineTimer probe;
    probe.interval = 50;
    probe.handler = [&] {
        calls_at_50 = sim->calls.size();
        pump.enable(probe, false);
    };
    pump.add(probe);
    pump.enable(probe, true);
    const int32_t start = clock.tick();
    link().teach();
    // The pump must let go of the probe before this local variable ends.
    pump.remove(probe);
    EXPECT_EQ(sim->calls, (Calls{"AcuAcquire(Search00.image, -1)", "AcuRun(Search00, Teach)"}));
    EXPECT_EQ(calls_at_50, 1u);
    EXPECT_GT(Clock::elapsed(start, clock.tick()), 100);
    EXPECT_EQ(sim->teach_count, 1);

    // In simulation nothing reaches the camera and nothing waits.
    m().core.hardware_simulation = VB_TRUE;
    sim->calls.clear();
    const int32_t again = clock.tick();
    link().teach();
    EXPECT_TRUE(sim->calls.empty());
    EXPECT_EQ(clock.tick(), again);
}

TEST_F(VisionTest, SavePositionMakesTheLastFindTheReferenceAndSavesThePackage) {
    link().world_pose = {0.0625f, 1.5f, 0.5625f, 1.25f, 88.0f, 3.0f};
    link().reference_pose[5] = 0.0f;
    link().save_position();
    EXPECT_EQ(link().reference_pose, (CVisionSystem::Pose{0.0625f, 1.5f, 0.5625f, 1.25f, 88.0f, 0.0f}));
    // Halves go to the even neighbour.
    EXPECT_EQ(m().PackageTable[rec::vision_ref_x], 62);
    EXPECT_EQ(m().PackageTable[rec::vision_ref_y], 1500);
    EXPECT_EQ(m().PackageTable[rec::vision_ref_angle], 562);
    EXPECT_EQ(in_package_file(rec::vision_ref_x), 62);
    EXPECT_EQ(in_package_file(rec::vision_ref_y), 1500);
    EXPECT_EQ(in_package_file(rec::vision_ref_angle), 562);
    EXPECT_EQ(log_entries(), (Calls{"File saved: VIS.txt | OK"}));

    // A reference no record can hold leaves its record as it was.
    link().world_pose = {3.0e6f, -0.0015f, -0.5f, 1.0f, 90.0f, 0.0f};
    // 3.0e6 times 1000 is beyond the largest 32-bit integer, 2147483647, so the x record keeps 62
    // while the reference itself takes the new value. The others are written: -1.5 goes to the
    // even -2, and -0.5 becomes -500.
    link().save_position();
    EXPECT_EQ(m().PackageTable[rec::vision_ref_x], 62);
    EXPECT_EQ(m().PackageTable[rec::vision_ref_y], -2);
    EXPECT_EQ(m().PackageTable[rec::vision_ref_angle], -500);
    EXPECT_EQ(link().reference_pose[0], 3.0e6f);
}

// Thousandths come in and are kept as float: 62 gives 0.062. Index 6 is outside the pose and
// changes nothing, yet it returns 0 like the others, so the return value does not tell a caller
// that the value was dropped.
TEST_F(VisionTest, TheReferenceIsSetInThousandths) {
    EXPECT_EQ(link().ASIGN_Ref_WorldPosition(0, 62), 0);
    EXPECT_EQ(link().ASIGN_Ref_WorldPosition(2, -1500), 0);
    EXPECT_EQ(link().ASIGN_Ref_WorldPosition(6, 1000), 0);
    EXPECT_EQ(link().REQ_Ref_WorldPosition(0), 0.062f);
    EXPECT_EQ(link().REQ_Ref_WorldPosition(2), -1.5f);
    EXPECT_EQ(link().reference_pose, (CVisionSystem::Pose{0.062f, 0.0f, -1.5f, 0.0f, 0.0f, 0.0f}));
}

// Blanks are trimmed, the rest is cut to 12 characters and must then end in .prj, in capitals or
// not. ABCDEFGHI.PRJ becomes ABCDEFGHI.PR and fails. A refused value does not leave the previous
// name in place but sets unmanned.prj.
TEST_F(VisionTest, AProjectFileIsAPlainNameEndingInPrj) {
    const std::pair<const char*, const char*> cases[] = {
        {"  job1.prj  ", "job1.prj"},
        {"ABCDEFGH.PrJ", "ABCDEFGH.PrJ"},  // 12 characters
        {"a.PRJ", "a.PRJ"},
        {".PRJ", "unmanned.prj"},           // nothing before the extension
        {"ABCDEFGHI.PRJ", "unmanned.prj"},  // 13: cut to 12, the extension is lost
        {"", "unmanned.prj"},
        {"job1.txt", "unmanned.prj"},
        {"job1.prj.bak", "unmanned.prj"},
        {"\tjob1.prj", "unmanned.prj"},  // only blanks are trimmed
        {"..\\a.prj", "unmanned.prj"},   // no folder, drive or control character
        {"sub/a.prj", "unmanned.prj"},
        {"d:a.prj", "unmanned.prj"},
        {"a\rb.prj", "unmanned.prj"},
    };
    for (const auto& [value, kept] : cases) {
        link().set_ProjectFile(value);
        EXPECT_EQ(link().ProjectFile(), kept) << value;
    }
    link().set_XOffset(2.0);
    link().set_YOffset(-1.0);
    EXPECT_EQ(link().XOffset(), 0.0);
    EXPECT_EQ(link().YOffset(), 0.0);
}

// ---- Project and program -----------------------------------------------------------------------

TEST_F(VisionTest, LoadProjectReachesTheLibraryOnlyForCognexOutOfSimulation) {
    const std::string path = "c:\\acuWin95\\Test\\job1.prj";
    const Calls loaded{"AcuLoadProject(" + path + ")", "AcuSetFormat(objMan.display, 2)",
                       "AcuSetTitleBar(objMan.display, 0)"};
    // The system name is compared with its case, so cognex loads nothing. Simulation is decided
    // before the library is touched, which is why a missing library goes unnoticed there. After a
    // failed load the two display calls are left out.
    struct Case {
        const char* system;
        bool hardware_simulation, library_missing;
        Calls calls;
        bool told;
    } cases[] = {
        {"COGNEX", false, false, loaded, false},
        {"cognex", false, false, {}, false},
        {"NONE", false, false, {}, false},
        {"COGNEX", true, false, {}, false},
        {"COGNEX", false, true, {"AcuLoadProject(" + path + ")"}, true},
        {"COGNEX", true, true, {}, false},
    };
    sim->program_runs(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.system << " " << c.hardware_simulation << " " << c.library_missing);
        m().settings.VisionSystem = c.system;
        m().core.hardware_simulation = vb(c.hardware_simulation);
        sim->library_missing = c.library_missing;
        sim->calls.clear();
        if (c.told) op.expect("Error while reading " + path, 1);
        link().load_project(path);
        EXPECT_EQ(sim->calls, c.calls);
        EXPECT_TRUE(op.script.empty());
        if (c.told) {
            EXPECT_EQ(op.shown.back().text, "Error while reading " + path);
            EXPECT_EQ(op.shown.back().caption, "Vision-System");
            EXPECT_EQ(op.shown.back().style, 1);
        }
    }
    // The list is not emptied between the cases, so a single entry shows that the other five
    // stayed silent.
    EXPECT_EQ(op.shown.size(), 1u);
    EXPECT_EQ(sim->project, path);
    EXPECT_EQ(sim->display_format, 2);
    EXPECT_EQ(sim->title_bar, 0);
}

// The search for a running program comes first in all cases, even in simulation. A program found
// gives its task number, 77, and is not started a second time; a search that fails counts as none
// found. A start gives 4100 here; if it fails or yields no task number, running and task stay 0
// and the operator is told.
TEST_F(VisionTest, StartRunsTheProgramWithTheProjectUnlessItRunsOrTheMachineIsSimulated) {
    const std::string start_call = "start(C:\\acuWin95\\ACUWIN32.EXE, -dC:\\acuWin95, c:\\acuWin95\\Test\\job1.prj)";
    const std::string failed =
        "E#53\rFile not found\r\nc:\\acuWin95\\Test\\job1.prj The vision program could not be started.";
    struct Case {
        const char* what;
        bool hardware_simulation = false, running_before = false, search_fails = false, start_fails = false,
             no_task = false;
        Calls calls;
        vbool running;
        double task_id;
        std::string message;  // empty: none
    } cases[] = {
        {"a start", false, false, false, false, false, {"find_window(acuWin32)", start_call}, VB_TRUE, 4100, ""},
        {"already running", false, true, false, false, false, {"find_window(acuWin32)"}, VB_TRUE, 77, ""},
        {"simulation", true, false, false, false, false, {"find_window(acuWin32)"}, 0, 0, ""},
        {"simulation, running", true, true, false, false, false, {"find_window(acuWin32)"}, VB_TRUE, 77, ""},
        {"search fails", false, false, true, false, false, {"find_window(acuWin32)", start_call}, VB_TRUE, 4100, ""},
        {"start fails", false, false, false, true, false, {"find_window(acuWin32)", start_call}, 0, 0, failed},
        {"no task id",
         false,
         false,
         false,
         false,
         true,
         {"find_window(acuWin32)", start_call},
         0,
         0,
         "The vision program could not be started."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Rows that expect task 0 follow rows that ended with 4100 or 77, so no state may pass
        // from one to the next.
        fresh();
        m().core.hardware_simulation = vb(c.hardware_simulation);
        link().set_ProjectFile("job1.prj");
        if (c.running_before) sim->program_runs(77);
        sim->search_fails = c.search_fails;
        sim->start_fails = c.start_fails;
        sim->start_gives_no_task = c.no_task;
        if (!c.message.empty()) op.expect(c.message, 1);
        link().start_acuwin();
        EXPECT_EQ(sim->calls, c.calls);
        EXPECT_EQ(link().vision_running(), c.running);
        EXPECT_EQ(m().vision_task_id, c.task_id);
        EXPECT_TRUE(op.script.empty());
        if (!c.message.empty()) {
            ASSERT_FALSE(op.shown.empty());
            EXPECT_EQ(op.shown.back().text, c.message);
            EXPECT_EQ(op.shown.back().caption, "Vision-System");
        }
    }
}

TEST_F(VisionTest, ExitClosesTheProgramOfTheTaskAndIgnoresEveryFailure) {
    link().set_ProjectFile("job1.prj");
    link().start_acuwin();
    ASSERT_TRUE(sim->program_running());
    sim->calls.clear();
    link().exit_acuwin();
    EXPECT_EQ(sim->calls, (Calls{"close(4100)"}));
    EXPECT_FALSE(sim->program_running());
    EXPECT_EQ(link().vision_running(), VB_TRUE);  // only a start changes it

    // The program has gone already; a new link finds it gone and starts it again.
    link().exit_acuwin();
    m().vision_link = std::make_unique<CVisionSystem>(m());
    EXPECT_EQ(m().vision_task_id, 4100);
    EXPECT_EQ(link().find_acuwin(), 0);

    // No task: nothing to close.
    m().vision_task_id = 0;
    sim->calls.clear();
    link().exit_acuwin();
    EXPECT_TRUE(sim->calls.empty());
    // This covers the second exit above as well, whose program was already gone: a close that
    // fails is passed over in silence.
    EXPECT_TRUE(op.shown.empty());
}

// The simulated camera's snapshot is a save that fails when its file cannot be written (here a
// directory stands in its place), as the library's own save would; before, it always succeeded.
TEST_F(VisionTest, TheSimulatedCamerasSnapshotNotWrittenIsAFailedSave) {
    link().set_ProjectFile("job1.prj");
    link().start_acuwin();
    ASSERT_TRUE(sim->program_running());
    const char* const snapshot = "C:\\acuwin95\\test\\test.bmp";
    const std::filesystem::path file = m().paths.to_native(snapshot);
    EXPECT_TRUE(sim->AcuSave("Search00.proces", snapshot));
    EXPECT_FALSE(read_file(file).empty());
    // The directory can only be made once the name is free. A directory cannot be opened for
    // writing even by a user with full rights, whom a write-protected file might not stop.
    std::filesystem::remove(file);
    std::filesystem::create_directory(file);
    EXPECT_FALSE(sim->AcuSave("Search00.proces", snapshot));
    EXPECT_TRUE(std::filesystem::is_directory(file));
}
