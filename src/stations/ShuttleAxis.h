#pragma once
#include <cstdint>

class CLaserLoader;
struct MachineStations;

// The shuttle-axis members that the marker drivers share (MarkerDriver offers them under its
// own names), and the bounded wait behind them.
namespace shuttle_axis {

// Longest time a waiting move may take, its homing included; time in which the door
// interlock or a prompt held the machine does not count.
constexpr int32_t kMoveLimitMs = 30000;

// One homing step that always homes afresh: a homed axis is first marked not homed.
// 0 while homing, non-zero when done.
int16_t LaserPerform_home(CLaserLoader& s);
// Moves by distance from where the axis stands and returns once it has arrived, letting no
// window message in meanwhile. Always 0.
int16_t MoveRelative(MachineStations& m, CLaserLoader& s, double distance);
// Moves to the position, processing pending window messages while it waits. True once
// there, false when the shuttle did not arrive in time.
int16_t moveto(MachineStations& m, CLaserLoader& s, double position);
// One step of the move: 0 while moving, 1 when the axis stands at the position.
int16_t move(CLaserLoader& s, double position);

// Steps the axis until it stands at the target. Between steps it processes pending window
// messages, or only lets time pass. A shuttle that does not arrive within kMoveLimitMs is
// stopped, forgets its home and position (its next move homes it) and the operator is told;
// the result is then false. The program's end ends the wait after the step under way, also
// false.
bool wait_at(MachineStations& m, CLaserLoader& s, double target, bool process_messages);

}  // namespace shuttle_axis
