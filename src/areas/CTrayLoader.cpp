/*
 * Runs the tray exchange as a state machine: each call of AutoloaderLoadNewFilledTray dispatches
 * on LoaderStep, does one step and returns, so the caller has to keep calling until the exchange
 * ends. A tray at position 1 is first pushed on to position 2; then, if the stack holds trays, the
 * lift brings one down and the transfer pushes it to position 1. Waits are measured from StepTick,
 * which go_timed stamps as it changes the state. When position 2 is occupied, the unloader's own
 * step machine is polled to its end before the exchange goes on.
 */
#include "areas/CTrayLoader.h"

#include "areas/CTrayUnLoader.h"
#include "areas/MachineAreas.h"
#include "core/PackageRecords.h"
#include "motion_io/Cservor.h"

namespace {

constexpr TrayLift::Records kLoaderLift{
    4, 88, 89, 90, 91, 92, 93, 94, 95, rec::loader_park, rec::loader_tray_hold, rec::loader_lift_up};
}  // namespace

CTrayLoader::CTrayLoader(MachineAreas& m) : TrayLift(m, kLoaderLift) {}

int16_t CTrayLoader::TrayOnePresent() { return m.Mglobals.sensor_tray1_found(); }
int16_t CTrayLoader::TrayTwoPresent() { return m.Mglobals.sensor_tray2_found(); }
int16_t CTrayLoader::TrayStackPresent() { return m.Mglobals.sensor_tray_stack_found(); }
// The transfer sensors read 0 on arrival as well: the wait steps take 0 as "there", and
// transfer_home waits while this one reads 1.
int16_t CTrayLoader::TransferHomeSensor() { return m.Mglobals.sensor_transfer_home(); }
int16_t CTrayLoader::TransferPos1Sensor() { return m.Mglobals.sensor_transfer_pos1(); }
int16_t CTrayLoader::TransferPos2Sensor() { return m.Mglobals.sensor_transfer_pos2(); }

vbool CTrayLoader::stopLoader() {
    stop_lift();
    return VB_TRUE;
}

void CTrayLoader::resumeAfterStop() { resume_lift(); }

// Strictly more than the limit: at 6000 ms the step still waits, at 6001 ms it has timed out.
bool CTrayLoader::timed_out() const { return Clock::elapsed(StepTick, m.get_tick()) > kTransferTimeoutMs; }

int16_t CTrayLoader::finish() {
    go(Step::Idle);
    return TraysMoved;
}

void CTrayLoader::go_timed(Step next) {
    StepTick = m.get_tick();
    go(next);
}

int16_t CTrayLoader::AutoloaderLoadNewFilledTray() {
    switch (static_cast<Step>(LoaderStep)) {
        case Step::Idle: return begin_exchange();
        case Step::PlaceTrays: place_trays(); break;
        case Step::PushToPos2: push_to_pos2(); break;
        case Step::WaitPos2: wait_pos2(); break;
        case Step::TransferHome: transfer_home(); break;
        case Step::LiftUp: lift_up(); break;
        case Step::Singulate: singulate(); break;
        case Step::LiftToHold: lift_to_hold(); break;
        case Step::SingulatorBack: singulator_back(); break;
        case Step::LiftToPark: lift_to_park(); break;
        case Step::StopAtPos1: stop_at_pos1(); break;
        case Step::PushToPos1: push_to_pos1(); break;
        case Step::WaitPos1: wait_pos1(); break;
        case Step::Done: return done();
        case Step::UnloaderClears: unloader_clears(); break;
        // A number outside Step ends the exchange and returns to Idle, so a bad LoaderStep cannot
        // leave the machine stuck.
        default: return finish();
    }
    return 0;
}

int16_t CTrayLoader::begin_exchange() {
    auto& w = m.MWzAdds;
    auto& q = m.Mquibo;
    bool refilled = false;
    if (TrayStackPresent() == 1) {
        m.core.alarm_level = ALARM_FAULT;
        q.totem_pole_lamp(LAMP_YELLOW);
        if (w.message_box(w.res_text(189), MB_STYLE_YES_NO, w.res_text(1)) != MB_YES) {
            q.totem_pole_lamp(LAMP_GREEN);
            m.run_hooks.lot_quantity_reached();
            // LoaderStep is still Idle here, so the next call checks the stack and asks again.
            return -1;
        }
        // The operator's yes is not verified here; transfer_home reads the stack sensor again and
        // ends the exchange if it is still empty.
        refilled = true;
    }
    output(kTransfer, false);
    output(kClamp, false);
    output(kTrayStop, false);
    // This call returns only once the unloader's lift is parked, so no tray is pushed towards
    // position 2 before that.
    if (m.tray_unloader) m.tray_unloader->Reset_to_Normal_Status();
    TraysMoved = 0;
    if (refilled) q.totem_pole_lamp(LAMP_GREEN);
    go(Step::PlaceTrays);
    return 0;
}

void CTrayLoader::place_trays() {
    if (TrayOnePresent() != 0) {
        go(Step::TransferHome);
    } else if (!m.core.hardware_simulation && TrayTwoPresent() == 0) {
        // Position 2 is taken: the unloader clears it first.
        auto& w = m.MWzAdds;
        m.core.alarm_level = ALARM_FAULT;
        m.Mquibo.totem_pole_lamp(LAMP_YELLOW);
        w.message_box(w.res_text(186), MB_STYLE_OK, w.res_text(1));
        go(Step::UnloaderClears);
    } else {
        go(Step::PushToPos2);
    }
}

void CTrayLoader::push_to_pos2() {
    output(kTransfer, true);
    go_timed(Step::WaitPos2);
}

void CTrayLoader::wait_pos2() {
    if (TransferPos2Sensor() == 0) {
        ++TraysMoved;
        output(kTransfer, false);
        // The transfer's arrival does not prove that a tray came with it, so the clamp closes only
        // if the tray sensor sees one.
        output(kUnloaderClamp, TrayTwoPresent() == 0);
        go_timed(Step::TransferHome);
    } else if (timed_out()) {
        auto& w = m.MWzAdds;
        auto& q = m.Mquibo;
        output(kTransfer, false);
        m.core.alarm_level = ALARM_FAULT;
        q.totem_pole_lamp(LAMP_YELLOW);
        w.message_box(w.res_text(187), MB_STYLE_OK, w.res_text(1));
        q.totem_pole_lamp(LAMP_GREEN);
        // The tray is not counted, and the way home gets a fresh time-out of its own.
        go_timed(Step::TransferHome);
    }
}

// Past the time-out the exchange goes on regardless.
void CTrayLoader::transfer_home() {
    if (TransferHomeSensor() == 1 && !timed_out()) return;
    go(TrayStackPresent() == 1 ? Step::Done : Step::LiftUp);
}

void CTrayLoader::lift_up() {
    // Zero from move_inches means not there yet: the state stays, and the next call asks for the
    // same move again.
    if (TrayLoader_Motor->move_inches(LiftUpPosition()) != 0) go_timed(Step::Singulate);
}

void CTrayLoader::singulate() {
    if (!settled(StepTick)) return;
    output(kStackSingulate, true);
    go_timed(Step::LiftToHold);
}

void CTrayLoader::lift_to_hold() {
    // The settle test comes first, so the lift is not asked to move before the singulator has had
    // its time.
    if (settled(StepTick) && TrayLoader_Motor->move_inches(TrayHoldPosition()) != 0) go_timed(Step::SingulatorBack);
}

void CTrayLoader::singulator_back() {
    if (!settled(StepTick)) return;
    output(kStackSingulate, false);
    go_timed(Step::LiftToPark);
}

void CTrayLoader::lift_to_park() {
    if (settled(StepTick) && TrayLoader_Motor->move_inches(ParkPosition()) != 0) go(Step::StopAtPos1);
}

void CTrayLoader::stop_at_pos1() {
    output(kTrayStop, true);
    go(Step::PushToPos1);
}

void CTrayLoader::push_to_pos1() {
    output(kTransfer, true);
    go_timed(Step::WaitPos1);
}

void CTrayLoader::wait_pos1() {
    // Both the tray and the transfer must be seen before the tray is counted and clamped.
    if (TrayOnePresent() == 0 && TransferPos1Sensor() == 0) {
        ++TraysMoved;
        output(kClamp, true);
        go(Step::Done);
    } else if (timed_out()) {
        go(Step::Done);
    }
}

int16_t CTrayLoader::done() {
    output(kTransfer, false);
    return finish();
}

void CTrayLoader::unloader_clears() {
    // Any nonzero answer means the unloader has finished. PlaceTrays then reads the sensors
    // afresh, and a tray still at position 2 brings the message up again.
    if (!m.tray_unloader || m.tray_unloader->AutoloaderLoadNewFilledTray() != 0) {
        m.Mquibo.totem_pole_lamp(LAMP_GREEN);
        go(Step::PlaceTrays);
    }
}
