/*
 * Steps the shuttle axis towards a target until it arrives, the time limit passes or the program
 * ends. The waiting moves go through wait_at(), which calls give_up() on a timeout, while homing
 * and the single step return at once and leave the repeating to the caller.
 */
#include "stations/ShuttleAxis.h"

#include "stations/MachineStations.h"
#include "core/NumberText.h"
#include "motion_io/Cservor.h"
#include "stations/CLaserLoader.h"

namespace shuttle_axis {

namespace {

// The axis is halted before the message box opens, so it does not run on while the operator reads.
// Both the axis and the loader get position -1.
void give_up(MachineStations& m, CLaserLoader& s, double target) {
    Cservor& axis = *s.LaserLoader_Motor;
    axis.emergency_stop();
    axis.ResetRunTimeStatus();
    axis.set_current_position(-1.0);
    s.LaserCurrentPosition(-1.0);
    m.MWzAdds.message_box(m.MWzAdds.res_text(3316, {Cservor::axis_name(axis.GetAxisNumber()), numtext::plain(target)}),
                          MB_STYLE_OK, m.MWzAdds.res_text(37));
}

}  // namespace

bool wait_at(MachineStations& m, CLaserLoader& s, double target, bool process_messages) {
    Cservor& axis = *s.LaserLoader_Motor;
    int32_t start = m.get_tick();
    while (axis.move_inches(target) == 0) {
        // The program ends: the shuttle stays where this step left it, and the shutdown takes
        // it down. Only the service windows wait on a move.
        if (m.core.program_ending()) return false;
        const int32_t now = m.get_tick();
        const int32_t base = m.step_clocks.shuttle_step_time;
        // The limit counts from the latest of three times: the start, the last door stop and the
        // shuttle step clock. With a start of 1000 and a step clock moved on to 21000, it gives up
        // after 51000.
        if (m.core.door_stop)
            start = now;
        else if (Clock::elapsed(start, base) > 0)
            start = base;
        if (Clock::elapsed(start, now) > kMoveLimitMs) {
            give_up(m, s, target);
            return false;
        }
        if (process_messages)
            m.pump.process_pending();
        else
            m.clock.idle(1);
    }
    return true;
}

int16_t LaserPerform_home(CLaserLoader& s) {
    Cservor& axis = *s.LaserLoader_Motor;
    if (axis.Get_Homed() == 1) axis.set_homed(0);
    return axis.perform_home();
}

int16_t MoveRelative(MachineStations& m, CLaserLoader& s, double distance) {
    wait_at(m, s, s.LaserLoader_Motor->Current_Position() + distance, false);
    return 0;
}

int16_t moveto(MachineStations& m, CLaserLoader& s, double position) { return vb(wait_at(m, s, position, true)); }

int16_t move(CLaserLoader& s, double position) { return s.LaserLoader_Motor->move_inches(position); }

}  // namespace shuttle_axis
