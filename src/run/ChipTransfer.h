#pragma once
#include <cstdint>

#include "run/RunPart.h"

class Canvas;
struct MachineRun;

namespace mod {

class DoorAndClamps;
class Finders;
class StationCycles;

// The chip transfer: the planned move carried out by the gantry (RunCycle Move), the gantry's
// preposition (RunCycle Preposition) and parking, and the fail place kept ready for a lost pick.
class ChipTransfer : public RunPart {
public:
    ChipTransfer(MachineRun& m, DoorAndClamps& door_and_clamps, Finders& finders, StationCycles& station_cycles)
        : RunPart(m), door_and_clamps_(door_and_clamps), finders_(finders), station_cycles_(station_cycles) {}

    // 0 while the transfer runs, 1 once it has finished (also when the chip was lost or the
    // move refused).
    int16_t chip_transfer_cycle(Canvas& picture, int16_t from_area, int16_t from_pos, int16_t goto_area,
                                int16_t goto_pos, int16_t fail_area, int16_t fail_pos, int16_t cup);
    int16_t run_move(Canvas& picture);  // state Move: Move while running, then NothingPlanned
    // True while the chip transfer holds a chip: taken up by its pick and not yet handed over.
    bool chip_in_hand() const;
    // True from the transfer's first step to its end, the steps after the hand-over included.
    bool under_way() const;
    // True while the transfer still has steps after it handed its chip over.
    bool finishing() const;
    int16_t run_preposition(Canvas& picture);  // Preposition while travelling, then NothingPlanned
    int16_t preposition_gantry(Canvas& picture, int16_t area, int16_t position, int16_t cup);
    void park_gantry(Canvas& picture, vbool rehome_z);
    // True when a fail place is stored, false when none (the operator declined to empty the
    // full fail trays or tubes, or the prompt could not be shown yet).
    vbool check_fail_place(Canvas& picture);

    // Why the gantry will not go to a place; each reason has its own alarm text.
    enum class Refusal { none, crash_area, no_coordinates, homing_stopped };
    // Whether a move to the place would be refused; the transfer (and Clear) must not go there.
    Refusal move_refused(int16_t area, int16_t position, int16_t cup);
    // Ends the transfer of a refused move: the alarm of its reason, the chip (if any) taken
    // off the cup by the operator, and the run stopped.
    int16_t abort_refused_transfer(Canvas& picture, int16_t cup, Refusal why);
    // A chip the gantry placed but could not make durable: the run stops itself when it runs, then
    // a pause asked for takes hold on the gantry, as at the end of the place.
    void stop_for_undurable_delivery();

private:
    class TransferStep;

    void poll_during_move(Canvas& picture);
    void park_rule(Canvas& picture, int16_t target_area);
    // Why the gantry's last step answered that it was refused.
    Refusal gantry_refusal() const;
    void lost_chip_alarm(int16_t from_area);

    // The siblings this part uses.
    DoorAndClamps& door_and_clamps_;
    Finders& finders_;
    StationCycles& station_cycles_;
};

}  // namespace mod
