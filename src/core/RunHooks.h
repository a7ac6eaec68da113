#pragma once
#include <cstdint>
#include <functional>

#include "core/Types.h"

class Canvas;

// What the devices and areas need from the run sequencer, installed by it when the machine is
// made, so that nothing below it names it. Until then each does nothing.
struct RunHooks {
    // Stops every unit while a door is open and holds until it is closed; true while it holds.
    std::function<vbool()> door_interlock = [] { return VB_FALSE; };
    // A chip the gantry put into a tray or a tube, with its status, for the lot's counts.
    std::function<void(int16_t status, bool into_tube)> chip_delivered = [](int16_t, bool) {};
    // The run window's Stop, pressed by a station that cannot go on.
    std::function<void()> press_run_stop = [] {};
    // The status of a place of a work area, set and drawn on the picture
    // (the run sequencer's show_area_device), and read (its get_area_status).
    std::function<void(Canvas& picture, int16_t area, int16_t position, int16_t status)> show_area_device =
        [](Canvas&, int16_t, int16_t, int16_t) {};
    std::function<int16_t(int16_t area, int16_t position)> get_area_status = [](int16_t, int16_t) {
        return int16_t{0};
    };
};
