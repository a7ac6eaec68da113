// A lot of the bundled order runs in a child process, started as the program starts (start
// window, set-up window, run window), and the child is killed at random moments. After each
// kill the files on disk are whole and count no chip twice; the next child restarts with the
// program's own start sequence, continues the lot and finally runs it to its end.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include "DeliveryChecks.h"
#include "DemoDirectory.h"
#include "FixedPlace.h"
#include "TestMachine.h"
#include "areas/AreaTypes.h"
#include "areas/CArray.h"
#include "areas/ProgrammerSite.h"
#include "core/Canvas.h"
#include "core/Operator.h"
#include "core/PackageRecords.h"
#include "core/SettingsFile.h"
#include "devices/Cgantry.h"
#include "devices/LotJournal.h"
#include "machine/StartWindow.h"
#include "jobs/CStdJob.h"
#include "jobs/ShareFiles.h"
#include "jobs/StatRecords.h"
#include "platform/ProfileFile.h"
#include "programmers/CProgrammer.h"
#include "run/ProductionLoop.h"
#include "setup/SetupWindow.h"

namespace {

namespace fs = std::filesystem;

constexpr int kKills = 6;
constexpr int kInputChips = 48;  // the demo's input tray, 12 x 4

// The operator of the child: answers every prompt by what it asks, as an operator who wants
// the lot to go on would.
class LotOperator final : public Operator {
public:
    explicit LotOperator(bool lot_begun) : lot_begun_(lot_begun) {}
    void open(const Prompt& p) override {
        const auto asks = [&](const char* text) { return p.text.find(text) != std::string::npos; };
        button_ = 1;  // OK, and Yes
        if (asks("Restart Programmers?") || asks("You have loaded a different Package File.") ||
            asks("Clear only when you have Problems"))
            button_ = 2;
        if (asks("NO, continue last Lot.") && lot_begun_) button_ = 2;
    }
    int poll_button() override { return button_; }
    void close() override { button_ = 0; }

private:
    bool lot_begun_;
    int button_ = 0;
};

using delivery_checks::removed_chips;

// The chip a child stops for its kill with: the ordinal-th of its kind that the gantry takes up,
// in a site area (0: any) at a socket from min_socket on.
struct KillAt {
    enum Kind {
        lifted_to_be_seated_again,
        failed_carried_out,
        given_up,  // a failed chip carried out of the socket its pick gave up (DISABLED_9)
    } kind = lifted_to_be_seated_again;
    int16_t area = 0, min_socket = 1;
    int ordinal = 1;

    std::string text() const {
        return std::to_string(kind) + " " + std::to_string(area) + " " + std::to_string(min_socket) + " " +
               std::to_string(ordinal);
    }
    static std::optional<KillAt> read(const std::string& text) {
        KillAt k;
        int kind = 0;
        if (std::sscanf(text.c_str(), "%d %hd %hd %d", &kind, &k.area, &k.min_socket, &k.ordinal) != 4)
            return std::nullopt;
        k.kind = static_cast<Kind>(kind);
        return k;
    }
    // The chip just taken up out of a socket is one of them: back to its socket, or a failed one
    // carried out of it (of a socket the pick gave up).
    bool chooses(Machine& mm) const {
        const RunState& r = mm.run;
        if ((area != 0 && r.from_area != area) || r.from_pos < min_socket) return false;
        const bool back = r.goto_area == r.from_area && r.goto_pos == r.from_pos;
        if (kind == lifted_to_be_seated_again) return back;
        const int16_t cup = mm.gantry->cup_status(1);
        if (back || (cup != FAIL && cup != FAIL_CONTINUITY)) return false;
        return kind == failed_carried_out ||
               mm.sites[static_cast<size_t>(r.from_area)]->Getstatus(r.from_pos) == DISABLED_9;
    }
};

class KillLotTest : public MachineTest {
protected:
    KillLotTest() {
        install_demo(dir.path());
        // In service mode the set-up window keeps the programmer simulation of the start-up.
        profile::write(dir / "winorvel.ini", "Orvel", "ServiceMode", "TRUE");
    }

    // A file a child writes for the test (or for the next child) to read. The child writes it
    // whole (write_file_whole): the test acts on one the moment it is there, and a kill may come
    // at any moment of the child's writes.
    fs::path marker(const char* name) { return dir / name; }
    int run_child(const char* marker_name, int delay_ms);
    // Runs a child until it has told that many chips delivered, then kills it.
    void run_child_until_delivered(int chips);
    int kills = 0;
    int last_run_ms = 0;  // of the last child that ran to its own end, from its marker
    // The child kills itself at the first moment of its run when this holds.
    std::function<bool(Machine&)> kill_when;

    // The program from its start window to the end of the lot; exits 0 once the lot has ended.
    [[noreturn]] void child() {
        VirtualClock c;
        c.jump_to_deadlines = true;
        Pump p(c);
        LotOperator o(fs::exists(marker("begun")));
        Machine mm(MachineEnv{c, p, o, dir.path()});
        mm.diag = [](const std::string&) {};
        FixedPlace place;
        StartWindow start(mm);
        start.load(place);
        MachineTimer begun;
        begun.interval = 1;
        begun.handler = [&] {
            if (mm.run.RunCycle == 0) return;
            // The counters as the lot found them: what a power loss may leave of the file.
            if (const fs::path sts = share::native(mm, mm.CStdJob->Statistic.socket_file());
                !fs::exists(marker("counters.path")) && fs::exists(sts)) {
                write_file_whole(marker("counters.before"), read_file(sts));
                write_file_whole(marker("counters.path"), sts.string());
            }
            write_file_whole(marker("begun"), "");
            p.enable(begun, false);
        };
        p.add(begun);
        // What the child has delivered, as it goes: the restart must know at least that much.
        MachineTimer count;
        count.interval = 100;
        int32_t counted = -1;
        count.handler = [&] {
            if (!mm.run.run_loop_active) return;
            const int32_t delivered = mm.lot.chips_done + mm.lot.chips_failed;
            if (delivered == counted) return;
            counted = delivered;
            write_file_whole(marker("delivered"), std::to_string(delivered));
        };
        p.add(count);
        p.enable(count, true);
        MachineTimer killed;
        killed.interval = 1;
        killed.handler = [&] {
            if (kill_when && mm.run.run_loop_active && kill_when(mm)) ::kill(getpid(), SIGKILL);
        };
        p.add(killed);
        p.enable(killed, true);
        // A lot that has delivered no chip for half an hour of machine time has stalled: the run
        // window's Stop, pressed as often as ends any run, ends the child.
        bool stalled = false;
        int32_t last_delivered = -1;
        int idle_minutes = 0;
        MachineTimer stall;
        stall.interval = 60000;
        stall.handler = [&] {
            const int32_t delivered = mm.lot.chips_done + mm.lot.chips_failed;
            idle_minutes = delivered == last_delivered ? idle_minutes + 1 : 0;
            last_delivered = delivered;
            if (idle_minutes < 30 || !mm.run.run_loop_active) return;
            stalled = true;
            for (int i = 0; i < 7; ++i) mm.Frunning.SSCommand2_Click();
        };
        p.add(stall);
        p.enable(stall, true);
        mm.show_setup_window = [&] {
            SetupWindow s(mm);
            s.place = &place;
            s.load();
            s.activate();
            s.SSCommand1_Click(3);  // Run
            _exit(3);
        };
        // Where asked for, chips fail their contact check often, and the child stops for its kill
        // once the gantry holds one lifted to be seated again, just after the autosave noted it.
        const bool kill_when_lifted = fs::exists(marker("kill-when-lifted"));
        MachineTimer lifted;
        lifted.interval = 1;
        lifted.handler = [&] {
            if (!mm.run.run_loop_active || !delivery_checks::lifted_to_be_seated_again(mm)) return;
            mm.durable_lot.autosave();
            write_file_whole(marker("lifted"), "");
            for (;;) pause();
        };
        p.add(lifted);
        // Where asked for ("watch-sockets"), every chip the gantry takes up in a socket is written
        // down with the status it leaves with (across the children of a test); with "kill-at",
        // chips fail often, and the child stops for its kill while the gantry holds the chip chosen
        // there: each moment of its way autosaved, the last once the gantry is over the place where
        // it sets it down.
        const bool watch_sockets = fs::exists(marker("watch-sockets"));
        const std::optional<KillAt> kill_at = KillAt::read(read_file(marker("kill-at")));
        std::string picks = read_file(marker("socket-picks"));
        bool cup_was_empty = true, holding = false;
        int16_t last_area = 0, last_pos = 0;
        int chosen = 0;
        MachineTimer sockets;
        sockets.interval = 1;
        sockets.handler = [&] {
            if (!mm.run.run_loop_active) return;
            const RunState& r = mm.run;
            const int16_t cup = mm.gantry->cup_status(1);
            const bool picked = cup != EMPTY && (cup_was_empty || r.from_area != last_area || r.from_pos != last_pos);
            cup_was_empty = cup == EMPTY;
            last_area = r.from_area;
            last_pos = r.from_pos;
            if (cup == EMPTY) holding = false;
            if (picked && areas::is_site(r.from_area)) {
                picks += std::to_string(areas::programmer_of(r.from_area)) + " " + std::to_string(r.from_pos) + " " +
                         std::to_string(cup) + "\n";
                write_file_whole(marker("socket-picks"), picks);
                if (kill_at && kill_at->chooses(mm)) holding = ++chosen == kill_at->ordinal;
            }
            if (!holding) return;
            mm.durable_lot.autosave();
            if (mm.gantry->place_state() < Cgantry::PlaceState::PlaceReady) return;
            write_file_whole(marker("held"), std::to_string(r.from_area) + " " + std::to_string(r.from_pos) + " " +
                                                 std::to_string(cup));
            for (;;) pause();
        };
        p.add(sockets);
        mm.show_run_window = [&] {
            NullCanvas picture;
            RunPictureLease lease(mm, picture);
            ProductionLoop& loop = mm.Frunning;
            loop.load(picture);
            loop.activate();
            if (kill_when_lifted) {
                mm.programmers.random.seed(3);
                mm.CProgrammer->SetProzent(50);
                p.enable(lifted, true);
            }
            if (kill_at) {
                mm.programmers.random.seed(3);
                // Where a socket is to be given up, every programming fails until the kill.
                mm.CProgrammer->SetProzent(kill_at->kind == KillAt::given_up ? 0 : 50);
            }
            if (watch_sockets) p.enable(sockets, true);
            p.enable(begun, true);
            write_file_whole(marker("running"), "");
            const auto ended = [&] {
                const RunState& r = mm.run;
                return r.RunCycle == 0 && r.quantity_reached == 1 && mm.lot.chips_done >= mm.CStdJob->TotalChipsToDo();
            };
            for (int runs = 0; runs < 20 && !ended() && !stalled; ++runs) loop.SSCommand3_Click(picture);
            if (ended()) write_file_whole(marker("ended"), "");
            _exit(ended() ? 0 : 4);
        };
        start.start();
        _exit(2);
    }

    // The machine as a restart finds it on disk: the bundled settings, the order and its
    // package, and the image loaded with its counters.
    void load_from_disk() {
        restart();
        Machine& mm = m();
        mm.paths.load_drives();
        mm.program_start.read_ini_settings();
        mm.new_job();
        mm.CStdJob->ReadActJobFile();
        mm.CStdJob->set_NewJob(VB_FALSE);
        ASSERT_NE(mm.package_files.read_package_file(mm.CStdJob->Package()), 0);
        mm.core.hardware_simulation = VB_TRUE;
        ASSERT_FALSE(mm.machine_objects.create_objects());
        mm.Morvel.load_machine_image(VB_TRUE);
    }

    // Every file the lot writes is whole, and the image counts no chip twice: what left the
    // input tray is counted as done or failed or sits in a socket; missing are at most the
    // chip that was on the cup when the image was saved and one such chip of each earlier kill.
    void check_files() {
        load_from_disk();
        Machine& mm = m();
        // A chip that was on the cup when the state was noted is told as lying in no place: it is
        // one of the chips on the cup that the count below allows for.
        if (mm.durable_lot.chip_told())
            std::erase_if(op.unexpected, [](const Prompt& p) {
                return p.text.find("A Chip was on the Gantry's Cup when the Program ended.") != std::string::npos;
            });
        const size_t prompts = op.shown.size();
        const LotCounters& r = mm.lot;
        int not_tested = 0, passed = 0, failed = 0, in_sockets = 0;
        for (int t = 1; t <= mm.settings.tray_count; ++t) {
            const CArray& tray = *mm.trays[static_cast<size_t>(t)];
            for (int k = 1; k <= tray.TotalDevice(); ++k) {
                const int16_t s = const_cast<CArray&>(tray).Getstatus(k);
                not_tested += s == NOT_TESTED ? 1 : 0;
                passed += s == PASS ? 1 : 0;
                failed += s == FAIL || s == FAIL_CONTINUITY ? 1 : 0;
            }
        }
        for (int area = PROGRAMMER_1; area <= mm.settings.last_area; ++area) {
            ProgrammerSite& site = *mm.sites[static_cast<size_t>(area)];
            for (int k = 1; k <= site.TotalDevice(); ++k) {
                const int16_t s = site.Getstatus(k);
                in_sockets += s != EMPTY && s != DISABLED_9 && s != ERROR_VACUUM ? 1 : 0;
            }
        }
        // The chips the child had told as delivered before it was killed are all known, but for
        // one whose pass the kill cut short.
        if (const std::string told = read_file(marker("delivered")); !told.empty()) {
            EXPECT_GE(r.chips_done + r.chips_failed + 1, std::stoi(told))
                << "a delivered chip not known after the restart";
        }
        EXPECT_EQ(r.chips_done, passed) << "PASS chips counted and on the trays";
        EXPECT_EQ(r.chips_failed, failed) << "failed chips counted and on the FAIL tray";
        if (not_tested + passed + failed + in_sockets > 0) {
            const int taken = kInputChips - not_tested;
            const int placed = passed + failed + in_sockets;
            EXPECT_LE(placed, taken) << "a chip counted twice";
            EXPECT_LE(taken - placed, kills + 1) << "more than the chips on the cup missing";
        }
        EXPECT_EQ(op.shown.size(), prompts) << "the image loads without a message";
        // The socket counters hold every chip the image counts (they only grow from the first lot).
        if (const std::string sts = read_file(marker("counters.path")); !sts.empty()) {
            EXPECT_GE(removed_chips(read_file(sts)) - removed_chips(read_file(marker("counters.before"))),
                      r.chips_done + r.chips_failed)
                << "delivered chips missing from the socket counters";
        }

        for (const std::string& text :
             {mm.CStdJob->STATFILE(), mm.CStdJob->Statistic.socket_file(), mm.CStdJob->Statistic.STATFILE()}) {
            const fs::path p = share::native(mm, text);
            if (!fs::exists(p)) continue;
            const size_t size = fs::file_size(p);
            EXPECT_TRUE(size == JobStatRecord::kSize || size == SocketStatRecord::kSize) << p;
        }
        EXPECT_EQ(profile::read(dir / "winorvel.ini", "Orvel", "NetWorkDirectory", "?", 20), "M:");
        EXPECT_EQ(mm.CStdJob->OrderNumber(), "DEMO4711") << "the active-job file";
        const std::string lot_file = mm.CStdJob->ActJobLOT();
        if (fs::exists(share::native(mm, lot_file))) {
            EXPECT_NE(mm.MWzAdds.read_ini_value("LotInfo", "Package", "?", 40, lot_file), "?") << lot_file;
        }
    }
};

// Runs a child and kills it at a random moment after the marker came; with no delay it waits
// for the child's own end (at most two minutes). The exit status.
int KillLotTest::run_child(const char* marker_name, int delay_ms) {
    fs::remove(marker("delivered"));
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) child();
    for (int i = 0; i < 12000 && !fs::exists(marker(marker_name)); ++i) {
        if (waitpid(pid, nullptr, WNOHANG) != 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    int status = 0;
    if (delay_ms > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
        if (waitpid(pid, &status, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            kills += WIFSIGNALED(status) ? 1 : 0;
        }
        return status;
    }
    const auto from = std::chrono::steady_clock::now();
    for (int waited = 0; waitpid(pid, &status, WNOHANG) == 0; waited += 5) {
        if (waited >= 120000) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "the run did not end";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    last_run_ms = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - from).count());
    return status;
}

void KillLotTest::run_child_until_delivered(int chips) {
    fs::remove(marker("delivered"));
    const pid_t pid = fork();
    if (pid < 0) return;
    if (pid == 0) child();
    for (int i = 0; i < 24000 && waitpid(pid, nullptr, WNOHANG) == 0; ++i) {
        const std::string told = read_file(marker("delivered"));
        if (!told.empty() && std::stoi(told) >= chips) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// A power loss mid-lot may leave the socket counter file as it was when the lot began, since its
// updates are written without a flush: the restart still counts every delivered chip.
TEST_F(KillLotTest, APowerLossOfTheCounterFileLosesNoDeliveredChip) {
    constexpr int kChips = 6;
    run_child_until_delivered(kChips);
    const fs::path sts = read_file(marker("counters.path"));
    const std::string before = read_file(marker("counters.before"));
    ASSERT_FALSE(sts.empty());
    ASSERT_GE(removed_chips(read_file(sts)), kChips);
    write_file(sts, before);

    fs::remove(marker("running"));
    ASSERT_TRUE(WIFEXITED(run_child("running", 0)));
    check_files();
    ASSERT_TRUE(fs::exists(marker("ended")));
    const LotCounters& r = m().lot;
    EXPECT_GE(removed_chips(read_file(sts)) - removed_chips(before), r.chips_done + r.chips_failed)
        << "delivered chips missing from the counters";
}

// A kill while the gantry holds a chip that failed its contact check, lifted out of its socket to
// be seated again (the programmer interface is not told that it left), just after the autosave
// noted that moment: the restart tells the chip as on the cup and finds its socket empty, the
// socket counter file counts it out of its socket once, and the continued lot ends with every chip
// taken from the input on an output or told. Before, the image kept the chip in its socket while
// the journal held it on the cup, and the continued lot seated it again and counted it.
TEST_F(KillLotTest, AKillWhileAChipIsLiftedToBeSeatedAgainLeavesItInOnePlace) {
    write_file(marker("kill-when-lifted"), "");
    fs::remove(marker("running"));
    run_child("lifted", 1);
    ASSERT_TRUE(fs::exists(marker("lifted"))) << "no chip was lifted to be seated again";
    ASSERT_EQ(kills, 1);
    fs::remove(marker("kill-when-lifted"));
    check_files();
    const std::optional<lot_journal::ChipInHand> hand = m().durable_lot.chip_told();
    ASSERT_TRUE(hand) << "the chip on the cup not told";
    ASSERT_TRUE(areas::is_site(hand->area));
    EXPECT_EQ(m().sites[static_cast<size_t>(hand->area)]->Getstatus(hand->position), EMPTY)
        << "the chip told kept in its socket";
    const std::string sts = read_file(marker("counters.path"));
    ASSERT_FALSE(sts.empty());
    const int32_t before = removed_chips(read_file(marker("counters.before")));
    const auto counted = [&] { return m().lot.chips_done + m().lot.chips_failed; };
    EXPECT_EQ(delivery_checks::taken_from_input(m()), counted() + delivery_checks::deck_of(m()).in_sockets + 1)
        << "each chip in one place";
    EXPECT_EQ(removed_chips(read_file(sts)) - before, counted() + 1);
    if (HasFailure()) return;

    ASSERT_TRUE(WIFEXITED(run_child("running", 0)));
    ASSERT_TRUE(fs::exists(marker("ended")));
    check_files();
    EXPECT_EQ(delivery_checks::taken_from_input(m()), counted() + 1) << "a chip counted that the operator took out";
    EXPECT_EQ(removed_chips(read_file(sts)) - before, counted() + 1);
}

// A lot through the marker shuttle, the serial laser marking (the job's package and the lot file an
// earlier lot left say so): the program is killed while a marked chip lies alone in the shuttle's
// cup 2, cup 1 empty. The next start finds the chip there and continues the lot, which takes it out
// to its output and runs to its end, every chip counted once. Before, the continued lot never moved
// again: the shuttle stood at neither of its get-chip positions and the gantry waited for ever to
// set its next chip down in cup 1.
TEST_F(KillLotTest, AKillWithAMarkedChipAloneInAShuttleCupLeavesALotThatRunsToItsEnd) {
    profile::write(dir / "winorvel.ini", "Orvel", "MarkerSystem", "LASERMARK");
    delivery_checks::set_package_marking(dir / "package" / "044PLCC.txt", true);
    fs::create_directories(dir / "lot");
    write_file(dir / "lot" / "DEMO4711.LOT", "[LotInfo]\r\nPackage=044PLCC.txt\r\n[Settings]\r\nR069=1\r\n");
    kill_when = [](Machine& mm) {
        CArray* cups = mm.shuttle_cups_area.get();
        return cups && mm.lot.chips_done >= 2 && cups->Getstatus(1) == EMPTY && cups->Getstatus(2) == PASS;
    };
    fs::remove(marker("running"));
    const int killed = run_child("running", 0);
    ASSERT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL) << "no marked chip ever lay alone in cup 2";
    ++kills;
    check_files();
    ASSERT_TRUE(m().shuttle_cups_area);
    EXPECT_EQ(m().shuttle_cups_area->Getstatus(1), EMPTY);
    EXPECT_EQ(m().shuttle_cups_area->Getstatus(2), PASS) << "the marked chip as the restart finds it";
    ASSERT_FALSE(HasFailure());

    kill_when = nullptr;
    fs::remove(marker("running"));
    const int status = run_child("running", 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0 && fs::exists(marker("ended")))
        << "the continued lot did not end";
    check_files();
    const LotCounters& r = m().lot;
    EXPECT_EQ(r.chips_done, m().CStdJob->TotalChipsToDo());
    for (int16_t cup : {1, 2}) EXPECT_EQ(m().shuttle_cups_area->Getstatus(cup), EMPTY) << "cup " << cup;
    EXPECT_EQ(removed_chips(read_file(read_file(marker("counters.path")))) -
                  removed_chips(read_file(marker("counters.before"))),
              r.chips_done + r.chips_failed)
        << "every chip out of a socket delivered once";
}

TEST_F(KillLotTest, KillsInARunningLotLeaveWholeFilesThatCountNoChipTwice) {
    std::mt19937 random(20261215);
    const auto lot_ended = [&](int status) {
        return WIFEXITED(status) && WEXITSTATUS(status) == 0 && fs::exists(marker("ended"));
    };

    // A first lot without a kill: how long a whole lot takes here.
    fs::remove(marker("running"));
    ASSERT_TRUE(lot_ended(run_child("running", 0)));
    check_files();
    EXPECT_EQ(m().lot.chips_done, m().CStdJob->TotalChipsToDo());
    const int lot_ms = std::max(last_run_ms, 50);

    // The next lot of the same order, killed within its first minute: a restart finds the new
    // lot's counters, not the last lot's.
    fs::remove(marker("begun"));
    fs::remove(marker("ended"));
    run_child("begun", std::uniform_int_distribution<int>(1, std::max(2, lot_ms / 20))(random));
    check_files();
    EXPECT_LT(m().lot.chips_done, m().CStdJob->TotalChipsToDo()) << "the last lot's counters";
    ASSERT_FALSE(HasFailure());

    // Then kills at random moments while lots run, between and across their saves; a lot that
    // ends before its kill is followed by the next one. At last a run to the end.
    std::uniform_int_distribution<int> delay_ms(lot_ms / 20, lot_ms / 2);
    int mid_lot = 0;  // checks of an image with some but not all chips done
    bool ended = false;
    for (int round = 0; round < 40 && kills < kKills; ++round) {
        SCOPED_TRACE(round);
        if (ended) {
            fs::remove(marker("begun"));
            fs::remove(marker("ended"));
        }
        fs::remove(marker("running"));
        ended = lot_ended(run_child("running", delay_ms(random)));
        check_files();
        const int32_t done = m().lot.chips_done;
        mid_lot += done > 0 && done < m().CStdJob->TotalChipsToDo() ? 1 : 0;
        if (HasFailure()) return;
    }
    EXPECT_GE(kills, kKills);
    EXPECT_GE(mid_lot, 1) << "no kill came between two saves of a lot under way";
    if (!ended) {
        fs::remove(marker("running"));
        ASSERT_TRUE(lot_ended(run_child("running", 0)));
        check_files();
    }
    EXPECT_EQ(m().lot.chips_done, m().CStdJob->TotalChipsToDo());
}

// A reseat: where the lot runs (the deck's label station with marking on, a four-socket site, a
// serial-number site) and which chip the gantry holds at the kill.
struct Reseat {
    const char* name;
    bool label_station = false;
    bool four_socket_site = false;  // programmer 1 with four sockets (Nok4Flash=1)
    bool serial_site = false;       // programmer 4 gives the serial numbers (the active job says so)
    KillAt at;
};

void PrintTo(const Reseat& r, std::ostream* out) { *out << r.name; }

class ReseatKillTest : public KillLotTest, public ::testing::WithParamInterface<Reseat> {
protected:
    // What the children wrote down of the chips they took up in sockets: the chips each socket
    // has given out with a result (a chip lifted to be seated again leaves none: it is not counted
    // when it leaves).
    delivery_checks::SocketCounts given_out() {
        delivery_checks::SocketCounts out;
        std::istringstream lines(read_file(marker("socket-picks")));
        int programmer = 0, socket = 0, status = 0;
        while (lines >> programmer >> socket >> status)
            if (status != NOT_TESTED) ++out[{programmer, socket}];
        return out;
    }
    delivery_checks::SocketCounts counted() {
        return delivery_checks::counted_since(
            delivery_checks::socket_counts(read_file(marker("counters.before"))),
            delivery_checks::socket_counts(read_file(read_file(marker("counters.path")))));
    }
    // The chips the deck holds, each in one place: counted on an output, in a socket, on the
    // label station.
    int placed() {
        Machine& mm = m();
        const int on_station = mm.label_area && mm.label_area->Getstatus(1) != EMPTY ? 1 : 0;
        return mm.lot.chips_done + mm.lot.chips_failed + delivery_checks::deck_of(mm).in_sockets + on_station;
    }
};

// A kill while the gantry holds a chip out of a socket, late on its way: one lifted to be seated
// again (a contact fail, which the programmer interface is not told left) or a failed one carried
// out to its output, every moment of its way autosaved, the last over the place where it goes
// down. Each kind of reseat a lot makes: the lot's first and a later one, at a one-socket site,
// at a later socket of a four-socket site, at the serial-number site, with and without the deck's
// label station. The restart tells the chip as on the cup, where it came from, and finds its
// socket empty; every chip taken from the input lies in one place or was told; the socket counter
// file counts, socket by socket, each chip a socket gave out with a result, and the chip lifted to
// be seated again once, as a contact fail of the socket it left (a failed chip carried out was
// counted as it left: not again). The continued lot runs to its end with the same counts. Before,
// a reseat whose socket the run's display had drawn again with its contact fail while the chip was
// in the air (the lot's second in the lot, at Programmer 2 / 1) was kept in its socket too:
// the continued lot programmed "it", passed it and counted it.
// And a failed chip carried out of the socket its pick gave up (its failures past the package's
// limit, every programming failing until the kill), at a one-socket site and at a later socket of
// a four-socket site: the restart finds the socket still out of use, and the continued lot never
// seats a chip in it again.
TEST_P(ReseatKillTest, TheChipOnTheCupAtAKillIsInOnePlaceAndCountedOnceAtItsSocket) {
    const Reseat& c = GetParam();
    const fs::path package = dir / "package" / "044PLCC.txt";
    if (c.label_station) {
        delivery_checks::label_station_in_settings(dir.path());
        delivery_checks::set_package_marking(package, true);
        fs::create_directories(dir / "lot");
        write_file(dir / "lot" / "DEMO4711.LOT", "[LotInfo]\r\nPackage=044PLCC.txt\r\n[Settings]\r\nR069=1\r\n");
    }
    if (c.four_socket_site) profile::write(dir / "winorvel.ini", "Orvel", "Nok4Flash", "1");
    // A socket is given up at its second failure in a row: the input holds the lot's chips and
    // those that fail before the kill.
    const bool given_up = c.at.kind == KillAt::given_up;
    if (given_up) delivery_checks::set_package_record(package, rec::socket_error_limit, "1");
    if (c.serial_site) {
        // The job names programmer 4 its serial-number programmer, and the active job does too.
        profile::write(dir / "share" / "JOB" / "DEMO4711.ini", "Job", "SerPgmr", "4");
        const fs::path active = dir / "share" / "AktJob.txt";
        std::string text = read_file(active);
        ASSERT_TRUE(text.ends_with("\r\n0\r\n")) << text;
        text[text.size() - 3] = '4';
        write_file(active, text);
    }
    write_file(marker("watch-sockets"), "");
    write_file(marker("kill-at"), c.at.text());
    fs::remove(marker("running"));
    run_child("held", 1);
    ASSERT_TRUE(fs::exists(marker("held"))) << "the gantry never held such a chip";
    ASSERT_EQ(kills, 1);
    fs::remove(marker("kill-at"));
    int16_t area = 0, position = 0, status = 0;
    ASSERT_EQ(std::sscanf(read_file(marker("held")).c_str(), "%hd %hd %hd", &area, &position, &status), 3);
    const bool uncounted = status == NOT_TESTED;
    if (c.at.kind != KillAt::lifted_to_be_seated_again) {
        EXPECT_FALSE(uncounted);
    } else if (!c.serial_site) {
        EXPECT_TRUE(uncounted) << "a chip lifted to be seated again leaves its socket not programmed";
    }

    check_files();
    Machine& mm = m();
    const std::optional<lot_journal::ChipInHand> hand = mm.durable_lot.chip_told();
    ASSERT_TRUE(hand) << "the chip on the cup not told";
    EXPECT_EQ(hand->area, area);
    EXPECT_EQ(hand->position, position);
    EXPECT_EQ(hand->status, status);
    if (given_up) {
        EXPECT_EQ(mm.sites[static_cast<size_t>(area)]->Getstatus(position), DISABLED_9)
            << "the socket given up back in use";
    } else {
        EXPECT_EQ(mm.sites[static_cast<size_t>(area)]->Getstatus(position), EMPTY)
            << "the chip told kept in its socket";
    }
    EXPECT_EQ(delivery_checks::taken_from_input(mm), placed() + 1) << "each chip in one place";
    delivery_checks::SocketCounts expected = given_out();
    if (uncounted) ++expected[{areas::programmer_of(area), position}];
    EXPECT_EQ(counted(), expected) << "the socket counter file, socket by socket";
    if (HasFailure()) return;
    const delivery_checks::SocketCounts given_out_at_kill = given_out();

    fs::remove(marker("running"));
    const int status_at_end = run_child("running", 0);
    ASSERT_TRUE(WIFEXITED(status_at_end) && WEXITSTATUS(status_at_end) == 0 && fs::exists(marker("ended")))
        << "the continued lot did not end";
    check_files();
    EXPECT_EQ(m().lot.chips_done, m().CStdJob->TotalChipsToDo());
    EXPECT_EQ(delivery_checks::taken_from_input(m()), placed() + 1) << "a chip counted that the operator took out";
    expected = given_out();
    if (uncounted) ++expected[{areas::programmer_of(area), position}];
    EXPECT_EQ(counted(), expected) << "the socket counter file, socket by socket";
    if (given_up) {
        EXPECT_EQ(m().sites[static_cast<size_t>(area)]->Getstatus(position), DISABLED_9);
        const std::pair<int, int> socket{areas::programmer_of(area), position};
        EXPECT_EQ(given_out()[socket], given_out_at_kill.at(socket)) << "a chip seated in the socket given up";
    }
}

constexpr KillAt lifted(int ordinal, int16_t area = 0, int16_t min_socket = 1) {
    return KillAt{KillAt::lifted_to_be_seated_again, area, min_socket, ordinal};
}
constexpr KillAt carried_out(int ordinal) { return KillAt{KillAt::failed_carried_out, 0, 1, ordinal}; }
constexpr KillAt given_up(int16_t area = 0, int16_t min_socket = 1) {
    return KillAt{KillAt::given_up, area, min_socket, 1};
}

INSTANTIATE_TEST_SUITE_P(
    Reseats, ReseatKillTest,
    ::testing::Values(Reseat{"FirstReseat", false, false, false, lifted(1)},
                      Reseat{"LaterReseat", false, false, false, lifted(3)},
                      Reseat{"FirstReseatWithTheLabelStation", true, false, false, lifted(1)},
                      Reseat{"LaterReseatWithTheLabelStation", true, false, false, lifted(2)},
                      Reseat{"FourSocketSiteFirstReseat", false, true, false, lifted(1, PROGRAMMER_1, 2)},
                      Reseat{"FourSocketSiteLaterReseat", false, true, false, lifted(3, PROGRAMMER_1, 2)},
                      Reseat{"FourSocketSiteLaterReseatWithTheLabelStation", true, true, false,
                             lifted(2, PROGRAMMER_1, 2)},
                      Reseat{"SerialSiteFirstReseat", false, false, true, lifted(1, PROGRAMMER_1 + 3)},
                      Reseat{"SerialSiteLaterReseat", false, false, true, lifted(2, PROGRAMMER_1 + 3)},
                      Reseat{"FailedChipCarriedOut", false, false, false, carried_out(2)},
                      Reseat{"FailedChipCarriedOutWithTheLabelStation", true, false, false, carried_out(2)},
                      Reseat{"SocketGivenUp", false, false, false, given_up()},
                      Reseat{"FourSocketSiteSocketGivenUp", false, true, false, given_up(PROGRAMMER_1, 2)}),
    [](const ::testing::TestParamInfo<Reseat>& i) { return std::string(i.param.name); });

}  // namespace
