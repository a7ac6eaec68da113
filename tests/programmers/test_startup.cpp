/*
 * Checks how the programmers are started on a job and shut down again, with a scripted host that
 * answers through the handshake files. machine() builds the sites, the job files and one host per
 * programmer, and a timer on the pump lets the hosts answer while init_programmers waits. A normal
 * start sends QUIT, then the job command, then compares the checksum in each programmer's
 * default.rpt with the job's; a programmer that fails is sent QUIT and disabled. The other tests
 * vary this path: a second start, a start after an aborted run, simulation, and the shutdown.
 */
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DeckBuilder.h"
#include "PexoHost.h"
#include "TestMachine.h"
#include "areas/AreaTypes.h"
#include "areas/ProgrammerSite.h"
#include "core/PackageRecords.h"
#include "jobs/CStdJob.h"
#include "jobs/ShareFiles.h"
#include "programmers/CProgrammer.h"

namespace {

namespace fs = std::filesystem;

const std::string kJobCommand = "PROM -MS:\\DEFAULT.JOB";

// The programmers' host software for every programmer, answering on a 250 ms beat: "QUIT" with
// "PASS 0", the job command with "PASS 1 PROM" (or not at all), and a job report carrying a
// checksum.
class StartupTest : public MachineTest {
protected:
    // How one programmer's host behaves. The defaults describe a good one, whose checksum equals
    // that of the job loaded in machine(); a test changes only what should go wrong.
    struct Programmer {
        bool answers_quit = true;
        bool loads_job = true;
        std::string checksum = "3A4F";
    };

    // Builds everything a start needs, in an order that matters: settings before the sites are
    // created from them, job files before LoadJob reads them, and hosts before the beat that walks
    // through them.
    void machine(int sites, std::vector<int> four_socket = {}) {
        Machine& mm = m();
        mm.settings.Orvel_MODE = 'A';
        mm.settings.ProgrammerManufactury = "Pexo";
        mm.settings.NetWorkDirectory = "M:";
        mm.settings.NetIsNetware = VB_TRUE;
        mm.settings.HandshakeTimer = 100;
        mm.settings.language_offset = 1000;
        mm.settings.last_area = static_cast<int16_t>(16 + sites);
        // A four-socket site is flagged twice, once by programmer number and once by area number.
        for (int n : four_socket) {
            mm.settings.flash_sites[static_cast<size_t>(n)] = VB_TRUE;
            mm.settings.flash_sites_by_area[static_cast<size_t>(areas::site_area(n))] = VB_TRUE;
        }
        mm.PackageTable.set(101, 1);
        create_programmer_sites(mm);
        mm.new_job();
        write_file(share::native(mm, "M:\\JOB\\4711.job"), "612345\r\nbody\r\n");
        // The job's checksum comes from this ini file, so it has to exist before LoadJob.
        write_file(share::native(mm, "M:\\JOB\\4711.ini"), "[Job]\r\nChecksum=3A4F\r\n");
        fs::create_directories(share::native(mm, "M:\\STAT"));
        fs::create_directories(share::native(mm, "M:\\BATCH"));
        for (int n = 1; n <= sites; ++n) fs::create_directories(share::native(mm, "M:\\PROG" + std::to_string(n)));
        mm.CStdJob->LoadJob("M:\\JOB\\4711.job");
        ASSERT_EQ(mm.CStdJob->CKSM(), "3A4F");

        hosts.clear();
        // One entry more than there are sites, so that programmers[n] is programmer n; entry 0 is
        // unused. hosts has no such gap and is reached through host(n).
        programmers.assign(static_cast<size_t>(sites) + 1, Programmer{});
        for (int n = 1; n <= sites; ++n)
            hosts.push_back(
                std::make_unique<PexoHost>(share::native(mm, "M:\\PROG" + std::to_string(n) + "\\handshak")));
        beat.interval = 250;
        beat.handler = [this] { answer_commands(); };
        pump.add(beat);
        pump.enable(beat, true);
    }
    // The beat's handler works on this fixture and its machine, so it leaves the pump before the
    // base tears down.
    void TearDown() override {
        pump.remove(beat);
        MachineTest::TearDown();
    }

    // Runs at each beat and deals with at most one waiting command per programmer. Whatever is not
    // QUIT is treated as the job command.
    void answer_commands() {
        for (size_t n = 1; n <= hosts.size(); ++n) {
            PexoHost& h = host(static_cast<int>(n));
            const auto command = h.command();
            if (!command) continue;
            const Programmer& p = programmers[n];
            const bool quit = *command == "QUIT\r\n";
            // A command the host is set to ignore stays in its file, where a later command can
            // replace it and commands() can still see it.
            if (quit ? !p.answers_quit : !p.loads_job) continue;
            taken_at[n].push_back(clock.tick());
            h.answer({quit ? "PASS 0" : "PASS 1 PROM"});
            // Loading the job is what leaves a default.rpt with a checksum. A programmer that
            // never loads has none from here, and so cannot match later.
            if (!quit)
                write_file(share::native(m(), "M:\\PROG" + std::to_string(n) + "\\default.rpt"),
                           "Device 27C256\r\nChecksum : " + p.checksum + "\r\n");
        }
    }

    // Commands written, whether or not the host took them: those it took, then the one waiting.
    std::vector<std::string> commands(int n) {
        std::vector<std::string> all = host(n).taken;
        if (auto c = host(n).command()) all.push_back(*c);
        return all;
    }

    PexoHost& host(int n) { return *hosts[static_cast<size_t>(n - 1)]; }
    ProgrammerSite& site(int n) { return *m().sites[static_cast<size_t>(areas::site_area(n))]; }
    int16_t status(int p, int s) {
        return m().CProgrammer->Getstatus(static_cast<int16_t>(p), static_cast<int16_t>(s));
    }
    // Checks every socket of a site: its status must be DISABLED_9 exactly when the programmer
    // should be disabled, and the programmer's own table must agree with the site. The site's
    // program text must begin with ten asterisks in the same case.
    void expect_disabled(int n, bool disabled) {
        SCOPED_TRACE("programmer " + std::to_string(n));
        for (int k = 1; k <= site(n).TotalDevice(); ++k) {
            EXPECT_EQ(site(n).Getstatus(k) == DISABLED_9, disabled) << k;
            EXPECT_EQ(status(n, k), site(n).Getstatus(k)) << k;
        }
        EXPECT_EQ(site(n).Program().rfind("**********", 0) == 0, disabled) << site(n).Program();
    }

    std::vector<std::unique_ptr<PexoHost>> hosts;
    std::vector<Programmer> programmers;
    // Clock ticks at which commands were taken, by programmer number. Nothing in machine() empties
    // it, so a test that starts twice clears it itself.
    std::map<size_t, std::vector<int32_t>> taken_at;
    MachineTimer beat;
};

TEST_F(StartupTest, EveryProgrammerIsQuitThenStartedOnTheJobAndChecked) {
    machine(3, {2});
    site(1).Setstatus(1, PASS);  // restored from the machine status image
    const int32_t start = clock.tick();
    // The spaces around the command must not reach the host, as the exact comparison below shows.
    EXPECT_EQ(m().MProgInterface.init_programmers("  " + kJobCommand + " "), 0);

    ASSERT_TRUE(m().CProgrammer);
    EXPECT_EQ(m().programmers.programmer_count(), 3);
    EXPECT_EQ(m().programmers.stx_file, m().CStdJob->STATFILE());
    EXPECT_EQ(m().programmers.pass_percentage, 100);
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(commands(n), (std::vector<std::string>{"QUIT\r\n", kJobCommand + "\r\n"}));
        // The start command follows the first read that found every QUIT answered.
        ASSERT_EQ(taken_at[static_cast<size_t>(n)].size(), 2u);
        // The first wait lasts 2000 ms, although the QUIT was taken well before; the start command
        // written then is picked up at the next 250 ms beat, which gives 2250.
        EXPECT_EQ(Clock::elapsed(start, taken_at[static_cast<size_t>(n)][1]), 2250);
        EXPECT_FALSE(host(n).report_present()) << "the job report is deleted before the run";
        expect_disabled(n, false);
    }
    EXPECT_EQ(status(1, 1), PASS) << "the sockets mirror the restored site statuses";
    EXPECT_EQ(status(2, 3), EMPTY);
    // The test of a second start relies on this count being left at 40 or more.
    EXPECT_GE(m().core.programmer_wait_count, 40);
    EXPECT_EQ(m().core.start_status_text, "Comparing Checksum....");
    EXPECT_TRUE(m().FProgrammer.enabled());
    EXPECT_EQ(m().FProgrammer.interval(), 100);
    EXPECT_TRUE(op.shown.empty());
}

TEST_F(StartupTest, AProgrammerThatNeverLoadsIsAskedForThenRetriedOrDisabled) {
    machine(3);
    // Programmer 2 still answers QUIT, so it gets past the first wait and hangs only at the job
    // command.
    programmers[2].loads_job = false;
    // After the first answer the question comes 21 waits later (about 42 s), not 61 waits.
    op.expect("Error initializing Programmer  2,\r\n\nYES, retry\r\nNO,  ignore", 1);
    // The first question is answered with Yes and the second with No, so the whole round of
    // waiting happens twice.
    op.expect("Error initializing Programmer  2,", 2);
    // Having never loaded, programmer 2 has no checksum to show and turns up in this message as
    // well.
    op.expect("Checksum does not match on Programmer  2,", 1);
    const int32_t start = clock.tick();
    m().MProgInterface.init_programmers(kJobCommand);

    ASSERT_EQ(op.shown.size(), 3u);
    EXPECT_EQ(op.shown[0].caption, "Attention");
    EXPECT_EQ(op.shown[0].style, 2);
    EXPECT_EQ(op.shown[2].style, 1);
    // Programmer 1 and 3 took the job command once; 2 was sent it again on Yes, then "QUIT".
    EXPECT_EQ(commands(1), (std::vector<std::string>{"QUIT\r\n", kJobCommand + "\r\n"}));
    EXPECT_EQ(commands(2), (std::vector<std::string>{"QUIT\r\n", "QUIT\r\n"}))
        << "the unanswered start commands were replaced by the last QUIT";
    // Two waits of 2 s for the QUIT answers and the first job answer, then 21 of 2 s, twice.
    const int64_t elapsed = Clock::elapsed(start, clock.tick());
    // Twice 21 waits of 2 s are 84 s; the 8 s on top leave room for the QUIT answers and the first
    // job answer.
    EXPECT_GT(elapsed, 2 * 42000);
    EXPECT_LT(elapsed, 2 * 42000 + 8000);
    expect_disabled(1, false);
    expect_disabled(2, true);
    expect_disabled(3, false);
}

TEST_F(StartupTest, ChecksumMismatchDisablesTheProgrammerButNotTheSerialNumberSite) {
    machine(4);
    m().PackageTable.set(rec::serial_number_site, 3);
    programmers[2].checksum = "BEEF";
    programmers[3].checksum = "0000";  // the serial-number site runs its own job
    // This begins with the right checksum but is longer, so it passes only if the comparison stops
    // early; the whole value has to match.
    programmers[4].checksum = "3A4F0";
    // One message names all the failed programmers. Programmer 3 is left out although its checksum
    // differs too.
    op.expect("Checksum does not match on Programmer  2,4,", 1);
    m().MProgInterface.init_programmers(kJobCommand);

    EXPECT_EQ(op.shown.size(), 1u);
    EXPECT_EQ(commands(2).back(), "QUIT\r\n");
    EXPECT_EQ(commands(4).back(), "QUIT\r\n");
    // Its last command is still the job command: no QUIT follows for the serial-number site.
    EXPECT_EQ(commands(3).back(), kJobCommand + "\r\n");
    expect_disabled(1, false);
    expect_disabled(2, true);
    expect_disabled(3, false);
    expect_disabled(4, true);
}

TEST_F(StartupTest, ASecondStartSkipsTheQuitWait) {
    machine(2);
    m().MProgInterface.init_programmers(kJobCommand);
    // The count left by the first start is what lets the second one go without the wait.
    ASSERT_GE(m().core.programmer_wait_count, 40);
    // Both records are emptied so that the checks below see the second start alone.
    for (int n = 1; n <= 2; ++n) host(n).taken.clear();
    taken_at.clear();

    const int32_t start = clock.tick();
    m().MProgInterface.init_programmers(kJobCommand);
    for (int n = 1; n <= 2; ++n) {
        SCOPED_TRACE(n);
        // "QUIT" is replaced by the start command before the host could take it.
        EXPECT_EQ(commands(n), std::vector<std::string>{kJobCommand + "\r\n"});
        // Taken at the first beat after the start, where the first start needed 2250 ms.
        EXPECT_LE(Clock::elapsed(start, taken_at[static_cast<size_t>(n)][0]), 250);
        expect_disabled(n, false);
    }
}

TEST_F(StartupTest, AfterAnAbortedRunTheProgrammersKeepTheirJobAndStatuses) {
    machine(3);
    m().settings.system_aborted = VB_TRUE;
    programmers[3].checksum = "BEEF";
    // No job command will be sent, so no host writes these reports; they stand for what the
    // aborted run left behind, with a wrong checksum on programmer 3.
    for (int n = 1; n <= 3; ++n)
        write_file(share::native(m(), "M:\\PROG" + std::to_string(n) + "\\default.rpt"),
                   "Checksum : " + programmers[static_cast<size_t>(n)].checksum + "\r\n");
    // A report that was waiting before the start, to show that this path leaves it in place.
    host(1).write_report("PASS 1\r\n");
    site(1).Setstatus(1, PASS);
    site(2).Setstatus(1, NOT_TESTED);
    op.expect("Checksum does not match on Programmer  3,", 1);
    const int32_t start = clock.tick();
    m().MProgInterface.init_programmers(kJobCommand);

    EXPECT_LT(Clock::elapsed(start, clock.tick()), 2000) << "no wait";
    EXPECT_TRUE(commands(1).empty());
    EXPECT_TRUE(commands(2).empty());
    // A normal start would list the job command here too.
    EXPECT_EQ(commands(3), std::vector<std::string>{"QUIT\r\n"}) << "only the failed checksum quits";
    EXPECT_TRUE(host(1).report_present()) << "no report is deleted";
    EXPECT_EQ(status(1, 1), PASS);
    EXPECT_EQ(status(2, 1), NOT_TESTED);
    expect_disabled(1, false);
    expect_disabled(3, true);
    EXPECT_TRUE(m().FProgrammer.enabled());
}

TEST_F(StartupTest, InHardwareSimulationNothingWaitsAndNoProgrammerIsDisabled) {
    install_event_log(dir.path());  // the faults met here go to the event log
    machine(3);
    m().core.hardware_simulation = VB_TRUE;
    m().core.programmer_simulation = VB_TRUE;
    m().core.simulated_programming_time = 12;
    m().PackageTable.set(rec::serial_number_site, 2);
    // Without a host any wait for an answer would go on far past the 1000 ms allowed below.
    beat.handler = nullptr;  // no host answers
    const int32_t start = clock.tick();
    m().MProgInterface.init_programmers(kJobCommand);

    EXPECT_LT(Clock::elapsed(start, clock.tick()), 1000);
    // Simulation starts with a pass rate of 97, where a real start sets 100.
    EXPECT_EQ(m().programmers.pass_percentage, 97);
    EXPECT_EQ(m().programmers.simulated_time[1], 12);
    EXPECT_EQ(m().programmers.simulated_time[2], 3) << "the serial-number site";
    EXPECT_EQ(m().programmers.simulated_time[3], 12);
    for (int n = 1; n <= 3; ++n) expect_disabled(n, false);
    EXPECT_FALSE(m().FProgrammer.enabled()) << "the run window starts the poll";
    EXPECT_EQ(m().core.start_status_text, "") << "no checksum comparison";
    EXPECT_TRUE(op.shown.empty());
}

// A simulated programmer reads no file: its start-up and its shutdown write none, and nothing
// is said about files that are not there. The simulation's directories (relative, in the
// program directory) do not exist, or when one does, it gets nothing.
TEST_F(StartupTest, SimulatedProgrammersAreWrittenNoFile) {
    machine(3);
    m().core.hardware_simulation = VB_TRUE;
    m().core.programmer_simulation = VB_TRUE;
    beat.handler = nullptr;
    // The directory exists for programmer 1 only, so both cases are covered: one where a file
    // could be written and two where the attempt would fail.
    const fs::path made = dir / "1" / "handshak";
    fs::create_directories(made);

    m().MProgInterface.init_programmers(kJobCommand);
    m().CProgrammer->sendCommand(2, "CONTINUE");
    m().MProgInterface.close_programmers();

    EXPECT_TRUE(fs::is_empty(made));
    for (int n = 1; n <= 3; ++n) EXPECT_TRUE(commands(n).empty()) << n;
    // Each message that was given is reported as a failure with its text, so the test shows what
    // was said and not only that something was.
    for (const std::string& line : diags) ADD_FAILURE() << "said: " << line;
    EXPECT_TRUE(op.shown.empty());
}

TEST_F(StartupTest, ShutDownQuitsEveryProgrammerAndReleasesTheObject) {
    machine(2);
    m().MProgInterface.init_programmers(kJobCommand);
    // The hosts stop answering before the shutdown; otherwise a beat could take the QUIT files
    // before they are checked.
    beat.handler = nullptr;
    ASSERT_TRUE(m().FProgrammer.loaded());
    m().MProgInterface.close_programmers();
    for (int n = 1; n <= 2; ++n) EXPECT_EQ(host(n).command(), "QUIT\r\n") << n;
    EXPECT_FALSE(m().CProgrammer);
    EXPECT_FALSE(m().FProgrammer.loaded());
    // A second shutdown finds the object already released and must do no harm.
    m().MProgInterface.close_programmers();  // nothing left to quit
}

}  // namespace
