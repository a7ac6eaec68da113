#pragma once
#include <string>

#include "core/Types.h"
#include "platform/SerialPort.h"

// State of the set-up and teach windows that outlives them and that others read.
struct SetupState {
    // The place last selected on the teach window ("PARK", "TRAY_1", ...); never cleared.
    std::string teach_place_name;
    // Variant "B" runs without the automatic tray loader (package record 56 is 0).
    vbool no_auto_tray_loader = 0;
    // The machine's one serial port (COM2), which the set-up window opens and closes for the
    // serial marker systems; the marker drivers and the tape output unit reach it here. Its
    // backend is chosen where the program starts.
    SerialPort MSComm1{"MSComm1"};
};
