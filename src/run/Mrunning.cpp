/*
 * Ties the run sequencer to the floors below it, which reach it only through hooks. register_hooks
 * fills those hooks with lambdas that call the sequencer's parts or read the shared RunState at
 * the moment of each call. call_shuttle_cup moves nothing itself: it writes the shuttle's next
 * state and stamps its step clock.
 */
#include "run/Mrunning.h"

#include "core/Canvas.h"
#include "core/MachineOptions.h"
#include "platform/Pump.h"
#include "stations/CLaserLoader.h"
#include "run/MachineRun.h"

namespace mod {

// The lambdas hold this, so the sequencer must outlive every use of the hooks.
// MachineRun::check_hooks throws for a hook left empty, so it has to run after this.
void Mrunning::register_hooks() {
    m.station_cycle_hooks.labeler_cycle = [this] {
        // The picture is looked up on each call; without one the cycle draws on a local canvas
        // that lasts until it returns.
        NullCanvas none;
        labeler_cycle(m.core.run_picture ? *m.core.run_picture : none);
    };
    m.station_cycle_hooks.marker_shuttle_cycle = [this] {
        NullCanvas none;
        marker_shuttle_cycle(m.core.run_picture ? *m.core.run_picture : none);
    };
    m.run_hooks.door_interlock = [this] { return door_interlock(); };
    m.run_hooks.hold_for_open_door = [this] { door_and_clamps.hold_for_open_door(); };
    m.run_hooks.press_run_stop = [this] { station_cycles.press_run_stop(); };
    m.station_cycle_hooks.label_apply_cycle = [this] { return station_cycles.label_apply_cycle(); };
    m.station_cycle_hooks.label_confirmed = [this] { return station.label_confirmed != 0; };
    m.station_cycle_hooks.labeler_busy = [this] {
        return m.run.label_station_cycle_state != number(LabelStationState::Idle);
    };
    m.station_cycle_hooks.shuttle_busy = [this] { return m.run.shuttle_cycle_state != number(ShuttleState::Idle); };
    m.run_hooks.call_shuttle_cup = [this](int16_t which_device) { call_shuttle_cup(which_device); };
    // Deck::input_open tests for exactly 1, so the planners then take no new chips from the input.
    m.run_hooks.lot_quantity_reached = [this] { m.run.quantity_reached = 1; };
    m.run_hooks.planned_from_pos = [this] { return m.run.from_pos; };
    m.run_hooks.input_running_out = [this] {
        const RunState& r = m.run;
        // The tray flag counts only from trays to trays; in other modes a cleared flag says
        // nothing about the input.
        return (io_mode_in_force(m.PackageTable, m.settings, IoMode::TraysToTrays) && !r.input_tray_chip_found) ||
               r.input_exhausted || r.few_chips_left;
    };
    m.run_hooks.run_loop_active = [this] { return m.run.run_loop_active != 0; };
}

// Only an idle shuttle is sent: a running cycle would lose its end. The gantry's pick waits for it.
void Mrunning::call_shuttle_cup(int16_t which_device) {
    if (!m.shuttle || m.run.shuttle_cycle_state != number(ShuttleState::Idle)) return;
    const StepWatch watch(m.pump, m.run.shuttle_cycle_state);
    // A cup is sought only from the other cup's position. Asked for cup 2 at cup 1, the state
    // becomes SeekCup2GetChip, and a repeated call returns above because the shuttle is no longer
    // idle. Already at cup 2, nothing changes.
    if (which_device == 2 && m.shuttle->IsAtCup1GetChipPosition() != 0) {
        m.run.shuttle_cycle_state = number(ShuttleState::SeekCup2GetChip);
        m.step_clocks.shuttle_step_time = m.get_tick();
    } else if (which_device == 1 && m.shuttle->IsAtCup2GetChipPosition() != 0) {
        m.run.shuttle_cycle_state = number(ShuttleState::SeekCup1GetChip);
        m.step_clocks.shuttle_step_time = m.get_tick();
    }
}

void Mrunning::show_all_areas(Canvas& picture) { m.deck.show_all_areas(picture); }

}  // namespace mod
