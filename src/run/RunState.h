#pragma once
#include <cstdint>

#include "core/Types.h"

// The run sequencer's own state: the dispatcher's and the planners' values, the station cycles'
// state numbers and the run loop's counters. Nothing below the run reads or writes it.
struct RunState {
    vbool run_loop_active = 0;

    int16_t RunCycle = 0;
    int16_t ChipCycle = 0;
    int16_t tape_feed_state = 0;
    int16_t label_station_cycle_state = 0;
    int16_t shuttle_cycle_state = 0;
    int16_t label_apply_state = 0;

    // The planned move; only RunCycle 1 makes it valid. fail_* is the place for a chip that
    // fails the vision inspection.
    int16_t from_area = 0;
    int16_t from_pos = 0;
    int16_t goto_area = 0;
    int16_t goto_pos = 0;
    int16_t fail_area = 0;
    int16_t fail_pos = 0;

    int16_t gantry_area = 0;  // area the gantry stands over, 0 for none

    // Where the tray finders start their next search.
    int16_t last_output_tray = 0;
    int16_t last_input_tray = 0;
    int16_t last_fail_tray = 0;

    // What the last search of each kind found. The first four are found flags, the last three
    // full flags.
    vbool input_tray_chip_found = 0;
    vbool site_free_found = 0;
    vbool output_place_found = 0;
    vbool input_tube_chip_found = 0;
    vbool fail_tray_full = 0;
    vbool fail_tube_full = 0;
    vbool pass_tube_full = 0;

    int16_t quantity_reached = 0;  // 1 reached, 0 not (never -1)
    vbool input_exhausted = 0;
    vbool few_chips_left = 0;  // fewer than two chips of the job remain to be started
    vbool align_next_chip = 0;
    int16_t vision_pending = 0;    // 0 or 1
    int16_t precisor_pending = 0;  // 0 or 1
    int16_t poll_phase = 0;
    vbool gantry_waiting = 0;
    int16_t preposition_step = 0;

    // The chip transfer cycle's own values: calls of the present pick or place step, the area
    // the cup last picked from, was aligned at or placed into, the pre-positioning's calls and
    // whether the main air has been confirmed once.
    int16_t transfer_tries = 0;
    int16_t last_cup_area = 0;
    int16_t preposition_tries = 0;
    vbool air_confirmed = 0;
    // A chip that failed vision stays in the cup while no fail place is known: the transfer
    // waits here for the operator to make room (or stops the run).
    vbool vision_fail_unplaced = 0;
    // The area the gantry ended the last transfer over (0 after a refused move).
    int16_t transfer_end_area = 0;

    int32_t chips_to_start = 0;  // chips the lot still needs started (chip accounting)

    // Passes of the run loop until it calls the run window's refresh itself.
    int16_t refresh_countdown = 0;

    // The dispatcher's own counters; they keep their values across runs and lots.
    int16_t loads_in_a_row = 0;              // load choices in a row after finished moves
    int16_t supply_checks_since_unload = 0;  // up to 51, then held at 52
    int16_t label_station_waits = 0;         // finished moves spent waiting for the label station
    int32_t last_unpaused_tick = 0;          // tick of the last step that found the gantry not paused

    // The run window's "Tray / Tube Stop" switch and, with the tape output unit, the chip count
    // up to which the lot goes on; one value that every reader shares. 32 bits: a job may hold
    // more chips than 16 bits count.
    vbool tray_tube_stop = 0;
    int32_t tray_tube_stop_target = 0;
    // When the lot started (seconds since 1970 of the machine's clock) and the chips done then.
    int64_t lot_start_time = 0;
    int32_t lot_start_done = 0;
};
