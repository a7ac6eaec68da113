#pragma once

struct MachineProgrammers;

namespace mod {

// Routines of the programmer interface.
class MProgrammer {
public:
    explicit MProgrammer(MachineProgrammers& m) : m(m) {}

    // Output 94 off.
    void vision_light_off();
    // One pass of the programmer simulator over every programmer: a PROGRAMMING socket gets
    // its PASS or FAIL once the programmer's simulated time has run out.
    void simulate_programmers();

private:
    MachineProgrammers& m;
};

}  // namespace mod
