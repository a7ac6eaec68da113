/*
 * Runs a marking as a request held across two polled methods: mark_chip switches the output on and
 * returns 1 once the mark input changes or the start wait ends, and mark_chip_done switches it off
 * when the input reads 0. abandon_marking withdraws the request and rewinds the step.
 */
#include "stations/CLaser_Synrad.h"

#include "stations/MachineStations.h"
#include "motion_io/IoPointMap.h"
#include "platform/Pump.h"

int16_t CLaser_Synrad::mark_chip() {
    const StepWatch watch(m.pump, mark_step_);
    if (static_cast<MarkStep>(mark_step_) == MarkStep::Request) {
        saved_level_ = static_cast<uint8_t>(m.Mglobals.sensor_mark_done());
        m.Mquibo.io_bit(io::kLaserMark, io::kOn);
        mark_start_ = m.get_tick();
        go(MarkStep::Started);
        return 0;
    }
    // The wait includes 500 ms itself, so the first call that can pass on time alone is at 501 ms.
    if (m.Mglobals.sensor_mark_done() == saved_level_ && Clock::elapsed(mark_start_, m.get_tick()) <= kStartWaitMs) {
        // The mark runs at the latest once the start wait is over.
        m.clock.wake_at(Clock::after(mark_start_, kStartWaitMs + 1));
        return 0;
    }
    // The request stays on until the mark is reported done.
    go(MarkStep::Request);
    return 1;
}

int16_t CLaser_Synrad::mark_chip_done() {
    if (m.core.hardware_simulation) return simulated_mark_done();
    if (m.Mglobals.sensor_mark_done() == 0) {
        m.Mquibo.io_bit(io::kLaserMark, io::kOff);
        return VB_TRUE;
    }
    if (Clock::elapsed(mark_start_, m.get_tick()) > kMarkLimitMs) m.Mquibo.io_bit(io::kLaserMark, io::kOff);
    return VB_FALSE;
}

void CLaser_Synrad::abandon_marking() {
    m.Mquibo.io_bit(io::kLaserMark, io::kOff);
    go(MarkStep::Request);
}
