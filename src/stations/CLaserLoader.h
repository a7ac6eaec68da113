#pragma once
#include <cstdint>
#include "core/Types.h"

class Machine;

// The transfer shuttle with its two cups.
class CLaserLoader {
public:
    explicit CLaserLoader(Machine& m) : m(m) {}

    // Creates the marker driver of a MarkerSystem code; codes without a driver leave none.
    void SetMarkerType(int32_t code);

    // Present position of the shuttle axis, inches.
    double LaserCurrentPosition();

    // Shuttle positions that bring cup 1 or cup 2 under the marker, and their get-chip
    // positions, inches.
    double Cup1_MarkPosition();
    double Cup2_MarkPosition();
    double Cup1_GetchipPosition();
    double Cup2_GetchipPosition();
    // Moves the shuttle there through the marker driver and returns once it has arrived.
    int16_t moveto(double position);
    // Door interlock: emergency stop of the shuttle axis (true), and its recovery, which
    // returns once the axis runs again.
    vbool stopShuttle();
    void resumeAfterStop();

private:
    Machine& m;
};
