#pragma once
#include <cstdint>

class Machine;

namespace mod {

// I/O board routines.
class Mquibo {
public:
    explicit Mquibo(Machine& m) : m(m) {}

    // Waits n milliseconds while processing pending window messages.
    void wait_ms(int32_t n);

private:
    Machine& m;
};

}  // namespace mod
