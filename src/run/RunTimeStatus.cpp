/*
 * Fills five text panels with step-state lines from the gantry, three axes and run sequencer, and
 * lets the sequencer be advanced by hand. After load, a repeating timer tick also moves the
 * labeler and marker shuttle cycles on. Each tick and each Step press ends in show_it, which
 * rebuilds the panels and then calls the changed hook.
 */
#include "run/RunTimeStatus.h"

#include <cstdlib>
#include <vector>

#include "core/Canvas.h"
#include "run/MachineRun.h"
#include "core/NumberText.h"
#include "devices/Cgantry.h"
#include "motion_io/Cservor.h"
#include "platform/LegacyValues.h"

namespace {

std::string panel_text(const std::vector<std::string>& lines, int16_t count) {
    std::string text;
    // Bounded by both numbers, so a count larger than the lines delivered does not read past the
    // end.
    for (int16_t i = 0; i < count && static_cast<size_t>(i) < lines.size(); ++i)
        text += numtext::shown_as(lines[static_cast<size_t>(i)], "##0.000") + "\r";
    return text;
}

}  // namespace

RunTimeStatus::RunTimeStatus(MachineRun& m) : m(m) {
    Timer1.interval = kTimerMs;
    Timer1.handler = [this] { Timer1_Timer(); };
}

RunTimeStatus::~RunTimeStatus() = default;

void RunTimeStatus::load() {
    loaded_ = true;
    show_it();
    m.pump.add(Timer1);
    m.pump.enable(Timer1, true);
}

void RunTimeStatus::unload() {
    if (!loaded_) return;
    // Cleared before the timer goes, so that a Timer1_Timer call still waiting inside a station
    // cycle does not switch the timer on again.
    loaded_ = false;
    m.pump.enable(Timer1, false);
    m.pump.remove(Timer1);
    m.ContextIDs.quit_help();
}

void RunTimeStatus::show_it() {
    const auto fill = [&](Panel panel, auto&& get) {
        std::vector<std::string> lines;
        int16_t count = 0;
        try {
            // If get throws, count stays 0 and the panel comes out empty even when some lines were
            // already added; the remaining panels are still filled.
            count = get(lines);
        } catch (const std::exception& e) {
            m.report_fault(std::string("FRunTimeStatus.show_it: ") + e.what());
        }
        panels[static_cast<size_t>(panel)] = panel_text(lines, count);
    };
    fill(kGantry, [&](auto& l) { return m.gantry ? m.gantry->RunTimeStatus(l) : int16_t{0}; });
    fill(kAxisX, [&](auto& l) { return m.axis_x ? m.axis_x->RunTimeStatus(l) : int16_t{0}; });
    fill(kAxisY, [&](auto& l) { return m.axis_y ? m.axis_y->RunTimeStatus(l) : int16_t{0}; });
    fill(kAxisZ, [&](auto& l) { return m.axis_z ? m.axis_z->RunTimeStatus(l) : int16_t{0}; });
    fill(kSequencer, [&](auto& l) { return m.Mrunning.run_state_lines(l); });
    notify();
}

int RunTimeStatus::SSCommand2_Click() {
    NullCanvas none;
    Canvas& picture = m.core.run_picture ? *m.core.run_picture : none;
    // The time between presses does not count toward a time-out of the run.
    m.step_clocks.reset(m.get_tick());
    int calls = 0;
    if (single_step_ && m.gantry) {
        m.gantry->SetNextSingleStep(VB_TRUE);
        // One press grants one gantry step, then keeps calling the dispatcher until the gantry
        // stops reporting single-stepping or 1000 calls are made. A shutdown already pending at
        // the press gives 0 calls.
        while (calls < kSingleStepLimit && m.gantry->IsSingleStepping() != 0) {
            if (m.core.shutdown_request.pending) break;
            m.Mrunning.run_step(picture);
            ++calls;
            show_it();
            // Lets timers and window events run between dispatcher calls, which would otherwise
            // wait for the whole loop.
            m.pump.process_pending();
        }
    } else {
        m.Mrunning.run_step(picture);
        ++calls;
    }
    show_it();
    return calls;
}

void RunTimeStatus::SSRibbon1_Click(bool pressed) {
    single_step_ = pressed;
    if (!m.gantry) return;
    m.gantry->SetSingleStepMode(vb(pressed));
    // Switching on grants one step at once, before the first Step press.
    if (pressed) m.gantry->SetNextSingleStep(VB_TRUE);
}

void RunTimeStatus::SSCommand1_Click() {
    single_step_ = false;
    if (m.gantry) m.gantry->SetSingleStepMode(VB_FALSE);
}

void RunTimeStatus::Timer1_Timer() {
    // The station cycles process messages while they wait: no second event inside this one.
    m.pump.enable(Timer1, false);
    NullCanvas none;
    Canvas& picture = m.core.run_picture ? *m.core.run_picture : none;
    if (m.run.label_station_cycle_state != number(LabelStationState::Idle)) m.Mrunning.labeler_cycle(picture);
    if (m.run.shuttle_cycle_state != number(ShuttleState::Idle)) m.Mrunning.marker_shuttle_cycle(picture);
    show_it();
    if (loaded_) m.pump.enable(Timer1, true);
}
