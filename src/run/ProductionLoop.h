#pragma once
#include <cstdint>
#include <exception>
#include <vector>
#include <optional>
#include <string>

#include "core/Hook.h"
#include "run/RunFigures.h"
#include "run/RunWindowRules.h"

class Canvas;
struct MachineRun;

// The logic of the run window Frunning's production loop: Run prepares the machine and calls
// Mrunning.run_step once per pass, serving the programmer poll and the window's refresh from
// the loop's countdowns and processing pending messages between; Stop asks the loop to end.
// The run window drives it; tests and benchmarks drive the same object headless.
class ProductionLoop {
public:
    explicit ProductionLoop(MachineRun& m) : m(m) {}
    ProductionLoop(const ProductionLoop&) = delete;
    ProductionLoop& operator=(const ProductionLoop&) = delete;

    // The deck picture in inches: x 0 to 41.5, y -26.25 at the upper edge to 0.
    static void init_picture(Canvas& picture);

    // Run (SSCommand3): returns once the loop has ended and the machine is tidied up; at once
    // while the job is cancelled.
    void SSCommand3_Click(Canvas& picture);
    // Stop (SSCommand2), also pressed by the program.
    void SSCommand2_Click();
    // Clear (SSCommand7): empties every place of the deck.
    void Clear_Click();
    // The run window's other commands.
    void SSCommand4_Click();                 // Statistics
    void SSCommand5_Click(Canvas& picture);  // Clear Tray
    void SSCommand6_Click();                 // Help
    void SSCommand81_Click();                // Finish
    void SSRibbon1_Click(bool value);        // Tray / Tube Stop

    // What the window shows of the loop: the buttons' states by situation; buttons_changed
    // tells the window after each change a command makes.
    RunButtons buttons;
    bool& finish_enabled = buttons.finish;
    Hook<void()> buttons_changed{"ProductionLoop.buttons_changed", [] {}};
    bool SSRibbon1_enabled = true;  // the "Tray / Tube Stop" switch
    // The window's refresh (Timer2) and its figures; none while headless.
    Hook<void()> Timer2_Timer{"ProductionLoop.Timer2_Timer", [] {}};
    Hook<void()> show_run_time_status{"ProductionLoop.show_run_time_status", [] {}};
    // Switches the refresh timer while Run prepares the machine; none while headless.
    Hook<void(bool)> switch_Timer2{"ProductionLoop.switch_Timer2", [](bool) {}};
    // Those of the hooks above that the open run window has not installed.
    std::vector<std::string> window_hooks_not_installed() const {
        return hooks_not_installed(buttons_changed, Timer2_Timer, show_run_time_status, switch_Timer2);
    }
    // The run-time status window, opened by a double click on the chips-per-hour gauge.
    Hook<void()> show_run_time_status_window{"ProductionLoop.show_run_time_status_window"};
    int16_t refresh_phase = 0;

    // ---- The run window's own handlers, headless (RunWindow.cpp) ----
    // Window load: the picture's scale, the deck, the tray watch's reference, the pick delay,
    // the buttons; says so when main air is off.
    void load(Canvas& picture);
    // The caption the window takes on activation; activation also clears `exiting`.
    std::string activate();
    // The refresh handler's work, without switching its timer.
    void refresh(Canvas& picture);
    // Exit (SSCommand1): true when the window may unload now; during a loop it only asks the
    // gantry to pause. It waits for an open close-door dialog, at most kExitDoorWaitMs.
    bool SSCommand1_Click();
    static constexpr int32_t kExitDoorWaitMs = 60000;
    static constexpr int16_t kDoorsStillOpen = 3601;  // res_text: 3601
    // True while Run's loop goes on.
    bool loop_running() const { return loop_flag_ != 0; }

    // The figures of the window (Label1 to Label4 and the two gauges), drawn with the deck;
    // nothing while a drawing of them is in progress. Lines end in a carriage return.
    struct Figures {
        std::string Label1, Label2, Label4, Gauge2_tooltip;
        int32_t Gauge1 = 0, Gauge2 = 0;
        int16_t Label3_colour = 0;  // 16-colour palette
    };
    std::optional<Figures> figures_on(Canvas& picture);
    // The tooltip of the "Tray / Tube Stop" switch.
    std::string SSRibbon1_tooltip() const;
    // After load: whether the switch is shown and pressed.
    bool SSRibbon1_visible = false;
    bool SSRibbon1_value = false;

    bool exiting = false;
    int32_t refresh_interval = 0;  // ms between the last two refreshes
    LampBlink lamp;
    // The smoothed figures outlive the window: it is opened anew for every run.
    RunFigures figures;

    // Passes of the present or last loop.
    int64_t passes = 0;

private:
    void pass(Canvas& picture);
    void save_image();
    bool file_handshake();
    // The window is told the buttons as they now stand.
    void buttons_set();
    // Run's preparation of the machine before its loop.
    void prepare(Canvas& picture, bool pexo);
    // The machine back to rest after the loop, however the loop ended; passes on the failure.
    void wind_up(Canvas& picture, bool pexo, std::exception_ptr failure);
    // Steps of the marker shuttle cycle until done() holds, bounded by the clock; giving up
    // tells the operator the text and the event log what is logged.
    template <class Done>
    void shuttle_steps_until(Canvas& picture, int16_t text, const char* logged, Done done);
    // Carries a chip that the gantry still holds to where the transfer takes it.
    void put_down_chip_in_hand(Canvas& picture);
    // The run's end: the chip on the label station labelled and carried to its output.
    void deliver_label_station_chip(Canvas& picture);
    // Runs step() while going() holds; false once what progress() reads has stood still for
    // longer than limit_ms.
    template <class Going, class Step, class Progress>
    bool steps_while(int32_t limit_ms, Going going, Step step, Progress progress);
    // Steps of the run while the planned or lifted chip's transfer goes on; false once it stood still.
    template <class Going>
    bool transfer_steps_while(Canvas& picture, Going going);

    MachineRun& m;
    int16_t loop_flag_ = 0;
    int16_t stop_press_count_ = 0;
    int32_t first_stop_press_ = 0;
    int32_t last_image_save_ = 0;
    bool stopped_once_ = false;
    int64_t stop_time_ = 0;  // seconds since 1970 of the machine's clock
    int32_t previous_refresh_tick_ = 0;
    bool figures_busy_ = false;
    int32_t shown_rate_gauge_ = 0;
};

// The run window's picture as the run's picture (`run.run_picture`) for as long as the lease
// lives: areas that redraw themselves from anywhere find it there, and never after the
// picture has gone.
class RunPictureLease {
public:
    RunPictureLease(MachineRun& m, Canvas& picture);
    ~RunPictureLease();
    RunPictureLease(const RunPictureLease&) = delete;
    RunPictureLease& operator=(const RunPictureLease&) = delete;

private:
    MachineRun& m;
    Canvas& picture_;
};
