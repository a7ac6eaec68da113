#pragma once
#include <functional>

#include "core/Types.h"

// What the core's routines need from the work areas and units, installed by the devices' floor
// when the machine is made, so that nothing in core names them. Until then each does nothing.
struct DeviceHooks {
    // One pass of the tray watch (MWzAdds.check_trays).
    std::function<void()> check_trays = [] {};
    // The status snapshot for the outside monitor (MWzAdds.write_remote_status).
    std::function<vbool()> write_remote_status = [] { return VB_FALSE; };
    // The settings were read: the tape output unit's PLC link follows TapeOutputPLCComm.
    std::function<void(vbool available)> tape_output_comm = [](vbool) {};
    // The job's counter file was rewritten outside a delivery: the journal beside the machine
    // image takes the new counters (Morvel.journal_machine_state).
    std::function<void()> journal_machine_state = [] {};
};
