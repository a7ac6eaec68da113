#pragma once
#include <string>
#include <vector>

#include "core/Hook.h"
#include "core/Types.h"

// What the core's and the jobs' routines need from the work areas and units, installed by the
// devices' floor when the machine is made, so that nothing below names them. The machine's
// creation fails on one left out; until installed a call fails.
struct DeviceHooks {
    // One pass of the tray watch (MWzAdds.check_trays).
    Hook<void()> check_trays{"DeviceHooks.check_trays"};
    // The status snapshot for the outside monitor (MWzAdds.write_remote_status).
    Hook<vbool()> write_remote_status{"DeviceHooks.write_remote_status"};
    // The settings were read: the tape output unit's PLC link follows TapeOutputPLCComm.
    Hook<void(vbool available)> tape_output_comm{"DeviceHooks.tape_output_comm"};

    // The names of the hooks nobody installed.
    std::vector<std::string> not_installed() const {
        return hooks_not_installed(check_trays, write_remote_status, tape_output_comm);
    }
};
