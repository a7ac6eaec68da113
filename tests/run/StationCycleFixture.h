#pragma once
#include <memory>
#include <vector>

#include "ShuttleFixture.h"
#include "areas/AreaTypes.h"
#include "areas/CArray.h"
#include "core/Canvas.h"
#include "core/PackageRecords.h"
#include "ScriptedStationPeers.h"
#include "stations/CStandAlloneSystem.h"

// The marker shuttle with its two cups and the label station, on the simulated card and board
// or in hardware simulation, with the marking options cached as the set-up window copies them.
class StationCycleTest : public ShuttleTest {
protected:
    void build(int32_t marker_code, bool simulated, bool marking = true) {
        if (simulated)
            in_simulation();
        else
            on_card();
        create(marker_code);
        m().machine_objects.create_single_places();
        m().PackageTable.set(rec::marking_on, marking ? 1 : 0);
        if (!simulated) {
            board.set_input(kDoors, true);
            board.set_input(kCup1Vacuum, true);
            board.set_input(kCup2Vacuum, true);
        }
        cache_options();
    }
    void cache_options() {
        auto& r = m().Mrunning;
        auto& c = m().setup.cached_options;
        c.is_laser_marker = r.is_laser_marker();
        c.has_shuttle = r.has_shuttle();
        c.marking_enabled = r.marking_enabled();
        c.laser_marking_on = r.laser_marking_on();
        c.ink_marker_on = r.ink_marker_on();
        c.shuttle_on = r.shuttle_on();
        c.labelling_on = r.labelling_on();
    }
    void use_tape_unit() {
        m().settings.TapeOutputInstalled = VB_TRUE;
        m().tape_output_unit = std::make_unique<CStandAlloneSystem>(m());
        cache_options();
    }

    int16_t& L() { return m().run.shuttle_cycle_state; }
    CArray& cups() { return *m().shuttle_cups_area; }
    void cup(int n, int16_t status) { cups().Setstatus(n, status); }
    int16_t cup(int n) { return cups().Getstatus(n); }
    void stand_at(double inches) { axis().set_current_position(inches); }

    // Calls the shuttle cycle until a call ends a cycle (or max_calls), processing pending
    // messages between calls; the states it passed through, -1 appended when it did not end.
    std::vector<int16_t> shuttle_states(int max_calls = 200000) {
        std::vector<int16_t> seen{L()};
        for (int i = 0; i < max_calls; ++i) {
            const int16_t r = m().Mrunning.marker_shuttle_cycle(pic);
            if (seen.back() != L()) seen.push_back(L());
            if (r == 1) return seen;
            pump.process_pending();
        }
        seen.push_back(-1);
        return seen;
    }
    // Calls the shuttle cycle until L is the state (true) or max_calls have passed.
    bool shuttle_until(int16_t state, int max_calls = 200000) {
        for (int i = 0; i < max_calls; ++i) {
            if (L() == state) return true;
            m().Mrunning.marker_shuttle_cycle(pic);
            pump.process_pending();
        }
        return L() == state;
    }

    static constexpr int kDoors = 16, kCup1Vacuum = 27, kCup2Vacuum = 25;
    NullCanvas pic;
};
