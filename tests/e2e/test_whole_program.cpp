#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "DemoDirectory.h"
#include "WholeProgram.h"
#include "FixedPlace.h"
#include "EventLogRows.h"
#include "TestMachine.h"
#include "areas/AreaTypes.h"
#include "areas/CArray.h"
#include "areas/ProgrammerSite.h"
#include "core/Canvas.h"
#include "machine/StartWindow.h"
#include "jobs/CStdJob.h"
#include "jobs/JobHelpers.h"
#include "jobs/ShareFiles.h"
#include "jobs/StatRecords.h"
#include "platform/ProfileFile.h"
#include "platform/SimulatedProgrammerHost.h"
#include "run/ProductionLoop.h"
#include "setup/SetupWindow.h"

namespace {

namespace fs = std::filesystem;
using whole_program::WholeProgramTest;

TEST_F(WholeProgramTest, ALotOfSixRunsFromTheStartWindowToTheExitAndARestartResumesFromWhatWasSaved) {
    const DateTime began = clock.now();
    start = std::make_unique<StartWindow>(m());
    start->load(place);
    EXPECT_EQ(m().CStdJob->OrderNumber(), "DEMO4711");
    // Service mode (the title's double click; the demo has no password) keeps the programmer
    // simulation of the start-up through the set-up window: the demo has no programmers.
    start->title_double_click();
    ASSERT_EQ(m().settings.service_mode, VB_TRUE);
    // Period totals of earlier jobs of the device: the job's counts are added to them.
    const std::string device = m().CStdJob->Pexo_DevCode().substr(0, 6);
    ASSERT_FALSE(device.empty());
    const auto period_file = [&](const std::string& ending) {
        return native(m().CStdJob->PGMRSTATUSPATH() + "\\" + device + "." + ending);
    };
    JobStatRecord earlier;
    for (int i = 0; i < JobStatRecord::kCounters; ++i) earlier.set_counter_at(i, 1000 + i);
    for (const std::string& ending : jobs::period_endings(began))
        write_file(period_file(ending), std::string(earlier.bytes.begin(), earlier.bytes.end()));
    start_with_the_windows();

    ASSERT_EQ(setup_windows, 1);
    ASSERT_EQ(run_windows, 1);
    EXPECT_TRUE(start->controls.unload);
    EXPECT_TRUE(lot_ended_in_run_window) << "RunCycle " << m().run.RunCycle << ", done " << m().lot.chips_done;
    EXPECT_TRUE(run_exit_left);
    const int32_t done = m().lot.chips_done, failed = m().lot.chips_failed;
    EXPECT_EQ(done, 6);
    EXPECT_EQ(m().CStdJob->TotalChipsToDo(), 6) << "the typed quantity became the order's";
    // The set-up window's Exit shut the machine down and went back to the start window.
    EXPECT_TRUE(setup->unload_requested);
    EXPECT_EQ(start_windows, 1);
    EXPECT_EQ(m().core.initialised, VB_FALSE);
    EXPECT_FALSE(m().gantry);
    EXPECT_EQ(file_setting("SystemAborted"), "FALSE");

    // The run's job status file, then the period totals that took it at the Exit.
    ASSERT_EQ(status_before_exit.size(), JobStatRecord::kSize);
    JobStatRecord job;
    std::copy(status_before_exit.begin(), status_before_exit.end(), job.bytes.begin());
    EXPECT_EQ(job.state(), "Stopped");
    EXPECT_FALSE(fs::exists(native(m().CStdJob->STATFILE()))) << "the totals took the job";
    EXPECT_EQ(job.device_code().substr(0, 6), device);
    for (const std::string& ending : jobs::period_endings(began)) {
        SCOPED_TRACE(ending);
        const std::string period = read_file(period_file(ending));
        ASSERT_EQ(period.size(), JobStatRecord::kSize);
        JobStatRecord totals;
        std::copy(period.begin(), period.end(), totals.bytes.begin());
        int differing = 0;
        for (int i = 0; i < JobStatRecord::kCounters; ++i)
            differing += totals.counter_at(i) != earlier.counter_at(i) + job.counter_at(i) ? 1 : 0;
        EXPECT_EQ(differing, 0) << "counters that are not the earlier total plus the job's";
        EXPECT_EQ(totals.state(), "") << "the period files keep their head zero";
    }

    // The socket counter file: the machine state the run's end left.
    EXPECT_EQ(socket_counters.substr(0, 4), "Done") << socket_file;

    // The order report took the programmer's report at the shut-down.
    const std::string report = read_file(native(m().CStdJob->REPORT_PATH() + "\\DEMO4711.txt"));
    EXPECT_NE(report.find("Programmer 1:\r\nPROM V5\r\n"), std::string::npos) << report;
    EXPECT_NE(report.find("Total devices : 6"), std::string::npos) << report;
    EXPECT_FALSE(fs::exists(native(m().CStdJob->programmer_file(1, "default.rpt"))));

    // The event log: the Run press, then the shut-down.
    const auto rows = event_log_rows(dir.path());
    auto at = [&](const std::string& event) {
        return std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.first == event; });
    };
    const auto run = at(setup->caption + ":" + setup->text_of("SSCommand1(3)"));
    const auto started = at("Run started "), stopped = at("Run stopped "), shut = at("ShutDown");
    ASSERT_NE(run, rows.end());
    EXPECT_EQ(run->second, "OK");
    ASSERT_NE(shut, rows.end());
    EXPECT_LT(run, started);
    EXPECT_LT(started, stopped);
    EXPECT_LT(stopped, shut);

    // The machine status image holds the lot's counters.
    const std::string image = read_file(dir / "machstat.img");
    EXPECT_NE(image.find(" " + std::to_string(done) + " "), std::string::npos);

    // A restart resumes from what was saved.
    setup.reset();
    start.reset();
    restart();
    start = std::make_unique<StartWindow>(m());
    start->load(place);
    m().show_setup_window = [] {};
    start->start();
    EXPECT_EQ(m().core.initialised, VB_TRUE);
    EXPECT_EQ(m().lot.chips_done, done);
    EXPECT_EQ(m().lot.chips_failed, failed);
    EXPECT_EQ(m().CStdJob->LastDone(), done);
    EXPECT_EQ(m().CStdJob->LastFail(), failed);
    EXPECT_EQ(file_setting("SystemAborted"), "TRUE");

    ASSERT_EQ(op.shown.size(), 2u);
    EXPECT_EQ(op.shown[1].caption, "Orvel  RUN");
}

// Closing a job is a save point: the period totals take the job once, whatever Starts and Exits
// follow. Before, the journal beside the image still held the job status file as it was before
// the close, the next Start brought it back over the fresh one, and the next Exit added the job
// again.
TEST_F(WholeProgramTest, AClosedJobIsAddedToThePeriodTotalsOnceThroughARestartAndAnotherExit) {
    // The programmers' reports bring the results into the job status file.
    SimulatedProgrammerHost host(pump, [this] { return m().M_Pexo.host_places(); }, {});
    plain_clicks = true;
    const DateTime began = clock.now();
    start = std::make_unique<StartWindow>(m());
    start->load(place);
    const std::string device = m().CStdJob->Pexo_DevCode().substr(0, 6);
    const auto period_file = [&](const std::string& ending) {
        return native(m().CStdJob->PGMRSTATUSPATH() + "\\" + device + "." + ending);
    };
    start_with_the_windows();
    ASSERT_TRUE(lot_ended_in_run_window);
    ASSERT_FALSE(fs::exists(native(m().CStdJob->STATFILE()))) << "the totals took the job";
    std::vector<std::string> totals;
    for (const std::string& ending : jobs::period_endings(began)) {
        totals.push_back(read_file(period_file(ending)));
        ASSERT_EQ(totals.back().size(), JobStatRecord::kSize);
        JobStatRecord t;
        std::copy(totals.back().begin(), totals.back().end(), t.bytes.begin());
        int32_t passed = 0;
        for (int socket = 1; socket <= 4; ++socket) passed += t.counter(socket, ResultClass::Pass, 0);
        EXPECT_EQ(passed, 30) << ending;
    }

    for (int again = 0; again < 2; ++again) {
        SCOPED_TRACE(again);
        setup.reset();
        start.reset();
        restart();
        start = std::make_unique<StartWindow>(m());
        start->load(place);
        // Load Task: the job comes back with its quantity reached, as its history tells it, and
        // a fresh job status file; the set-up window's Exit closes it again.
        start->show_job_dialog = [this] { m().CStdJob->LoadJob("M:\\JOB\\DEMO4711.job"); };
        start->load_task();
        m().show_setup_window = [this] {
            setup = std::make_unique<SetupWindow>(m());
            setup->place = &place;
            setup->load();
            setup->activate();
            EXPECT_GE(m().lot.chips_done, m().CStdJob->TotalChipsToDo());
            setup->SSCommand1_Click(0);  // Exit
        };
        start->start();
        ASSERT_TRUE(setup);
        EXPECT_TRUE(setup->unload_requested);
        size_t i = 0;
        for (const std::string& ending : jobs::period_endings(began))
            EXPECT_TRUE(read_file(period_file(ending)) == totals[i++]) << ending << ": the job added again";
    }
}

// SIGTERM or Ctrl+C (SIGINT) in the set-up window ends the program in order, as Exit does: the
// settings file is left marked orderly, and the next Start goes on without asking whether the
// programmers are to be restarted.
TEST_F(WholeProgramTest, AnEndBySignalIsOrderlyAndTheNextStartAsksNothing) {
    // The start window's load and Start, on to the set-up window.
    const auto start_up = [this] {
        start = std::make_unique<StartWindow>(m());
        start->load(place);
        EXPECT_EQ(m().settings.system_aborted, VB_FALSE);
        m().show_setup_window = [this] {
            setup = std::make_unique<SetupWindow>(m());
            setup->place = &place;
            setup->load();
            setup->activate();
        };
        start->start();
        EXPECT_EQ(m().core.initialised, VB_TRUE);
        EXPECT_TRUE(setup);
        EXPECT_EQ(file_setting("SystemAborted"), "TRUE");
    };
    start_up();
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        m().start_and_shut_down.on_termination_signal(signal);
        // The event loop has returned: the program's end.
        EXPECT_TRUE(m().start_and_shut_down.run_requested_shut_down());
        m().start_and_shut_down.end_program();
        EXPECT_EQ(file_setting("SystemAborted"), "FALSE");

        // The next program start: its Start asks nothing.
        setup.reset();
        start.reset();
        restart();
        start_up();
        EXPECT_TRUE(op.shown.empty()) << op.shown.front().text;
    }
}

// A task change on the demo: the program ended with DEMO4711 loaded and no lot of it run, then the
// start window's Load Task of another task of the same package and Start. The state kept for
// DEMO4711 holds no lot of it under way: nothing is told. Before, every such change told that the
// machine state since the last save belongs to another task, once a day for an operator who
// changes tasks daily.
TEST_F(WholeProgramTest, ATaskChangeTellsNothingOfATaskThatRanNoLot) {
    for (const char* ending : {".job", ".ini"})
        fs::copy_file(native("M:\\JOB\\DEMO4711" + std::string(ending)),
                      native("M:\\JOB\\OTHER" + std::string(ending)));
    start = std::make_unique<StartWindow>(m());
    start->load(place);
    m().show_setup_window = [] {};
    start->start();
    ASSERT_EQ(m().core.initialised, VB_TRUE);
    m().start_and_shut_down.on_termination_signal(SIGTERM);
    ASSERT_TRUE(m().start_and_shut_down.run_requested_shut_down());
    m().start_and_shut_down.end_program();
    ASSERT_TRUE(fs::exists(dir / "machstat.jnl")) << "the end saved no state of DEMO4711";

    start.reset();
    restart();
    start = std::make_unique<StartWindow>(m());
    start->load(place);
    start->show_job_dialog = [this] { m().CStdJob->LoadJob("M:\\JOB\\OTHER.job"); };
    start->load_task();
    ASSERT_EQ(m().CStdJob->OrderNumber(), "OTHER");
    m().show_setup_window = [] {};
    start->start();
    EXPECT_EQ(m().core.initialised, VB_TRUE);
    for (const Prompt& p : op.shown) EXPECT_EQ(p.text.find("another Task"), std::string::npos) << p.text;
}

// NO on the lot start's question continues the lot from its image copy when there is one, else
// from machstat.img as it stands; only a copy that is there and cannot be put back is told (and
// kept for another try).
TEST_F(WholeProgramTest, AContinuedLotTellsOnlyAnImageCopyThatCouldNotBePutBack) {
    claim_diag("the lot's image copy was not restored");
    start = std::make_unique<StartWindow>(m());
    start->load(place);
    m().show_setup_window = [] {};
    start->start();
    ASSERT_EQ(m().core.initialised, VB_TRUE);
    const fs::path copy = native(m().CStdJob->lot_image_path());
    m().lot.chips_done = 2;
    m().Morvel.save_machine_image();
    const std::string image_of_two = read_file(dir / "machstat.img");

    enum class Copy { none, whole, directory };
    struct Case {
        const char* name;
        Copy copy;
        int32_t done;  // as the lot continues
        bool told;
    } cases[] = {{"no copy", Copy::none, 4, false},
                 {"a copy", Copy::whole, 2, false},
                 {"a directory in the copy's place", Copy::directory, 4, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        m().lot.chips_done = 4;
        m().Morvel.save_machine_image();
        fs::remove_all(copy);
        if (k.copy == Copy::whole) write_file(copy, image_of_two);
        if (k.copy == Copy::directory) fs::create_directories(copy);
        diags.clear();
        m().CStdJob->set_NewJob(VB_FALSE);
        op.expect("NO, continue last Lot.", 2);
        NullCanvas picture;
        EXPECT_EQ(m().Mrunning.lot_start.lot_start_trays(picture), 2);
        EXPECT_EQ(m().lot.chips_done, k.done);
        EXPECT_EQ(diags.size(), k.told ? 1u : 0u);
        EXPECT_EQ(fs::exists(copy), k.copy == Copy::directory) << "a copy put back is used up";
    }
}

// How a lot under way ends before the program's next start.
struct LotEnd {
    const char* name;
    int signal;               // SIGTERM or SIGINT; 0: Stop, the run window's Exit, the set-up window's Exit
    bool cancel_task = true;  // the set-up window's Exit: Yes (cancel the task) or No (set it DONE)
};

void PrintTo(const LotEnd& end, std::ostream* out) { *out << end.name; }

class KeptLotTest : public WholeProgramTest, public ::testing::WithParamInterface<LotEnd> {};

// A lot ended by SIGTERM or SIGINT is kept as the set-up window's Exit keeps it: the next
// Start and Run offer to continue it, with the chips in the sockets and the counts as they
// were, and the lot then runs to its end with every chip once.
TEST_P(KeptLotTest, TheNextRunContinuesTheLotWithItsChipsAndCounts) {
    const LotEnd end = GetParam();
    Deck at_end;
    const auto three_delivered = [this, end](ProductionLoop& loop) {
        if (m().lot.chips_done < 3 || m().Mrunning.chip_transfer.chip_in_hand() || deck().sockets_full < 3)
            return false;
        if (end.signal != 0)
            m().start_and_shut_down.on_termination_signal(end.signal);
        else
            loop.SSCommand2_Click();  // Stop
        return true;
    };
    op.expect("You have loaded a different Package File.", 2);
    op.expect("At least 1 PASS and 1 FAIL Tray needed.", 1);
    start_and_run(three_delivered, [&](SetupWindow& s, ProductionLoop& loop) {
        at_end = deck();
        if (end.signal != 0) return;
        ASSERT_TRUE(loop.SSCommand1_Click());  // the run window's Exit
        op.expect("Task is not done.", 1);
        op.expect("Task might not be finished.", end.cancel_task ? 1 : 2);
        s.SSCommand1_Click(0);  // the set-up window's Exit
    });
    ASSERT_GE(at_end.done, 3) << "the lot did not get that far";
    ASSERT_GE(at_end.sockets_full, 3);
    ASSERT_LT(at_end.done, 6);
    if (end.signal != 0) {
        // The event loop has returned: the program's end.
        EXPECT_TRUE(m().start_and_shut_down.run_requested_shut_down());
        m().start_and_shut_down.end_program();
    }
    EXPECT_EQ(file_setting("SystemAborted"), "FALSE");
    ASSERT_TRUE(op.script.empty());
    // The lot's image copy, as the set-up window's Exit keeps it when the task is cancelled.
    const fs::path lot_image = native(m().CStdJob->lot_image_path());
    EXPECT_EQ(fs::exists(lot_image), end.signal != 0 || end.cancel_task);

    // The next program start: Start, Run, and the checklist offers to continue the lot.
    setup.reset();
    start.reset();
    restart();
    op.shown.clear();
    op.expect("NO, continue last Lot.", 2);
    Deck continued;
    bool seen = false;
    start_and_run(
        [&](ProductionLoop&) {
            // The first pass of the lot, before any chip has moved.
            if (seen || m().run.RunCycle == 0) return false;
            continued = deck();
            seen = true;
            return false;
        },
        [](SetupWindow&, ProductionLoop&) {});
    ASSERT_TRUE(seen) << "the lot did not start";
    ASSERT_EQ(op.shown.size(), 1u);
    EXPECT_EQ(op.shown[0].style, MB_STYLE_YES_NO) << op.shown[0].text;
    EXPECT_EQ(continued.done, at_end.done) << "PASS count";
    EXPECT_EQ(continued.failed, at_end.failed);
    EXPECT_EQ(continued.sockets_full, at_end.sockets_full);
    EXPECT_EQ(continued.places, at_end.places) << "the trays and sockets as the lot left them";
    EXPECT_FALSE(fs::exists(lot_image)) << "the copy is used up";

    // To its end, every chip taken from the input once and put on an output once.
    const Deck last = deck();
    EXPECT_TRUE(lot_ended()) << "done " << last.done;
    EXPECT_EQ(last.done, 6);
    EXPECT_EQ(last.passed, last.done);
    EXPECT_EQ(last.failed_on_trays, last.failed);
    EXPECT_EQ(last.sockets_full, 0);
    const int input_chips = at_end.not_tested + at_end.passed + at_end.failed_on_trays + at_end.sockets_full;
    EXPECT_EQ(input_chips - last.not_tested, last.passed + last.failed) << "chips taken and delivered";
}

INSTANTIATE_TEST_SUITE_P(Ends, KeptLotTest,
                         ::testing::Values(LotEnd{"SIGTERM", SIGTERM}, LotEnd{"SIGINT", SIGINT},
                                           LotEnd{"StopExitExitCancellingTheTask", 0, true},
                                           LotEnd{"StopExitExitSettingTheTaskDone", 0, false}),
                         [](const ::testing::TestParamInfo<LotEnd>& i) { return std::string(i.param.name); });

// The demonstration as the README has it: the bundled directory, the programmers' host
// software simulated on its share (scripts/run.sh starts the program so), and nothing but the
// plain clicks: Start, Run, the answer to the package question, Run and OK. Outside service
// mode the set-up window switches the programmer simulation off, so the programmers run
// through their command and report files; the order of 30 chips runs to its end.
TEST_F(WholeProgramTest, TheDemoLotRunsToItsEndWithThePlainClicks) {
    SimulatedProgrammerHost host(pump, [this] { return m().M_Pexo.host_places(); }, {});
    plain_clicks = true;
    start = std::make_unique<StartWindow>(m());
    start->load(place);
    ASSERT_EQ(m().settings.service_mode, VB_FALSE);
    start_with_the_windows();

    ASSERT_EQ(run_windows, 1);
    EXPECT_EQ(m().core.programmer_simulation, VB_FALSE);
    EXPECT_TRUE(lot_ended_in_run_window) << "RunCycle " << m().run.RunCycle << ", done " << m().lot.chips_done
                                         << ", failed " << m().lot.chips_failed;
    EXPECT_EQ(m().lot.chips_done, 30);
    EXPECT_GT(m().lot.chips_failed, 0) << "the host fails some chips";
    for (int n = 1; n <= 4; ++n) EXPECT_FALSE(host.taken()[static_cast<size_t>(n)].empty()) << "programmer " << n;

    // The programmers' results reached the job's statistics through their reports, and every
    // chip taken out of a socket reached the socket counters once.
    JobStatRecord job;
    ASSERT_EQ(status_before_exit.size(), JobStatRecord::kSize);
    std::copy(status_before_exit.begin(), status_before_exit.end(), job.bytes.begin());
    SocketStatRecord sockets;
    ASSERT_EQ(socket_counters.size(), SocketStatRecord::kSize);
    std::copy(socket_counters.begin(), socket_counters.end(), sockets.bytes.begin());
    int32_t passed = 0, failed = 0, removed_passed = 0, removed_failed = 0;
    for (int k = 1; k <= 4; ++k) {
        passed += job.counter(k, ResultClass::Pass, 0);
        for (ResultClass c : {ResultClass::Continuity, ResultClass::Program, ResultClass::Verify})
            failed += job.counter(k, c, 0);
        for (int p = 1; p <= 4; ++p) {
            removed_passed += sockets.counter(k, ResultClass::Pass, p);
            for (ResultClass c : {ResultClass::Continuity, ResultClass::Program, ResultClass::Verify})
                removed_failed += sockets.counter(k, c, p);
        }
    }
    EXPECT_EQ(passed, 30);
    EXPECT_GE(failed, m().lot.chips_failed) << "a contact fail is seated once more";
    EXPECT_EQ(removed_passed, 30);
    EXPECT_EQ(removed_failed, m().lot.chips_failed);

    // The order report took the reports the host keeps.
    const std::string report = read_file(native(m().CStdJob->REPORT_PATH() + "\\DEMO4711.txt"));
    EXPECT_NE(report.find("Programmer 2:\r\nPROM, simulated programmer 2\r\n"), std::string::npos) << report;
}

// The demo's order stopped part-way, and continued to its end after a new start, with the
// programmers' host software simulated as scripts/run.sh has it: the order report holds a
// section for each of the two gatherings, each listing every programmer once (one that
// programmed nothing since the last gathering with none) and ending with the order's total so
// far. Before, a programmer without work since the first gathering was left out of the second.
TEST_F(WholeProgramTest, AContinuedOrdersReportListsEveryProgrammerInEachSection) {
    SimulatedProgrammerHost host(pump, [this] { return m().M_Pexo.host_places(); }, {});
    op.expect("You have loaded a different Package File.", 2);
    op.expect("At least 1 PASS and 1 FAIL Tray needed.", 1);
    session(12);
    ASSERT_TRUE(op.script.empty());
    setup.reset();
    start.reset();
    restart();
    op.expect("NO, continue last Lot.", 2);
    session(0);
    ASSERT_TRUE(lot_ended());
    ASSERT_EQ(m().lot.chips_done, 30);

    const std::string report = read_file(native(m().CStdJob->REPORT_PATH() + "\\" + order + ".txt"));
    std::vector<std::string> sections;
    std::vector<int32_t> totals;
    const std::string total_line = "\r\nTotal devices : ";
    for (size_t from = 0, at = 0; (at = report.find(total_line, from)) != std::string::npos;) {
        const size_t end = report.find("\r\n", at + 2);
        ASSERT_NE(end, std::string::npos);
        sections.push_back(report.substr(from, at - from));
        totals.push_back(std::stoi(report.substr(at + total_line.size(), end - at - total_line.size())));
        from = end;
    }
    ASSERT_EQ(sections.size(), 2u) << report;
    int32_t order_total = 0;
    for (size_t k = 0; k < sections.size(); ++k) {
        SCOPED_TRACE("section " + std::to_string(k + 1));
        const std::string& section = sections[k];
        for (int n = 1; n <= 4; ++n) {
            const std::string header = "Programmer " + std::to_string(n) + ":\r\n";
            const size_t first = section.find(header);
            EXPECT_NE(first, std::string::npos) << header << section;
            EXPECT_EQ(section.find(header, first + 1), std::string::npos) << header << section;
        }
        const std::string count = "programmed devices : ";
        for (size_t at = 0; (at = section.find(count, at)) != std::string::npos; ++at)
            order_total += std::stoi(section.substr(at + count.size()));
        EXPECT_EQ(totals[k], order_total) << "the order's total so far";
    }
    EXPECT_EQ(order_total, 30) << "every chip of the order passed once";
}

}  // namespace
