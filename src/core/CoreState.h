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

    // Start window: the order number of the present job (", NUR VERIFY" for a verify-only job).
    std::string present_job_label;
};

// State of the run sequencer that other subsystems read.
struct RunState {
    vbool run_loop_active = 0;
    int32_t operator_wait_seconds = 0;

    // Lot counters.
    int32_t chips_done = 0;
    int32_t chips_failed = 0;
    // Labels of the label loop still to come (label change dialog).
    int16_t extra_labels = 0;
    // Per site 1..24 and socket 1..4: 17 while a chip with a contact failure is seated again.
    std::array<std::array<int16_t, 5>, 25> socket_put_back_table{};
    int16_t socket_put_back(int site, int socket) const {
        return site >= 1 && site <= 24 && socket >= 1 && socket <= 4
                   ? socket_put_back_table[static_cast<size_t>(site)][static_cast<size_t>(socket)]
                   : 0;
    }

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
    void reset_timeout_bases(int32_t now) {
        timeout_bases.gantry_step_time = now;
        timeout_bases.shuttle_step_time = now;
        timeout_bases.other_step_time = now;
    }
};
