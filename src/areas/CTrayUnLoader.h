#pragma once
#include <cstdint>

#include "core/Types.h"

class Machine;

// The automatic tray unloader of variant "B".
class CTrayUnLoader {
public:
    explicit CTrayUnLoader(Machine& m) : m(m) {}

    // Trays on the output stack, and the number that fills it.
    int16_t StackCounts();
    int16_t MaxNumberOfTrays();

    // Door interlock: emergency stop of the lift and its recovery; both true.
    vbool stopUnloader();
    vbool resumeAfterStop();

private:
    Machine& m;
};
