#pragma once

class Machine;

namespace mod {

// Routines of the programmer interface.
class MProgrammer {
public:
    explicit MProgrammer(Machine& m) : m(m) {}

    // Output 94 off.
    void vision_light_off();

private:
    Machine& m;
};

}  // namespace mod
