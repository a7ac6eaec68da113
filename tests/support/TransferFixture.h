#pragma once
#include <memory>
#include <vector>

#include "DeckBuilder.h"
#include "GantryFixture.h"
#include "areas/AreaTypes.h"
#include "areas/CArray.h"
#include "areas/CTubes.h"
#include "areas/ProgrammerSite.h"
#include "RecordingCanvas.h"
#include "core/Variant.h"
#include "programmers/CProgrammer.h"

// The gantry over a whole deck of machine "A": four trays of 2 x 3 places, four two-lane tubes,
// the single places and 24 programmer sites (site 2 a four-socket one), all away from the crash
// zone. Place group i has X = 6 + 0.25 i, Y = 5 + 0.2 i, drop height 0.5 + 0.01 i, pick height
// 0.505 + 0.01 i and rotation 0.01 i turn. The programmers are simulated.
class TransferTest : public GantryTest {
protected:
    // First record of each place group and the area it belongs to.
    struct Group {
        int16_t area;
        int first;
    };
    static std::vector<Group> groups() {
        std::vector<Group> out = {{1, 132},  {2, 137},  {3, 142},  {4, 332},  {7, 182},  {8, 192},  {9, 157}, {11, 147},
                                  {12, 152}, {13, 162}, {14, 167}, {15, 172}, {16, 177}, {23, 197}, {24, 202}};
        for (int k = 0; k < 6; ++k) out.push_back({static_cast<int16_t>(17 + k), 102 + 5 * k});
        for (int k = 0; k < 16; ++k) out.push_back({static_cast<int16_t>(25 + k), 252 + 5 * k});
        return out;
    }

    void deck() {
        Machine& mm = m();
        auto& t = mm.PackageTable;
        mm.settings.Orvel_MODE = 'A';
        mm.settings.tray_count = 4;
        mm.settings.last_area = 40;
        mm.settings.flash_sites[2] = VB_TRUE;
        mm.settings.flash_sites_by_area[18] = VB_TRUE;
        set_deck_layout(mm);
        t.set(rec::tray4_rows, 1);
        t.set(rec::tray4_columns, 1);
        t.set(344, 5000);  // X pitch of the four-socket site 2
        t.set(rec::socket_error_limit, 5);
        int i = 0;
        for (const Group& g : groups()) {
            t.set(g.first, 6000 + 250 * i);
            t.set(g.first + 1, 5000 + 200 * i);
            t.set(g.first + 2, 500 + 10 * i);
            t.set(g.first + 3, 505 + 10 * i);
            t.set(g.first + 4, 10 * i);
            ++i;
        }
        create_deck(mm, 24);
    }
    void deck_in_simulation() {
        create_in_simulation();
        deck();
    }
    void deck_on_card() {
        create_on_card();
        deck();
        board.set_input(11, true);   // opener up
        board.set_input(10, false);  // no vacuum
    }

    // Record of a place group: 0 X, 1 Y, 2 drop, 3 pick, 4 rotation.
    int group_record(int16_t area, int which) {
        for (const Group& g : groups())
            if (g.area == area) return g.first + which;
        return -1;
    }
    double inches(int record) { return m().PackageTable[record] / 1000.0; }

    CArray& tray(int n) { return *m().trays[static_cast<size_t>(n)]; }
    CTubes& tube(int area) { return *m().tubes[static_cast<size_t>(area)]; }
    ProgrammerSite& site(int n) { return *m().sites[static_cast<size_t>(areas::site_area(n))]; }
    int16_t socket_status(int site_no, int socket) { return m().programmers.status(site_no, socket).value_or(-999); }
    void set_socket(int site_no, int socket, int16_t status) {
        m().programmers.set_status(site_no, socket, status);
        site(site_no).Setstatus(socket, status);
    }

    // A whole pick or place; the number of calls, -1 when it did not end.
    int pick(int16_t from, int16_t device, int max_calls = 200000) {
        return run([&] { return g().get_device(pic, from, device, 1); }, max_calls);
    }
    int place(int16_t to, int16_t device, int16_t from = 1, int max_calls = 200000) {
        return run([&] { return g().put_device(pic, to, device, 1, from, Variant()); }, max_calls);
    }
    // The stages a pick went through, in order, without repeats.
    std::vector<int16_t> pick_stages(int16_t from, int16_t device, int max_calls = 200000) {
        std::vector<int16_t> stages;
        run(
            [&] {
                if (stages.empty() || stages.back() != g().state().GetCycle) stages.push_back(g().state().GetCycle);
                return g().get_device(pic, from, device, 1);
            },
            max_calls);
        return stages;
    }
    std::vector<int16_t> place_stages(int16_t to, int16_t device, int16_t from = 1) {
        std::vector<int16_t> stages;
        run([&] {
            if (stages.empty() || stages.back() != g().state().PutCycle) stages.push_back(g().state().PutCycle);
            return g().put_device(pic, to, device, 1, from, Variant());
        });
        return stages;
    }

    RecordingCanvas pic;
};
