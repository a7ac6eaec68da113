#include "areas/CTrayLoader.h"

#include "areas/CTrayUnLoader.h"
#include "devices/MachineDevices.h"
#include "core/PackageRecords.h"
#include "motion_io/Cservor.h"

namespace {

constexpr TrayLift::Records kLoaderLift{
    4, 88, 89, 90, 91, 92, 93, 94, 95, rec::loader_park, rec::loader_tray_hold, rec::loader_lift_up};
}  // namespace

CTrayLoader::CTrayLoader(MachineDevices& m) : TrayLift(m, kLoaderLift) {}

int16_t CTrayLoader::TrayOnePresent() { return m.Mglobals.sensor_tray1_found(); }
int16_t CTrayLoader::TrayTwoPresent() { return m.Mglobals.sensor_tray2_found(); }
int16_t CTrayLoader::TrayStackPresent() { return m.Mglobals.sensor_tray_stack_found(); }
int16_t CTrayLoader::TransferHomeSensor() { return m.Mglobals.sensor_transfer_home(); }
int16_t CTrayLoader::TransferPos1Sensor() { return m.Mglobals.sensor_transfer_pos1(); }
int16_t CTrayLoader::TransferPos2Sensor() { return m.Mglobals.sensor_transfer_pos2(); }

vbool CTrayLoader::stopLoader() {
    stop_lift();
    return VB_TRUE;
}

void CTrayLoader::resumeAfterStop() { resume_lift(); }

bool CTrayLoader::timed_out() const { return Clock::elapsed(StepTick, m.Morvel.get_tick()) > kTransferTimeoutMs; }

int16_t CTrayLoader::finish() {
    LoaderStep = 0;
    return TraysMoved;
}

int16_t CTrayLoader::AutoloaderLoadNewFilledTray() {
    auto& w = m.MWzAdds;
    auto& q = m.Mquibo;
    Cservor& lift = *TrayLoader_Motor;
    switch (LoaderStep) {
        case 0: {
            bool refilled = false;
            if (TrayStackPresent() == 1) {
                m.core.alarm_level = ALARM_FAULT;
                q.totem_pole_lamp(LAMP_YELLOW);
                if (w.message_box(w.res_text(189), MB_STYLE_YES_NO, w.res_text(1)) != MB_YES) {
                    q.totem_pole_lamp(LAMP_GREEN);
                    m.run_hooks.lot_quantity_reached();
                    return -1;
                }
                refilled = true;
            }
            output(kTransfer, false);
            output(kClamp, false);
            output(kTrayStop, false);
            if (m.tray_unloader) m.tray_unloader->Reset_to_Normal_Status();
            TraysMoved = 0;
            if (refilled) q.totem_pole_lamp(LAMP_GREEN);
            LoaderStep = 1;
            return 0;
        }
        case 1:
            if (TrayOnePresent() == 0) {
                if (!m.core.hardware_simulation && TrayTwoPresent() == 0) {
                    // Position 2 is taken: the unloader clears it first.
                    m.core.alarm_level = ALARM_FAULT;
                    q.totem_pole_lamp(LAMP_YELLOW);
                    w.message_box(w.res_text(186), MB_STYLE_OK, w.res_text(1));
                    LoaderStep = 20;
                } else {
                    LoaderStep = 2;
                }
            } else {
                LoaderStep = 4;
            }
            return 0;
        case 2:
            output(kTransfer, true);
            StepTick = m.Morvel.get_tick();
            LoaderStep = 3;
            return 0;
        case 3:
            if (TransferPos2Sensor() == 0) {
                ++TraysMoved;
                output(kTransfer, false);
                output(kUnloaderClamp, TrayTwoPresent() == 0);
                StepTick = m.Morvel.get_tick();
                LoaderStep = 4;
            } else if (timed_out()) {
                output(kTransfer, false);
                m.core.alarm_level = ALARM_FAULT;
                q.totem_pole_lamp(LAMP_YELLOW);
                w.message_box(w.res_text(187), MB_STYLE_OK, w.res_text(1));
                q.totem_pole_lamp(LAMP_GREEN);
                StepTick = m.Morvel.get_tick();
                LoaderStep = 4;
            }
            return 0;
        case 4:
            // The transfer returns home; past the time-out the exchange goes on regardless.
            if (TransferHomeSensor() == 1 && !timed_out()) return 0;
            LoaderStep = TrayStackPresent() == 1 ? 13 : 5;
            return 0;
        case 5:
            if (lift.move_inches(LiftUpPosition()) != 0) {
                StepTick = m.Morvel.get_tick();
                LoaderStep = 6;
            }
            return 0;
        case 6:
            if (settled(StepTick)) {
                output(kStackSingulate, true);
                StepTick = m.Morvel.get_tick();
                LoaderStep = 7;
            }
            return 0;
        case 7:
            if (settled(StepTick) && lift.move_inches(TrayHoldPosition()) != 0) {
                StepTick = m.Morvel.get_tick();
                LoaderStep = 8;
            }
            return 0;
        case 8:
            if (settled(StepTick)) {
                output(kStackSingulate, false);
                StepTick = m.Morvel.get_tick();
                LoaderStep = 9;
            }
            return 0;
        case 9:
            if (settled(StepTick) && lift.move_inches(ParkPosition()) != 0) LoaderStep = 10;
            return 0;
        case 10:
            output(kTrayStop, true);
            LoaderStep = 11;
            return 0;
        case 11:
            output(kTransfer, true);
            StepTick = m.Morvel.get_tick();
            LoaderStep = 12;
            return 0;
        case 12:
            if (TrayOnePresent() == 0 && TransferPos1Sensor() == 0) {
                ++TraysMoved;
                output(kClamp, true);
                LoaderStep = 13;
            } else if (timed_out()) {
                LoaderStep = 13;
            }
            return 0;
        case 13: output(kTransfer, false); return finish();
        case 20:
            if (!m.tray_unloader || m.tray_unloader->AutoloaderLoadNewFilledTray() != 0) {
                q.totem_pole_lamp(LAMP_GREEN);
                LoaderStep = 1;
            }
            return 0;
        default: return finish();
    }
}
