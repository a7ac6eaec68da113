#pragma once
#include "core/Types.h"

class Machine;

// The transfer shuttle with its two cups.
class CLaserLoader {
public:
    explicit CLaserLoader(Machine& m) : m(m) {}

    // Present position of the shuttle axis, inches.
    double LaserCurrentPosition();

    // Door interlock: emergency stop of the shuttle axis (true), and its recovery, which
    // returns once the axis runs again.
    vbool stopShuttle();
    void resumeAfterStop();

private:
    Machine& m;
};
