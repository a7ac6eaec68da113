/*
 * Drives a laser behind a shutter through digital inputs and outputs. mark_chip and move are step
 * methods, called again until they return 1, with their step and time stamps kept in members
 * between calls. mark_chip closes the shutter, waits for the ready input and fires a pulse;
 * mark_chip_done then compares the mark input with the level saved just before that pulse. The
 * moves set the shutter by the target's side of shutter_threshold_, open below it and closed above
 * it.
 */
#include "stations/CLaser_RofinSinar.h"
#include "core/MarkerSystem.h"

#include <stdexcept>
#include <string>

#include "stations/MachineStations.h"
#include "motion_io/Cservor.h"
#include "motion_io/IoPointMap.h"
#include "platform/Pump.h"
#include "stations/CLaserLoader.h"
#include "stations/ShuttleAxis.h"

namespace {}  // namespace

bool CLaser_RofinSinar::elapsed_since(int32_t stamp, int32_t ms) const {
    return Clock::elapsed(stamp, m.get_tick()) > ms;
}

// Closed needs two inputs at 0, open only one. In simulation both tests hold at once, so no
// shutter wait lasts there.
vbool CLaser_RofinSinar::IsShutterClosed() {
    return vb((m.Mquibo.port_bit(3, 1, io::kRead) == 0 && m.Mquibo.port_bit(4, 0, io::kRead) == 0) ||
              m.core.hardware_simulation);
}

vbool CLaser_RofinSinar::IsShutterOpen() {
    return vb(m.Mquibo.port_bit(3, 0, io::kRead) == 0 || m.core.hardware_simulation);
}

void CLaser_RofinSinar::CloseShutter() { m.Mquibo.port_bit(7, 5, io::kOn); }

void CLaser_RofinSinar::OpenShutter() { m.Mquibo.port_bit(7, 5, io::kOff); }

int16_t CLaser_RofinSinar::mark_chip() {
    pulse_ms_ = is_marker(m.settings.marker_system_code, MarkerSystem::RofinSinar) ? 20 : 50;
    const StepWatch watch(m.pump, mark_step_);
    auto& w = m.MWzAdds;
    switch (static_cast<MarkStep>(mark_step_)) {
        case MarkStep::Close:
            CloseShutter();
            mark_stamp_ = m.get_tick();
            go(MarkStep::Closing);
            return 0;
        case MarkStep::Closing:
            if (!IsShutterClosed()) {
                if (elapsed_since(mark_stamp_, kWaitMs) && !m.core.message_box_open) {
                    w.message_box(w.res_text(623), MB_STYLE_OK, "");
                    // Stamped after the message is answered, so the operator's time does not count
                    // towards the next 5 s.
                    mark_stamp_ = m.get_tick();
                    m.step_clocks.shuttle_step_time = m.get_tick();
                }
                return 0;
            }
            mark_stamp_ = m.get_tick();
            go(MarkStep::WaitReady);
            [[fallthrough]];
        case MarkStep::WaitReady:
            if (m.Mquibo.port_bit(4, 2, io::kRead) == 1 || m.core.hardware_simulation) {
                go(MarkStep::Pulse);
                // The level must be read before the output goes on: Pulse ends early when the
                // input leaves it, and mark_chip_done looks for its return. If it reads 1 here, a
                // 0 cuts the pulse short and the next 1 means done.
                saved_level_ = m.Mglobals.sensor_mark_done();
                m.Mquibo.io_bit(io::kLaserMark, io::kOn);
                mark_stamp_ = m.get_tick();
                not_ready_messages_ = 0;
                return 0;
            }
            if (elapsed_since(mark_stamp_, kWaitMs) && !m.core.message_box_open) {
                w.message_box(w.res_text(624), MB_STYLE_OK, w.res_text(1));
                mark_stamp_ = m.get_tick();
                if (++not_ready_messages_ >= 2) {
                    // Twice not ready: the step ends without a pulse.
                    not_ready_messages_ = 0;
                    // Pulse then only switches the output off and returns 1, so the result alone
                    // does not tell the caller that nothing was fired.
                    go(MarkStep::Pulse);
                }
            }
            return 0;
        case MarkStep::Pulse:
            if (m.core.hardware_simulation || m.Mglobals.sensor_mark_done() != saved_level_ ||
                elapsed_since(mark_stamp_, pulse_ms_)) {
                m.Mquibo.io_bit(io::kLaserMark, io::kOff);
                go(MarkStep::Close);
                return 1;
            }
            // elapsed_since is strict: a 20 ms pulse is first over at 21 ms, hence the extra
            // millisecond.
            m.clock.wake_at(Clock::after(mark_stamp_, pulse_ms_ + 1));
            return 0;
        default: return 0;
    }
}

int16_t CLaser_RofinSinar::mark_chip_done() {
    if (m.core.hardware_simulation) return simulated_mark_done();
    return vb(m.Mglobals.sensor_mark_done() == saved_level_);
}

int16_t CLaser_RofinSinar::LaserPerform_home() {
    auto& w = m.MWzAdds;
    OpenShutter();
    shutter_stamp_ = m.get_tick();
    // This stamp stays fixed while shutter_stamp_ restarts after each message, so the 60 s limit
    // includes the time a message stands open.
    const int32_t start = shutter_stamp_;
    while (!IsShutterOpen()) {
        // While a shutdown is asked for nothing moves: the homing ends as the axis's own does.
        if (m.core.shutdown_request.pending) return 1;
        if (elapsed_since(start, kShutterGiveUpMs))
            throw std::runtime_error("the input shutter did not open within " +
                                     std::to_string(kShutterGiveUpMs / 1000) + " s: homing given up");
        if (elapsed_since(shutter_stamp_, kWaitMs) && !m.core.message_box_open) {
            w.message_box(w.res_text(622), MB_STYLE_OK, w.res_text(1));
            shutter_stamp_ = m.get_tick();
        }
        m.pump.process_pending();
    }
    return shuttle_axis::LaserPerform_home(shuttle_);
}

int16_t CLaser_RofinSinar::MoveRelative(double distance) {
    const double target = shuttle_.LaserLoader_Motor->Current_Position() + distance;
    // From 4.0 a distance of 2.0 gives 6.0 and closes the shutter; a target exactly on the
    // threshold leaves it as it is.
    if (target < shutter_threshold_)
        OpenShutter();
    else if (target > shutter_threshold_)
        CloseShutter();
    shuttle_axis::wait_at(m, shuttle_, target, false);
    return 0;
}

bool CLaser_RofinSinar::await_shutter(bool open, int16_t text_number) {
    auto& w = m.MWzAdds;
    shutter_stamp_ = m.get_tick();
    while (!(open ? IsShutterOpen() : IsShutterClosed())) {
        // The program's end answers no prompt: the wait ends as after a No.
        if (m.core.program_ending()) return false;
        if (elapsed_since(shutter_stamp_, kWaitMs) && !m.core.message_box_open) {
            if (w.message_box(w.res_text(text_number), MB_STYLE_YES_NO, w.res_text(1)) == MB_NO) return false;
            shutter_stamp_ = m.get_tick();
        }
        m.pump.process_pending();
    }
    return true;
}

// The opening is awaited before the shuttle travels, the closing only after it has arrived. A
// false from the closing wait therefore leaves the shuttle already at the position.
int16_t CLaser_RofinSinar::moveto(double position) {
    if (position < shutter_threshold_) {
        OpenShutter();
        if (!await_shutter(true, 620)) return VB_FALSE;
    }
    if (!shuttle_axis::wait_at(m, shuttle_, position, true)) return VB_FALSE;
    if (position > shutter_threshold_) {
        CloseShutter();
        if (!await_shutter(false, 621)) return VB_FALSE;
    }
    return VB_TRUE;
}

int16_t CLaser_RofinSinar::move(double position) {
    // Worked out afresh on each call, while the shutter is set only in the first step: callers
    // must pass the same position until 1 comes back. A position equal to the threshold counts as
    // behind.
    const bool behind = position >= shutter_threshold_;
    const StepWatch watch(m.pump, move_step_);
    switch (static_cast<MoveStep>(move_step_)) {
        case MoveStep::Shutter:
            move_result_ = 0;
            if (behind)
                CloseShutter();
            else
                OpenShutter();
            go(MoveStep::Moving);
            [[fallthrough]];
        case MoveStep::Moving:
            if (shuttle_.LaserLoader_Motor->move_inches(position) == 0) return 0;
            go(MoveStep::Arrived);
            [[fallthrough]];
        case MoveStep::Arrived:
            // The closing is not awaited here; mark_chip checks the closed inputs itself before it
            // fires.
            if (behind) {
                go(MoveStep::Shutter);
                return move_result_ = 1;
            }
            go(MoveStep::ShutterOpen);
            m.step_clocks.shuttle_step_time = m.get_tick();
            [[fallthrough]];
        case MoveStep::ShutterOpen:
            if (IsShutterOpen()) {
                go(MoveStep::Shutter);
                return move_result_ = 1;
            }
            if (elapsed_since(shutter_stamp_, kWaitMs) && !m.core.message_box_open) {
                m.MWzAdds.message_box(m.MWzAdds.res_text(622), MB_STYLE_OK, "");
                shutter_stamp_ = m.get_tick();
                m.step_clocks.shuttle_step_time = m.get_tick();
            }
            return move_result_ = 0;
        default: return 0;
    }
}

// Rewinding the step matters as much as the output: otherwise the next mark_chip would resume in
// the middle of the dropped marking.
void CLaser_RofinSinar::abandon_marking() {
    m.Mquibo.io_bit(io::kLaserMark, io::kOff);
    go(MarkStep::Close);
}
