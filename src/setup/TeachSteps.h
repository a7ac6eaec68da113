#pragma once
#include <cstdint>
#include <string>

class CLaserLoader;
class Machine;

// Steps that the teach window and its automatic functions share.
namespace teach {

// A gantry move that has not ended after this long is given up.
constexpr int32_t kMoveLimitMs = 60000;

// One move of the gantry to its end: false when refused (crash zone, 99), paused (with
// stop_on_pause), out of time or given up because the program is to end.
bool move_gantry(Machine& m, double x, double y, double z, double r, bool stop_on_pause);
void io(Machine& m, int16_t number, bool on);
// Waits ms, processing window messages; ends at once when the program is to end.
void wait(Machine& m, int32_t ms);
bool contains(const std::string& s, const char* part);
// The shuttle's move; a shuttle without a driver does not move (0).
int16_t shuttle_moveto(CLaserLoader& l, double position);

}  // namespace teach
