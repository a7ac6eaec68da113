#pragma once
// The whole program headless, from its start window through the set-up and run windows and back,
// on a copy of the bundled program directory in hardware simulation.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DemoDirectory.h"
#include "FixedPlace.h"
#include "TestMachine.h"
#include "areas/AreaTypes.h"
#include "areas/CArray.h"
#include "areas/ProgrammerSite.h"
#include "core/Canvas.h"
#include "jobs/CStdJob.h"
#include "jobs/ShareFiles.h"
#include "machine/StartWindow.h"
#include "platform/ProfileFile.h"
#include "run/ProductionLoop.h"
#include "setup/SetupWindow.h"

namespace whole_program {

namespace fs = std::filesystem;

// The program from its start window to the end of a lot and back, on a copy of the bundled
// program directory in hardware simulation: every window's logic headless, the operator
// scripted, the machine's own files checked afterwards.
class WholeProgramTest : public MachineTest {
protected:
    WholeProgramTest() {
        clock.jump_to_deadlines = true;
        install_demo(dir.path());
        restart();
        // The set-up window's panels may not be there yet.
        claim_diag("not built yet: void SetupWindow::");
    }

    std::string file_setting(const std::string& key) {
        return profile::read(dir / "winorvel.ini", "Orvel", key, "", 40);
    }
    fs::path native(const std::string& path) { return share::native(m(), path); }

    // The run window: load, Run until the lot has ended, Exit.
    void run_window() {
        ++run_windows;
        NullCanvas picture;
        RunPictureLease lease(m(), picture);
        ProductionLoop& loop = m().Frunning;
        loop.load(picture);
        loop.activate();
        // A lot that does not end within hours of machine time is stopped, so the test fails
        // instead of hanging.
        MachineTimer watchdog;
        watchdog.interval = 4 * 3600 * 1000;
        watchdog.handler = [&] {
            watchdog_fired = true;
            for (int i = 0; i < 7; ++i) loop.SSCommand2_Click();
        };
        pump.add(watchdog);
        pump.enable(watchdog, true);
        for (int runs = 0; runs < 5 && !lot_ended() && !watchdog_fired; ++runs) loop.SSCommand3_Click(picture);
        pump.remove(watchdog);
        lot_ended_in_run_window = lot_ended();
        run_exit_left = loop.SSCommand1_Click();
    }
    bool lot_ended() {
        const RunState& r = m().run;
        return r.RunCycle == 0 && r.quantity_reached == 1 && m().lot.chips_done >= m().CStdJob->TotalChipsToDo();
    }

    // The set-up window: load, the quantity through the on-screen keyboard, Run, Exit.
    void setup_window() {
        ++setup_windows;
        setup = std::make_unique<SetupWindow>(m());
        SetupWindow& s = *setup;
        s.place = &place;
        s.show_keyboard = [&] { s.Text1_Change(m().core.keyboard_target_field, quantity_typed); };
        s.load();
        s.activate();
        order = m().CStdJob->OrderNumber();
        if (!plain_clicks) {
            quantity_typed = "6";
            s.Text1_Click(3);
        }
        s.SSCommand1_Click(3);  // Run
        // What the run left in the job status file, before the Exit closes the job.
        status_before_exit = read_file(native(m().CStdJob->STATFILE()));
        socket_file = native(m().CStdJob->Statistic.socket_file());
        socket_counters = read_file(socket_file);
        // The report programmer 1 leaves for the order when it is told to quit.
        write_file(native(m().CStdJob->programmer_file(1, "default.rpt")),
                   "PEXO PROM V5\r\nDate: 05.01.2026\r\nDevice AMD_AM29F010\r\nChecksum 3A4F\r\nTotal\r\n"
                   "programmed devices : 6\r\nESC Key\r\n");
        s.SSCommand1_Click(0);  // Exit
    }

    // Start on the start window, then the set-up window's Run and the run window's Run.
    void start_with_the_windows() {
        m().show_setup_window = [this] { setup_window(); };
        m().show_run_window = [this] { run_window(); };
        m().show_start_window = [this] { ++start_windows; };
        // A fresh order has no package of its own yet: Run offers the teach window, declined.
        op.expect("You have loaded a different Package File.", 2);
        // The lot start's checklist.
        op.expect("At least 1 PASS and 1 FAIL Tray needed.", 1);
        start->start();
    }

    // Start, the set-up window's Run and the run window's Run, Stop once stop_at chips are done
    // (0: the lot's end), the run window's Exit and the set-up window's Exit.
    struct Session {
        bool stopped = false;
        int32_t chips = 0;  // done when the run window closed
    };
    Session session(int32_t stop_at) {
        Session out;
        start = std::make_unique<StartWindow>(m());
        start->load(place);
        m().show_start_window = [] {};
        m().show_setup_window = [this, stop_at, &out] {
            setup = std::make_unique<SetupWindow>(m());
            SetupWindow& s = *setup;
            s.place = &place;
            s.load();
            s.activate();
            m().show_run_window = [this, stop_at, &out] {
                NullCanvas picture;
                RunPictureLease lease(m(), picture);
                ProductionLoop& loop = m().Frunning;
                loop.load(picture);
                loop.activate();
                bool& stopped = out.stopped;
                MachineTimer watch;
                watch.interval = 1;
                watch.handler = [&] {
                    if (stopped || stop_at == 0 || m().lot.chips_done < stop_at ||
                        m().Mrunning.chip_transfer.chip_in_hand())
                        return;
                    loop.SSCommand2_Click();  // Stop
                    stopped = true;
                };
                pump.add(watch);
                pump.enable(watch, true);
                for (int runs = 0; runs < 5 && !lot_ended() && !stopped; ++runs) loop.SSCommand3_Click(picture);
                pump.remove(watch);
                out.chips = m().lot.chips_done;
                EXPECT_TRUE(loop.SSCommand1_Click());  // Exit
            };
            s.SSCommand1_Click(3);  // Run
            order = m().CStdJob->OrderNumber();
            if (stop_at != 0) {
                op.expect("Task is not done.", 1);
                op.expect("Task might not be finished.", 1);
            }
            s.SSCommand1_Click(0);  // Exit
        };
        start->start();
        return out;
    }

    FixedPlace place;
    bool plain_clicks = false;  // the job's own quantity, nothing typed
    std::unique_ptr<StartWindow> start;
    std::unique_ptr<SetupWindow> setup;
    std::string quantity_typed, order, status_before_exit, socket_counters;
    fs::path socket_file;
    int setup_windows = 0, run_windows = 0, start_windows = 0;
    bool lot_ended_in_run_window = false, run_exit_left = false, watchdog_fired = false;

    // The places of every tray and every socket, and the lot's counts.
    struct Deck {
        std::vector<int16_t> places;
        int32_t done = 0, failed = 0;
        int sockets_full = 0, not_tested = 0, passed = 0, failed_on_trays = 0;
    };
    Deck deck() {
        Machine& mm = m();
        Deck d;
        for (int t = 1; t <= mm.settings.tray_count; ++t) {
            CArray& tray = *mm.trays[static_cast<size_t>(t)];
            for (int k = 1; k <= tray.TotalDevice(); ++k) {
                const int16_t s = tray.Getstatus(k);
                d.places.push_back(s);
                d.not_tested += s == NOT_TESTED ? 1 : 0;
                d.passed += s == PASS ? 1 : 0;
                d.failed_on_trays += s == FAIL || s == FAIL_CONTINUITY ? 1 : 0;
            }
        }
        for (int area = PROGRAMMER_1; area <= mm.settings.last_area; ++area) {
            ProgrammerSite& site = *mm.sites[static_cast<size_t>(area)];
            for (int k = 1; k <= site.TotalDevice(); ++k) {
                const int16_t s = site.Getstatus(k);
                d.places.push_back(s);
                d.sockets_full += s != EMPTY && s != DISABLED_9 && s != ERROR_VACUUM ? 1 : 0;
            }
        }
        d.done = mm.lot.chips_done;
        d.failed = mm.lot.chips_failed;
        return d;
    }

    // How start_and_run sets the lot up.
    struct RunSettings {
        // Service mode keeps the programmer simulation of the start-up; without it the
        // programmers answer through their files (a SimulatedProgrammerHost of the test).
        bool service_mode = true;
        const char* quantity = "6";  // typed on the set-up window; empty: the order's own
        // Changes the machine before the set-up window's Run (the package's records, say).
        std::function<void(Machine&)> before_run;
    };

    // Start, the set-up window's Run and the run window's Run until the lot has ended; `during`
    // runs every millisecond until it answers true, and no further Run is pressed after that;
    // `after` runs once the runs are over. A lot that does not end within an hour of machine time
    // is stopped (watchdog_fired), so that a test fails instead of hanging.
    void start_and_run(const std::function<bool(ProductionLoop&)>& during,
                       const std::function<void(SetupWindow&, ProductionLoop&)>& after) {
        start_and_run(during, after, RunSettings{});
    }
    void start_and_run(const std::function<bool(ProductionLoop&)>& during,
                       const std::function<void(SetupWindow&, ProductionLoop&)>& after, const RunSettings& settings) {
        start = std::make_unique<StartWindow>(m());
        start->load(place);
        if (settings.service_mode) start->title_double_click();
        m().show_setup_window = [this, during, after, settings] {
            setup = std::make_unique<SetupWindow>(m());
            SetupWindow& s = *setup;
            s.place = &place;
            const std::string quantity = settings.quantity;
            s.show_keyboard = [&s, this, quantity] { s.Text1_Change(m().core.keyboard_target_field, quantity); };
            s.load();
            s.activate();
            if (!quantity.empty()) s.Text1_Click(3);
            if (settings.before_run) settings.before_run(m());
            m().show_run_window = [this, &s, during, after] {
                NullCanvas picture;
                RunPictureLease lease(m(), picture);
                ProductionLoop& loop = m().Frunning;
                loop.load(picture);
                loop.activate();
                run_until_ended(loop, picture, during);
                after(s, loop);
            };
            s.SSCommand1_Click(3);  // Run
        };
        start->start();
    }

    // The run window's Run, pressed again after each Stop (five times at most), until the lot has
    // ended or the program ends; `during` runs every millisecond until it answers true, and no
    // further Run is pressed after that. A lot that does not end within an hour of machine time
    // is stopped (watchdog_fired), so that a test fails instead of hanging.
    void run_until_ended(ProductionLoop& loop, Canvas& picture, const std::function<bool(ProductionLoop&)>& during) {
        bool done_watching = false;
        MachineTimer watch;
        watch.interval = 1;
        watch.handler = [&] { done_watching = done_watching || during(loop); };
        pump.add(watch);
        pump.enable(watch, true);
        MachineTimer watchdog;
        watchdog.interval = 3600 * 1000;
        watchdog.handler = [&] {
            watchdog_fired = true;
            for (int i = 0; i < 7; ++i) loop.SSCommand2_Click();
        };
        pump.add(watchdog);
        pump.enable(watchdog, true);
        for (int runs = 0; runs < 5 && !lot_ended() && !m().core.program_ending() && !watchdog_fired; ++runs) {
            loop.SSCommand3_Click(picture);
            if (done_watching) break;
        }
        pump.remove(watchdog);
        pump.remove(watch);
    }
};

}  // namespace whole_program
