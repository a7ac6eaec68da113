#pragma once
#include <cstdint>
#include <string>

#include "run/RunPart.h"
#include "run/RunState.h"

class Canvas;
struct MachineRun;

namespace mod {

class DoorAndClamps;

// The lot start (RunCycle LotStart): the checklist of the I/O mode, then a new lot or the last lot
// continued.
class LotStart : public RunPart {
public:
    LotStart(MachineRun& m, DoorAndClamps& door_and_clamps) : RunPart(m), door_and_clamps_(door_and_clamps) {}

    // The checklist of the I/O mode, new lot or last lot continued; the load state of the mode's
    // input, or LotStart (0) when no I/O mode applies.
    int16_t start_run(Canvas& picture);
    // start_run's result while its checklist could not be shown: RunCycle stays LotStart and the
    // run goes on, so the next pass asks again.
    static constexpr int16_t kLotStartAsksAgain = number(RunCycleState::NothingPlanned);
    // The checklists; 1 when a new lot began, 2 when the last lot continues, 0 when the
    // checklist could not be shown (nothing changed).
    int16_t lot_start_trays(Canvas& picture);
    int16_t lot_start_trays_to_tubes(Canvas& picture);
    int16_t lot_start_tray_stacks(Canvas& picture);
    int16_t lot_start_tubes(Canvas& picture);
    int16_t lot_start_tape_to_tubes(Canvas& picture);

private:
    std::string tray_lines_a();
    std::string tray_group_checklist();
    int16_t ask_lot(Canvas& picture, const std::string& checklist, bool clamp);
    // A new lot: sockets and single places cleared (the tape pocket filled when asked), the
    // lot's counters zeroed (the tube count when asked) and the lot's image copy dropped.
    int16_t new_lot(Canvas& picture, bool tape_pocket, bool tube_count);
    int16_t continue_lot();
    // A new lot's tubes: an enabled input tube full of untested chips when with_input, every
    // other enabled tube empty; each tube drawn and its vibrator on, a disabled one too when
    // disabled_too.
    void reset_tubes(Canvas& picture, bool with_input, bool disabled_too);

    // The siblings this part uses.
    DoorAndClamps& door_and_clamps_;
};

}  // namespace mod
