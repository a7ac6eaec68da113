#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/Hook.h"
#include "core/Types.h"

class Canvas;

// What the devices and areas need from the run sequencer, installed by it when the machine is
// made, so that nothing below it names it. The machine's creation fails on one left out; until
// installed, the door interlock holds (a door counts as open) and every other hook fails the call.
struct RunHooks {
    // Stops every unit while a door is open and holds until it is closed; true while it holds.
    Hook<vbool()> door_interlock{"RunHooks.door_interlock", [] { return VB_TRUE; }};
    // A chip the gantry put into a tray or a tube, with its status, for the lot's counts.
    Hook<void(int16_t status, bool into_tube)> chip_delivered{"RunHooks.chip_delivered"};
    // The run window's Stop, pressed by a station that cannot go on.
    Hook<void()> press_run_stop{"RunHooks.press_run_stop"};
    // The status of a place of a work area, set and drawn on the picture
    // (the run sequencer's show_area_device), and read (its get_area_status).
    Hook<void(Canvas& picture, int16_t area, int16_t position, int16_t status)> show_area_device{
        "RunHooks.show_area_device"};
    Hook<int16_t(int16_t area, int16_t position)> get_area_status{"RunHooks.get_area_status"};

    // The names of the hooks nobody installed.
    std::vector<std::string> not_installed() const {
        std::vector<std::string> out;
        auto note = [&](const auto& hook) {
            if (!hook.installed()) out.emplace_back(hook.name());
        };
        note(door_interlock);
        note(chip_delivered);
        note(press_run_stop);
        note(show_area_device);
        note(get_area_status);
        return out;
    }
};
