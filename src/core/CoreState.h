#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Areas.h"
#include "core/Hook.h"
#include "core/Types.h"

class Canvas;

// Mode flags and shared state of the core that other subsystems read and write.
struct CoreState {
    int16_t motion_card_present = 0;  // the one flag whose true value is 1
    vbool io_board_present = 0;
    vbool hardware_simulation = 0;
    vbool programmer_simulation = 0;
    vbool initialised = 0;
    vbool fast_mode = 0;
    vbool wrap_around_mode = 0;
    // Chosen where the program starts: the machine runs in hardware simulation without any
    // port, card or camera being probed.
    vbool simulation_only = 0;

    int16_t alarm_level = ALARM_NONE;
    int16_t lamp_state = 0;
    int16_t saved_lamp_state = 0;  // the lamp given back after an alarm prompt
    int32_t run_number = 0;

    vbool door_stop = 0;
    // The door interlock holds the units for an open door: from the moment it is seen until the
    // units have been resumed.
    vbool door_interlock_busy = VB_FALSE;

    // Tray watch: element 0 arms it (-1), elements 1..3 hold the presence of trays 1..3 as last
    // seen (-1 present, 0 absent).
    std::array<int16_t, 8> tray_present{};

    // A shutdown asked for from inside a step machine (request_shut_down). While it is pending,
    // axis moves and homings end at once without motion.
    struct ShutdownRequest {
        vbool pending = 0;
        vbool with_programmers = 0;
        vbool end_program = 0;
        vbool save_image = 0;  // the machine status image is saved first
        vbool orderly = 0;     // a signal's: the settings file is marked orderly once it has run
        vbool done = 0;        // performed: it never runs twice
        int signal = 0;        // the signal that asked for it, logged as the shutdown begins
    } shutdown_request;
    // Told once when a shutdown is first requested, so that the loops can end without watching;
    // installed by the program's event loop while it runs (headless the loops watch).
    Hook<void()> on_shutdown_request{"CoreState.on_shutdown_request", [] {}};
    // Asks for the shutdown from inside a step machine. The application performs it once every
    // loop has returned, so that nothing runs on in the objects it releases.
    void request_shut_down(vbool with_programmers, vbool end_program) {
        auto& r = shutdown_request;
        if (r.pending) return;  // the first request holds
        r = {};
        r.pending = VB_TRUE;
        r.with_programmers = with_programmers;
        r.end_program = end_program;
        if (on_shutdown_request) on_shutdown_request();
    }
    // The program is to end (asked for, or its shutdown under way): every wait and prompt ends
    // at once, a prompt as unanswered.
    bool program_ending() const { return shutdown_request.pending && shutdown_request.end_program; }
    // Nothing moves any more: the machine goes down after a fault ("NO, SHUT DOWN MACHINE !!").
    // An orderly end (a signal) still lets the chip on the cup be put down first.
    bool motion_stopped() const { return shutdown_request.pending && !shutdown_request.orderly; }
    int32_t pickup_delay = 0;

    // Values derived from the PackageTable by Mglobals.update_package_globals (inches).
    double park_x = 0, park_y = 0;
    double travel_height = 0;
    double default_rotation = 0;
    int32_t tray_positions = 0;
    double tube_pitch = 0;
    double device_size_x = 0, device_size_y = 0;
    int16_t simulated_programming_time = 0;  // seconds

    // Message window.
    vbool message_box_open = 0;
    int16_t message_box_answer = 0;
    vbool auto_confirm = 0;
    std::string message_box_text;
    std::string message_box_title;
    int16_t message_box_style = 0;

    // Passes of the 2000 ms programmer start-up waits; the job-loaded wait leaves it at 40 or
    // more once a programmer answered, which lets a later quit wait pass at once.
    int16_t programmer_wait_count = 0;
    // The text of the start window's status bar.
    std::string start_status_text;
    // Why the settings file could not serve, as last told to the operator (empty: it served).
    std::string settings_fault_told;
    // Why no file can be made in the program directory, as told at the program's start (empty:
    // files can be made there). While it lasts the start's findings go as for a directory
    // without its settings file.
    std::string program_dir_write_fault;
    // A program directory without its settings file, or one that cannot be written, looked
    // through at the start: that was told in one message, and what else follows from it is
    // not shown box by box. Such a message
    // goes to the error output and is logged once the look ends (mod::FindingsElsewhere).
    struct FindingsElsewhere {
        int16_t scopes = 0;
        bool logging = false;  // the held findings are being logged: none is held again
        std::vector<std::string> held;
        // The one message they stand behind, held until the start window's look has sent them
        // to the error output: a start with no display, where nobody can answer it, still
        // lists them.
        std::string message, message_title;
    } findings_elsewhere;
    // The travel-time table file runtime.dta in the job's statistics directory (set by every
    // load of the start window).
    std::string travel_time_file;

    // Start window: the order number of the present job (", NUR VERIFY" for a verify-only job).
    std::string present_job_label;

    // On-screen keyboard request: the text to start from (40 characters; after OK the edited
    // text), whether the edit line is masked, and the field that receives the result: element
    // keyboard_target_field of the text-box array Text1 of the open window whose handle is
    // keyboard_target_window (-1: none).
    std::string keyboard_text = std::string(40, ' ');
    vbool keyboard_password = 0;
    int32_t keyboard_target_window = -1;
    int16_t keyboard_target_field = -1;

    // The run window's deck picture while that window exists; areas redraw on it.
    Canvas* run_picture = nullptr;

    // The last pick from a tube (tick) and the re-tries at empty input tubes: the gantry's pick
    // notes them, the run's supply checks wait and count on them.
    int32_t tube_pick_time = 0;
    int16_t tube_retry_count = 0;

    // 17 while the chip of that socket has already been seated a second time after a contact
    // fail, else 0. Site 1..24, socket 1..4; outside them a read gives 0 and a write is refused.
    int16_t socket_put_back(int site, int socket) const {
        return put_back_valid(site, socket) ? socket_put_back_[index(site, socket)] : int16_t{0};
    }
    bool set_socket_put_back(int site, int socket, int16_t value) {
        if (!put_back_valid(site, socket)) return false;
        socket_put_back_[index(site, socket)] = value;
        return true;
    }

    // Move time in ms from area a to area b (0..40; row and column 0 carry no data), from the
    // travel-time table file. Outside the table a read gives 0 and a write is refused.
    int32_t travel_time(int a, int b) const {
        return travel_valid(a, b) ? travel_times_[static_cast<size_t>(a * kTravelRow + b)] : 0;
    }
    bool set_travel_time(int a, int b, int32_t ms) {
        if (!travel_valid(a, b)) return false;
        travel_times_[static_cast<size_t>(a * kTravelRow + b)] = ms;
        return true;
    }

private:
    static bool put_back_valid(int site, int socket) {
        return areas::is_programmer(site) && socket >= 1 && socket <= 4;
    }
    static size_t index(int site, int socket) { return static_cast<size_t>((site - 1) * 4 + (socket - 1)); }
    static bool travel_valid(int a, int b) {
        return a >= 0 && a <= areas::kLastArea && b >= 0 && b <= areas::kLastArea;
    }
    std::array<int16_t, areas::kProgrammers * 4> socket_put_back_{};
    static constexpr int kTravelRow = areas::kLastArea + 1;
    std::array<int32_t, kTravelRow * kTravelRow> travel_times_{};
};

// The lot's counters: the machine image keeps them, and the job, the stations and the windows
// read and count them.
struct LotCounters {
    int32_t chips_done = 0;
    int32_t chips_failed = 0;
    int32_t chips_to_tubes = 0;
    int32_t image_counter = 0;      // kept only in the machine status image
    int32_t lot_reset_counter = 0;  // cleared by every lot start
    // Seconds the lot waited for the operator while the run loop was on; lot figures leave
    // them out.
    int32_t operator_wait_seconds = 0;
    // Labels of the label loop still to come (label change dialog).
    int16_t extra_labels = 0;
};

// Time stamps of the gantry's, the shuttle's and the other units' present steps: their time-outs
// run from them, and closing a dialog starts them again.
struct StepClocks {
    int32_t gantry_step_time = 0;
    int32_t shuttle_step_time = 0;
    int32_t other_step_time = 0;

    void reset(int32_t now) {
        gantry_step_time = now;
        shuttle_step_time = now;
        other_step_time = now;
    }
};
