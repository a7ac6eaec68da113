#pragma once
#include <cstdint>
#include <functional>

#include "core/Types.h"
#include "run/RunPart.h"
#include "run/StationCycleState.h"

class Canvas;
struct MachineRun;
class Variant;

namespace mod {

class DoorAndClamps;

// The station cycles beside the gantry, one step per call and never waiting themselves: the
// marker shuttle, the label station on the deck, the M&R applicator, the label check, the
// tape feeder, and the alarm box and Stop press they share.
class StationCycles : public RunPart {
public:
    StationCycles(MachineRun& m, DoorAndClamps& door_and_clamps);

    // One step of the marker shuttle (L: run.shuttle_cycle_state); 1 in the call that ends a
    // cycle, else 0.
    int16_t marker_shuttle_cycle(Canvas& picture);
    // One step of the label station on the deck (I: run.label_station_cycle_state); 1 in the
    // call that ends a cycle, else 0.
    int16_t labeler_cycle(Canvas& picture);
    // One step of the M&R applicator (run.label_apply_state): 0 busy, 1 the chip may move on,
    // 2 finished.
    int16_t label_apply_cycle();
    // One step of the label check at the label sensor, on the shuttle cycle's values.
    void check_label_present(vbool& chip_marked, int16_t& run_cycle, double& sense_base, Canvas& picture);
    // The shuttle cycle's alarm box; retry 1 asks Yes/No and sets L from the targets (yes 99:
    // unchanged). The fourth alarm in a row, each within 10 s of the last, stops the run.
    void station_timeout_alarm(int16_t text, int16_t second_text, int16_t retry, int16_t& no_target,
                               int16_t& yes_target);
    // Presses the run window's Stop button as the program does.
    void press_run_stop();
    // A chip waits at the label station.
    bool label_station_busy() const;
    // With marking off, a chip that waits for its label on the station (kept there by a label
    // failure or found there by a restart) goes on unlabelled, as every other chip of the lot does:
    // nothing would ever label it.
    void pass_unlabelled_chip_on(Canvas& picture);
    // The station cycles' values.
    StationCycleState station;

    // One step of the tape feeder (state run.tape_feed_state): once the gantry has taken the
    // chip out of the tape pocket, or failed to, it advances the tape by one pocket and marks
    // the new chip ready. True when a feed has just been completed, false when the operator
    // said no more chips are needed, empty otherwise. It never waits itself.
    Variant tape_feed_cycle(Canvas& picture);
    // Tick of the present feed step, and pick errors at the pocket since the last good pick.
    int32_t tape_feed_tick = 0;
    int16_t tape_pick_errors = 0;

private:
    // The operator's answer whether more tape chips are wanted, under the tape alarm.
    bool more_tape_chips_wanted();

    // The siblings this part uses.
    DoorAndClamps& door_and_clamps_;
};

}  // namespace mod
