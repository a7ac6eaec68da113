#pragma once
#include <cstdint>

#include "core/Types.h"

class Machine;

namespace mod {

// Run sequencer routines that other subsystems call.
class Mrunning {
public:
    explicit Mrunning(Machine& m) : m(m) {}

    // Stops every moving unit while a door is open and resumes them when it is closed; true
    // only when called while such a door stop is in progress.
    vbool door_interlock();

    // Trays are an input or an output of the package's I/O mode (0, 2, 4 or 5).
    vbool trays_used();
    // The marker system is a label system (codes 0 to 3 and 8).
    vbool is_label_system();
    // The marker system is a laser marker (codes 4 to 7).
    vbool is_laser_marker();
    // The machine has the transfer shuttle: a tape output unit or a marker system that uses it.
    vbool has_shuttle();

private:
    Machine& m;
};

}  // namespace mod
