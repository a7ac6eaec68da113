#include "machine/CloseDoorDialog.h"

#include <exception>
#include <string>

#include "areas/CTubes.h"
#include "core/Areas.h"
#include "machine/Machine.h"
#include "core/MachineOptions.h"
#include "core/Operator.h"
#include "stations/CStandAlloneSystem.h"

namespace {}  // namespace

CloseDoorDialog::CloseDoorDialog(Machine& m) : m(m) {
    Timer1x.interval = 100;
    Timer1x.handler = [this] { tick(); };
    m.pump.add(Timer1x);
}

void CloseDoorDialog::show_modal() {
    if (loaded_) return;
    load();
    m.op.open_door_dialog(view_);
    while (loaded_) {
        m.pump.process_pending();
        if (!loaded_) break;
        // An end of the program (Exit, a signal) closes the dialog as unanswered.
        if (m.core.program_ending()) {
            unload();
            break;
        }
        switch (m.op.poll_door_dialog()) {
            case Operator::kDoorOk: click_ok(); break;
            case Operator::kDoorCloseBox: close_box(); break;
            case Operator::kAbandoned: unload(); break;
            default: break;
        }
    }
}

void CloseDoorDialog::load() {
    loaded_ = true;
    view_.ok_enabled = false;
    Timer1x.interval = m.settings.DoorCloseTimer;
    m.pump.enable(Timer1x, false);
    // An interval of 0 (or below) leaves the timer off, as a window timer of interval 0 is.
    if (Timer1x.interval > 0) m.pump.enable(Timer1x, true);
    closed_count = 0;
    view_.caption = m.MWzAdds.res_text(1);
    view_.text = m.MWzAdds.res_text(2);
    m.Mrunning.release_trays_for_operator();
    if (io_mode_uses(m.PackageTable, IoPlace::Tubes)) tube1_vibrator(false);
    m.Morvel.save_machine_image();
}

template <class F>
void CloseDoorDialog::carry_on(const char* what, F&& statement) {
    try {
        statement();
    } catch (const std::exception& e) {
        m.report_fault(std::string("close-door dialog, ") + what + ": " + e.what());
    } catch (...) {
        m.report_fault(std::string("close-door dialog, ") + what + ": unknown error");
    }
}

bool CloseDoorDialog::doors_closed() { return m.Mglobals.sensor_safety_contacts() == 0; }

void CloseDoorDialog::tube1_vibrator(bool on) {
    CTubes* tube = m.tubes[TUBE_1].get();
    if (!tube) return;
    if (on)
        tube->vibrator_on();
    else
        tube->vibrator_off();
}

void CloseDoorDialog::tick() {
    // Off while the tick runs: the station steps process the pump and must not re-enter it.
    m.pump.enable(Timer1x, false);

    // The label-station step is left to the message window's own timer while one is open.
    carry_on("label station", [&] {
        if (!m.core.message_box_open && m.run.label_station_cycle_state != number(LabelStationState::Idle) &&
            m.station_cycle_hooks.labeler_cycle)
            m.station_cycle_hooks.labeler_cycle();
    });
    carry_on("marker shuttle", [&] {
        const bool unit_used = m.tape_output_unit && m.tape_output_unit->UnitUsed;
        if ((unit_used || m.setup.cached_options.shuttle_on) && m.station_cycle_hooks.marker_shuttle_cycle)
            m.station_cycle_hooks.marker_shuttle_cycle();
    });
    if (!loaded_) return;

    carry_on("door contacts", [&] {
        if (closed_count < 4) {
            if (doors_closed()) ++closed_count;
        } else {
            closed_count = 0;
        }
    });

    tick_count = tick_count > 5 ? int16_t{0} : static_cast<int16_t>(tick_count + 1);
    if (tick_count == 1) {
        carry_on("tray watch", [&] { m.MWzAdds.check_trays(); });
        carry_on("status snapshot", [&] { m.MWzAdds.write_remote_status(); });
    }
    if (!loaded_) return;

    bool confirmable = false;
    carry_on("door contacts", [&] { confirmable = closed_count == 3 && doors_closed(); });
    if (confirmable) {
        carry_on("tray clamps", [&] { m.Mrunning.clamp_trays_for_run(); });
        carry_on("vibrator", [&] {
            if (io_mode_uses(m.PackageTable, IoPlace::Tubes)) tube1_vibrator(true);
        });
        if (!view_.ok_enabled) {
            view_.ok_enabled = true;
            m.op.update_door_dialog(view_);
        }
    }

    if (loaded_ && Timer1x.interval > 0) m.pump.enable(Timer1x, true);
}

void CloseDoorDialog::click_ok() {
    if (loaded_ && view_.ok_enabled) unload();
}

void CloseDoorDialog::close_box() {
    // Until OK is enabled the trays are released and the vibrator is off: closing now would
    // leave them so.
    if (loaded_ && view_.ok_enabled) unload();
}

void CloseDoorDialog::unload() {
    if (!loaded_) return;
    // The time the doors were open must not count toward the gantry and shuttle time-outs.
    m.step_clocks.reset(m.get_tick());
    m.pump.enable(Timer1x, false);
    loaded_ = false;
    m.op.close_door_dialog();
}
