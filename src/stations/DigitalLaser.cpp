/*
 * Turns the mark-done answer into state text and simulates that answer: two calls return false,
 * the third true.
 */
#include "stations/DigitalLaser.h"

#include "stations/MachineStations.h"
#include "platform/Pump.h"

void DigitalLaser::service_timer(std::string& state) { state = mark_chip_done() == -1 ? "DONE MARKING" : ""; }

vbool DigitalLaser::simulated_mark_done() {
    const StepWatch watch(m.pump, sim_calls_);
    if (++sim_calls_ > 2) {
        sim_calls_ = 0;
        return VB_TRUE;
    }
    return VB_FALSE;
}
