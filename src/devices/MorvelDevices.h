#pragma once
#include "core/Types.h"

struct MachineDevices;

namespace mod {

// The machine status image machstat.img and its journal, through the lot's durable state
// (DurableLot), which one object per machine owns.
class MorvelDevices {
public:
    explicit MorvelDevices(MachineDevices& m) : m(m) {}

    void save_machine_image();
    void load_machine_image(vbool with_sites);

private:
    MachineDevices& m;
};

}  // namespace mod
