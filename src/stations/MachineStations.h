#pragma once
#include <memory>

#include "core/Hook.h"
#include "motion_io/MachineMotionIo.h"

class CLaserLoader;
class CStandAlloneSystem;
class CVisionSystem;

// The stations' part of the devices' floor: the shuttle with its marker, the tape output unit
// and the vision link, on the I/O board and the gantry's axes.
struct MachineStations : MachineMotionIo {
    explicit MachineStations(MachineEnv env);
    ~MachineStations();

    // Machine units the areas ask; empty until they are created.
    std::unique_ptr<CLaserLoader> shuttle;
    // The tape output unit; the start window creates a new one each time it loads.
    std::unique_ptr<CStandAlloneSystem> tape_output_unit;
    // The link to the vision program; empty until the machine objects are created.
    std::unique_ptr<CVisionSystem> vision_link;
    // Task id of the vision program; kept across links, written only by the link.
    double vision_task_id = 0;

    // Asks the gantry to pause after its present move, for a labeller that failed; installed by
    // the devices, which hold the gantry.
    Hook<void()> pause_gantry{"MachineStations.pause_gantry"};
};
