#pragma once

class Machine;

namespace mod {

// Shared machine routines: derived package values.
class Mglobals {
public:
    explicit Mglobals(Machine& m) : m(m) {}

    // Recomputes the values derived from the PackageTable. False when rows x columns of the
    // trays overflows 32 bits: the values after it in the order are then left as they were.
    bool update_package_globals();

private:
    Machine& m;
};

}  // namespace mod
