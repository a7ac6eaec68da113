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

    // The stacking's states, as kept in UnloaderStep.
    enum class StackStep : int16_t {
        Begin = 0,         // no tray at position 2 ends it at once; the clamp let go
        Singulate = 1,     // the stack's singulator out
        HolderOn = 2,      // once settled, the tray holder on
        HolderSettle = 3,  // it settles
        ToStack = 4,       // the lift down to where the tray is laid
        Laid = 5,          // once settled, the singulator back: one more tray on the stack
        Full = 6,          // once settled, a full stack goes up for removal
        ToPark = 7,        // the lift parks
        Release = 8,       // singulator and holder off
        Done = 9,          // the stacking ends
    };
    // The emptying's states, as kept in EmptyStep.
    enum class EmptyingStep : int16_t {
        Begin = 0,          // the clamp let go; a full stack goes up at once
        Singulate = 1,      // the singulator out
        SingulateWait = 2,  // a second
        HolderOn = 3,       // the tray holder on
        HolderWait = 4,     // a second
        ToStack = 5,        // the lift down to where the tray is laid
        Laid = 6,           // after a second the singulator back
        LiftUp = 7,         // the stack up; the operator takes it off
        ToPark = 8,         // the lift parks
        Release = 9,        // singulator and holder off
        Done = 10,          // the stack counts from none again
    };

    // State of the two cycles.
    int16_t UnloaderStep = 0;  // a StackStep; Begin while idle
    int16_t EmptyStep = 0;     // an EmptyingStep; Begin while idle
    EmptyingStep emptying_step() const { return static_cast<EmptyingStep>(EmptyStep); }
    int32_t StepTick = 0;
    // The emptying cycle's time stamp: the tick rounded to the nearest whole second.
    int32_t EmptyTick = 0;

private:
    // Where the next tray is laid: one thickness lower per tray already stacked.
    double stacking_position() const;
    void go(StackStep next) { UnloaderStep = static_cast<int16_t>(next); }
    void go(EmptyingStep next) { EmptyStep = static_cast<int16_t>(next); }
    void stamp_empty_tick();
    bool second_passed() const;

    double tray_thick_ = 0;
    int16_t stack_counts_ = 0;
    double max_trays_ = 6;
};
