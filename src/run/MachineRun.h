#pragma once
#include <stdexcept>
#include <string>

#include "core/Hook.h"
#include "devices/MachineDevices.h"
#include "run/Mrunning.h"
#include "run/ProductionLoop.h"
#include "run/RunState.h"

// The run's floor of the machine: the run sequencer and the run window's production loop, over
// the devices, the job and the core.
struct MachineRun : MachineDevices {
    explicit MachineRun(MachineEnv env) : MachineDevices(std::move(env)) {}

    // The run sequencer's own state, which its parts share.
    RunState run;
    mod::Mrunning Mrunning{*this};
    // The run window's production loop.
    ProductionLoop Frunning{*this};
    // Shows the close-door dialog modally while a door is open (the door interlock); installed
    // by the machine, which holds the dialog.
    Hook<void()> show_close_door_dialog{"MachineRun.show_close_door_dialog"};

    // A hook that the floors above never installed is a wiring fault: the machine's creation
    // ends here with std::logic_error, naming every such hook.
    void check_hooks() const {
        std::vector<std::string> missing = run_hooks.not_installed();
        for (std::string& name : station_cycle_hooks.not_installed()) missing.push_back(std::move(name));
        for (std::string& name : device_hooks.not_installed()) missing.push_back(std::move(name));
        for (std::string& name :
             hooks_not_installed(move_shuttle_cup, pause_gantry, chip_on_cup_from, show_close_door_dialog))
            missing.push_back(std::move(name));
        if (missing.empty()) return;
        std::string names;
        for (const std::string& name : missing) names += (names.empty() ? "" : ", ") + name;
        throw std::logic_error("the machine was made without these hooks installed: " + names);
    }
};
