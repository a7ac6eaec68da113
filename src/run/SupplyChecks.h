#pragma once
#include <cstdint>
#include <string>

#include "run/RunPart.h"

class Canvas;
struct MachineRun;

namespace mod {

class DoorAndClamps;
class ChipAccounting;
class SiteChoice;
class StationCycles;
class ChipTransfer;

// The supply checks (RunCycle SupplyCheck and NothingPlanned): the prompts for what the planners could not find,
// the tray exchanges during a run, the lost-chip prompt of the shuttle and the end of the lot.
class SupplyChecks : public RunPart {
public:
    SupplyChecks(MachineRun& m, DoorAndClamps& door_and_clamps, ChipAccounting& chip_accounting,
                 SiteChoice& site_choice, StationCycles& station_cycles, ChipTransfer& chip_transfer)
        : RunPart(m),
          door_and_clamps_(door_and_clamps),
          chip_accounting_(chip_accounting),
          site_choice_(site_choice),
          station_cycles_(station_cycles),
          chip_transfer_(chip_transfer) {}

    // States 2 and 21: 21 while the run goes on, 0 when it must end.
    int16_t check_supplies(Canvas& picture);
    // True when every socket is in error or disabled (the operator has been told).
    vbool check_sockets_usable(Canvas& picture);
    // True when the case is solved and the run may go on.
    vbool handle_input_trays_empty(Canvas& picture);
    vbool handle_output_trays_full(Canvas& picture);
    vbool handle_fail_tray_full(Canvas& picture);
    vbool handle_pass_tubes_full(Canvas& picture);
    vbool handle_fail_tubes_full(Canvas& picture);
    vbool handle_input_tubes_empty(Canvas& picture);
    // Tray exchanges during a run; true when new trays are in place.
    vbool ask_new_input_trays(Canvas& picture);
    vbool exchange_trays_automatically(Canvas& picture);
    // The vibrators of every tube feeder.
    void all_vibrators(bool on);

private:
    // A prompt of the supply checks under an alarm level; a prompt that was not shown is noted.
    int16_t alarm_prompt(int16_t level, const std::string& text, int16_t style, int16_t caption);
    // The last prompt of a supply check was not shown: no answer yet.
    bool prompt_unanswered_ = false;

    // The siblings this part uses.
    DoorAndClamps& door_and_clamps_;
    ChipAccounting& chip_accounting_;
    SiteChoice& site_choice_;
    StationCycles& station_cycles_;
    ChipTransfer& chip_transfer_;
};

}  // namespace mod
