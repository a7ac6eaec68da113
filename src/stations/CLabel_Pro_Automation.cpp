/*
 * Runs a print-and-apply labeller over one output and one busy input, one step for each call of
 * mark_chip. A request raises the output until the input reports busy, and the label is done when
 * busy ends; each of these two waits has its own watchdog time, counted from step_tick_. A wait
 * that runs out goes to a failure step, where failure_a or failure_b asks the operator and sets
 * the step from which the cycle goes on. Hardware simulation takes two steps of its own that use
 * only times and the indicators.
 */
#include "stations/CLabel_Pro_Automation.h"

#include <cmath>

#include "core/SettingsFile.h"
#include "stations/MachineStations.h"
#include "motion_io/IoPointMap.h"
#include "platform/Pump.h"

namespace {

// Message box answers. Retry has a different number in the retry/stop box (6) than in the
// retry/ignore/stop box (3), so each failure method must compare with its own; 0 means the box was
// not shown.
constexpr int16_t kRetry4 = 6;
constexpr int16_t kRetry5 = 3;
constexpr int16_t kIgnore5 = 4;
constexpr int32_t kSimulatedPrintMs = 200;
constexpr int32_t kSimulatedBusyMs = 100;

// Headlines of the failure messages (res_text: 641 642 643 644 645 960 961 962 963).
constexpr int16_t kBusyAtRequest = 960;
constexpr int16_t kServiceBusyAtRequest = 961;
constexpr int16_t kNotStarted = 641;
constexpr int16_t kServiceNotStarted = 962;
constexpr int16_t kNotFinished = 642;
constexpr int16_t kServiceNotFinished = 963;
constexpr int16_t kRetryLine = 643;
constexpr int16_t kIgnoreLine = 644;
constexpr int16_t kStopLine = 645;

}  // namespace

CLabel_Pro_Automation::CLabel_Pro_Automation(MachineStations& m, CLaserLoader& shuttle) : MarkerDriver(m, shuttle) {
    // Text that is no number gives the key's default.
    auto number = [&](const ini::Key& k) {
        // The fallback is the key's own default text, read by the same decimal rule, or 0 if that
        // is no number either. Fractions are rounded, so 99.6 becomes 100.
        const auto fallback = ini::number_in(std::string(k.def), ini::NumberForm::Decimal).value;
        const auto v = ini::read_number_as(m, k, ini::NumberForm::Decimal).value;
        return static_cast<int32_t>(std::lround(v.value_or(fallback.value_or(0))));
    };
    in_progress_ms_ = number(ini::LabelingInProgressWatchdog);
    complete_ms_ = number(ini::LabelingCompleteWatchdog);
    simulated_ms_ = number(ini::MarkingLabelingTime);
}

bool CLabel_Pro_Automation::service_window_loaded() const { return m.service_windows.FLaser_FormIsActive != 0; }

// A change made while the window is not loaded is dropped, not kept for later.
void CLabel_Pro_Automation::show_print_apply(bool on) {
    if (service_window_loaded()) print_apply_indicator = on;
}

void CLabel_Pro_Automation::show_busy(bool on) {
    if (service_window_loaded()) busy_indicator = on;
}

void CLabel_Pro_Automation::RefreshIndicators() {
    // The input means nothing in simulation; reading it here would overwrite the busy indicator
    // that the simulated steps set.
    if (m.core.hardware_simulation) return;
    show_busy(m.Mquibo.port_bit(3, 4, io::kRead) == 0);
}

bool CLabel_Pro_Automation::doors_hold() const {
    return m.Mglobals.sensor_safety_contacts() == 1 && !m.settings.service_mode;
}

// Handles a request that found the labeller busy or got no reaction. The result goes straight back
// through mark_chip: 0 keeps the caller polling, 1 ends the cycle after the service window's
// message.
int16_t CLabel_Pro_Automation::failure_a(int16_t headline, int16_t service_headline) {
    // Only one message at a time: the step is left as it is, so the failure is reported at a later
    // call.
    if (m.core.message_box_open) return 0;
    const uint8_t failed_step = step_;
    // While the message is open, a further call of mark_chip finds no case for this step and
    // returns 0, so it can neither open a second box nor send a request.
    go(LabelStep::Failing);
    auto text = [&](int16_t n) { return m.MWzAdds.res_text(n); };
    if (!service_window_loaded()) {
        const int16_t answer = m.MWzAdds.message_box(
            text(headline) + "\r\r" + text(kRetryLine) + "\r" + text(kStopLine), MB_STYLE_RETRY_STOP, text(1));
        if (answer == 0) {
            // Not shown after all: it comes at a later call.
            step_ = failed_step;
            return 0;
        }
        // A retry starts at Begin, so the doors and the busy input are checked again before the
        // next request.
        if (answer == kRetry4) {
            go(LabelStep::Begin);
            return 0;
        }
        m.pause_gantry();
        m.run_hooks.press_run_stop();
        // Once the run has ended the cycle starts over with a new request.
        resume_step_ = LabelStep::Begin;
        go(LabelStep::RunStopped);
        return 0;
    }
    // The service form closes with its OK button.
    m.MWzAdds.message_box(text(service_headline), MB_STYLE_OK, text(1));
    go(LabelStep::Begin);
    return 1;
}

// Differs from failure A in its third answer, Ignore, which returns 1 and so lets the label count
// as applied.
int16_t CLabel_Pro_Automation::failure_b() {
    if (m.core.message_box_open) return 0;
    go(LabelStep::Failing);
    auto text = [&](int16_t n) { return m.MWzAdds.res_text(n); };
    if (!service_window_loaded()) {
        const int16_t answer = m.MWzAdds.message_box(
            text(kNotFinished) + "\r\r" + text(kRetryLine) + "\r" + text(kIgnoreLine) + "\r" + text(kStopLine),
            MB_STYLE_RETRY_IGNORE_STOP, text(1));
        if (answer == 0) {
            go(LabelStep::NotFinished);
            return 0;
        }
        if (answer == kRetry5) {
            go(LabelStep::Begin);
            return 0;
        }
        if (answer == kIgnore5) {
            go(LabelStep::Begin);
            return 1;
        }
        // Unlike failure A, the cycle comes back to this failure after the stop, and the message
        // is shown again.
        resume_step_ = LabelStep::NotFinished;
        m.run_hooks.press_run_stop();
        go(LabelStep::RunStopped);
        return 0;
    }
    m.MWzAdds.message_box(text(kServiceNotFinished), MB_STYLE_OK, text(1));
    go(LabelStep::Begin);
    return 1;
}

// The clock is read once, so all time tests of a call use the same moment.
int16_t CLabel_Pro_Automation::mark_chip() {
    if (service_window_loaded()) RefreshIndicators();
    const int32_t now = m.get_tick();
    auto past = [&](int32_t ms) { return Clock::elapsed(step_tick_, now) > ms; };
    auto busy = [&] { return m.Mquibo.port_bit(3, 4, io::kRead) == 0; };
    // The simulated label's times end at their ticks.
    auto wake = [&](int32_t ms) { m.clock.wake_at(Clock::after(step_tick_, ms + 1)); };
    const StepWatch watch(m.pump, step_);
    switch (static_cast<LabelStep>(step_)) {
        case LabelStep::Begin:
            if (!doors_hold()) go(LabelStep::Request);
            return 0;
        case LabelStep::Request:
            // The doors are tested again because they may have opened since the call that left
            // Begin.
            if (doors_hold()) return 0;
            if (m.core.hardware_simulation) {
                show_print_apply(true);
                step_tick_ = now;
                go(LabelStep::SimulatedPrint);
            } else if (!busy()) {
                show_print_apply(true);
                m.Mquibo.io_bit(io::kApplyLabel, io::kOn);
                step_tick_ = now;
                go(LabelStep::WaitStart);
            } else {
                go(LabelStep::BusyAtRequest);
            }
            return 0;
        case LabelStep::BusyAtRequest: return failure_a(kBusyAtRequest, kServiceBusyAtRequest);
        case LabelStep::RunStopped:
            if (m.run_hooks.run_loop_active()) return 0;
            go(resume_step_);
            // True is -1, neither the 0 of a running cycle nor the 1 of an applied label, so
            // marking_step ends without marking the chip.
            return VB_TRUE;
        case LabelStep::WaitStart:
            if (busy()) {
                show_print_apply(false);
                m.Mquibo.io_bit(io::kApplyLabel, io::kOff);
                // The second watchdog counts from the start of busy, not from the request.
                step_tick_ = now;
                go(LabelStep::WaitDone);
            } else if (past(in_progress_ms_)) {
                // The request is withdrawn before the message, so the output is not left on while
                // the operator decides.
                m.Mquibo.io_bit(io::kApplyLabel, io::kOff);
                go(LabelStep::NotStarted);
            }
            return 0;
        case LabelStep::NotStarted: return failure_a(kNotStarted, kServiceNotStarted);
        case LabelStep::WaitDone:
            // Tested before the watchdog: a label found done on a late call still counts.
            if (!busy()) {
                go(LabelStep::Begin);
                return 1;
            }
            if (past(complete_ms_)) go(LabelStep::NotFinished);
            return 0;
        case LabelStep::NotFinished: return failure_b();
        case LabelStep::SimulatedPrint:
            // The longer time must come first, since beyond 200 ms the 100 ms test is true as
            // well. At 150 ms the busy indicator goes on and the next wake-up is set for 201 ms.
            if (past(kSimulatedPrintMs)) {
                show_print_apply(false);
                go(LabelStep::SimulatedLabel);
            } else if (past(kSimulatedBusyMs)) {
                show_busy(true);
                wake(kSimulatedPrintMs);
            } else {
                wake(kSimulatedBusyMs);
            }
            return 0;
        case LabelStep::SimulatedLabel: {
            // step_tick_ still holds the time of the request, so the label time includes the print
            // phase. Fast mode cuts 1400 ms to 140, which has already passed when this step is
            // reached, so it ends at its first call.
            const int32_t label_ms =
                m.core.fast_mode ? static_cast<int32_t>(std::lround(simulated_ms_ / 10.0)) : simulated_ms_;
            if (past(label_ms)) {
                show_busy(false);
                go(LabelStep::Begin);
                return 1;
            }
            wake(label_ms);
            return 0;
        }
        // Reached while a failure message is open (Failing); the step must stay unchanged here, as
        // the failure method sets it after the answer.
        default: return 0;
    }
}

MarkingStep CLabel_Pro_Automation::marking_step() {
    MarkingStep step = shuttle_marking();
    // Only 1 marks the chip; 0 and -1 do not.
    step.marked = step.result == 1;
    return step;
}

void CLabel_Pro_Automation::abandon_marking() {
    // The cycle can be dropped while WaitStart still holds the request on, so the output is
    // cleared before the step is.
    m.Mquibo.io_bit(io::kApplyLabel, io::kOff);
    show_print_apply(false);
    show_busy(false);
    go(LabelStep::Begin);
}
