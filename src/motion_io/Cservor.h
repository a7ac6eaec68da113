#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/Types.h"

struct MachineMotionIo;
class MotionCard;

// One axis of the motion card, in inches. It converts between inches and card counts,
// starts moves on the card or simulates them without one, and runs two polled step
// machines: the move move_inches and the homing perform_home. Each call of those does at
// most one step and returns at once.
class Cservor {
public:
    explicit Cservor(MachineMotionIo& m);
    Cservor(const Cservor&) = delete;
    Cservor& operator=(const Cservor&) = delete;

    // Configuration, set by the owner once after creation, MeiAxisNumber first. The *RecipePtr
    // values are package record numbers; the axis reads the record each time it needs it.
    struct Config {
        int16_t MeiAxisNumber = 0;
        int16_t MechanicalDirection = 0;
        int16_t GearRatioRecipePtr = 0;
        int16_t HomeDirection = 0;
        int16_t HomeSensorActiveState = 0;
        int16_t ZeroOffsetRecipePtr = 0;
        int16_t NominalAccelRecipePtr = 0;
        int16_t NominalVelocRecipePtr = 0;
        int16_t HomingAccelRecipePtr = 0;
        int16_t HomingVelocRecipePtr = 0;
        int16_t MaximumInchesRecipePtr = 0;
        int16_t MinimumInchesRecipePtr = 0;
        vbool IsStepper = VB_FALSE;
        double AxisVelocity = 0, AxisAcceleration = 0, AxisJerk = 0, AxisSpi = 0;
        double AxisHomingVelocity = 1.0, AxisHomingAcceleration = 1.0;
        double Stage1Velocity = 1.0, Stage1Acceleration = 1.0;
        double Stage2Velocity = 1.0, Stage2Acceleration = 1.0;
        double Stage3Velocity = 1.0, Stage3Acceleration = 1.0;
        double AxisStopRate = 50000.0, AxisEStopRate = 50000.0;
        vbool VerifySocketOpenerUpBeforeHoming = VB_TRUE;
        vbool AxisNeedsHomed = VB_TRUE;
        int32_t SimulatedMovementOverheadTime = 0;
    };
    const Config& config() const { return cfg_; }

    // State of the axis.
    struct State {
        double current_position = 0;    // inches: where the axis last arrived (or the simulated place)
        double target_position = 0;     // inches: target of the move under way, after the clamp
        double requested_position = 0;  // inches: target of move_inches after its own clamp
        int16_t homed = 0;              // 1 homed
        int16_t homing_stage = 0;       // a HomingStage; Begin while idle
        int16_t motion_cycle = 0;       // a MoveStage; Begin while idle
        int16_t error_axis = 0;         // card axis + 1 after a completion time-out with a prompt
        int32_t move_start_tick = 0;    // start of the completion wait
        int32_t homing_wait_start = 0;  // start of the power-up wait of the homing
        double last_delta = 0;          // inches from the target at the last completion check
        int32_t sim_start_tick = 0, sim_end_tick = 0;
        double sim_speed = 0;  // inches per ms
        int16_t home_active_count = 0, home_inactive_count = 0;
    };
    const State& state() const { return st_; }

    // Configuration setters and getters.
    void MeiAxisNumber(int16_t axis);
    void MechanicalDirection(int16_t v) { cfg_.MechanicalDirection = v; }
    void GearRatioRecipePtr(int16_t v) { cfg_.GearRatioRecipePtr = v; }
    void HomeDirection(int16_t v) { cfg_.HomeDirection = v; }
    void HomeSensorActiveState(int16_t v) { cfg_.HomeSensorActiveState = v; }
    void ZeroOffsetRecipePtr(int16_t v) { cfg_.ZeroOffsetRecipePtr = v; }
    void NominalAccelRecipePtr(int16_t v) { cfg_.NominalAccelRecipePtr = v; }
    void NominalVelocRecipePtr(int16_t v) { cfg_.NominalVelocRecipePtr = v; }
    void HomingAccelRecipePtr(int16_t v) { cfg_.HomingAccelRecipePtr = v; }
    void HomingVelocRecipePtr(int16_t v) { cfg_.HomingVelocRecipePtr = v; }
    void MaximumInchesRecipePtr(int16_t v) { cfg_.MaximumInchesRecipePtr = v; }
    void MinimumInchesRecipePtr(int16_t v) { cfg_.MinimumInchesRecipePtr = v; }
    void SetIsStepper(vbool v);

    double AxisVelocity() const { return cfg_.AxisVelocity; }
    void AxisVelocity(double v) { cfg_.AxisVelocity = v; }
    double AxisAcceleration() const { return cfg_.AxisAcceleration; }
    void AxisAcceleration(double v) { cfg_.AxisAcceleration = v; }
    double AxisJerk() const { return cfg_.AxisJerk; }
    void AxisJerk(double v) { cfg_.AxisJerk = v; }
    double AxisSpi() const { return cfg_.AxisSpi; }
    void AxisSpi(double v) { cfg_.AxisSpi = v; }
    double AxisHomingVelocity() const { return cfg_.AxisHomingVelocity; }
    void AxisHomingVelocity(double v) { cfg_.AxisHomingVelocity = v; }
    double AxisHomingAcceleration() const { return cfg_.AxisHomingAcceleration; }
    void AxisHomingAcceleration(double v) { cfg_.AxisHomingAcceleration = v; }
    double AxisHomingStage1VelocityScaleFactor() const { return cfg_.Stage1Velocity; }
    void AxisHomingStage1VelocityScaleFactor(double v) { cfg_.Stage1Velocity = v; }
    double AxisHomingStage1AccelerationScaleFactor() const { return cfg_.Stage1Acceleration; }
    void AxisHomingStage1AccelerationScaleFactor(double v) { cfg_.Stage1Acceleration = v; }
    double AxisHomingStage2VelocityScaleFactor() const { return cfg_.Stage2Velocity; }
    void AxisHomingStage2VelocityScaleFactor(double v) { cfg_.Stage2Velocity = v; }
    double AxisHomingStage2AccelerationScaleFactor() const { return cfg_.Stage2Acceleration; }
    void AxisHomingStage2AccelerationScaleFactor(double v) { cfg_.Stage2Acceleration = v; }
    double AxisHomingStage3VelocityScaleFactor() const { return cfg_.Stage3Velocity; }
    void AxisHomingStage3VelocityScaleFactor(double v) { cfg_.Stage3Velocity = v; }
    double AxisHomingStage3AccelerationScaleFactor() const { return cfg_.Stage3Acceleration; }
    void AxisHomingStage3AccelerationScaleFactor(double v) { cfg_.Stage3Acceleration = v; }
    double AxisStopRate() const { return cfg_.AxisStopRate; }
    void AxisStopRate(double v) { cfg_.AxisStopRate = v; }
    double AxisEStopRate() const { return cfg_.AxisEStopRate; }
    void AxisEStopRate(double v) { cfg_.AxisEStopRate = v; }
    vbool VerifySocketOpenerUpBeforeHoming() const { return cfg_.VerifySocketOpenerUpBeforeHoming; }
    void VerifySocketOpenerUpBeforeHoming(vbool v) { cfg_.VerifySocketOpenerUpBeforeHoming = v; }
    vbool AxisNeedsHomed() const { return cfg_.AxisNeedsHomed; }
    void AxisNeedsHomed(vbool v) { cfg_.AxisNeedsHomed = v; }
    int32_t SimulatedMovementOverheadTime() const { return cfg_.SimulatedMovementOverheadTime; }
    void SimulatedMovementOverheadTime(int32_t v) { cfg_.SimulatedMovementOverheadTime = v; }

    // The card's axes by number.
    enum CardAxis : int16_t {
        kGantryX = 0,
        kGantryY = 1,
        kCupZ = 2,
        kCupR = 3,
        kTrayLoader = 4,
        kTrayUnloader = 5,
        kTransferShuttle = 6,
    };

    // The move's stages, as kept in State::motion_cycle (shown as "MoveCycl=").
    enum class MoveStage : int16_t {
        Begin = 0,      // the target clamped; a homed axis already there has arrived
        HomeFirst = 1,  // an axis not homed homes before it moves
        Start = 2,      // the move started on the card, or simulated
        Moving = 3,     // until the axis completes; its time-out rehomes Z and R and asks for the others
        Rehome = 4,     // the axis taken as not homed after its time-out
        Rehoming = 5,   // it homes again
        Rehomed = 6,    // the operator told; the move starts again to its target
    };

    // The homing's stages on the card, as kept in State::homing_stage.
    enum class HomingStage : int16_t {
        Begin = 0,        // the stop rate; the servo power on
        PowerUp = 1,      // the servo power's wait when it was off
        NeedsHoming = 2,  // an axis that needs no homing takes its home point at once
        OpenerCheck = 3,  // the air, then the socket opener let up
        OpenerUp = 4,     // the opener sensed up
        ArmSensor = 5,    // the home event armed, the limits off
        OnSensor = 6,     // whether the axis stands on the home sensor
        LeaveSensor = 7,
        LeavingSensor = 8,
        SearchSensor = 9,
        SearchingSensor = 10,
        LeaveSlowly = 11,  // where the slow leg stops is the home point
        LeavingSlowly = 12,
        SetHome = 13,
    };
    // The axis's own operations.
    int16_t P_H_Cycle() const { return st_.homing_stage; }
    int16_t GetMotionCycle() const { return st_.motion_cycle; }
    int16_t GetAxisNumber() const { return cfg_.MeiAxisNumber; }
    double Current_Position() const { return st_.current_position; }
    void set_current_position(double p) { st_.current_position = p; }
    double Getoffset() const;
    void set_homed(int16_t v);
    int16_t Get_Homed() const { return st_.homed; }
    int16_t TheError() const { return st_.error_axis; }
    void TheError(int16_t v) { st_.error_axis = v; }
    void ResetRunTimeStatus();
    double GetDelta(vbool last) const;
    int16_t RunTimeStatus(std::vector<std::string>& text);
    int16_t display_mei_status(std::vector<std::string>& text);

    // 0 while the move runs, 1 once it has finished.
    int16_t move_inches(double position);
    // 0 while homing, 1 when it has ended (Get_Homed tells success), -1 in simulation.
    int16_t perform_home();

    int16_t begin_inches(double position);
    vbool move_complete();
    double get_actual_position();
    double MoveTime(double current, double target) const;
    // Where a move to target ends: the target held inside the travel limits.
    double within_limits(double target) const;
    // The same, and a target beyond a limit is told to the operator, as a move tells it.
    double hold_at_limit(double target) { return clamp_to_limits(target, AxisLabel::Name); }
    void emergency_stop();
    void emergency_idleXY();
    vbool resume_from_emo();
    int16_t init_axis();
    int16_t HomeSensor();
    int16_t home_sensor_DeviceStatus();

    // Polls resume_from_emo while processing pending window messages until the axis is ready;
    // a card that does not report the axis at rest within the limit is reported to the
    // operator and the wait ends false.
    vbool wait_resume_from_emo(int32_t limit_ms = kResumeLimitMs);
    static constexpr int32_t kResumeLimitMs = 5000;

    // The axis's name in messages.
    static std::string axis_name(int16_t axis);
    // Milliseconds a move may wait for its completion; 0 for no limit.
    static int32_t completion_limit_ms(int16_t axis);
    // Distance from the target below which a Z or lift move counts as complete.
    static constexpr double kNearEnough = 0.08;
    // Distance below which a target counts as reached without moving.
    static constexpr double kDeadBand = 0.0009;
    // Power-up wait of the homing and the socket opener's wait.
    static constexpr int32_t kPowerUpWaitMs = 5000;
    static constexpr int32_t kOpenerWaitMs = 1000;

private:
    class HomingStep;
    MotionCard& card();
    int16_t axis() const { return cfg_.MeiAxisNumber; }
    // X or Y; one of the gantry's four axes.
    bool is_xy_axis() const { return axis() == kGantryX || axis() == kGantryY; }
    bool is_gantry_axis() const { return axis() >= kGantryX && axis() <= kCupR; }
    MoveStage move_stage() const { return static_cast<MoveStage>(st_.motion_cycle); }
    HomingStage homing_stage() const { return static_cast<HomingStage>(st_.homing_stage); }
    void go(MoveStage next) { st_.motion_cycle = static_cast<int16_t>(next); }
    void go(HomingStage next) { st_.homing_stage = static_cast<int16_t>(next); }
    // Counts per inch from the gear-ratio record.
    double gear_ratio() const;
    double record_inches(int16_t record) const;
    bool moves_simulated() const;
    bool completes_simulated() const;
    // How a told target names its axis: by axis_name or by the axis's number.
    enum class AxisLabel { Name, Number };
    // Tells the operator a target beyond a travel limit; returns the limit or the target.
    double clamp_to_limits(double target, AxisLabel label);
    void move_fault_prompt();
    void rehome_report();
    // After the error-limit prompt or the shutdown answer: the homing ends not homed.
    int16_t error_limit_fault();
    void request_shut_down();
    void v_move(double direction, double velocity_factor, double acceleration_factor);
    // Arms the home event for the sensor level, counts from 0 and starts one homing move.
    void homing_leg(int16_t home_level, double direction, double velocity_factor, double acceleration_factor,
                    bool first_leg);

    MachineMotionIo& m;
    Config cfg_;
    State st_;
};
