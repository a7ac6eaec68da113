#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "core/Types.h"

// Mode flags and shared state of the core that other subsystems read and write.
struct CoreState {
    int16_t motion_card_present = 0;  // the one flag whose true value is 1
    vbool io_board_present = 0;
    vbool hardware_simulation = 0;
    vbool programmer_simulation = 0;
    vbool initialised = 0;
    vbool fast_mode = 0;
    vbool wrap_around_mode = 0;

    int16_t alarm_level = 0;
    int16_t lamp_state = 0;
    int32_t run_number = 0;

    vbool door_stop = 0;
    int32_t pickup_delay = 0;

    // Message window.
    vbool message_box_open = 0;
    int16_t message_box_answer = 0;
    vbool auto_confirm = 0;
    std::string message_box_text;
    std::string message_box_title;
    int16_t message_box_style = 0;
};

// State of the run sequencer that other subsystems read.
struct RunState {
    vbool run_loop_active = 0;
    int32_t operator_wait_seconds = 0;

    int16_t RunCycle = 0;
    int16_t ChipCycle = 0;
    int16_t tape_feed_state = 0;
    int16_t label_station_cycle_state = 0;
    int16_t shuttle_cycle_state = 0;
    int16_t label_apply_state = 0;

    // Time stamps of the gantry and shuttle steps; closing a dialog resets them.
    struct TimeoutBases {
        int32_t gantry_step_time = 0;
        int32_t shuttle_step_time = 0;
        int32_t other_step_time = 0;
    } timeout_bases;
    // The set-up window's copies of the configuration answers, taken at each press of its
    // command buttons; all false until the first press.
    struct CachedOptions {
        vbool serial_site_valid = 0;
        vbool is_laser_marker = 0;
        vbool has_shuttle = 0;
        vbool marking_enabled = 0;
        vbool laser_marking_on = 0;
        vbool ink_marker_on = 0;
        vbool shuttle_on = 0;
        vbool labelling_on = 0;
    } cached_options;

    void reset_timeout_bases(int32_t now) {
        timeout_bases.gantry_step_time = now;
        timeout_bases.shuttle_step_time = now;
        timeout_bases.other_step_time = now;
    }
};
