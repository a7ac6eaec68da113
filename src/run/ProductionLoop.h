#pragma once
#include <cstdint>
#include <functional>

#include "run/RunFigures.h"
#include "run/RunWindowRules.h"

class Canvas;
class Machine;

// The logic of the run window Frunning's production loop: Run prepares the machine and calls
// Mrunning.run_step once per pass, serving the programmer poll and the window's refresh from
// the loop's countdowns and processing pending messages between; Stop asks the loop to end.
// The run window drives it; tests and benchmarks drive the same object headless.
class ProductionLoop {
public:
    explicit ProductionLoop(Machine& m) : m(m) {}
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

    // What the window shows of the loop.
    bool finish_enabled = false;
    // The buttons as the commands leave them; buttons_changed tells the window after each
    // change.
    RunButtons buttons;
    std::function<void()> buttons_changed;
    // The run-time status window, opened modally by a double click on the rate gauge;
    // installed by the windows.
    std::function<void()> show_run_time_status_window;
    bool SSRibbon1_enabled = true;  // the "Tray / Tube Stop" switch
    // The window's refresh (Timer2) and its figures; none while headless.
    std::function<void()> Timer2_Timer;
    std::function<void()> show_run_time_status;
    int16_t refresh_countdown = 0;
    int16_t refresh_phase = 0;
    // The smoothed figures outlive the window: it is opened anew for every run.
    RunFigures figures;

    // Passes of the present or last loop.
    int64_t passes = 0;

private:
    void pass(Canvas& picture);
    // The window is told the buttons as they now stand.
    void buttons_set();
    // Steps of the marker shuttle cycle until done() holds, bounded by the clock.
    template <class Done>
    void shuttle_steps_until(Canvas& picture, Done done);

    Machine& m;
    int16_t loop_flag_ = 0;
    int16_t stop_press_count_ = 0;
    int32_t first_stop_press_ = 0;
    int32_t last_image_save_ = 0;
    bool stopped_once_ = false;
    int64_t stop_time_ = 0;  // seconds since 1970 of the machine's clock
};
