#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "GantryFixture.h"
#include "DeckBuilder.h"
#include "areas/AreaTypes.h"
#include "areas/CArray.h"
#include "areas/CTubes.h"
#include "areas/ProgrammerSite.h"
#include "RecordingCanvas.h"
#include "jobs/CStdJob.h"
#include "programmers/CProgrammer.h"

// A machine "A" in hardware simulation (or on the simulated card and board) with its gantry,
// three trays of 2 x 3 places (tray 1 INPUT/PASS, tray 2 PASS, tray 3 FAIL), four two-lane tubes
// of 25 chips a lane (1 input, 2 pass, 3 fail, 4 off), the single places and `sites` simulated
// programmer sites, and a job of `chips` chips.
class RunTest : public GantryTest {
protected:
    void deck(int sites = 2, int32_t chips = 10, std::vector<int> four_socket = {}) {
        create_in_simulation();
        lay_out(sites, chips, std::move(four_socket));
    }
    // The same deck with the gantry and the board's devices on the simulated card and board.
    void deck_on_card(int sites = 2, int32_t chips = 10) {
        create_on_card();
        lay_out(sites, chips, {});
        for (int tray_found = 13; tray_found <= 15; ++tray_found) board.set_input(tray_found, true);
        board.set_input(16, true);  // the doors closed
    }
    void lay_out(int sites, int32_t chips, std::vector<int> four_socket) {
        Machine& mm = m();
        mm.settings.Orvel_MODE = 'A';
        mm.settings.tray_count = 3;
        mm.settings.last_area = static_cast<int16_t>(16 + sites);
        for (int n : four_socket) {
            mm.settings.flash_sites[static_cast<size_t>(n)] = VB_TRUE;
            mm.settings.flash_sites_by_area[static_cast<size_t>(areas::site_area(n))] = VB_TRUE;
        }
        auto& t = mm.PackageTable;
        set_deck_layout(mm);
        t.set(rec::tube_lane_chips, 25);
        for (int n = 1; n <= 4; ++n) t.set(rec::function_of(n), n == 4 ? 4 : n - 1);
        // Every place group apart from the others, inside the axes' travel.
        int i = 0;
        for (int area = TRAY_1; area <= areas::kLastArea; ++area) {
            const auto p = rec::place_of_area(area);
            if (!p) continue;
            t.set(p->x, 6000 + 250 * i);
            t.set(p->y, 5000 + 200 * i);
            t.set(p->z_drop, 500);
            t.set(p->z_pick, 505);
            t.set(p->rotation, 0);
            ++i;
        }
        // Parked where it homes; no crash zone in the way of the places.
        t.set(rec::park.x, 500);
        t.set(rec::park.y, 8000);
        g().CRASHX(-1);
        g().CRASHY(-1);
        create_deck(mm, static_cast<int16_t>(sites));
        mm.CStdJob->set_TotalChipsToDo(chips);
    }
    void io_mode(int mode) { m().PackageTable.set(101, mode); }

    CArray& tray(int n) { return *m().trays[static_cast<size_t>(n)]; }
    CTubes& tube(int area) { return *m().tubes[static_cast<size_t>(area)]; }
    ProgrammerSite& site(int n) { return *m().sites[static_cast<size_t>(areas::site_area(n))]; }
    int16_t socket(int site_no, int socket_no) {
        return m().CProgrammer->Getstatus(static_cast<int16_t>(site_no), static_cast<int16_t>(socket_no));
    }
    // Every lane of the tube holds as many chips as a lane takes.
    void fill_tube(int area) {
        for (int lane = 1; lane <= tube(area).lanes(); ++lane)
            while (tube(area).get_tube_counter(lane) < tube(area).GetTubeCounterMax()) tube(area).tube_counts_inc(lane);
    }
    void set_socket(int site_no, int socket_no, int16_t status) {
        m().programmers.set_status(site_no, socket_no, status);
        site(site_no).Setstatus(socket_no, status);
    }
    RunState& run() { return m().run; }

    RecordingCanvas picture;
};
