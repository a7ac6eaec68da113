#pragma once
#include <cstdint>

class CLaserLoader;
struct MachineDevices;

// The shuttle-axis members that the marker drivers share (each driver offers them under its
// own name), and the bounded wait behind them.
namespace shuttle_axis {

// Longest time a waiting move may take, its homing included; time in which the door
// interlock or a prompt held the machine does not count.
constexpr int32_t kMoveLimitMs = 30000;

// One homing step that always homes afresh: a homed axis is first marked not homed.
// 0 while homing, non-zero when done.
int16_t LaserPerform_home(CLaserLoader& s);
// Moves by distance from where the axis stands and returns once it has arrived, letting no
// window message in meanwhile. Always 0.
int16_t MoveRelative(MachineDevices& m, CLaserLoader& s, double distance);
// Moves to the position, processing pending window messages while it waits. True once
// there, false when the shuttle did not arrive in time.
int16_t moveto(MachineDevices& m, CLaserLoader& s, double position);
// One step of the move: 0 while moving, 1 when the axis stands at the position.
int16_t move(CLaserLoader& s, double position);

// Steps the axis until it stands at the target. Between steps it processes pending window
// messages, or only lets time pass. A shuttle that does not arrive within kMoveLimitMs is
// stopped, forgets its home and position (its next move homes it) and the operator is told;
// the result is then false.
bool wait_at(MachineDevices& m, CLaserLoader& s, double target, bool process_messages);

}  // namespace shuttle_axis

// What every marker driver stands on: the machine, the shuttle, and the four shuttle moves
// under the names the drivers offer them by. A driver that does more around a move hides it.
class ShuttleDriver {
public:
    ShuttleDriver(MachineDevices& m, CLaserLoader& shuttle) : m(m), shuttle_(shuttle) {}

    int16_t LaserPerform_home() { return shuttle_axis::LaserPerform_home(shuttle_); }
    int16_t MoveRelative(double distance) { return shuttle_axis::MoveRelative(m, shuttle_, distance); }
    int16_t moveto(double position) { return shuttle_axis::moveto(m, shuttle_, position); }
    int16_t move(double position) { return shuttle_axis::move(shuttle_, position); }

protected:
    MachineDevices& m;
    CLaserLoader& shuttle_;
};
