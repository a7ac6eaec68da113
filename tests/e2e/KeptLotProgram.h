#pragma once
// The whole program over a lot kept across an end of the program: the lot of the bundled order,
// ended after 8 chips in one of the ways an operator ends it, then the next start's windows, and
// what the continued lot finds and does.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

#include "DeliveryChecks.h"
#include "WholeProgram.h"
#include "devices/Cgantry.h"
#include "platform/ProfileFile.h"
#include "platform/SimulatedProgrammerHost.h"
#include "setup/GantryTeach.h"

namespace kept_lot {

namespace fs = std::filesystem;
using whole_program::WholeProgramTest;

// How the lot ends before the program starts again.
enum class End { sigterm, kill, stop_exit_cancel_task, stop_exit_task_done };

inline const char* end_name(End end) {
    switch (end) {
        case End::sigterm: return "SIGTERM";
        case End::kill: return "Kill";
        case End::stop_exit_cancel_task: return "StopExitCancelTask";
        case End::stop_exit_task_done: return "StopExitTaskDone";
    }
    return "?";
}

inline void PrintTo(End end, std::ostream* out) { *out << end_name(end); }

inline constexpr const char* kNewChips = "New Chips, please.";

using delivery_checks::set_package_record;

class KeptLotProgram : public WholeProgramTest {
protected:
    // Chips on the deck's places, wherever they are.
    struct Chips {
        int on_input = 0, passed = 0, failed = 0, in_sockets = 0, at_stations = 0;
        bool operator==(const Chips&) const = default;
    };
    Chips chips() {
        Machine& mm = m();
        Chips c;
        for (int t = 1; t <= mm.settings.tray_count; ++t) {
            CArray& tray = *mm.trays[static_cast<size_t>(t)];
            for (int k = 1; k <= tray.TotalDevice(); ++k) {
                const int16_t s = tray.Getstatus(k);
                if (tray.GetFunction() == TRAY_INPUT)
                    c.on_input += s == NOT_TESTED ? 1 : 0;
                else if (s == PASS)
                    ++c.passed;
                else if (s == FAIL || s == FAIL_CONTINUITY)
                    ++c.failed;
            }
        }
        for (int area = PROGRAMMER_1; area <= mm.settings.last_area; ++area) {
            ProgrammerSite& site = *mm.sites[static_cast<size_t>(area)];
            for (int k = 1; k <= site.TotalDevice(); ++k) {
                const int16_t s = site.Getstatus(k);
                c.in_sockets += s != EMPTY && s != DISABLED_9 && s != ERROR_VACUUM ? 1 : 0;
            }
        }
        for (const auto* place : {&mm.precisor_area, &mm.vision_area, &mm.label_area})
            if (*place) c.at_stations += (*place)->Getstatus(1) != EMPTY ? 1 : 0;
        if (mm.shuttle_cups_area)
            for (int cup : {1, 2}) c.at_stations += mm.shuttle_cups_area->Getstatus(cup) != EMPTY ? 1 : 0;
        return c;
    }

    // The lot of the bundled order (30 chips), the programmers answering through their files,
    // ended after 8 chips (and a failed one, on a deck with tray 4 or with failed_chip) as the case
    // says, with no chip on the cup, nor one alone in the shuttle's second cup.
    void first_lot(End end, bool deck_changed, bool failed_chip = false, const std::function<bool()>& stop_when = {}) {
        RunSettings settings = plain();
        // The bundled image is of a deck without tray 4.
        if (deck_changed) op.expect("does not hold the work areas as they are.", 1);
        op.expect("You have loaded a different Package File.", 2);
        op.expect("At least 1 PASS and 1 FAIL Tray needed.", 1);
        const auto stop_here = [this, deck_changed, failed_chip, stop_when] {
            if (stop_when) return stop_when();
            Machine& mm = m();
            const bool alone_in_cup_2 = mm.shuttle_cups_area && mm.shuttle_cups_area->Getstatus(1) == EMPTY &&
                                        mm.shuttle_cups_area->Getstatus(2) != EMPTY;
            return mm.lot.chips_done >= 8 && (!(deck_changed || failed_chip) || mm.lot.chips_failed > 0) &&
                   !mm.Mrunning.chip_transfer.chip_in_hand() && mm.gantry->cup_status(1) == EMPTY && !alone_in_cup_2;
        };
        if (end == End::kill) {
            // The program killed just after a delivery, whose record holds no chip on the cup (or
            // as soon as stop_when holds): nothing of its end runs.
            const pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                int32_t delivered = 0;
                start_and_run(
                    [&](ProductionLoop&) {
                        const int32_t now = m().lot.chips_done + m().lot.chips_failed;
                        if ((stop_when || now != delivered) && stop_here()) _exit(0);
                        delivered = now;
                        return false;
                    },
                    [](SetupWindow&, ProductionLoop&) {}, settings);
                _exit(3);
            }
            int status = 0;
            waitpid(pid, &status, 0);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the lot ended before its kill";
            op.script.clear();
            restart();
            op.expect("System was not shut down properly. Restart Programmers?", 2);
            return;
        }
        bool ended = false;
        start_and_run(
            [&](ProductionLoop& loop) {
                if (!stop_here()) return false;
                ended = true;
                if (end == End::sigterm)
                    m().start_and_shut_down.on_termination_signal(SIGTERM);
                else
                    loop.SSCommand2_Click();  // Stop
                return true;
            },
            [&](SetupWindow& s, ProductionLoop& loop) {
                if (end == End::sigterm) return;
                ASSERT_TRUE(loop.SSCommand1_Click());  // the run window's Exit
                op.expect("Task is not done.", 1);
                // Yes: Cancel Task; No: Set Task to DONE.
                op.expect("Task might not be finished.", end == End::stop_exit_cancel_task ? 1 : 2);
                s.SSCommand1_Click(0);  // the set-up window's Exit
            },
            settings);
        ASSERT_TRUE(ended) << "the lot ended before 8 chips";
        if (end == End::sigterm) {
            end_program();
        } else {
            setup.reset();
            start.reset();
            restart();
        }
    }

    // The program ends after its event loop has returned, and starts again on the directory.
    void end_program() {
        EXPECT_TRUE(m().start_and_shut_down.run_requested_shut_down());
        m().start_and_shut_down.end_program();
        setup.reset();
        start.reset();
        restart();
    }

    // The lot's durable state on the disk: the image, the journal, the lot's image copy.
    struct Durable {
        std::string image, journal, copy;
        bool copy_there = false;
    };
    Durable durable() {
        Durable d;
        d.image = read_file(dir / "machstat.img");
        d.journal = read_file(dir / "machstat.jnl");
        const fs::path copy = native(m().CStdJob->lot_image_path());
        d.copy_there = fs::exists(copy);
        d.copy = read_file(copy);
        return d;
    }

    // The programmers' results: on a deck with tray 4, one chip in four fails its programming
    // early in the lot, so that tray 4 holds failed chips.
    static SimulatedProgrammerHost::Options host_options(bool tray4) {
        SimulatedProgrammerHost::Options o;
        if (tray4) {
            o.pass_percent = 75;
            o.contact_fail_percent = 0;
        }
        return o;
    }

    // Tray 4 on the deck as its FAIL tray, tray 3 off: the lot's failed chips lie on tray 4.
    void use_tray4_for_failed_chips() {
        set_package_record(dir / "package" / "044PLCC.txt", rec::tray4_used, "1");
        profile::write(dir / "winorvel.ini", "Orvel", "UseTray4", "TRUE");
        profile::write(dir / "winorvel.ini", "Orvel", "DisableTray3", "TRUE");
    }

    int32_t lot_file(const char* key) {
        return std::stoi(profile::read(dir / "lot" / "DEMO4711.LOT", "LotInfo", key, "-1000", 10));
    }

    static RunSettings plain() {
        RunSettings settings;
        settings.service_mode = false;
        settings.quantity = "";
        return settings;
    }

    // Start, and on the set-up window (the deck as the start loaded it noted first) what the
    // operator does there.
    void start_to_setup(const std::function<void(SetupWindow&)>& there) {
        start = std::make_unique<StartWindow>(m());
        start->load(place);
        m().show_start_window = [] {};
        m().show_setup_window = [this, there] {
            kept = chips();
            kept_places = places();
            if (!on_disk) {
                on_disk = durable();
                kept_done = m().lot.chips_done;
                kept_failed = m().lot.chips_failed;
            }
            setup = std::make_unique<SetupWindow>(m());
            SetupWindow& s = *setup;
            s.place = &place;
            s.load();
            s.activate();
            there(s);
        };
        start->start();
    }

    // The set-up window's Run and the run window's Run: "continue last Lot" and the lot to its end,
    // the durable state as the start found it.
    void continue_to_end(SetupWindow& s, const std::function<void(ProductionLoop&)>& before_run = {}) {
        // The set-up window put the kept lot back as it opened: the lot's image copy is in
        // machstat.img's place, and whatever was saved since is the lot's own deck (the chips the
        // continued lot finds are checked against those the start found).
        const Durable now = durable();
        EXPECT_FALSE(now.image.empty()) << "machstat.img";
        EXPECT_FALSE(now.copy_there) << "the lot's image copy, not put back";
        run_to_end(s, [this, before_run](ProductionLoop& loop) {
            if (before_run) before_run(loop);
            op.expect("NO, continue last Lot.", 2);
        });
    }

    // The set-up window's Run and the run window's Run, until the lot's end; the chips as the
    // first pass of the lot finds them.
    void run_to_end(SetupWindow& s, const std::function<void(ProductionLoop&)>& before_run = {}) {
        // What a signal or an Exit would keep in the lot file.
        EXPECT_EQ(m().lot.chips_done, kept_done) << "the lot's count";
        EXPECT_EQ(m().lot.chips_failed, kept_failed);
        m().show_run_window = [this, before_run] {
            NullCanvas picture;
            RunPictureLease lease(m(), picture);
            ProductionLoop& loop = m().Frunning;
            loop.load(picture);
            loop.activate();
            if (before_run) before_run(loop);
            // Watched through every Run: a Stop's next Run goes on with the lot.
            run_until_ended(loop, picture, [this](ProductionLoop&) {
                if (!continued && m().run.RunCycle != 0) {
                    continued = true;
                    at_continue = chips();
                    deck_at_continue = places();
                }
                return false;
            });
        };
        s.SSCommand1_Click(3);  // Run
    }

    // The continued lot ran to its end with the chips it had: no call for new chips, all 30 done,
    // every chip counted out of its socket once.
    void expect_the_lot_ended_with_its_chips() {
        for (const Prompt& p : op.shown) EXPECT_EQ(p.text.find(kNewChips), std::string::npos) << p.text;
        EXPECT_FALSE(watchdog_fired);
        ASSERT_TRUE(lot_ended()) << "done " << m().lot.chips_done;
        EXPECT_EQ(m().lot.chips_done, 30);
        EXPECT_EQ(delivery_checks::removed_chips(delivery_checks::counter_file(m())),
                  m().lot.chips_done + m().lot.chips_failed)
            << "chips counted out of the sockets";
    }

    // The set-up window's Run opens the run window, where the operator does `there` and leaves it
    // with Exit, without a Run.
    void run_window_then_exit(SetupWindow& s, const std::function<void(ProductionLoop&)>& there = {}) {
        m().show_run_window = [this, there] {
            NullCanvas picture;
            RunPictureLease lease(m(), picture);
            ProductionLoop& loop = m().Frunning;
            loop.load(picture);
            loop.activate();
            if (there) there(loop);
            EXPECT_TRUE(loop.SSCommand1_Click());  // Exit, without a Run
        };
        s.SSCommand1_Click(3);  // Run
    }

    // The machine time the operator spends on the set-up window.
    void wait_ms(int32_t ms) {
        bool over = false;
        MachineTimer t;
        t.interval = ms;
        t.handler = [&] { over = true; };
        pump.add(t);
        pump.enable(t, true);
        while (!over) pump.process_pending();
        pump.remove(t);
    }

    // The teach window, opened from the set-up window's System button through the service menu.
    void in_the_teach_window(SetupWindow& s, const std::function<void(GantryTeach&)>& what) {
        s.show_service_menu = [this, &what] {
            NullCanvas picture;
            GantryTeach teach(m(), picture);
            teach.load();
            what(teach);
        };
        s.SSCommand1_Click(1);  // System
    }

    void mark_test(GantryTeach& teach) {
        teach.SSCommand41_Click();
        EXPECT_FALSE(teach.AutoFuncRunning);
    }

    // Tray 4's geometry taught from its first and last chip: the gantry at the last chip, Save.
    void tray_geometry_save(GantryTeach& teach) {
        teach.Label1_MouseDown(teach::kTray4Label, 1);
        teach.SSCommand9_Click();
        ASSERT_TRUE(teach.SSCommand10.enabled);
        op.expect("Previous Values will be overwritten.", 1);
        teach.SSCommand10_Click();
    }

    // Whether each place of the trays and the sockets holds a chip.
    using Places = std::map<std::pair<int, int>, bool>;
    Places places() {
        Machine& mm = m();
        Places p;
        for (int t = 1; t <= mm.settings.tray_count; ++t) {
            CArray& tray = *mm.trays[static_cast<size_t>(t)];
            for (int k = 1; k <= tray.TotalDevice(); ++k) p[{t, k}] = tray.Getstatus(k) != EMPTY;
        }
        for (int area = PROGRAMMER_1; area <= mm.settings.last_area; ++area) {
            ProgrammerSite& site = *mm.sites[static_cast<size_t>(area)];
            for (int k = 1; k <= site.TotalDevice(); ++k) {
                const int16_t s = site.Getstatus(k);
                p[{area, k}] = s != EMPTY && s != DISABLED_9 && s != ERROR_VACUUM;
            }
        }
        return p;
    }

    Chips kept, at_continue;
    Places kept_places, deck_at_continue;
    std::optional<Durable> on_disk;  // as the first start after the lot's end found it
    int32_t kept_done = -1, kept_failed = -1;
    bool continued = false;
};

}  // namespace kept_lot
