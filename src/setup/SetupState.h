#pragma once
#include <string>

// State of the set-up and teach windows that outlives them and that others read.
struct SetupState {
    // The place last selected on the teach window ("PARK", "TRAY_1", ...); never cleared.
    std::string teach_place_name;
};
