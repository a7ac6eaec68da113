#pragma once
#include <string>
#include <vector>

#include "machine/CloseDoorDialog.h"
#include "machine/MachineObjects.h"
#include "machine/StartAndShutDown.h"
#include "run/MachineRun.h"

// The one object that holds the machine's settings, state and services, each floor's members
// on its own floor (MachineCore, MachineJobs, MachineMotionIo, MachineStations, MachineAreas,
// MachineProgrammers, MachineDevices, MachineRun, and this top floor, Machine); this floor wires
// them, creates the machine objects (machine_objects) and brings the machine up and takes it down
// (start_and_shut_down). Two machines in one process never see each other.
class Machine : public MachineRun {
public:
    explicit Machine(MachineEnv env);
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;
    ~Machine();

    mod::MachineObjects machine_objects{*this};
    mod::StartAndShutDown start_and_shut_down{*this};

    // The close-door dialog's logic; the door interlock shows it while the doors are open.
    CloseDoorDialog DoorClose{*this};

    // The names of the window hooks that nobody installed. Headless that is every one; the
    // program's own wiring of its windows leaves none.
    std::vector<std::string> window_hooks_not_installed() const;
};
