#pragma once
#include <cstdint>

#include "core/Types.h"

class Machine;

// The automatic tray loader of variant "B".
class CTrayLoader {
public:
    explicit CTrayLoader(Machine& m) : m(m) {}

    // Door interlock: emergency stop of the lift (true), and its recovery.
    vbool stopLoader();
    void resumeAfterStop();

private:
    Machine& m;
};
