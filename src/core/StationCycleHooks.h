#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/Hook.h"

// One step of the label-station cycle and of the marker-shuttle cycle, each drawing on the run
// window's deck picture. The run sequencer registers them; the message window and the
// close-door dialog run them while they hold the machine, so core never depends on the
// sequencer. The machine's creation fails on one left out; until registered a call fails.
struct StationCycleHooks {
    Hook<void()> labeler_cycle{"StationCycleHooks.labeler_cycle"};
    Hook<void()> marker_shuttle_cycle{"StationCycleHooks.marker_shuttle_cycle"};
    // One step of the label applicator cycle (the run sequencer's label_apply_cycle); 2 once it has ended.
    Hook<int16_t()> label_apply_cycle{"StationCycleHooks.label_apply_cycle"};
    // Whether that applicator confirmed its last label.
    Hook<bool()> label_confirmed{"StationCycleHooks.label_confirmed"};
    // Whether the label-station cycle and the marker-shuttle cycle are under way.
    Hook<bool()> labeler_busy{"StationCycleHooks.labeler_busy"};
    Hook<bool()> shuttle_busy{"StationCycleHooks.shuttle_busy"};

    // The names of the hooks nobody registered.
    std::vector<std::string> not_installed() const {
        return hooks_not_installed(labeler_cycle, marker_shuttle_cycle, label_apply_cycle, label_confirmed,
                                   labeler_busy, shuttle_busy);
    }
};
