#pragma once
#include <cstdint>
#include <memory>
#include <optional>

#include "core/RunError.h"

class Cservor;
class Machine;

namespace mod {

// The machine objects and work areas, created from the package table and the settings and
// released again.
class MachineObjects {
public:
    explicit MachineObjects(Machine& m) : m(m) {}

    // Creates every machine object and work area anew from the package table and the settings,
    // replacing what is there. An error ends the creation at its step: the objects of the later
    // steps are not created, and the error is the result.
    std::optional<RunError> create_objects();
    // Drops every machine object and work area; passes over empty entries.
    void release_objects();
    // The steps of create_objects, for callers that need one kind of object alone. Each throws
    // the RunError that ends the creation.
    void create_gantry();
    std::unique_ptr<Cservor> new_gantry_axis(int16_t card_axis);  // 0..3: X, Y, Z, R
    void create_shuttle();
    void create_tray_loaders();
    void create_trays();
    void create_tubes();
    void create_programmer_sites();
    void create_single_places();
    void create_vision_link();

private:
    Machine& m;
};

}  // namespace mod
