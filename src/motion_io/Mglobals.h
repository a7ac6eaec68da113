#pragma once
#include <cstdint>

class Machine;

namespace mod {

// Named sensor readers: each answers 0 while its input is active and 1 when not.
class Mglobals {
public:
    explicit Mglobals(Machine& m) : m(m) {}

    int16_t sensor_tray1_found();
    int16_t sensor_tray2_found();
    int16_t sensor_tray3_found();
    int16_t sensor_labeler_up();

private:
    Machine& m;
};

}  // namespace mod
