#pragma once
#include <string>

#include "core/Types.h"

// State of the set-up and teach windows that outlives them and that others read.
struct SetupState {
    // The place last selected on the teach window ("PARK", "TRAY_1", ...); never cleared.
    std::string teach_place_name;
    // Variant "B" runs without the automatic tray loader (package record 56 is 0).
    vbool no_auto_tray_loader = 0;
};
