#pragma once
#include <array>
#include <memory>

#include "devices/Deck.h"
#include "devices/MorvelDevices.h"
#include "jobs/MachineJobs.h"
#include "motion_io/Mglobals.h"
#include "motion_io/Mquibo.h"
#include "programmers/MProgInterface.h"
#include "programmers/MProgrammer.h"
#include "programmers/M_Pexo.h"
#include "programmers/ProgrammerPoll.h"
#include "programmers/ProgrammerService.h"
#include "programmers/ProgrammerState.h"

class AreaWatch;
class CArray;
class CLaserLoader;
class CProgrammer;
class CStandAlloneSystem;
class CTrayLoader;
class CTrayUnLoader;
class CTubes;
class CVisionSystem;
class Cgantry;
class Cservor;
class ProgrammerSite;

// The devices' floor of the machine: the I/O board and gantry, the work areas, the stations'
// units and the programmers, on the job and the core.
struct MachineDevices : MachineJobs {
    explicit MachineDevices(MachineEnv env);
    ~MachineDevices();

    // The Morvel routines that read the job and the devices beside those of the core.
    mod::MorvelDevices Morvel{*this};
    mod::Mquibo Mquibo{*this};
    mod::Mglobals Mglobals{*this};
    mod::MProgrammer MProgrammer{*this};

    // The gantry's axes; empty until the machine objects are created.
    std::unique_ptr<Cservor> axis_x, axis_y, axis_z, axis_r;
    // The gantry; empty until the machine objects are created.
    std::unique_ptr<Cgantry> gantry;

    // Work areas, empty until the machine objects are created: trays by tray number 1..6 (only
    // 1..4 are ever created), tube magazines by area number 13..16, and the single places.
    std::array<std::unique_ptr<CArray>, 7> trays;
    std::array<std::unique_ptr<CTubes>, 17> tubes;
    std::unique_ptr<CArray> precisor_area;
    std::unique_ptr<CArray> vision_area;
    std::unique_ptr<CArray> shuttle_cups_area;
    std::unique_ptr<CArray> tape_area;
    std::unique_ptr<CArray> label_area;
    // Programmer sites by area number 17..40 (site n is area n + 16): a CStdNok or a CFlashNok.
    std::array<std::unique_ptr<ProgrammerSite>, 41> sites;
    // The places above by area number.
    Deck deck{*this};

    // Machine units the areas ask; empty until they are created.
    std::unique_ptr<CLaserLoader> shuttle;
    std::unique_ptr<CTrayLoader> tray_loader;
    std::unique_ptr<CTrayUnLoader> tray_unloader;
    // The tape output unit; the start window creates a new one each time it loads.
    std::unique_ptr<CStandAlloneSystem> tape_output_unit;
    // The link to the vision program; empty until the machine objects are created.
    std::unique_ptr<CVisionSystem> vision_link;
    // Task id of the vision program; kept across links, written only by the link.
    double vision_task_id = 0;

    // Programmer interface: its socket tables, the poll window's logic and the programmer
    // object, which exists while the programmers are started (released before the poll window).
    ProgrammerState programmers;
    mod::M_Pexo M_Pexo{*this};
    mod::MProgInterface MProgInterface{*this};
    ProgrammerPoll FProgrammer{*this};
    std::unique_ptr<::CProgrammer> CProgrammer;
    // The programmer service window's logic.
    ProgrammerService FProgInterface{*this};

    // The tray watch and the status snapshot over the work areas, which core's routines reach
    // through its device hooks.
    std::unique_ptr<AreaWatch> area_watch;
};
