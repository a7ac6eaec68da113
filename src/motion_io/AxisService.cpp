/*
 * Lets a technician home and move one selected axis by hand and see its state as text. The longer
 * actions are loops that run inside the call and let the pump handle pending events on each pass,
 * so other calls can arrive before they return. busy_ turns away those that would start a second
 * action or change the axis, target or power. The loops fill the text members and then call tell,
 * which notifies the listener.
 */
#include "motion_io/AxisService.h"

#include <cstdlib>
#include <exception>

#include "motion_io/MachineMotionIo.h"
#include "core/NumberText.h"
#include "motion_io/Cservor.h"
#include "motion_io/IoPointMap.h"
#include "platform/LegacyValues.h"
#include "platform/MotionCard.h"

AxisService::AxisService(MachineMotionIo& m) : m(m) {
    timer_.interval = kTimerMs;
    timer_.handler = [this] { timer_tick(); };
    m.pump.add(timer_);
}

// After close or unload the timer and the help are already dealt with, so they are not ended
// twice.
AxisService::~AxisService() {
    if (loaded_) unload();
}

void AxisService::tell() {
    if (changed) changed();
}

void AxisService::load(int32_t window_handle) {
    loaded_ = true;
    m.ContextIDs.set_help_owner(window_handle);
    for (int16_t a = 0; a < MotionCard::kAxes; ++a) m.motion_card->set_amp_enable(a, 0);
    select_axis(2);
    set_target_text("0");
    // Homing done before the window was loaded does not count here: each axis starts as not homed.
    homed_here.fill(0);
    m.pump.enable(timer_, true);
    tell();
    // Comes last, so the listener has been told of the loaded state before the message about the
    // air appears.
    if (!m.Mquibo.air_ok()) m.MWzAdds.message_box(m.MWzAdds.res_text(12), MB_STYLE_OK, m.MWzAdds.res_text(37));
}

void AxisService::unload() {
    loaded_ = false;
    m.pump.enable(timer_, false);
    m.ContextIDs.quit_help();
}

void AxisService::close() {
    // Set before unloading, so that a homing or back-and-forth loop still on the stack sees it at
    // its next check.
    stop_requested = VB_TRUE;
    if (loaded_) unload();
}

bool AxisService::moves_allowed() const { return m.settings.service_mode != 0; }

// The output is inverted: power writes 0 for a pressed button, so 0 means on.
bool AxisService::power_on() const { return m.Mquibo.io_bit(io::kServoPower, 2) == 0; }

void AxisService::show_help() {
    if (!busy_) m.ContextIDs.show_help_topic(kHelpTopic);
}

// The index, 0 to 3, stands for x, y, z and r and is not checked. The card axis comes from the
// servo object and may differ from it.
void AxisService::select_axis(int index) {
    // The loop keeps to its axis; the choice waits until it has ended.
    if (busy_) return;
    Cservor* const axes[] = {m.axis_x.get(), m.axis_y.get(), m.axis_z.get(), m.axis_r.get()};
    selected_servo = axes[index];
    // Until the machine objects exist the choice still names its card axis.
    selected_axis = selected_servo ? selected_servo->GetAxisNumber() : static_cast<int16_t>(index);
    if (selected_servo) selected_servo->init_axis();
}

void AxisService::set_target_text(const std::string& text) {
    if (!busy_) take_target(text);
}

// Sets the target without the busy check, because back_and_forth changes it while it holds busy_
// itself.
void AxisService::take_target(const std::string& text) {
    target_text = text;
    move_target = leading_number(text);
}

void AxisService::power(bool pressed) {
    if (busy_) return;
    m.Mquibo.io_bit(io::kServoPower, pressed ? 0 : 1);
    // Switching the power either way voids the homing marks, so the axes must be homed here again.
    homed_here.fill(0);
}

bool AxisService::shutting_down() const { return m.core.program_ending(); }

void AxisService::show_status(int16_t card_axis, const char* pattern) {
    position_text = m.axis_report.axis_status_text(card_axis, lines_);
    for (size_t i = 0; i < line_texts.size(); ++i) line_texts[i] = numtext::shown_as(lines_[i], pattern);
}

void AxisService::show_position(Cservor& axis, const char* pattern) {
    position_text = numtext::format(axis.get_actual_position(), pattern);
}

void AxisService::home() {
    if (busy_ || !selected_servo) return;
    auto& w = m.MWzAdds;
    // Card axis 2 must be homed here before the others: with axis 0 selected and no mark for 2,
    // the operator gets a message and nothing moves.
    if (homed_here[2] != 1 && selected_axis != 2) {
        w.message_box(w.res_text(252), MB_STYLE_OK, w.res_text(1));
        return;
    }
    // The loop keeps to the axis it began with, whatever is selected meanwhile.
    Cservor& axis = *selected_servo;
    const int16_t a = selected_axis;
    busy_ = true;
    int16_t r = 0;
    if (!m.core.hardware_simulation) {
        MotionCard& c = *m.motion_card;
        c.clear_status(a);
        c.controller_run(a);
        c.set_amp_enable(a, 0);
        c.set_limit_action(a, 1, 0);
        c.set_home_action(a, 1, 0);
    }
    stop_requested = VB_FALSE;
    try {
        for (;;) {
            // A homing cut short by the program's end counts as none.
            if (shutting_down()) {
                axis.set_homed(0);
                break;
            }
            // The result is tested one pass after perform_home gave it, so the last position is
            // shown first. A homing that finishes in the same pass as a stop request still counts,
            // as this test comes before the stop.
            if (r != 0) {
                homed_here[static_cast<size_t>(a)] = 1;
                break;
            }
            if (stop_requested) {
                axis.set_homed(0);
                break;
            }
            m.run_hooks.door_interlock();
            r = axis.perform_home();
            m.pump.process_pending();
            show_status(a, "#####0.###");
            show_position(axis, "####0.###");
            tell();
        }
        show_position(axis, "####0.0000");
        tell();
    } catch (const std::exception&) {
        // The axis is stopped before the message box waits for an answer.
        axis.emergency_stop();
        stop_requested = VB_TRUE;
        axis.set_homed(0);
        w.message_box(w.res_text(936) + numtext::with_sign_place(a), MB_STYLE_OK, w.res_text(1));
    }
    busy_ = false;
}

// Calls move_inches again and again until it returns nonzero or the program ends. The caller must
// hold busy_, and the target is read anew from target_text at the start.
void AxisService::move_loop(Cservor& axis, int16_t a) {
    move_target = leading_number(target_text);
    MotionCard& c = *m.motion_card;
    c.clear_status(a);
    c.controller_run(a);
    c.set_amp_enable(a, 0);
    int16_t r = 0;
    while (r == 0 && !shutting_down()) {
        m.run_hooks.door_interlock();
        r = axis.move_inches(move_target);
        m.pump.process_pending();
        show_status(a, "####0.###");
        show_position(axis, "####0.###");
        tell();
    }
}

void AxisService::move() {
    if (busy_ || !selected_servo) return;
    busy_ = true;
    move_loop(*selected_servo, selected_axis);
    busy_ = false;
}

void AxisService::back_and_forth() {
    if (busy_ || !selected_servo) return;
    if (homed_here[static_cast<size_t>(selected_axis)] != 1) return;
    Cservor& axis = *selected_servo;
    const int16_t a = selected_axis;
    busy_ = true;
    // Both ends are copied as text, since each leg overwrites target_text and position_text. With
    // target 5 and shown position 1.25 the axis runs to 5, then 1.25, and so on, and 1.25 remains
    // as the target.
    const std::string there = target_text;
    const std::string back = position_text;
    stop_requested = VB_FALSE;
    // A stop request is looked at between round trips: one made on the way out still lets the
    // return leg run.
    while (!stop_requested && !shutting_down()) {
        take_target(there);
        tell();
        move_loop(axis, a);
        m.pump.process_pending();
        take_target(back);
        tell();
        move_loop(axis, a);
        m.pump.process_pending();
    }
    busy_ = false;
}

void AxisService::begin_move_and_wait() {
    if (busy_ || !selected_servo) return;
    Cservor& axis = *selected_servo;
    const int16_t a = selected_axis;
    busy_ = true;
    move_target = leading_number(target_text);
    MotionCard& c = *m.motion_card;
    c.clear_status(a);
    c.controller_run(a);
    c.set_amp_enable(a, 0);
    // The move is started once and then only polled, unlike move_loop, which repeats its move
    // call.
    axis.begin_inches(move_target);
    stop_requested = VB_FALSE;
    // The card never reports a stalled axis done: the wait ends after the axis's completion
    // time, with the axis stopped and the technician told.
    const int32_t limit = Cservor::completion_limit_ms(a) > 0 ? Cservor::completion_limit_ms(a) : kLongestMoveMs;
    const int32_t start = m.get_tick();
    while (!axis.move_complete() && !shutting_down()) {
        if (Clock::elapsed(start, m.get_tick()) > limit) {
            axis.emergency_stop();
            m.MWzAdds.message_box(m.MWzAdds.res_text(3202, {Cservor::axis_name(a)}), MB_STYLE_OK,
                                  m.MWzAdds.res_text(37));
            break;
        }
        m.pump.process_pending();
        position_text = m.axis_report.axis_status_text(a, lines_);
        // The lines are shown as reported, without the number pattern show_status applies.
        for (size_t i = 0; i < line_texts.size(); ++i) line_texts[i] = lines_[i];
        show_position(axis, "####0.0000");
        tell();
    }
    busy_ = false;
}

void AxisService::spin(int index, int direction) {
    if (busy_) return;
    const double v = leading_number(target_text) + direction * kSteps[static_cast<size_t>(index)];
    // Going through the text keeps target_text and move_target in step: target 2 with a step of
    // 0.5 and direction -1 becomes 1.5 in both.
    set_target_text(numtext::plain(v));
    tell();
}

void AxisService::timer_tick() {
    MotionCard& c = *m.motion_card;
    // Axes 0 and 1 show their positive switch, the others their home switch, under the same label.
    const int16_t level =
        (selected_axis == 0 || selected_axis == 1) ? c.pos_switch(selected_axis) : c.home_switch(selected_axis);
    sensor_text = "axis:" + std::to_string(selected_axis) + "    Home Senser:" + std::to_string(level);
    tell();
}
