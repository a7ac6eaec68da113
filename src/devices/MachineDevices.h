#pragma once
#include <memory>

#include "devices/ConfigurationCheck.h"
#include "devices/Deck.h"
#include "devices/DurableLot.h"
#include "devices/MorvelDevices.h"
#include "programmers/MachineProgrammers.h"

class AreaWatch;
class Cgantry;

// The devices' floor of the machine. Each folder of the floor adds its part, one on the other:
// the I/O board and the gantry's axes (MachineMotionIo), the stations' units (MachineStations), the
// work areas (MachineAreas) and the programmers (MachineProgrammers); this adds the deck over
// them all and the gantry that serves it, on the job and the core.
struct MachineDevices : MachineProgrammers {
    explicit MachineDevices(MachineEnv env);
    ~MachineDevices();

    // The machine status image's routines.
    mod::MorvelDevices Morvel{*this};
    mod::ConfigurationCheck configuration_check{*this};

    // The places of the work areas by area number.
    Deck deck{*this};

    // The lot's durable state: its counters, the chip in hand, the image, the journal and the
    // job's files, one owner for every floor of the machine.
    DurableLot durable_lot{*this};

    // The gantry; empty until the machine objects are created.
    std::unique_ptr<Cgantry> gantry;

    // The tray watch and the status snapshot over the work areas, which core's routines reach
    // through its device hooks.
    std::unique_ptr<AreaWatch> area_watch;
};
