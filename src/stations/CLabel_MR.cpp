/*
 * Polls the run sequencer's label cycle; a result of 2 marks the chip only when confirmed.
 */
#include "stations/CLabel_MR.h"

#include "stations/MachineStations.h"

MarkingStep CLabel_MR::marking_step() {
    MarkingStep step;
    step.result = m.station_cycle_hooks.label_apply_cycle();
    step.marked = step.result == 2 && m.station_cycle_hooks.label_confirmed();
    return step;
}
