#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/Hook.h"
#include "core/Types.h"

// What the devices and areas need from the run sequencer, installed by it when the machine is
// made, so that nothing below it names it. The machine's creation fails on one left out; until
// installed, the door interlock holds (a door counts as open) and every other hook fails the call.
struct RunHooks {
    // Stops every unit while a door is open and holds until it is closed; true while it holds.
    Hook<vbool()> door_interlock{"RunHooks.door_interlock", [] { return VB_TRUE; }};
    // The same for a door its caller has seen open (it holds the units, m.core.door_interlock_busy
    // meanwhile).
    Hook<void()> hold_for_open_door{"RunHooks.hold_for_open_door"};
    // The run window's Stop, pressed by a station that cannot go on.
    Hook<void()> press_run_stop{"RunHooks.press_run_stop"};
    // The gantry wants the chip of this shuttle cup: an idle shuttle cycle is sent to bring it.
    Hook<void(int16_t which_device)> call_shuttle_cup{"RunHooks.call_shuttle_cup"};
    // The operator declined to refill the tray stack: the lot's quantity counts as reached.
    Hook<void()> lot_quantity_reached{"RunHooks.lot_quantity_reached"};
    // The position of the planned move's pick.
    Hook<int16_t()> planned_from_pos{"RunHooks.planned_from_pos"};
    // No further chip may come to a site: the input is exhausted, no input tray holds a chip, or
    // fewer than two chips of the job remain to be started.
    Hook<bool()> input_running_out{"RunHooks.input_running_out"};
    // The run loop is on.
    Hook<bool()> run_loop_active{"RunHooks.run_loop_active"};

    // The names of the hooks nobody installed.
    std::vector<std::string> not_installed() const {
        return hooks_not_installed(door_interlock, hold_for_open_door, press_run_stop, call_shuttle_cup,
                                   lot_quantity_reached, planned_from_pos, input_running_out, run_loop_active);
    }
};
