#include <sys/fsuid.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "EventLogRows.h"
#include "FileKinds.h"
#include "ProgrammerFixture.h"
#include "core/RunError.h"
#include "platform/FileCalls.h"
#include "platform/Utf8.h"

namespace {

namespace fs = std::filesystem;

class HandshakeTest : public ProgrammerTest {};

TEST_F(HandshakeTest, FilesLieInEachProgrammersHandshakeDirectory) {
    machine(3);
    m().CProgrammer->SetNetWorkDirectory("  \\\\srv\\pexo  ");
    m().CProgrammer->SetProgrammerManufactury("Pexo");
    EXPECT_EQ(m().settings.NetWorkDirectory, "\\\\srv\\pexo");
    EXPECT_EQ(tables().command_files[1], "\\\\srv\\pexo\\prog1\\handshak\\remote.bat");
    EXPECT_EQ(tables().report_files[3], "\\\\srv\\pexo\\prog3\\handshak\\remote.rpt");

    machine(2);
    EXPECT_EQ(tables().command_files[2], "M:\\prog2\\handshak\\remote.bat");
    EXPECT_EQ(m().settings.ProgrammerManufactury, "Pexo");

    // In programmer simulation the paths are relative and the pass rate starts at 100.
    m().core.programmer_simulation = VB_TRUE;
    tables().pass_percentage = 40;
    m().CProgrammer->SetProgrammerManufactury(" Pexo ");
    EXPECT_EQ(tables().command_files[2], "2\\handshak\\remote.bat");
    EXPECT_EQ(tables().report_files[1], "1\\handshak\\remote.rpt");
    EXPECT_EQ(tables().pass_percentage, 100);
}

TEST_F(HandshakeTest, FilesFollowTheProgrammerSimulationWhenItIsSwitched) {
    // Built while the programmers are simulated, as the start-up in hardware simulation does;
    // the set-up window then switches the simulation off.
    machine(2, {}, true);
    tables().pass_percentage = 97;
    m().core.programmer_simulation = VB_FALSE;
    EXPECT_EQ(m().M_Pexo.write_command(2, "QUIT"), VB_TRUE);
    EXPECT_EQ(host(2).command(), "QUIT\r\n");
    EXPECT_EQ(tables().command_files[2], "M:\\prog2\\handshak\\remote.bat");
    EXPECT_EQ(m().M_Pexo.handshake_state(2), mod::HANDSHAKE_COMMAND_ONLY);
    host(1).write_report("PASS 1\r\n");
    EXPECT_EQ(m().M_Pexo.report_file_exists(1), VB_TRUE);

    // Switched on again: the relative paths of the simulation; the pass rate stays.
    m().core.programmer_simulation = VB_TRUE;
    EXPECT_EQ(m().M_Pexo.report_file_exists(1), VB_FALSE);
    EXPECT_EQ(tables().report_files[1], "1\\handshak\\remote.rpt");
    EXPECT_EQ(tables().pass_percentage, 97);
}

TEST_F(HandshakeTest, CommandIsOneLineThatReplacesTheFileWhole) {
    machine(2);
    set_statuses(1, {5, 5, 5, 5});
    for (int k = 1; k <= 4; ++k) tables().set_reported(1, k, 7);
    tables().set_reported(2, 1, 7);

    EXPECT_EQ(m().CProgrammer->sendCommand(1, "  PROM -3 -MS:\\DEFAULT.JOB  "), VB_TRUE);
    EXPECT_EQ(host(1).command(), "PROM -3 -MS:\\DEFAULT.JOB\r\n");
    EXPECT_EQ(m().M_Pexo.write_command(1, "QUIT"), VB_TRUE);
    EXPECT_EQ(host(1).command(), "QUIT\r\n") << "nothing of the longer command is left";
    EXPECT_EQ(host(1).files(), std::vector<std::string>{"remote.bat"}) << "no temporary file stays behind";
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(reported(1, k), 0) << k;
    EXPECT_EQ(reported(2, 1), 7) << "another programmer's sockets stay";
    EXPECT_FALSE(host(2).command());
}

TEST_F(HandshakeTest, CommandThatCannotBeWrittenLeavesTheSocketsReported) {
    claim_diag("M_Pexo.write_command: ");
    machine(2);
    with_event_log();
    tables().set_reported(2, 1, 1);
    fs::remove_all(host(2).dir());
    op.expect("Programmer 2: the command file could not be written:\rM:\\prog2\\handshak\\remote.bat (", 1);
    EXPECT_EQ(m().CProgrammer->sendCommand(2, "CONTINUE"), VB_FALSE);
    EXPECT_EQ(reported(2, 1), 1);

    // One line only: a line break would hand the host a second command.
    tables().set_reported(1, 1, 1);
    EXPECT_EQ(m().CProgrammer->sendCommand(1, "CONTINUE\r\ndel *.*"), VB_FALSE);
    EXPECT_FALSE(host(1).command());
    EXPECT_EQ(reported(1, 1), 1);
    // Programmers outside 1..P have no files.
    EXPECT_EQ(m().CProgrammer->sendCommand(3, "QUIT"), VB_FALSE);
    EXPECT_EQ(m().CProgrammer->sendCommand(0, "QUIT"), VB_FALSE);
}

TEST_F(HandshakeTest, StateFollowsWhichFilesHoldSomething) {
    machine(1);
    struct Case {
        const char* bat;  // nullptr: no file
        const char* rpt;
        int16_t state;
    };
    for (const auto& c : std::vector<Case>{{nullptr, nullptr, 1},
                                           {"CONTINUE\r\n", nullptr, 2},
                                           {"CONTINUE\r\n", "PASS 1\r\n", 3},
                                           {nullptr, "PASS 1\r\n", 4},
                                           {"", "PASS 1\r\n", 4},
                                           {"QUIT\r\n", "", 2},
                                           {"", "", 1}}) {
        fs::remove(host(1).command_file());
        fs::remove(host(1).report_file());
        if (c.bat) write_file(host(1).command_file(), c.bat);
        if (c.rpt) write_file(host(1).report_file(), c.rpt);
        EXPECT_EQ(m().M_Pexo.handshake_state(1), c.state) << (c.bat ? c.bat : "-") << " / " << (c.rpt ? c.rpt : "-");
    }
}

TEST_F(HandshakeTest, DeletingTheReport) {
    machine(1);
    host(1).write_report("PASS 1\r\n");
    EXPECT_EQ(m().CProgrammer->DeletResult(1), VB_TRUE);
    EXPECT_FALSE(host(1).report_present());
    EXPECT_EQ(m().CProgrammer->DeletResult(1), VB_FALSE) << "a missing report counts as a failure";
}

struct EntryCase {
    const char* entry;
    int16_t status;
    int16_t response;
};

TEST_F(HandshakeTest, EachEntryGivesTheSocketsStatusAndResultCode) {
    const std::vector<EntryCase> cases{
        {"PASS 1", PASS, 1},
        {"PASS 0", FAIL_16, 0},
        {"PASS 10", PASS, 10},
        {"PASS PROM", JOB_LOADED_PROM, 0},
        {"PASS PAL", JOB_LOADED_PAL, 0},
        {"PASS PROM PAL", JOB_LOADED_PAL, 0},
        {"PASS CKSM 1A2B PROM", JOB_LOADED_PROM, 0},
        {"PASS", PROGRAMMING, 0},
        {"FAIL 16", FAIL_CONTINUITY, 16},
        {"FAIL 160", FAIL_CONTINUITY, 160},
        {"FAIL 255", FAIL_255, 255},
        {"FAIL 3", FAIL, 3},
        {"FAIL 27.6", FAIL, 28},
        {"FAIL 1 PASS", PASS, 1},
        {"   \"FAIL 26\"  ", FAIL, 26},
        {"EMPTY", PROGRAMMING, 0},
        {"ACTIVE", NOT_TESTED, 0},
        {"pass 1", PROGRAMMING, -1},
        {"READY", PROGRAMMING, -1},
    };
    machine(1);
    for (const auto& c : cases) {
        tables().set_status(1, 1, PROGRAMMING);
        tables().set_reported(1, 1, 0);
        host(1).write_report(std::string(c.entry) + "\r\n");
        m().M_Pexo.read_report(1);
        EXPECT_EQ(status(1, 1), c.status) << c.entry;
        EXPECT_EQ(response(1, 1), c.response) << c.entry;
    }
}

TEST_F(HandshakeTest, ReportEntriesAreDelimitedFields) {
    struct Case {
        const char* bytes;
        std::vector<std::string> entries;
    };
    const std::vector<Case> cases{
        {"PASS 1\r\nFAIL 3\r\n", {"PASS 1", "FAIL 3"}},
        {"PASS 1,FAIL 3\r\nEMPTY", {"PASS 1", "FAIL 3", "EMPTY"}},
        {"  \"PASS, 1\" tail,ACTIVE\n", {"PASS, 1", "ACTIVE"}},
        {"A\rB\r\nC\nD\r\nE\r\n", {"A", "B", "C", "D"}},
        {"\r\nPASS 1", {"", "PASS 1"}},
        {"PASS 1", {"PASS 1"}},
    };
    for (const auto& c : cases) EXPECT_EQ(mod::M_Pexo::report_entries(c.bytes, 4), c.entries) << c.bytes;
}

TEST_F(HandshakeTest, AResultGoesToTheStatisticsOnce) {
    machine(1);
    m().CProgrammer->sendCommand(1, "CONTINUE");
    tables().set_status(1, 1, PROGRAMMING);
    m().M_Pexo.read_report(1);
    EXPECT_EQ(status(1, 1), PROGRAMMING) << "remote.bat present: still programming";

    ASSERT_TRUE(host(1).answer({"PASS 1"}));
    m().M_Pexo.read_report(1);
    EXPECT_EQ(status(1, 1), PASS);
    EXPECT_EQ(reported(1, 1), 1);
    EXPECT_EQ(m().CStdJob->response(0), 1);
    EXPECT_EQ(m().CStdJob->response(1), 1);
    EXPECT_EQ(job_count(1, ResultClass::Pass), 1);

    // Read again: the socket expects nothing, the report is not even opened.
    host(1).write_report("FAIL 3\r\n");
    m().M_Pexo.read_report(1);
    EXPECT_EQ(status(1, 1), PASS);
    EXPECT_EQ(job_count(1, ResultClass::Pass), 1);
}

TEST_F(HandshakeTest, EntriesThatCarryNoResultAreHandedOnAsTheyCome) {
    machine(1);
    // EMPTY (and PASS 0) keep the socket unreported: handed on at every read.
    m().CProgrammer->sendCommand(1, "QUIT");
    host(1).answer({"EMPTY"});
    for (int i = 0; i < 2; ++i) {
        m().CStdJob->set_response(0, 0);
        m().M_Pexo.read_report(1);
        EXPECT_EQ(m().CStdJob->response(0), 1) << i;
        EXPECT_EQ(reported(1, 1), 0);
    }
    // No keyword: -1 once, then never again until a command is written.
    host(1).write_report("WAIT\r\n");
    m().M_Pexo.read_report(1);
    EXPECT_EQ(m().CStdJob->response(1), -1);
    EXPECT_EQ(reported(1, 1), -1);
    m().CStdJob->set_response(0, 0);
    m().M_Pexo.read_report(1);
    EXPECT_EQ(m().CStdJob->response(0), 0);
    // ACTIVE: the chip waits again; later reads skip the socket.
    tables().set_reported(1, 1, 0);
    host(1).write_report("ACTIVE\r\n");
    m().M_Pexo.read_report(1);
    EXPECT_EQ(status(1, 1), NOT_TESTED);
    EXPECT_EQ(reported(1, 1), 1);
    EXPECT_EQ(m().CStdJob->response(0), 0);
    host(1).write_report("PASS 1\r\n");
    m().M_Pexo.read_report(1);
    EXPECT_EQ(status(1, 1), NOT_TESTED);
}

TEST_F(HandshakeTest, FourSocketReportWithTwoEntriesChangesTwoSockets) {
    machine(1, {1});
    set_statuses(1, {PROGRAMMING, PROGRAMMING, PROGRAMMING, PROGRAMMING});
    m().CProgrammer->sendCommand(1, "CONTINUE 15");
    host(1).answer({"PASS 1", "FAIL 27"});
    m().M_Pexo.read_report(1);
    EXPECT_EQ(statuses(1), (std::vector<int16_t>{PASS, FAIL, PROGRAMMING, PROGRAMMING}));
    EXPECT_EQ(m().CStdJob->response(0), 3);
    EXPECT_EQ(job_count(1, ResultClass::Pass), 1);
    EXPECT_EQ(job_count(2, ResultClass::Verify), 1);

    // The remaining sockets still expect an entry, so the next read takes them.
    host(1).write_report("PASS 1\r\nFAIL 27\r\nPASS 1\r\nFAIL 16\r\n");
    m().M_Pexo.read_report(1);
    EXPECT_EQ(statuses(1), (std::vector<int16_t>{PASS, FAIL, PASS, FAIL_CONTINUITY}));
    EXPECT_EQ(m().CStdJob->response(0), 12);
    EXPECT_EQ(job_count(1, ResultClass::Pass), 1);
    EXPECT_EQ(job_count(3, ResultClass::Pass), 1);
    EXPECT_EQ(job_count(4, ResultClass::Continuity), 1);
}

TEST_F(HandshakeTest, ANumberNoSocketCanHoldEndsTheReadButKeepsWhatWasCounted) {
    install_event_log(dir.path());  // the faults met here go to the event log
    claim_diag("\"FAIL 99999\": number out of range");
    machine(1, {1});
    set_statuses(1, {PROGRAMMING, PROGRAMMING, PROGRAMMING, PROGRAMMING});
    m().CProgrammer->sendCommand(1, "CONTINUE 15");
    host(1).answer({"PASS 1", "FAIL 99999", "PASS 1"});
    m().M_Pexo.read_report(1);
    EXPECT_EQ(statuses(1), (std::vector<int16_t>{PASS, PROGRAMMING, PROGRAMMING, PROGRAMMING}));
    EXPECT_EQ(response(1, 2), -1);
    EXPECT_EQ(job_count(1, ResultClass::Pass), 1) << "socket 1 went to the statistics and is never handed on again";
}

// The entry is the programmer host's bytes: the diagnostics and the event log show its control
// characters escaped, never raw.
TEST_F(HandshakeTest, AnEntryThatIsToldShowsItsControlCharactersEscaped) {
    install_event_log(dir.path());
    const std::string told = "\"FAIL 99999 \\x1b]0;owned\\x07\\x1b[2J\": number out of range";
    claim_diag(told);
    machine(1, {1});
    set_statuses(1, {PROGRAMMING, PROGRAMMING, PROGRAMMING, PROGRAMMING});
    m().CProgrammer->sendCommand(1, "CONTINUE 15");
    host(1).answer({"FAIL 99999 \x1b]0;owned\x07\x1b[2J"});
    m().M_Pexo.read_report(1);
    ASSERT_EQ(diags.size(), 1u);
    EXPECT_NE(diags[0].find(told), std::string::npos) << diags[0];
    bool logged = false;
    for (const auto& [event, comment] : event_log_rows(dir.path())) {
        EXPECT_EQ(event.find_first_of("\x1b\x07"), std::string::npos) << event;
        logged = logged || event.find(told) != std::string::npos;
    }
    EXPECT_TRUE(logged);
}

TEST_F(HandshakeTest, ReadWithoutAReportFollowsTheCommandFile) {
    machine(1, {1});
    // Neither file: a chip stays where it is, whatever its socket shows; what the programmer
    // answered without a chip is cleared.
    for (const auto& before : std::vector<std::vector<int16_t>>{{PROGRAMMING, NOT_TESTED, ERROR_11, PASS},
                                                                {FAIL, FAIL_CONTINUITY, FAIL_255, FAIL_4},
                                                                {JOB_LOADED_PROM, JOB_LOADED_PAL, FAIL_16, EMPTY}}) {
        set_statuses(1, before);
        m().M_Pexo.read_report(1);
        std::vector<int16_t> after = before;
        for (int16_t& s : after)
            if (s == JOB_LOADED_PROM || s == JOB_LOADED_PAL) s = EMPTY;
        EXPECT_EQ(statuses(1), after);
    }
    // A command waiting (with or without a report): whatever holds a chip is programming.
    set_statuses(1, {EMPTY, NOT_TESTED, ERROR_VACUUM, FAIL});
    write_file(host(1).command_file(), "CONTINUE 2\r\n");
    m().M_Pexo.read_report(1);
    EXPECT_EQ(statuses(1), (std::vector<int16_t>{EMPTY, PROGRAMMING, ERROR_VACUUM, PROGRAMMING}));
    host(1).write_report("PASS 1\r\n");
    set_statuses(1, {DISABLED_9, NOT_TESTED, PASS, FAIL});
    m().M_Pexo.read_report(1);
    EXPECT_EQ(statuses(1), (std::vector<int16_t>{DISABLED_9, PROGRAMMING, PROGRAMMING, PROGRAMMING}));
}

TEST_F(HandshakeTest, ProgrammerOutOfUseIsNeverRead) {
    machine(1, {1});
    set_statuses(1, {DISABLED_9, ERROR_11, ERROR_VACUUM, DISABLED_9});
    m().M_Pexo.read_report(1);
    EXPECT_EQ(statuses(1), (std::vector<int16_t>{DISABLED_9, ERROR_11, ERROR_VACUUM, DISABLED_9}));
    host(1).write_report("PASS 1\r\nPASS 1\r\nPASS 1\r\nPASS 1\r\n");
    m().M_Pexo.read_report(1);
    EXPECT_EQ(statuses(1), (std::vector<int16_t>{DISABLED_9, ERROR_11, ERROR_VACUUM, DISABLED_9}));
    EXPECT_EQ(m().CStdJob->response(0), 0);
}

TEST_F(HandshakeTest, TableSettersKeepTheReportBookkeeping) {
    install_event_log(dir.path());  // the faults met here go to the event log
    claim_diag("outside the tables");
    machine(2);
    struct Case {
        int16_t status;
        int16_t reported, response;
    };
    for (const auto& c : std::vector<Case>{{EMPTY, 1, 0},
                                           {PASS, 1, 1},
                                           {FAIL, 26, 26},
                                           {4, 26, 26},
                                           {FAIL_CONTINUITY, 16, 16},
                                           {NOT_TESTED, 99, 98},
                                           {DISABLED_9, 99, 98}}) {
        tables().set_reported(1, 2, 99);
        tables().set_response(1, 2, 98);
        m().CProgrammer->Setstatus(1, 2, c.status);
        EXPECT_EQ(status(1, 2), c.status);
        EXPECT_EQ(reported(1, 2), c.reported) << c.status;
        EXPECT_EQ(response(1, 2), c.response) << c.status;
    }
    // Outside the tables: ignored by the setter, 0 from the getters.
    m().CProgrammer->Setstatus(4, 1, PASS);
    m().CProgrammer->Setstatus(1, 6, PASS);
    EXPECT_EQ(status(4, 1), 0);
    EXPECT_EQ(response(1, -1), 0);
    // Programmers 0..P+1 and sockets 0..5 are in the tables, but carry nothing.
    m().CProgrammer->Setstatus(3, 5, PASS);
    EXPECT_EQ(status(3, 5), PASS);
    // A new count clears every table.
    m().CProgrammer->SetMaxSockets(2);
    EXPECT_EQ(status(1, 2), 0);
    EXPECT_EQ(reported(1, 2), 0);
}

TEST_F(HandshakeTest, PollReadsOneProgrammerInTurnAtMostOncePerInterval) {
    machine(3);
    // Neither file: each read clears a job-loaded answer.
    for (int n = 1; n <= 3; ++n) tables().set_status(n, 1, JOB_LOADED_PROM);
    std::vector<int> order;
    auto poll = [&] {
        m().M_Pexo.poll_next_programmer();
        for (int n = 1; n <= 3; ++n)
            if (status(n, 1) == EMPTY) {
                order.push_back(n);
                tables().set_status(n, 1, JOB_LOADED_PROM);
            }
    };
    poll();
    clock.advance(100);
    poll();  // not more than 100 ms yet
    clock.advance(1);
    poll();
    clock.advance(101);
    poll();
    clock.advance(101);
    poll();
    clock.advance(500);
    poll();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 1, 2}));
    EXPECT_EQ(tables().poll_programmer, 2);

    // A turn outside the programmers starts at 1 again.
    tables().poll_programmer = 7;
    clock.advance(101);
    order.clear();
    poll();
    EXPECT_EQ(order, std::vector<int>{1});
}

TEST_F(HandshakeTest, PollAllReadsEveryProgrammer) {
    machine(3);
    for (int n = 1; n <= 3; ++n) tables().set_status(n, 1, JOB_LOADED_PROM);
    write_file(host(2).command_file(), "CONTINUE\r\n");
    EXPECT_EQ(m().M_Pexo.poll_all_programmers(), 0);
    EXPECT_EQ(status(1, 1), EMPTY);
    EXPECT_EQ(status(2, 1), PROGRAMMING);
    EXPECT_EQ(status(3, 1), EMPTY);
}

TEST_F(HandshakeTest, ReportNamesAreMatchedWithoutRegardToCase) {
    machine(1);
    fs::remove_all(host(1).dir().parent_path());
    const fs::path upper = m().paths.to_native("M:\\PROG1\\HANDSHAK");
    fs::create_directories(upper);
    write_file(upper / "REMOTE.RPT", "PASS 1\r\n");
    tables().set_status(1, 1, PROGRAMMING);
    m().M_Pexo.read_report(1);
    EXPECT_EQ(status(1, 1), PASS);
    EXPECT_EQ(m().CProgrammer->sendCommand(1, "CONTINUE"), VB_TRUE);
    EXPECT_EQ(read_file(upper / "remote.bat"), "CONTINUE\r\n");
}

TEST_F(HandshakeTest, AReportTooLargeForOneIsNotReadAndSaidOnce) {
    install_event_log(dir.path());  // the faults met here go to the event log
    machine(1);
    std::vector<std::string> said;
    m().diag = [&](const std::string& line) { said.push_back(line); };
    tables().set_status(1, 1, PROGRAMMING);
    host(1).write_report("PASS 1\r\n" + std::string(mod::M_Pexo::kReportLimit, ' '));
    m().M_Pexo.read_report(1);
    m().M_Pexo.read_report(1);
    EXPECT_EQ(status(1, 1), PROGRAMMING);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("programmer 1, "), std::string::npos) << said[0];
    EXPECT_NE(said[0].find("remote.rpt is too large (over 64 KiB) and is not read"), std::string::npos) << said[0];

    host(1).write_report("PASS 1\r\n");
    m().M_Pexo.read_report(1);
    EXPECT_EQ(status(1, 1), PASS);
}

// A report that is there and cannot be read (no permission) is told by name, with what is wrong
// with it, once and not at every poll, and read as soon as it can be. Before, every poll passed
// it by without a word.
TEST_F(HandshakeTest, AReportThatCannotBeReadIsToldOnce) {
    install_event_log(dir.path());
    machine(1);
    std::vector<std::string> said;
    m().diag = [&](const std::string& line) { said.push_back(line); };
    tables().set_status(1, 1, PROGRAMMING);
    host(1).write_report("PASS 1\r\n");
    const fs::path report = host(1).dir() / "remote.rpt";
    // Everything else open to anyone; the report to nobody. Root reads it anyway: the polls run
    // as an unprivileged user.
    for (const auto& e : fs::recursive_directory_iterator(dir.path()))
        fs::permissions(e.path(), e.is_directory() ? fs::perms::all
                                                   : fs::perms::all & ~fs::perms::owner_exec & ~fs::perms::group_exec &
                                                         ~fs::perms::others_exec);
    fs::permissions(dir.path(), fs::perms::all);
    fs::permissions(report, fs::perms::none);
    const bool root = ::geteuid() == 0;
    if (root) ::setfsuid(65534);
    m().M_Pexo.read_report(1);
    m().M_Pexo.read_report(1);
    if (root) ::setfsuid(0);
    EXPECT_EQ(status(1, 1), PROGRAMMING);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0], "Report of programmer 1 not read, its results are not taken: " +
                           printable_bytes(report.string()) + ": Permission denied");

    fs::permissions(report, fs::perms::owner_read | fs::perms::owner_write);
    m().M_Pexo.read_report(1);
    EXPECT_EQ(status(1, 1), PASS);
}

// Something else than a file in the place of a programmer's result file is never read and takes
// no chip out of a socket; it is told by name, with what it is, once while it stands there, and a
// report in its place is read again. Before, the polls passed it by without a word, and the socket
// waited for its result untold.
TEST_F(HandshakeTest, AResultFileThatIsNoFileIsToldOnce) {
    install_event_log(dir.path());
    machine(1);
    std::vector<std::string> said;
    m().diag = [&](const std::string& line) { said.push_back(line); };
    const fs::path report = host(1).dir() / "remote.rpt";
    for (const NotAFile kind : every_kind_of_not_a_file()) {
        SCOPED_TRACE(name_of(kind));
        fs::remove_all(report);
        if (!make_not_a_file(kind, report)) continue;
        said.clear();
        tables().set_status(1, 1, PROGRAMMING);
        tables().set_reported(1, 1, 0);  // a command went out: a result is awaited
        for (int poll = 0; poll < 3; ++poll) m().M_Pexo.read_report(1);
        EXPECT_EQ(status(1, 1), PROGRAMMING);
        ASSERT_EQ(said.size(), 1u);
        std::string bytes;
        const int err = file_calls::read(report, bytes, mod::M_Pexo::kReportLimit);
        EXPECT_EQ(said[0], "Report of programmer 1 not read, no result of it is taken while it stands there: " +
                               printable_bytes(report.string()) + ": " +
                               file_error(err == EISDIR ? EISDIR : EINVAL, report).description);
        fs::remove_all(report);
        host(1).write_report("PASS 1\r\n");
        m().M_Pexo.read_report(1);
        EXPECT_EQ(status(1, 1), PASS);
        fs::remove(report);
    }
}

// A share directory that has not changed for a while keeps its listing between polls, so a
// poll asks only for what can have changed; every change of its names is still seen.
TEST_F(HandshakeTest, AKeptListingSeesEveryChangeOfTheDirectory) {
    machine(1);
    const fs::path d = host(1).dir();
    auto settle = [&] { fs::last_write_time(d, fs::file_time_type::clock::now() - std::chrono::hours(1)); };
    write_file(d / "Remote.Rpt", "PASS 1\r\n");
    settle();
    tables().set_status(1, 1, PROGRAMMING);
    m().M_Pexo.read_report(1);
    EXPECT_EQ(status(1, 1), PASS);

    // Nothing expected: the directory's stamp and the report's length, nothing more.
    const uint64_t before = file_calls::made();
    m().M_Pexo.read_report(1);
    EXPECT_EQ(file_calls::made() - before, 2u);

    // The same name with new contents.
    tables().set_reported(1, 1, 0);
    write_file(d / "Remote.Rpt", "FAIL 27\r\n");
    m().M_Pexo.read_report(1);
    EXPECT_EQ(status(1, 1), FAIL);

    // Another name: the report gone, the host working on a command in capitals.
    settle();
    m().M_Pexo.read_report(1);
    fs::remove(d / "Remote.Rpt");
    write_file(d / "REMOTE.BAT", "CONTINUE\r\n");
    m().M_Pexo.read_report(1);
    EXPECT_EQ(status(1, 1), PROGRAMMING);
    EXPECT_EQ(m().M_Pexo.handshake_state(1), 2);
    fs::remove(d / "REMOTE.BAT");
    EXPECT_EQ(m().M_Pexo.handshake_state(1), 1);
}

}  // namespace
