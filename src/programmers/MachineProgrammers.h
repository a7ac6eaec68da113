#pragma once
#include <memory>

#include "areas/MachineAreas.h"
#include "core/Hook.h"
#include "programmers/MProgInterface.h"
#include "programmers/MProgrammer.h"
#include "programmers/M_Pexo.h"
#include "programmers/ProgrammerPoll.h"
#include "programmers/ProgrammerService.h"
#include "programmers/ProgrammerState.h"

class CProgrammer;

// The programmers' part of the devices' floor: the programmer interface over the programmer
// sites, on the work areas, the stations, the I/O board and the gantry's axes (the gantry
// itself stands above, with the devices).
struct MachineProgrammers : MachineAreas {
    explicit MachineProgrammers(MachineEnv env);
    ~MachineProgrammers();

    mod::MProgrammer MProgrammer{*this};

    // Programmer interface: its socket tables, the poll window's logic and the programmer
    // object, which exists while the programmers are started (released before the poll window).
    ProgrammerState programmers;
    mod::M_Pexo M_Pexo{*this};
    mod::MProgInterface MProgInterface{*this};
    ProgrammerPoll FProgrammer{*this};
    std::unique_ptr<::CProgrammer> CProgrammer;
    // The programmer service window's logic.
    ProgrammerService FProgInterface{*this};
    // Whether the gantry's cup holds the chip it lifted from this socket of this programmer
    // site area; installed by the devices, which hold the gantry.
    Hook<bool(int16_t area, int16_t socket)> chip_on_cup_from{"MachineProgrammers.chip_on_cup_from"};
};
