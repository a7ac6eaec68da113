#pragma once

class Machine;

// The transfer shuttle with its two cups.
class CLaserLoader {
public:
    explicit CLaserLoader(Machine& m) : m(m) {}

    // Present position of the shuttle axis, inches.
    double LaserCurrentPosition();

private:
    Machine& m;
};
