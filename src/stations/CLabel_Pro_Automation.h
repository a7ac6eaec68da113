#pragma once
#include <cstdint>
#include <string>

#include "core/Types.h"
#include "stations/MarkerDriver.h"

class CLaserLoader;
struct MachineStations;

// The Pro Automation print-and-apply labeller on digital I/O ("PRO_AUTOMATION"): a label is
// requested on output 76 and watched on the busy input 3.4, with two watchdog times from the
// configuration file. A labeller that does not react asks the operator to retry, ignore or
// stop the run.
class CLabel_Pro_Automation : public MarkerDriver {
public:
    static constexpr const char* kName = "Pro Automation Labeler";
    // Stands where the labeller's own message would go; this labeller sends none, so no
    // operator message shows it.
    static constexpr const char* kLabelerMessage = "Message received from RS232 Factory Port goes here.";

    // Reads the watchdog and simulation times from winorvel.ini.
    CLabel_Pro_Automation(MachineStations& m, CLaserLoader& shuttle);

    std::string Name() const override { return kName; }
    // A step of its label cycle (after the laser-filter check); a label applied is on.
    MarkingStep marking_step() override;
    void abandon_marking() override;
    bool checks_label() const override { return false; }
    MarkerServicePages service_pages() const override { return MarkerServicePages::LabelerControl; }
    void service_timer(std::string&) override { RefreshIndicators(); }
    MarkerServiceLamps service_lamps() const override { return {print_apply_indicator, busy_indicator}; }

    std::string LabelerMessage() const { return kLabelerMessage; }
    // One step of the label cycle: 0 while busy or waiting, 1 when a label has been applied
    // (or a failure was ignored, or reported on the marker service window), true (-1) when the
    // cycle ends without a label after the run has been stopped.
    int16_t mark_chip() override;
    // Shows the busy input on the marker service window's Busy indicator.
    void RefreshIndicators() override;
    int16_t Max_LabelRetries() const override { return max_label_retries_; }
    void Max_LabelRetries(int16_t n) override { max_label_retries_ = n; }

    // The marker service window's two indicators, on (green) or off (white), as this driver last
    // showed them; they change only while that window is loaded.
    bool print_apply_indicator = false;
    bool busy_indicator = false;

    int16_t label_step() const { return step_; }
    int32_t in_progress_watchdog() const { return in_progress_ms_; }
    int32_t complete_watchdog() const { return complete_ms_; }
    int32_t simulated_time() const { return simulated_ms_; }

private:
    // The label cycle's states, as kept in step_ (label_step).
    enum class LabelStep : uint8_t {
        Begin = 0,          // waits for the doors to be closed
        Request = 1,        // the label asked for once the labeller is not busy
        BusyAtRequest = 2,  // it was: failure message A
        RunStopped = 3,     // after a Stop: once the run loop has ended the cycle goes on where it failed
        WaitStart = 4,      // the labeller must report busy within its watchdog time
        NotStarted = 5,     // it did not: failure message A
        WaitDone = 6,       // it must report done within its watchdog time
        NotFinished = 7,    // it did not: failure message B
        SimulatedPrint = 20,
        SimulatedLabel = 21,
        Failing = 99,  // a failure message is open
    };
    void go(LabelStep next) { step_ = static_cast<uint8_t>(next); }
    // Failure message A (the labeller was busy or did not start) and B (did not finish).
    int16_t failure_a(int16_t headline, int16_t service_headline);
    int16_t failure_b();
    void show_print_apply(bool on);
    void show_busy(bool on);
    bool doors_hold() const;
    // The marker service window is loaded (its FormIsActive).
    bool service_window_loaded() const;

    int16_t max_label_retries_ = 1;
    uint8_t step_ = 0;
    LabelStep resume_step_ = LabelStep::Begin;
    int32_t step_tick_ = 0;
    int32_t in_progress_ms_ = 100;
    int32_t complete_ms_ = 10000;
    int32_t simulated_ms_ = 1400;
};
