#pragma once
#include <cstdint>
#include <memory>

#include "core/Hook.h"
#include "jobs/MachineJobs.h"
#include "motion_io/AxisReport.h"
#include "motion_io/Mglobals.h"
#include "motion_io/PackageFiles.h"
#include "motion_io/Mquibo.h"

class Cservor;

// The motion and I/O part of the devices' floor: the I/O board and the gantry's axes, on the
// job and the core. The stations, the work areas and the programmers stand on it, each
// folder on the one below it (devices/MachineDevices.h holds them all).
struct MachineMotionIo : MachineJobs {
    explicit MachineMotionIo(MachineEnv env);
    ~MachineMotionIo();

    mod::PackageFiles package_files{*this};
    mod::AxisReport axis_report{*this};
    mod::Mquibo Mquibo{*this};
    mod::Mglobals Mglobals{*this};

    // The gantry's axes; empty until the machine objects are created.
    std::unique_ptr<Cservor> axis_x, axis_y, axis_z, axis_r;
    // Moves the shuttle's cup 1 or 2 to its mark position (down) or its pick-up position, for
    // the I/O panel's switches; installed by the stations, which hold the shuttle.
    Hook<void(int16_t cup, bool down)> move_shuttle_cup{"MachineMotionIo.move_shuttle_cup"};
};
