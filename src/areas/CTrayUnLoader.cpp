#include "areas/CTrayUnLoader.h"

#include <cmath>

#include "areas/MachineAreas.h"
#include "core/PackageRecords.h"
#include "motion_io/Cservor.h"
#include "platform/LegacyValues.h"

namespace {
constexpr int32_t kResetWaitMs = 500;

constexpr TrayLift::Records kUnloaderLift{
    5, 78, 79, 80, 81, 82, 83, 84, 85, rec::unloader_park, rec::unloader_tray_hold, rec::unloader_lift_up};
}  // namespace

CTrayUnLoader::CTrayUnLoader(MachineAreas& m) : TrayLift(m, kUnloaderLift) {
    tray_thick_ = m.PackageTable[rec::unloader_tray_thickness] / 1000.0;
}

int16_t CTrayUnLoader::TrayTwoPresent() { return m.Mglobals.sensor_tray2_found(); }

void CTrayUnLoader::StackCounts(double v) {
    if (const auto n = to_int16(v)) stack_counts_ = *n;
}

vbool CTrayUnLoader::stopUnloader() {
    stop_lift();
    return VB_TRUE;
}

vbool CTrayUnLoader::resumeAfterStop() {
    resume_lift();
    return VB_TRUE;
}

int16_t CTrayUnLoader::Reset_to_Normal_Status() {
    output(kClamp, false);
    output(kTrayHolder, false);
    m.Mquibo.wait_ms(kResetWaitMs);
    output(kStackSingulate, false);
    for (;;) {
        if (!m.run_hooks.door_interlock() && TrayLoader_Motor->move_inches(ParkPosition()) != 0) return 0;
        m.pump.process_pending();
    }
}

double CTrayUnLoader::stacking_position() const { return TrayHoldPosition() - stack_counts_ * tray_thick_; }

// The emptying waits count whole seconds, as about one second is all they need; the tick
// serves as the clock, so a wait across midnight ends like any other.
void CTrayUnLoader::stamp_empty_tick() {
    const double seconds = round_half_even(m.Morvel.get_tick() / 1000.0);
    EmptyTick = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(seconds) * 1000));
}

bool CTrayUnLoader::second_passed() const { return Clock::elapsed(EmptyTick, m.Morvel.get_tick()) > 1000; }

int16_t CTrayUnLoader::AutoloaderLoadNewFilledTray() {
    Cservor& lift = *TrayLoader_Motor;
    switch (UnloaderStep) {
        case 0:
            if (TrayTwoPresent() != 0) return -1;
            output(kClamp, false);
            UnloaderStep = 1;
            return 0;
        case 1:
            output(kStackSingulate, true);
            StepTick = m.Morvel.get_tick();
            UnloaderStep = 2;
            return 0;
        case 2:
            if (settled(StepTick)) {
                output(kTrayHolder, true);
                StepTick = m.Morvel.get_tick();
                UnloaderStep = 3;
            }
            return 0;
        case 3:
            if (settled(StepTick)) {
                StepTick = m.Morvel.get_tick();
                UnloaderStep = 4;
            }
            return 0;
        case 4:
            if (lift.move_inches(stacking_position()) != 0) {
                StepTick = m.Morvel.get_tick();
                UnloaderStep = 5;
            }
            return 0;
        case 5:
            if (settled(StepTick)) {
                output(kStackSingulate, false);
                StepTick = m.Morvel.get_tick();
                ++stack_counts_;
                UnloaderStep = 6;
            }
            return 0;
        case 6:
            if (!settled(StepTick)) return 0;
            if (stack_counts_ >= max_trays_) {
                // A full stack goes up for removal; the emptying parks the lift itself.
                if (EmptyTrayStack(false) != 0) UnloaderStep = 9;
            } else {
                UnloaderStep = 7;
            }
            return 0;
        case 7:
            if (lift.move_inches(ParkPosition()) != 0) UnloaderStep = 8;
            return 0;
        case 8:
            output(kStackSingulate, false);
            output(kTrayHolder, false);
            UnloaderStep = 9;
            return 0;
        default: UnloaderStep = 0; return -1;
    }
}

int16_t CTrayUnLoader::EmptyTrayStack(bool manual) {
    auto& w = m.MWzAdds;
    Cservor& lift = *TrayLoader_Motor;
    switch (EmptyStep) {
        case 0:
            EmptyStep = manual ? 1 : 7;
            output(kClamp, false);
            return 0;
        case 1:
            output(kStackSingulate, true);
            stamp_empty_tick();
            EmptyStep = 2;
            return 0;
        case 2:
        case 4:
            if (second_passed()) ++EmptyStep;
            return 0;
        case 3:
            output(kTrayHolder, true);
            stamp_empty_tick();
            EmptyStep = 4;
            return 0;
        case 5:
            if (lift.move_inches(stacking_position()) != 0) {
                stamp_empty_tick();
                EmptyStep = 6;
            }
            return 0;
        case 6:
            if (second_passed()) {
                output(kStackSingulate, false);
                stamp_empty_tick();
                EmptyStep = 7;
            }
            return 0;
        case 7:
            if (lift.move_inches(LiftUpPosition()) != 0) {
                m.core.alarm_level = ALARM_EXCHANGE;
                m.Mquibo.totem_pole_lamp(LAMP_YELLOW);
                w.message_box(w.res_text(188), MB_STYLE_OK, w.res_text(1));
                m.Mquibo.totem_pole_lamp(LAMP_GREEN);
                EmptyStep = 8;
            }
            return 0;
        case 8:
            if (lift.move_inches(ParkPosition()) != 0) EmptyStep = 9;
            return 0;
        case 9:
            output(kStackSingulate, false);
            output(kTrayHolder, false);
            EmptyStep = 10;
            return 0;
        default:
            EmptyStep = 0;
            stack_counts_ = 0;
            return -1;
    }
}
