#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "run/RunPart.h"

class Canvas;
struct MachineRun;

namespace mod {

class ChipTransfer;
class SupplyChecks;
class DoorAndClamps;
class Finders;

// What the run window's commands ask of the sequencer: Clear's emptying of the sockets and the
// lines of the run-time status window.
class RunCommands : public RunPart {
public:
    RunCommands(MachineRun& m, ChipTransfer& chip_transfer, SupplyChecks& supply_checks, DoorAndClamps& door_and_clamps,
                Finders& finders)
        : RunPart(m),
          chip_transfer_(chip_transfer),
          supply_checks_(supply_checks),
          door_and_clamps_(door_and_clamps),
          finders_(finders) {}

    // Clear: every socket that is not disabled is emptied into a fail place, whatever status it
    // shows. Ends early on a pause request, a refused move or a declined exchange of full fail
    // places; answers 0.
    int16_t empty_all_programmers(Canvas& picture);
    // The run sequencer's lines of the run-time status window into lines[0..6]; answers 7.
    int16_t run_state_lines(std::vector<std::string>& lines) const;

private:
    // The siblings this part uses.
    ChipTransfer& chip_transfer_;
    SupplyChecks& supply_checks_;
    DoorAndClamps& door_and_clamps_;
    Finders& finders_;
};

}  // namespace mod
