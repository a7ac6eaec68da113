#pragma once
#include <cstdint>
#include <memory>

#include "core/Types.h"

class Cservor;
struct MachineAreas;

// The lift of an automatic tray stack: a stepper axis of its own on the motion card and
// three taught positions. The loader and the unloader each own one.
class TrayLift {
public:
    // Package records of the lift's axis and positions.
    struct Records {
        int16_t axis;
        int16_t gear_ratio, acceleration, velocity, homing_acceleration, homing_velocity;
        int16_t upper_limit, lower_limit, zero_offset;
        int park, hold, lift_up;
    };

    TrayLift(const TrayLift&) = delete;
    TrayLift& operator=(const TrayLift&) = delete;

    // The lift axis, owned by the unit. The service windows and the door interlock reach it
    // directly (emergency stop, homed flag).
    std::unique_ptr<Cservor> TrayLoader_Motor;

    // One homing step that always homes afresh: a homed axis is first marked not homed.
    // 0 while homing, non-zero when done.
    int16_t AutoloaderPerform_home();

    // Taught positions in inches; setting one moves nothing.
    double LiftUpPosition() const { return lift_up_; }
    void LiftUpPosition(double v) { lift_up_ = v; }
    double ParkPosition() const { return park_; }
    void ParkPosition(double v) { park_ = v; }
    double TrayHoldPosition() const { return hold_; }
    void TrayHoldPosition(double v) { hold_ = v; }

    // Move the lift and return once it has arrived, or at the program's end. They step the axis
    // only while the door interlock lets it and process no window messages while they wait.
    // Always 0.
    int16_t MoveRelative(double distance);
    int16_t moveto(double position);

    int16_t HomeSensor();
    double TrayCurrentPosition() const;

protected:
    TrayLift(MachineAreas& m, const Records& r);
    ~TrayLift();

    // Emergency stop of the lift for an opened door, logged.
    void stop_lift();
    // Recovery after the door is closed, logged.
    void resume_lift();
    // More than the stacks' settle time (record 73) has passed since the stamp.
    bool settled(int32_t since) const;
    // Output point on or off.
    void output(int16_t point, bool on);

    MachineAreas& m;

private:
    double park_ = 0, hold_ = 0, lift_up_ = 0;
};
