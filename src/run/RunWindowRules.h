#pragma once
#include <cstdint>
#include <vector>

struct MachineRun;

// The tower lamp and beeper pattern of the run window's refresh, one call per refresh run: a
// cycle of three runs, the third with its own commands and the beeper off.
class LampBlink {
public:
    // Lamp commands: 1 red, 2 green, 3 yellow, 4 off, 5 beeper on, 6 beeper off.
    // The commands of this run for the alarm level, in order; moves the blink count on.
    std::vector<int16_t> next(int16_t alarm_level);
    // Gives this run's commands to the tower lamp. Green clears the alarm level, so a time-out
    // (level 7) is set again after it.
    void refresh(MachineRun& m);

    int16_t blink_count = 0;  // 0..2
};

// Which of the run window's buttons can be pressed, by situation. A situation changes only
// the buttons it names.
struct RunButtons {
    bool run = true;         // SSCommand3
    bool stop = true;        // SSCommand2
    bool exit = true;        // SSCommand1
    bool finish = false;     // SSCommand81
    bool clear = true;       // SSCommand7
    bool clear_tray = true;  // SSCommand5
    bool statistics = true;  // SSCommand4
    bool clear_tray_visible = false;
    bool statistics_visible = false;

    // Clear Tray only beside the tray stacks (variant other than "A"), Statistics only with
    // the file-handshake make.
    void after_load(char variant, bool file_handshake);
    void run_accepted(bool file_handshake);
    void run_refused_no_air(bool file_handshake);
    void sixth_stop_press();  // before the loop has wound up
    void after_loop(bool file_handshake);
    void stop_pressed();
    // Clear: while it moves only Stop; Statistics again once the gantry is parked; at its end
    // as the loop needs them (running or not), also after No.
    void clear_started();
    void clear_parked();
    void clear_ended(bool loop_running);
    // Clear Tray: no Exit, Stop or Run while the stacks move.
    void clear_tray_started();
    void clear_tray_ended();
    void finish_pressed();
    // Statistics: pressed once until its window is closed.
    void statistics_opened();
    void statistics_closed();
};
