#include "stations/CLaser_Synrad.h"

#include "stations/MachineStations.h"
#include "motion_io/IoPointMap.h"
#include "platform/Pump.h"

int16_t CLaser_Synrad::mark_chip() {
    const StepWatch watch(m.pump, mark_step_);
    if (mark_step_ == 0) {
        saved_level_ = static_cast<uint8_t>(m.Mglobals.sensor_mark_done());
        m.Mquibo.io_bit(io::kLaserMark, io::kOn);
        mark_start_ = m.Morvel.get_tick();
        mark_step_ = 1;
        return 0;
    }
    if (m.Mglobals.sensor_mark_done() == saved_level_ &&
        Clock::elapsed(mark_start_, m.Morvel.get_tick()) <= kStartWaitMs) {
        // The mark runs at the latest once the start wait is over.
        m.clock.wake_at(Clock::after(mark_start_, kStartWaitMs + 1));
        return 0;
    }
    // The request stays on until the mark is reported done.
    mark_step_ = 0;
    return 1;
}

int16_t CLaser_Synrad::mark_chip_done() {
    if (m.core.hardware_simulation) {
        // The simulated laser answers at its third question, which need not wait.
        const StepWatch watch(m.pump, sim_calls_);
        if (++sim_calls_ > 2) {
            sim_calls_ = 0;
            return VB_TRUE;
        }
        return VB_FALSE;
    }
    if (m.Mglobals.sensor_mark_done() == 0) {
        m.Mquibo.io_bit(io::kLaserMark, io::kOff);
        return VB_TRUE;
    }
    if (Clock::elapsed(mark_start_, m.Morvel.get_tick()) > kMarkLimitMs) m.Mquibo.io_bit(io::kLaserMark, io::kOff);
    return VB_FALSE;
}

void CLaser_Synrad::service_timer(std::string& state) { state = mark_chip_done() == -1 ? "DONE MARKING" : ""; }
