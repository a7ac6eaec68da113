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

    // Switches or reads digital point number (port * 10 + bit); mode 0 on, 1 off, 2 read,
    // 3 toggle. Returns the line level after the call.
    int16_t io_bit(int16_t number, int16_t mode);

private:
    Machine& m;
};

}  // namespace mod
