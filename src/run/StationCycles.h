#pragma once
#include <cstdint>
#include <functional>

#include "core/Types.h"
#include "run/RunPart.h"

class Canvas;
class Machine;
class Variant;

// The values the station cycles keep between calls (marker shuttle, label applicator, label
// check, station alarm, label station). Their state numbers live in RunState; these live as
// long as the machine.
struct StationCycleState {
    // Marker shuttle cycle.
    vbool chip_marked = 0;          // the chip now handled was marked or labelled with success
    int32_t handoff_time = 0;       // start of the tape hand-off step / of the mark-done wait
    double label_sense_base = 0;    // where the label check starts, inches
    int16_t tape_error_answer = 0;  // answer of the tape output error notice
    bool tape_notice_open = false;  // that notice is the open message window
    bool unmarked_asked = false;    // the not-marked question was answered in this cycle
    bool get_chip_pending = false;  // a get-chip move arrived but the exact compare failed
    int32_t get_chip_since = 0;     // since when the get-chip position is being sought
    bool mark_port_failed = false;  // this cycle's marking failed on the laser's port; the operator knows
    vbool station_cycle_done = 0;   // the last shuttle or label-station cycle has ended (the mark test waits on it)

    // Label applicator cycle.
    int32_t apply_time = 0;
    int16_t apply_result = 0;
    int32_t simulated_apply_end = 0;
    bool apply_prompt_open = false;   // the applicator's time-out prompt is the open window
    vbool label_confirmed = 0;        // the last label was confirmed
    int16_t label_prompt_answer = 0;  // answer of the last labeller prompt

    // Label station cycle: since when its present state waits.
    int32_t label_station_time = 0;

    // Label presence check.
    int16_t label_check_state = 0;
    int16_t label_retries = 0;

    // Station time-out alarm.
    int32_t last_alarm_tick = 0;
    int16_t alarms_in_a_row = 0;

    // The run window's Stop button as the program presses it; the run window installs its
    // Click. Without it the gantry's pause request is set, which is what the Click does to
    // the sequencer.
    std::function<void()> stop_button;
    int32_t stop_presses = 0;
};

namespace mod {

// The station cycles beside the gantry, one step per call and never waiting themselves: the
// marker shuttle, the label station on the deck, the M&R applicator, the label check, the
// tape feeder, and the alarm box and Stop press they share.
class StationCycles : public virtual RunPart {
public:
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
    StationCycleState station;

    // One step of the tape feeder (state run.tape_feed_state): once the gantry has taken the
    // chip out of the tape pocket, or failed to, it advances the tape by one pocket and marks
    // the new chip ready. True when a feed has just been completed, false when the operator
    // said no more chips are needed, empty otherwise. It never waits itself.
    Variant tape_feed_cycle(Canvas& picture);
    // Tick of the present feed step, and pick errors at the pocket since the last good pick.
    int32_t tape_feed_tick = 0;
    int16_t tape_pick_errors = 0;

protected:
    StationCycles(Machine& m, Mrunning& owner) : RunPart(m, owner) {}

private:
    // The operator's answer whether more tape chips are wanted, under the tape alarm.
    bool more_tape_chips_wanted();
};

}  // namespace mod
