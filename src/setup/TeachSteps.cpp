/*
 * Carries out the shared teach steps, with the gantry move polled to its end while window messages
 * go on being processed.
 */
#include "setup/TeachSteps.h"

#include "machine/Machine.h"
#include "devices/Cgantry.h"
#include "stations/CLaserLoader.h"
#include "stations/MarkerDriver.h"

namespace teach {

bool move_gantry(Machine& m, double x, double y, double z, double r, bool stop_on_pause) {
    if (!m.gantry) return false;
    Cgantry& g = *m.gantry;
    // Checked once before the first call: the move is still issued, but for a target in the crash
    // zone even a result of 1 returns false.
    const bool refused = g.CheckCRASHMove(x, y) == Cgantry::kInCrashZone;
    const int32_t deadline = Clock::after(m.get_tick(), kMoveLimitMs);
    for (;;) {
        if (m.core.program_ending()) return false;
        const int16_t result = g.move(x, y, z, m.core.travel_height, r, m.core.default_rotation);
        if (result == 1) return !refused;
        if (result == Cgantry::kMoveStopped) return false;
        if (stop_on_pause && g.GetPaused()) return false;
        if (Clock::reached(deadline, m.get_tick())) {
            m.report_fault("teach window: the gantry's move did not finish in time");
            return false;
        }
        m.pump.process_pending();
    }
}

// The output bits are active low: on writes 0, off writes 1.
void io(Machine& m, int16_t number, bool on) { m.Mquibo.io_bit(number, on ? 0 : 1); }

void wait(Machine& m, int32_t ms) { m.Mquibo.wait_ms_or_end(ms); }

bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

int16_t shuttle_moveto(CLaserLoader& l, double position) {
    try {
        return l.moveto(position);
    } catch (const MarkerDriverError&) {
        // The driver's error ends here, so callers see only the result 0.
        return 0;
    }
}

}  // namespace teach
