#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "motion_io/MorvelMotionIo.h"

struct MachineDevices;

namespace mod {

// The Morvel routines that read the job and the devices: the configuration check against the
// job and the machine status image, beside the axis report and the package file of the motion
// and I/O part (motion_io/MorvelMotionIo.h).
class MorvelDevices : public MorvelMotionIo {
public:
    explicit MorvelDevices(MachineDevices& m);

    void check_configuration();

    // The save point of the machine status image machstat.img and its reading back, through the
    // lot's durable state (DurableLot), which one object per machine owns.
    void save_machine_image();
    void load_machine_image(vbool with_sites);

protected:
    MachineDevices& m;
};

}  // namespace mod
