#pragma once
#include <array>
#include <memory>

#include "core/Areas.h"
#include "stations/MachineStations.h"

class CArray;
class CTrayLoader;
class CTrayUnLoader;
class CTubes;
class ProgrammerSite;

// The work areas' part of the devices' floor: the trays, the tube magazines, the single places,
// the programmer sites and the tray stacks, on the stations, the I/O board and the gantry's axes
// (the gantry itself stands above, with the devices).
struct MachineAreas : MachineStations {
    explicit MachineAreas(MachineEnv env);
    ~MachineAreas();

    // Work areas, empty until the machine objects are created: trays by tray number 1..6 (only
    // 1..4 are ever created), tube magazines by area number 13..16, and the single places.
    std::array<std::unique_ptr<CArray>, areas::kTrays + 1> trays;
    std::array<std::unique_ptr<CTubes>, TUBE_4 + 1> tubes;
    std::unique_ptr<CArray> precisor_area;
    std::unique_ptr<CArray> vision_area;
    std::unique_ptr<CArray> shuttle_cups_area;
    std::unique_ptr<CArray> tape_area;
    std::unique_ptr<CArray> label_area;
    // Programmer sites by area number 17..40 (site n is area n + 16): a CStdNok or a CFlashNok.
    std::array<std::unique_ptr<ProgrammerSite>, areas::kLastArea + 1> sites;

    // Machine units the areas ask; empty until they are created.
    std::unique_ptr<CTrayLoader> tray_loader;
    std::unique_ptr<CTrayUnLoader> tray_unloader;
};
