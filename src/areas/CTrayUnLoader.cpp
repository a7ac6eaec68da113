/*
 * Lowers trays from deck position 2 onto a stack and has the full stack taken away, in two polled
 * step machines that share the lift and stack_counts_. AutoloaderLoadNewFilledTray handles one
 * tray per cycle and, once the stack is full, polls EmptyTrayStack from within its Full step. Both
 * return 0 while they run and -1 at the end, so callers repeat the call until it is nonzero. They
 * keep separate clocks, StepTick for stacking and EmptyTick for emptying, so neither disturbs the
 * other's waits.
 */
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
    // The record holds thousandths of an inch: 250 gives 0.25.
    tray_thick_ = m.PackageTable[rec::unloader_tray_thickness] / 1000.0;
}

int16_t CTrayUnLoader::TrayTwoPresent() { return m.Mglobals.sensor_tray2_found(); }

void CTrayUnLoader::StackCounts(double v) {
    // A value that to_int16 cannot convert leaves the count as it was.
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
    // Blocks until the lift is parked, with no time limit. While door_interlock() answers true the
    // move is not requested at all, and pending events are handled between tries.
    for (;;) {
        if (!m.run_hooks.door_interlock() && TrayLoader_Motor->move_inches(ParkPosition()) != 0) return 0;
        m.pump.process_pending();
    }
}

// Each tray already stacked lowers the target by one thickness: with the hold position at 5.0,
// trays of 0.25 and 4 on the stack, the lift goes to 4.0.
double CTrayUnLoader::stacking_position() const { return TrayHoldPosition() - stack_counts_ * tray_thick_; }

// The emptying waits count whole seconds, as about one second is all they need; the tick
// serves as the clock, so a wait across midnight ends like any other.
void CTrayUnLoader::stamp_empty_tick() {
    // Rounds to the nearest second, ties to even: 12400 and 12500 both give 12000, 12600 gives
    // 13000. The product is formed in 64 bits and narrowed through uint32_t because rounding up
    // near the top of the tick range can pass the int32_t maximum: 2147483647 becomes 2147484000,
    // which wraps to a negative tick.
    const double seconds = round_half_even(m.get_tick() / 1000.0);
    EmptyTick = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(seconds) * 1000));
}

bool CTrayUnLoader::second_passed() const { return Clock::elapsed(EmptyTick, m.get_tick()) > 1000; }

int16_t CTrayUnLoader::AutoloaderLoadNewFilledTray() {
    Cservor& lift = *TrayLoader_Motor;
    switch (static_cast<StackStep>(UnloaderStep)) {
        case StackStep::Begin:
            // With no tray at position 2 the cycle ends before any output is switched, and the
            // step stays at Begin.
            if (TrayTwoPresent() != 0) return -1;
            output(kClamp, false);
            go(StackStep::Singulate);
            return 0;
        case StackStep::Singulate:
            output(kStackSingulate, true);
            StepTick = m.get_tick();
            go(StackStep::HolderOn);
            return 0;
        case StackStep::HolderOn:
            if (settled(StepTick)) {
                output(kTrayHolder, true);
                StepTick = m.get_tick();
                go(StackStep::HolderSettle);
            }
            return 0;
        case StackStep::HolderSettle:
            if (settled(StepTick)) {
                StepTick = m.get_tick();
                go(StackStep::ToStack);
            }
            return 0;
        case StackStep::ToStack:
            if (lift.move_inches(stacking_position()) != 0) {
                StepTick = m.get_tick();
                go(StackStep::Laid);
            }
            return 0;
        case StackStep::Laid:
            if (settled(StepTick)) {
                output(kStackSingulate, false);
                StepTick = m.get_tick();
                // Counted only after the move, since stacking_position uses the count: the first
                // tray of an empty stack goes to the hold position itself.
                ++stack_counts_;
                go(StackStep::Full);
            }
            return 0;
        case StackStep::Full:
            if (!settled(StepTick)) return 0;
            // The test is repeated on every call while the emptying runs. It keeps choosing this
            // branch because EmptyTrayStack clears the count only in the call that returns -1;
            // clearing it earlier would send the next call to ToPark with the emptying half done.
            if (stack_counts_ >= max_trays_) {
                // A full stack goes up for removal; the emptying parks the lift itself.
                if (EmptyTrayStack(false) != 0) go(StackStep::Done);
            } else {
                go(StackStep::ToPark);
            }
            return 0;
        case StackStep::ToPark:
            if (lift.move_inches(ParkPosition()) != 0) go(StackStep::Release);
            return 0;
        case StackStep::Release:
            output(kStackSingulate, false);
            output(kTrayHolder, false);
            go(StackStep::Done);
            return 0;
        case StackStep::Done:
        default: go(StackStep::Begin); return -1;
    }
}

int16_t CTrayUnLoader::EmptyTrayStack(bool manual) {
    auto& w = m.MWzAdds;
    Cservor& lift = *TrayLoader_Motor;
    switch (emptying_step()) {
        case EmptyingStep::Begin:
            // The flag is read only here; later calls follow the stored step. A manual emptying
            // first lays down a tray as a stacking cycle does, while the automatic one starts with
            // that already done and goes straight up.
            go(manual ? EmptyingStep::Singulate : EmptyingStep::LiftUp);
            output(kClamp, false);
            return 0;
        case EmptyingStep::Singulate:
            output(kStackSingulate, true);
            stamp_empty_tick();
            go(EmptyingStep::SingulateWait);
            return 0;
        case EmptyingStep::SingulateWait:
            if (second_passed()) go(EmptyingStep::HolderOn);
            return 0;
        case EmptyingStep::HolderOn:
            output(kTrayHolder, true);
            stamp_empty_tick();
            go(EmptyingStep::HolderWait);
            return 0;
        case EmptyingStep::HolderWait:
            if (second_passed()) go(EmptyingStep::ToStack);
            return 0;
        case EmptyingStep::ToStack:
            if (lift.move_inches(stacking_position()) != 0) {
                stamp_empty_tick();
                go(EmptyingStep::Laid);
            }
            return 0;
        case EmptyingStep::Laid:
            if (second_passed()) {
                output(kStackSingulate, false);
                stamp_empty_tick();
                go(EmptyingStep::LiftUp);
            }
            return 0;
        case EmptyingStep::LiftUp:
            if (lift.move_inches(LiftUpPosition()) != 0) {
                m.core.alarm_level = ALARM_EXCHANGE;
                m.Mquibo.totem_pole_lamp(LAMP_YELLOW);
                // The step changes only after the message box returns, so the lift stays up until
                // the operator has answered.
                w.message_box(w.res_text(188), MB_STYLE_OK, w.res_text(1));
                m.Mquibo.totem_pole_lamp(LAMP_GREEN);
                go(EmptyingStep::ToPark);
            }
            return 0;
        case EmptyingStep::ToPark:
            if (lift.move_inches(ParkPosition()) != 0) go(EmptyingStep::Release);
            return 0;
        case EmptyingStep::Release:
            output(kStackSingulate, false);
            output(kTrayHolder, false);
            go(EmptyingStep::Done);
            return 0;
        case EmptyingStep::Done:
        default:
            go(EmptyingStep::Begin);
            // The next tray starts a new stack. The count is not raised for a tray laid by a
            // manual emptying, as it is cleared here anyway.
            stack_counts_ = 0;
            return -1;
    }
}
