#pragma once
#include <functional>

#include "devices/MachineDevices.h"
#include "run/Mrunning.h"
#include "run/ProductionLoop.h"

// The run's floor of the machine: the run sequencer and the run window's production loop, over
// the devices, the job and the core.
struct MachineRun : MachineDevices {
    explicit MachineRun(MachineEnv env) : MachineDevices(std::move(env)) {}

    mod::Mrunning Mrunning{*this};
    // The run window's production loop.
    ProductionLoop Frunning{*this};
    // Shows the close-door dialog modally while a door is open (the door interlock); installed
    // by the machine, which holds the dialog.
    std::function<void()> show_close_door_dialog = [] {};
};
