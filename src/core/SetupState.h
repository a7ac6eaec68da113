#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "core/Hook.h"
#include "core/Types.h"
#include "platform/SerialPort.h"

// State of the set-up and teach windows that outlives them and that others read.
struct SetupState {
    // The place last selected on the teach window ("PARK", "TRAY_1", ...); never cleared.
    std::string teach_place_name;
    // The teach window's selection: its deck label (0..37) and the five records it binds
    // (X, Y, Z drop, Z pick, rotation); the window's first opening binds PARK.
    int16_t teach_label_index = 0;
    std::array<int16_t, 5> teach_record_indexes{};
    bool teach_window_loaded = false;
    // Variant "B" runs without the automatic tray loader (package record 56 is 0).
    vbool no_auto_tray_loader = 0;
    // The machine's one serial port (COM2), which the set-up window opens and closes for the
    // serial marker systems; the marker drivers and the tape output unit reach it here. What
    // it opens is the machine's serial_lines.
    SerialPort MSComm1{"MSComm1"};
    // The set-up window's reload of the job's package with a rebuild of every machine object
    // (changenewpackage), installed by the set-up window; the teach window calls it after a
    // geometry calculation.
    Hook<void()> changenewpackage{"SetupState.changenewpackage"};

    // Answers of the configuration questions as the set-up window last copied them; the
    // planners, the door interlock and the deck drawing read these copies.
    struct CachedOptions {
        vbool serial_site_valid = 0;
        vbool is_laser_marker = 0;
        vbool has_shuttle = 0;
        vbool marking_enabled = 0;
        vbool laser_marking_on = 0;
        vbool ink_marker_on = 0;
        vbool shuttle_on = 0;
        vbool labelling_on = 0;
    } cached_options;
    vbool just_marking = 0;       // set-up switch "Just Marking"
    vbool just_tape_to_tray = 0;  // set-up switch "Just Tape to Tray"
};
