#pragma once
#include <cstdint>

#include "core/Types.h"

// The values the station cycles keep between calls (marker shuttle, label applicator, label
// check, station alarm, label station). Their state numbers live in RunState; these live with
// the run's StationCycles, as long as the machine.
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
    bool mark_hold_told = false;    // why this cycle's chip waits unmarked (laser filter, no marker) was told
    vbool station_cycle_done = 0;   // the last shuttle or label-station cycle has ended (the mark test waits on it)

    // Label applicator cycle.
    int32_t apply_time = 0;
    int16_t apply_result = 0;
    int32_t simulated_apply_end = 0;
    bool apply_prompt_open = false;   // the applicator's time-out prompt is the open window
    vbool label_confirmed = 0;        // the applicator confirmed its last label
    int16_t label_prompt_answer = 0;  // answer of the applicator's or the label station's last prompt

    // Label station cycle: since when its present state waits.
    int32_t label_station_time = 0;

    // Label presence check.
    int16_t label_check_state = 0;
    int16_t label_retries = 0;

    // Station time-out alarm.
    int32_t last_alarm_tick = 0;
    int16_t alarms_in_a_row = 0;

    // The run window's Stop presses the program made.
    int32_t stop_presses = 0;
};
