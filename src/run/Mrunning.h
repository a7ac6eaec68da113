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
    // True when the I/O mode is trays to trays.
    vbool mode_trays_to_trays();

    // Trays are an input or an output of the package's I/O mode (0, 2, 4 or 5).
    vbool trays_used();

private:
    Machine& m;
};

}  // namespace mod
