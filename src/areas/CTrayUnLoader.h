#pragma once
#include <cstdint>

#include "areas/TrayLift.h"
#include "motion_io/IoPointMap.h"

struct MachineAreas;

// The automatic tray unloader of variant "B": takes the tray from deck position 2 onto an
// output stack on a lift, one tray thickness lower per tray, and raises a full stack for the
// operator. Two polled step machines: AutoloaderLoadNewFilledTray stacks one tray,
// EmptyTrayStack raises the stack for removal.
class CTrayUnLoader : public TrayLift {
public:
    explicit CTrayUnLoader(MachineAreas& m);

    // One step of the stacking: 0 while it runs, -1 when it has finished or when no tray lies
    // at position 2.
    int16_t AutoloaderLoadNewFilledTray();
    // One step of the emptying: 0 while it runs, -1 when it has finished. manual counts only
    // on the call that starts it: true lays down the tray at position 2 first, false only
    // raises the stack (a full stack).
    int16_t EmptyTrayStack(bool manual);

    // Door interlock: emergency stop of the lift and its recovery; both true.
    vbool stopUnloader();
    vbool resumeAfterStop();

    // Switches the unit's outputs off and parks the lift; returns once it is parked (0).
    int16_t Reset_to_Normal_Status();

    // 0 while a tray lies at deck position 2.
    int16_t TrayTwoPresent();

    // Tray thickness in inches.
    double TrayThick() const { return tray_thick_; }
    void TrayThick(double v) { tray_thick_ = v; }
    // Trays on the output stack; a value set is rounded to the nearest whole number (halves to
    // even). A value beyond 16 bits is not taken.
    int16_t StackCounts() const { return stack_counts_; }
    void StackCounts(double v);
    // The number of trays that fills the stack, stored as given.
    double MaxNumberOfTrays() const { return max_trays_; }
    void MaxNumberOfTrays(double v) { max_trays_ = v; }

    // Outputs of the unit.
    static constexpr int16_t kClamp = io::kUnloaderClamp;
    static constexpr int16_t kTrayHolder = io::kTrayHolder;
    static constexpr int16_t kStackSingulate = io::kUnloaderStackSingulate;

    // State of the two cycles.
    int16_t UnloaderStep = 0;  // 0 idle
    int16_t EmptyStep = 0;     // 0 idle
    int32_t StepTick = 0;
    // The emptying cycle's time stamp: the tick rounded to the nearest whole second.
    int32_t EmptyTick = 0;

private:
    // Where the next tray is laid: one thickness lower per tray already stacked.
    double stacking_position() const;
    void stamp_empty_tick();
    bool second_passed() const;

    double tray_thick_ = 0;
    int16_t stack_counts_ = 0;
    double max_trays_ = 6;
};
