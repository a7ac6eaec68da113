/*
 * Checks how the vision link starts and ends an external program, and how a choice string becomes
 * one of three vision libraries. The fixture puts a ProcessVision into the machine, so
 * start_acuwin and exit_acuwin on the link arrive as start and stop calls at the machine's process
 * starter. With simulate set, the starter hands back a preset handle; in the second test it
 * launches a shell script instead. The last test covers what the operator is told when there is no
 * vision software.
 */
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "VisionFixture.h"
#include "platform/ProcessStarter.h"

namespace {

// The vision program's stand-in on this system.
constexpr const char* kProgram = "/opt/vision/acuwin";

}  // namespace

// The program run for real: started with the project through the process starter and ended
// again; tests read the recorded calls.
class ProcessVisionTest : public VisionTest {
protected:
    void SetUp() override {
        VisionTest::SetUp();
        use_program(kProgram);
    }
    // When a test calls this again after SetUp, the assignment destroys the previous
    // ProcessVision, so vision_library, a plain pointer, has to be set to the new object before
    // the link is used.
    void use_program(const std::filesystem::path& program) {
        process = std::make_unique<ProcessVision>(m().paths, m().processes, program);
        m().vision_library = process.get();
        link().set_ProjectFile("Job1.prj");
    }
    std::unique_ptr<ProcessVision> process;
};

TEST_F(ProcessVisionTest, StartAndExitGoThroughTheProcessStarterWithAnArgumentList) {
    m().processes.simulate = true;
    m().processes.simulated_start_result = 321;
    // The project lies in the vision folder under another letter case, as on the vision PC.
    write_file(m().paths.to_native("c:\\acuWin95\\Test\\JOB1.PRJ"), "project");
    link().start_acuwin();
    ASSERT_EQ(m().processes.calls.size(), 1u);
    const ProcessStarter::Call& start = m().processes.calls[0];
    EXPECT_EQ(start.what, "start");
    EXPECT_EQ(start.program, kProgram);
    // The folder is joined to -d without a space, and the project is passed as it is spelled on
    // disk, JOB1.PRJ, although Job1.prj was set.
    EXPECT_EQ(start.args, (std::vector<std::string>{"-d" + m().paths.to_native("C:\\acuWin95").string(),
                                                    m().paths.to_native("c:\\acuWin95\\Test\\JOB1.PRJ").string()}));
    EXPECT_EQ(link().vision_running(), VB_TRUE);
    EXPECT_EQ(m().vision_task_id, 321);

    // A second start finds the program running.
    link().start_acuwin();
    EXPECT_EQ(m().processes.calls.size(), 1u);

    link().exit_acuwin();
    ASSERT_EQ(m().processes.calls.size(), 2u);
    EXPECT_EQ(m().processes.calls[1].what, "stop");
    // The 321 that the start returned was kept as vision_task_id and comes back as the handle to
    // stop.
    EXPECT_EQ(m().processes.calls[1].handle, 321);
    EXPECT_EQ(link().find_acuwin(), 0);

    // A program that cannot be started is told with the error and the project.
    m().processes.simulated_start_result = 0;
    // A start result of 0 counts as a failure. The message names the project as it was set,
    // Job1.prj, not as it is spelled on disk.
    op.expect("E#53\rFile not found\r\nc:\\acuWin95\\Test\\Job1.prj The vision program could not be started.", 1);
    link().start_acuwin();
    EXPECT_EQ(link().vision_running(), 0);
    EXPECT_EQ(op.shown.back().caption, "Vision-System");
    EXPECT_TRUE(op.script.empty());
}

TEST_F(ProcessVisionTest, ARealProgramRunsUntilExitEndsIt) {
    // A stand-in that notes its arguments and then waits to be closed.
    const auto script = dir / "acuwin.sh";
    const auto noted = dir / "args.txt";
    // The arguments go to a temporary name that is then renamed, so the test never reads a
    // half-written file. With exec the sleep takes over the shell's process, so ending the started
    // process leaves no child behind.
    write_file(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + noted.string() + ".tmp\"\nmv \"" + noted.string() +
                           ".tmp\" \"" + noted.string() + "\"\nexec sleep 60\n");
    ASSERT_EQ(chmod(script.c_str(), 0755), 0);
    use_program(script);
    link().start_acuwin();
    ASSERT_EQ(link().vision_running(), VB_TRUE);
    // Waits in real time for at most 500 x 10 ms, about 5 seconds, because the script runs beside
    // the test.
    for (int i = 0; i < 500 && !std::filesystem::exists(noted); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(read_file(noted), "-d" + m().paths.to_native("C:\\acuWin95").string() + "\n" +
                                    m().paths.to_native("c:\\acuWin95\\Test\\Job1.prj").string() + "\n");
    EXPECT_EQ(link().find_acuwin(), VB_TRUE);

    link().exit_acuwin();
    EXPECT_EQ(link().find_acuwin(), 0);
    // Asks the starter itself by handle, so the check does not rest on the link's own view.
    EXPECT_FALSE(m().processes.running(static_cast<int64_t>(m().vision_task_id)));
    // Closing a program that has gone is ignored.
    link().exit_acuwin();
    EXPECT_TRUE(op.shown.empty());
}

TEST(VisionLibraryChoice, TheStartUpChoiceNamesTheBackendAndItsFaults) {
    PathMap paths{"/tmp"};
    VirtualClock clock;
    Pump pump{clock};
    ProcessStarter processes{pump};
    struct Case {
        const char* choice;
        const char* kind;  // "none", "sim", "program"; nullptr: refused
        bool no_library = false, no_start = false, no_task = false;
        float score = 95.0f;
    } cases[] = {
        {"hardware", "none"},
        {"", "none"},
        {"sim", "sim"},
        {"sim:no-library,no-start", "sim", true, true},
        {"sim:task-0,score=20.5", "sim", false, false, true, 20.5f},
        {"program:/usr/local/bin/acuwin", "program"},
        {"program:", nullptr},
        {"sim:score=", nullptr},
        {"sim:score=high", nullptr},
        {"sim:score=nan", nullptr},
        {"sim:camera", nullptr},
        {"simulated", nullptr},
        {"cognex", nullptr},
        // Every fault named, as for the other devices.
        {"sim:", nullptr},
        {"sim:task-0,", nullptr},
    };
    // A row lists just what differs from the defaults: "sim:task-0,score=20.5" has to set
    // start_gives_no_task alone and put 20.5 into element 4 of both scenes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice);
        std::string error;
        auto lib = VisionLibrary::make(c.choice, paths, processes, error);
        // A refused choice gives no library and a reason in error; the continue also keeps the
        // null kind away from std::string below.
        if (!c.kind) {
            EXPECT_FALSE(lib);
            EXPECT_FALSE(error.empty());
            continue;
        }
        ASSERT_TRUE(lib);
        const std::string kind = std::string(c.kind);
        // Each cast is compared in both directions, so a "sim" row also has to fail both.
        EXPECT_EQ(dynamic_cast<NoVisionLibrary*>(lib.get()) != nullptr, kind == "none");
        EXPECT_EQ(dynamic_cast<ProcessVision*>(lib.get()) != nullptr, kind == "program");
        if (kind != "sim") continue;
        auto* sim = dynamic_cast<SimulatedVision*>(lib.get());
        ASSERT_TRUE(sim);
        EXPECT_EQ(sim->library_missing, c.no_library);
        EXPECT_EQ(sim->start_fails, c.no_start);
        EXPECT_EQ(sim->start_gives_no_task, c.no_task);
        EXPECT_EQ(sim->pixel_scene[4], c.score);
        EXPECT_EQ(sim->world_scene[4], c.score);
    }
}

TEST_F(VisionTest, WithoutVisionSoftwareTheLoadAndTheStartAreReported) {
    m().vision_library = &m().no_vision_library;
    link().set_ProjectFile("job1.prj");
    op.expect("Error while reading c:\\acuWin95\\Test\\job1.prj", 1);
    link().load_project("c:\\acuWin95\\Test\\job1.prj");
    // The text is the one ProcessVision gives for a start result of 0.
    op.expect("E#53\rFile not found\r\nc:\\acuWin95\\Test\\job1.prj The vision program could not be started.", 1);
    link().start_acuwin();
    EXPECT_EQ(link().vision_running(), 0);
    EXPECT_TRUE(op.script.empty());
}
