/*
 * Drives chip insertions and removals through the programmer interface and checks the socket
 * statuses, the handshake files, the site clocks and the counters. An insertion loads a socket
 * and, once the site may start, the old report is deleted, CONTINUE is written and the loaded
 * sockets go to PROGRAMMING; the answer comes in through read_report, and a removal empties the
 * socket. The display tests cover the copying of statuses between the interface tables and the
 * sites. The last fixture takes away the host's directory so that the start command cannot be
 * written.
 */
#include "EventLogRows.h"
#include "ProgrammerFixture.h"
#include "areas/CStdNok.h"
#include "RecordingCanvas.h"

namespace {

namespace fs = std::filesystem;

class InsertionTest : public ProgrammerTest {
protected:
    // Socket counts that the job counters received for programmer p, socket k.
    int32_t socket_count(int p, int k, ResultClass c) {
        return m().CStdJob->Statistic.socket_record().counter(k, c, p);
    }
    void insert(int p, int k) { m().MProgInterface.insert_chip(static_cast<int16_t>(p), static_cast<int16_t>(k)); }
    void remove(int p, int k) { m().MProgInterface.remove_chip(static_cast<int16_t>(p), static_cast<int16_t>(k)); }
};

TEST_F(InsertionTest, OneSocketSiteStartsAtOnceAndIsEmptiedOnRemoval) {
    machine(2);
    host(1).write_report("PASS 1\r\n");  // left from the chip before
    insert(1, 1);
    EXPECT_EQ(host(1).command(), "CONTINUE\r\n");
    EXPECT_FALSE(host(1).report_present()) << "the old report is deleted before the start";
    EXPECT_EQ(status(1, 1), PROGRAMMING);
    EXPECT_EQ(reported(1, 1), 0);
    EXPECT_EQ(site(1).clock_state(), ProgrammerSite::kClockRunning);
    EXPECT_EQ(socket_count(1, 1, ResultClass::Count), 1) << "the insertion is counted";

    // Time has to pass here, or the programming time of 0 after the removal would prove nothing
    // about a reset.
    clock.advance(4000);
    host(1).answer({"PASS 1"});
    m().M_Pexo.read_report(1);
    EXPECT_EQ(status(1, 1), PASS);

    remove(1, 1);
    EXPECT_EQ(status(1, 1), EMPTY);
    EXPECT_FALSE(host(1).report_present());
    EXPECT_EQ(site(1).GetPTime(), 0);
    EXPECT_EQ(socket_count(1, 1, ResultClass::Pass), 1) << "the result code goes to the counters with the removal";
    m().M_Pexo.read_report(1);
    EXPECT_EQ(status(1, 1), EMPTY);
    EXPECT_EQ(host(1).taken, std::vector<std::string>{"CONTINUE\r\n"});
    EXPECT_FALSE(host(2).command());
}

// A four-socket site waits as site_in_filling while a socket is empty and more chips may come.
// Once the input is exhausted it starts with what it has: sockets 1 to 3 give the mask 1 + 2 + 4 =
// 7, and socket 4 stays EMPTY.
TEST_F(InsertionTest, FourSocketSiteIsFilledBeforeItStarts) {
    machine(2, {2});
    for (int k = 1; k <= 3; ++k) {
        insert(2, k);
        EXPECT_FALSE(host(2).command()) << k;
        EXPECT_EQ(m().MProgInterface.site_in_filling, 2);
    }
    EXPECT_EQ(statuses(2), (std::vector<int16_t>{NOT_TESTED, NOT_TESTED, NOT_TESTED, EMPTY}));
    EXPECT_EQ(site(2).clock_state(), ProgrammerSite::kClockStopped);

    // The input runs out: the supply check re-evaluates the site in filling.
    m().run.input_exhausted = VB_TRUE;
    // With socket 0 no chip is taken out, yet the call still runs the check that starts the
    // waiting site.
    m().CProgrammer->RemoveChip(2, 0);
    EXPECT_EQ(host(2).command(), "CONTINUE 7\r\n");
    EXPECT_EQ(m().MProgInterface.site_in_filling, 0);
    EXPECT_EQ(statuses(2), (std::vector<int16_t>{PROGRAMMING, PROGRAMMING, PROGRAMMING, EMPTY}));
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(reported(2, k), 0);
    EXPECT_EQ(site(2).clock_state(), ProgrammerSite::kClockRunning);
}

// Socket k adds 2^(k-1) to the number after CONTINUE when it holds a chip to program. Sockets 1, 3
// and 4 give 1 + 4 + 8 = 13: a socket out of use neither holds up the start nor enters the mask.
// In the last case socket 2 is loaded beforehand and socket 4 by the insertion, so 2 + 8 = 10, and
// few_chips_left lets the site start with sockets 1 and 3 empty.
TEST_F(InsertionTest, StartMaskNamesTheLoadedSockets) {
    struct Case {
        const char* what;
        std::vector<int16_t> before;  // sockets 1..4
        std::vector<int> inserted;
        bool no_more_chips;
        const char* command;
    };
    const std::vector<Case> cases{
        {"four loaded", {0, 0, 0, 0}, {1, 2, 3, 4}, false, "CONTINUE 15\r\n"},
        {"socket 2 out of use", {0, DISABLED_9, 0, 0}, {1, 3, 4}, false, "CONTINUE 13\r\n"},
        {"few chips left", {0, NOT_TESTED, 0, 0}, {4}, true, "CONTINUE 10\r\n"},
    };
    for (const auto& c : cases) {
        machine(1, {1});
        set_statuses(1, c.before);
        m().run.few_chips_left = vb(c.no_more_chips);
        for (int k : c.inserted) insert(1, k);
        EXPECT_EQ(host(1).command(), c.command) << c.what;
    }
}

// From tray to tray, a search that found no chip lets a part-filled site start: sockets 1 and 2
// give 1 + 2 = 3.
TEST_F(InsertionTest, TraysToTraysStartsWhenTheLastSearchFoundNoChip) {
    machine(1, {1});
    m().PackageTable.set(101, 0);
    m().run.input_tray_chip_found = VB_TRUE;
    insert(1, 1);
    EXPECT_FALSE(host(1).command());
    m().run.input_tray_chip_found = VB_FALSE;
    insert(1, 2);
    EXPECT_EQ(host(1).command(), "CONTINUE 3\r\n");
    m().PackageTable.set(101, 4);  // tubes to trays: the tray search does not count
    set_statuses(1, {EMPTY, EMPTY, EMPTY, EMPTY});
    // The first start left its command file behind; it has to go, or the last check would meet the
    // old command.
    fs::remove(host(1).command_file());
    insert(1, 1);
    EXPECT_FALSE(host(1).command());
}

// Site 17 belongs to programmer 1 and is replaced by one row of two sockets. Socket 2 is filled
// first to show that it does not set off the start, and the command carries no mask, unlike that
// of a four-socket site.
TEST_F(InsertionTest, SiteWithTwoOrThreeSocketsStartsLikeAOneSocketSite) {
    machine(1);
    auto two = std::make_unique<CStdNok>(m());
    two->SetArrayRows(1);
    two->SetArrayCols(2);
    two->SetWhichArray(17);
    m().sites[17] = std::move(two);
    insert(1, 2);
    EXPECT_FALSE(host(1).command()) << "socket 1 still waits for a chip";
    insert(1, 1);
    EXPECT_EQ(host(1).command(), "CONTINUE\r\n");
    EXPECT_EQ(status(1, 1), PROGRAMMING);
}

// A socket with a tested chip, an empty one with chips still to come and one in FAIL_255 each keep
// the site from starting, so three freshly loaded sockets are not enough at the end. A DISABLED_9
// socket, by contrast, is passed over.
TEST_F(InsertionTest, FourSocketReportStaysWhileTheChipsAreTakenOut) {
    machine(1, {1});
    for (int k = 1; k <= 4; ++k) insert(1, k);
    host(1).answer({"PASS 1", "FAIL 27", "PASS 1", "FAIL 255"});
    m().M_Pexo.read_report(1);
    ASSERT_EQ(statuses(1), (std::vector<int16_t>{PASS, FAIL, PASS, FAIL_255}));

    remove(1, 1);
    remove(1, 2);
    EXPECT_TRUE(host(1).report_present());
    EXPECT_EQ(m().MProgInterface.site_in_filling, 1);
    remove(1, 4);
    EXPECT_EQ(status(1, 4), FAIL_255) << "a FAIL_255 socket keeps its status through a removal";
    EXPECT_EQ(socket_count(1, 2, ResultClass::Verify), 1);

    insert(1, 1);
    insert(1, 2);
    EXPECT_FALSE(host(1).command()) << "socket 3 still holds its chip";
    remove(1, 3);
    EXPECT_FALSE(host(1).command()) << "socket 3 is empty but more chips come";
    insert(1, 3);
    EXPECT_FALSE(host(1).command()) << "socket 4 is neither loaded nor empty";
}

// A removal can start a site too. Socket 4 gives up its tested chip, nothing remains to fill it,
// and the three untested chips start within the same call.
TEST_F(InsertionTest, RemovalWithNoMoreChipsToComeStartsTheLoadedSockets) {
    machine(1, {1});
    m().run.input_exhausted = VB_TRUE;
    set_statuses(1, {NOT_TESTED, NOT_TESTED, NOT_TESTED, PASS});
    host(1).write_report("PASS 1\r\nPASS 1\r\nPASS 1\r\nPASS 1\r\n");
    remove(1, 4);
    EXPECT_EQ(host(1).command(), "CONTINUE 7\r\n");
    EXPECT_FALSE(host(1).report_present()) << "the old report is deleted before the start";
    EXPECT_EQ(statuses(1), (std::vector<int16_t>{PROGRAMMING, PROGRAMMING, PROGRAMMING, EMPTY}));
    EXPECT_EQ(m().MProgInterface.site_in_filling, 0);
    EXPECT_EQ(site(1).clock_state(), ProgrammerSite::kClockRunning);
}

// On a one-socket site in use, a removal empties the socket and deletes the report. With the
// programmer out of use it must do neither.
TEST_F(InsertionTest, ProgrammerOutOfUseIgnoresRemovals) {
    machine(1);
    set_statuses(1, {ERROR_VACUUM, DISABLED_9, DISABLED_9, DISABLED_9});
    host(1).write_report("PASS 1\r\n");
    remove(1, 1);
    EXPECT_EQ(status(1, 1), ERROR_VACUUM);
    EXPECT_TRUE(host(1).report_present());
}

// Programmer 3 does not exist on a machine of one, and sockets 5 and 9 lie above the four table
// entries of a programmer. These calls must leave the statuses and the command file alone.
TEST_F(InsertionTest, BadIndexesEndTheRoutineButTheCountersGoOn) {
    install_event_log(dir.path());  // the faults met here go to the event log
    claim_diag("M_Pexo.insert_chip: programmer 3 outside");
    claim_diag("M_Pexo.insert_chip: socket 5 outside");
    claim_diag("M_Pexo.remove_chip: socket 9 outside");
    machine(1);
    insert(3, 1);
    insert(1, 5);
    remove(1, 9);
    EXPECT_FALSE(host(1).command());
    EXPECT_EQ(statuses(1), (std::vector<int16_t>{EMPTY, EMPTY, EMPTY, EMPTY}));
    // Without the programmer object the job counters still hear of the chip.
    m().CProgrammer.reset();
    insert(1, 1);
    EXPECT_EQ(socket_count(1, 1, ResultClass::Count), 1);
}

// In simulation the start sets statuses and clock as usual but neither writes a command nor
// deletes the report. PASS is set by hand below, since no answer is read.
TEST_F(InsertionTest, InProgrammerSimulationNoFileIsTouched) {
    machine(1, {1}, true);
    host(1).write_report("PASS 1\r\n");
    for (int k = 1; k <= 4; ++k) insert(1, k);
    EXPECT_EQ(statuses(1), (std::vector<int16_t>{PROGRAMMING, PROGRAMMING, PROGRAMMING, PROGRAMMING}));
    EXPECT_FALSE(host(1).command());
    EXPECT_TRUE(host(1).report_present());
    EXPECT_EQ(site(1).clock_state(), ProgrammerSite::kClockRunning);
    set_statuses(1, {PASS, PASS, PASS, PASS});
    remove(1, 1);
    EXPECT_TRUE(host(1).report_present());
    EXPECT_EQ(status(1, 1), EMPTY);
    EXPECT_FALSE(std::filesystem::exists(dir / "1")) << "nor the simulation's own handshake directory";
}

// --- display and copies between the programmer interface and the sites ---------------------

class DisplayTest : public ProgrammerTest {
protected:
    // display_programmer tells which site is shown. The caller counts sockets up from 1 until it
    // gets -1; when that comes with the last socket of a site, display_programmer has already
    // moved on and the count begins again at 1.
    int16_t show(int socket) { return m().MProgInterface.show_next_socket(pic, static_cast<int16_t>(socket)); }
    RecordingCanvas pic;
};

TEST_F(DisplayTest, EachSiteIsShownInTurnUntilItsLastSocket) {
    machine(2, {2});
    set_statuses(1, {PASS, 0, 0, 0});
    set_statuses(2, {PROGRAMMING, FAIL_CONTINUITY, NOT_PRESENT, FAIL_255});
    EXPECT_EQ(show(1), -1) << "the one socket of site 1 is its last";
    EXPECT_EQ(site(1).Getstatus(1), PASS);
    EXPECT_EQ(tables().display_programmer, 2);
    EXPECT_EQ(show(1), PROGRAMMING);
    EXPECT_EQ(show(2), FAIL_CONTINUITY);
    EXPECT_EQ(show(3), 0) << "nothing shown for NOT_PRESENT";
    EXPECT_EQ(show(4), -1);
    EXPECT_EQ(site(2).Getstatus(3), EMPTY);
    EXPECT_EQ(site(2).Getstatus(4), EMPTY) << "nothing shown for FAIL_255";
    EXPECT_EQ(tables().display_programmer, 1);
    // The three boxes are PASS on site 1 and PROGRAMMING and FAIL_CONTINUITY on site 2.
    EXPECT_EQ(pic.only({"box"}).size(), 3u);

    // A socket above the site's sockets stops the caller without moving on.
    EXPECT_EQ(show(2), -1);
    EXPECT_EQ(tables().display_programmer, 1);
}

// One FAIL_16 is enough: showing socket 1 of site 2 turns its untested, passed and empty sockets
// to DISABLED_9 too, in the tables and on the site. On the one-socket site 1 the entries 2 to 4
// keep their 0.
TEST_F(DisplayTest, AnswerToQuitTakesTheWholeProgrammerOutOfUse) {
    machine(2, {2});
    set_statuses(1, {FAIL_16, 0, 0, 0});
    set_statuses(2, {FAIL_16, NOT_TESTED, PASS, EMPTY});
    EXPECT_EQ(show(1), -1);
    EXPECT_EQ(statuses(1), (std::vector<int16_t>{DISABLED_9, 0, 0, 0}));
    EXPECT_EQ(site(1).Getstatus(1), DISABLED_9);
    EXPECT_EQ(show(1), 0);
    EXPECT_EQ(statuses(2), (std::vector<int16_t>{DISABLED_9, DISABLED_9, DISABLED_9, DISABLED_9}));
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(site(2).Getstatus(k), DISABLED_9);
}

// Both cases return -1; the difference is whether display_programmer advances. A site object with
// no rows and columns set keeps it at 1, a missing one lets it go on to 2.
TEST_F(DisplayTest, SiteWithoutSocketsHoldsTheDisplay) {
    machine(2);
    m().sites[17] = std::make_unique<CStdNok>(m());
    EXPECT_EQ(show(1), -1);
    EXPECT_EQ(tables().display_programmer, 1);
    // A programmer without a site is passed over.
    m().sites[17].reset();
    EXPECT_EQ(show(1), -1);
    EXPECT_EQ(tables().display_programmer, 2);
}

// Here the sites are the source and the tables the target, the reverse of the display. Entries
// beyond a site's sockets become NOT_PRESENT, and FAIL also sets the response and the reported
// code to 26.
TEST_F(DisplayTest, StatusesAreCopiedFromTheSites) {
    machine(2, {2});
    site(1).Setstatus(1, PASS);
    for (int k = 1; k <= 4; ++k) site(2).Setstatus(k, static_cast<int16_t>(k == 2 ? DISABLED_9 : FAIL));
    m().MProgInterface.sync_status_from_areas();
    EXPECT_EQ(statuses(1), (std::vector<int16_t>{PASS, NOT_PRESENT, NOT_PRESENT, NOT_PRESENT}));
    EXPECT_EQ(statuses(2), (std::vector<int16_t>{FAIL, DISABLED_9, FAIL, FAIL}));
    EXPECT_EQ(response(2, 1), 26);
    EXPECT_EQ(reported(2, 1), 26);
    EXPECT_EQ(m().MProgInterface.set_status(2, 1, ERROR_VACUUM), 0);
    EXPECT_EQ(status(2, 1), ERROR_VACUUM);
}

}  // namespace

namespace {

class StartNotWrittenTest : public InsertionTest {
protected:
    bool logged(const std::string& event, const std::string& comment) {
        for (const auto& row : event_log_rows(dir.path()))
            if (row.first == event && row.second == comment) return true;
        return false;
    }
};

// The share of a programmer is gone: its start command cannot be written. The chips it holds
// stay in their sockets as ERROR, the programmer takes no more chips, and the operator hears of
// it once, in a message and in the event log.
TEST_F(StartNotWrittenTest, TheChipsStayAsErrorAndTheOperatorIsToldOnce) {
    claim_diag("M_Pexo.write_command: ");
    machine(2, {2});
    with_event_log();
    const std::string told = "Programmer 1: the command file could not be written:\rM:\\prog1\\handshak\\remote.bat (" +
                             host(1).command_file().string() + ")";
    fs::remove_all(host(1).dir());
    op.expect(told, 1);
    insert(1, 1);
    EXPECT_EQ(status(1, 1), ERROR_11);
    EXPECT_EQ(site(1).Getstatus(1), ERROR_11) << "the deck shows it too";
    EXPECT_EQ(site(1).clock_state(), ProgrammerSite::kClockStopped);
    EXPECT_TRUE(logged("Programmer 1: command not written: M:\\prog1\\handshak\\remote.bat", "Error"));
    // No read takes the chip out of its socket, and the programmer is never loaded again.
    m().M_Pexo.read_report(1);
    m().M_Pexo.poll_all_programmers();
    EXPECT_EQ(status(1, 1), ERROR_11);
    // A further command that fails is not told again.
    EXPECT_EQ(m().CProgrammer->sendCommand(1, "QUIT"), VB_FALSE);

    // A four-socket site: its loaded chips stay as ERROR, its empty sockets are out of use.
    fs::remove_all(host(2).dir());
    op.expect("Programmer 2: the command file could not be written:", 1);
    // Neither insertion fails, because nothing is written until the exhausted input starts the
    // site. The message is held back per programmer, so programmer 2 gets its own although
    // programmer 1 has had one.
    insert(2, 1);
    insert(2, 2);
    EXPECT_EQ(m().MProgInterface.site_in_filling, 2);
    m().run.input_exhausted = VB_TRUE;
    m().CProgrammer->RemoveChip(2, 0);
    EXPECT_EQ(statuses(2), (std::vector<int16_t>{ERROR_11, ERROR_11, DISABLED_9, DISABLED_9}));
    EXPECT_EQ(m().MProgInterface.site_in_filling, 0);

    // Once the share is back a command is written, and a later failure is told again.
    fs::create_directories(host(1).dir());
    EXPECT_EQ(m().CProgrammer->sendCommand(1, "QUIT"), VB_TRUE);
    fs::remove_all(host(1).dir());
    op.expect(told, 1);
    EXPECT_EQ(m().CProgrammer->sendCommand(1, "QUIT"), VB_FALSE);
}

}  // namespace
