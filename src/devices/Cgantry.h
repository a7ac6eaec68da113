#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Types.h"

class Canvas;
class Cservor;
struct MachineDevices;
class Variant;

// The pick-and-place gantry: X and Y carry the head, whose cup has a Z and an R axis (the
// four Cservor axes of the machine). Every long operation is a polled step machine: one step
// per call, 0 while it runs, non-zero once finished.
class Cgantry {
public:
    explicit Cgantry(MachineDevices& m);
    Cgantry(const Cgantry&) = delete;
    Cgantry& operator=(const Cgantry&) = delete;

    static constexpr int kCups = 5;  // cups 0..4; the run uses cup 1
    // The head's axes, as a target's values name them.
    enum Axis { X, Y, Z, R };

    // What the gantry last drew and the pick and place keep between their steps.
    struct Record {
        double drawn_x = 0, drawn_y = 0;
        int16_t drawn_flag = 0;
        double rt_x = 0, rt_y = 0;
        int16_t rt_flag = 0;
        int16_t rt_color = -1;  // palette colour of the cup circle drawn at (rt_x, rt_y); -1 none yet
        int16_t depth_retries = 0;
        int32_t sim_deadline = 0;
        int16_t put_reading = 0;
        int32_t put_deadline = 0;
    };

    struct State {
        int16_t ShowGantryDelay = 75;  // least ms between two drawings while a move is waited for
        // The place being served: X, Y, Z down height, travel height, R, R again, unused.
        std::array<double, 7> target{};
        int16_t MoveCycle = 0;  // a MoveState
        int16_t HomeCycle = 0;  // a HomeState
        int16_t Homed = 0;      // 1 once homing has completed
        vbool paused = 0;
        int16_t pause_request = 0;
        vbool stoppedWhileHoming = 0;
        vbool single_step_mode = 0;
        vbool next_single_step = 0;
        std::array<int16_t, kCups> CupStatus{};
        int16_t GetCycle = 0;       // a PickState
        int16_t goto_cycle = 0;     // a GotoState
        int16_t PutCycle = 0;       // a PlaceState
        int16_t PreciseCycle = 0;   // a PreciseState
        int16_t VisionCycle = 0;    // a VisionState
        int16_t xy_sync_cycle = 0;  // an XySyncState
        int32_t step_time = 0;
        int16_t lost_chip_retries = 0;
        double cross_size = 1.0;  // half the side of the drawn mark, inches
        vbool crash_detour = 0;
        double CRASHX = 0, CRASHY = 0;  // corner of the crash zone, inches
        int16_t crash_mode = 0;         // CheckCRASHMove of the running move, a CrashPath
        double VisionOffsetX = 0, VisionOffsetY = 0, VisionOffsetR = 0;
        std::string VisionResult;
        // Simulated sensor times, ms.
        int32_t opener_up_time = 0, opener_down_time = 0, vacuum_detected_time = 0, vacuum_not_detected_time = 0,
                vision_acquire_time = 0;
        Record gantry_record;
    };
    const State& state() const { return st_; }

    // The move's states, as kept in State::MoveCycle (shown as "G:MoveCycle=").
    enum class MoveState : int16_t {
        Begin = 0,        // a gantry not homed homes first; cup axes not driven take their targets
        Leave = 1,        // X and Y (the socket opener let up, the crash zone checked), R, or Z alone
        Raise = 2,        // the cup up to travel height
        CrashZone = 3,    // the opener up, then straight on, round the crash zone's corner, or refused
        Travel = 4,       // X and Y on a straight line, and R
        RotateAfter = 5,  // X and Y have arrived; R still turns
        TravelAfter = 6,  // R has arrived; X and Y still travel
        Lower = 7,        // the cup down to its height
        End = 8,          // the move has finished
    };
    // The homing's states, as kept in State::HomeCycle (shown as "G:HomeCycle=").
    enum class HomeState : int16_t {
        Begin = 0,      // every axis taken as not homed
        OpenerOff = 1,  // the socket opener let up
        HomeZ = 2,
        ZHomed = 3,
        HomeR = 4,
        RHomed = 5,
        OpenerUp = 6,  // the opener sensed up, or told after its wait
        HomeXY = 7,    // X and Y together up to their sensor search
        FinishY = 8,
        FinishX = 9,
        Homed = 10,
    };
    // The synchronized X/Y move's states, as kept in State::xy_sync_cycle.
    enum class XySyncState : int16_t {
        Begin = 0,    // the profile that makes both arrive together
        Moving = 1,   // both axes move
        WaitY = 2,    // X has arrived
        WaitX = 3,    // Y has arrived
        Restore = 4,  // only the nominal speeds back
    };
    // CheckCRASHMove's answers: the target lies in the crash zone; the straight path there
    // passes it, so the head goes round its corner; or the path is clear.
    enum CrashPath : int16_t {
        kInCrashZone = -1,
        kStraightPath = 0,
        kRoundTheCorner = 3,
    };
    // The go-to's states, as kept in State::goto_cycle.
    enum class GotoState : int16_t {
        Begin = 0,  // the place's coordinates
        Move = 2,   // to the place at travel height
    };

    // The pick's states, as kept in State::GetCycle (the run and its images read the numbers).
    enum class PickState : int16_t {
        Begin = 0,     // the place's coordinates; blow-off and socket opener off
        OpenerUp = 1,  // the socket opener must be up before the head moves
        ToPlace = 2,   // over the place at travel height
        // The place offers the chip: a socket opened, the shuttle's cup presented, the label
        // station up, a tube's pick-up delay over.
        PlaceReady = 3,
        Descend = 4,        // down to the pick height, a little deeper on each re-try at a tray
        OpenerPressed = 5,  // a socket's opener held down for its press time
        VacuumOn = 6,       // the cup's vacuum on; the shuttle cup or the label station lets go
        WaitVacuum = 7,     // the vacuum sensed, or its wait over (a tray is tried deeper)
        Rise = 8,           // up to travel height
        ReleaseOpener = 9,  // a socket's opener let up
        OpenerReleased = 10,
        End = 11,  // the chip's status onto the cup; a chip not held starts over at PlaceReady
    };
    // The place's states, as kept in State::PutCycle (shown as "G:PutCycle=").
    enum class PlaceState : int16_t {
        Begin = 0,             // the place's coordinates
        VisionCorrection = 1,  // a socket's target moved by what the camera measured
        ToPlace = 2,           // over the place at travel height
        PlaceReady = 3,        // the chip still held; the place ready to take it
        PreOpen = 4,           // a socket's opener pressed before the descent
        AboveDrop = 5,         // down to just above the drop height
        OpenerPressed = 6,     // the pressed opener sensed down
        Descend = 7,           // down to the drop height
        Settle = 8,            // a short settle, then the cup's vacuum off
        BlowOff = 9,           // the blow-off after its delay
        VacuumGone = 10,       // the chip has left the cup
        LiftWait = 11,         // the wait before the cup rises; a socket's opener let up
        Rise = 12,             // up to travel height, the blow-off off
        OpenerReleased = 13,   // a socket's opener sensed up
        HandOver = 14,         // the chip's status onto its place
    };
    // The precisor's states, as kept in State::PreciseCycle (shown on the place's line while it runs).
    enum class PreciseState : int16_t {
        Begin = 0,         // the precisor's drop coordinates
        ToDrop = 3,        // down onto the precisor
        Release = 4,       // the cup lets go of the chip
        Free = 5,          // the chip lies free; then the vacuum on again
        ToPick = 6,        // to the pick height
        WaitVacuum = 8,    // the vacuum sensed, or its wait over
        Rise = 9,          // up to travel height
        VacuumCheck = 10,  // a chip not held is asked about
    };
    // The vision station's states, as kept in State::VisionCycle (shown on the place's line while it runs).
    enum class VisionState : int16_t {
        Begin = 0,     // the station's coordinates
        ToCamera = 3,  // down to the camera's height
        Inspect = 4,   // after the settle time the camera measures the chip; the cup stays down
        Rise = 5,      // up to travel height where the head stands; no state leads here
    };

    vbool stoppedWhileHoming() const { return st_.stoppedWhileHoming; }
    void stoppedWhileHoming(vbool v) { st_.stoppedWhileHoming = v; }
    // Self-test of the cup's vacuum sensor with no chip on the cup; true when it passed.
    vbool checkVacSensor(int16_t cup);
    // A CrashPath: kInCrashZone when (x, y) lies in the crash zone, kRoundTheCorner when the
    // straight path there from the head passes it, else kStraightPath. A value beyond its
    // axis's travel limit is taken at the limit, where a move there ends.
    int16_t CheckCRASHMove(double x, double y);
    // Where a move ends that is asked to take axis a to value: the value held inside that
    // axis's travel limits (the cup's axes only while they are driven).
    double within_limits(Axis a, double value) const;
    // The same, and a value beyond a limit is told to the operator, as a move tells it.
    double hold_at_limit(Axis a, double value);
    double CRASHX() const { return st_.CRASHX; }
    void CRASHX(double v) { st_.CRASHX = v; }
    double CRASHY() const { return st_.CRASHY; }
    void CRASHY(double v) { st_.CRASHY = v; }
    // Status of the chip a cup holds; a cup outside 0..4 throws std::out_of_range.
    int16_t cup_status(int cup) const;
    int16_t set_cup_status(int cup, int16_t status);
    // On a deck picture whose Y is drawn as -Y.
    void DrawCRASHZONE(Canvas& picture);
    int16_t PauseRequested() const { return st_.pause_request; }
    double VisionOffsetR() const { return st_.VisionOffsetR; }
    double VisionOffsetX() const { return st_.VisionOffsetX; }
    double VisionOffsetY() const { return st_.VisionOffsetY; }
    std::string VisionResult() const { return st_.VisionResult; }
    // Holds the chip over the camera and keeps what the vision link measured; -1 when finished.
    vbool precise_device_vision(Canvas& picture, int16_t& cup);
    // The door interlock's stop when a door opens and its resume when the door is closed.
    vbool stopGantry();
    void resumeAfterStop();
    vbool emergency_stop();
    vbool emergency_recover();
    // The gantry's mark at (x, y), drawn in exclusive-or; erase first removes the last one.
    void ShowGantry(Canvas& picture, vbool erase, double x, double y);
    // The mark and the cup-status circle at the axes' actual place; nothing while not homed.
    void ShowGantryRealTime(Canvas& picture, vbool erase);
    vbool GetPaused() const { return st_.paused; }
    int16_t Get_Homed() const { return st_.Homed; }
    vbool IsMoving() const;
    // 0 also ends a pause.
    void PauseRequest(int16_t value);
    void SetSingleStepMode(vbool v) { st_.single_step_mode = v; }
    void SetNextSingleStep(vbool v) { st_.next_single_step = v; }
    int16_t IsSingleStepping() const { return st_.next_single_step; }
    // Another stage begins another move: its target is told anew.
    void SetMoveCycle(int16_t v) {
        st_.MoveCycle = v;
        asked_ = {};
    }
    void SetShowGantryDelay_ptr(int16_t v) { st_.ShowGantryDelay = v; }
    // Seven status lines from lines[0] on; returns 7.
    int16_t RunTimeStatus(std::vector<std::string>& lines);
    // True unless single-step mode waits for its next permission; uses the permission up.
    vbool SingleStepChecked();
    int16_t FromWhereIsWhichTray(int16_t area);
    // 1 on arrival; kRefused, with the alarm raised and nothing moved further, when the place
    // has no coordinates or its move was refused.
    int16_t goto_device(Canvas& picture, int16_t& area, int16_t& position, int16_t& cup);
    static constexpr int16_t kRefused = 99;
    int16_t get_device(Canvas& picture, int16_t from_where, int16_t which_device, int16_t which_cup);
    // One step of homing; 1 on the call that completes it.
    int16_t perform_home();
    // One step of the head's move to (x, y) with the cup at height z and rotation r: 0 while
    // it runs, 1 when finished (a target in the crash zone is refused and finishes too), 99
    // while a pause stopped the homing and the gantry is not homed. z2 and r2 are not used.
    int16_t move(double x, double y, double z, double z2, double r, double r2);
    // The last move that finished was refused for the crash zone: the head never got there.
    bool move_refused() const { return move_refused_; }
    static constexpr int16_t kMoveStopped = 99;  // move's result while a stopped homing blocks it
    // One step of the place: 0 while it runs, 1 once the chip is handed over, kRefused as
    // goto_device; kPlacedNotDurable when the chip was handed over but its delivery could not be
    // made durable: the caller stops the run if it runs, then lets a pause asked for take hold.
    int16_t put_device(Canvas& picture, int16_t to_where, int16_t which_device, int16_t which_cup, int16_t from_where,
                       const Variant& from_which_device);
    static constexpr int16_t kPlacedNotDurable = 2;
    // A pause asked for takes hold, as at the end of a step.
    void pause_if_requested();
    // Sets the chip down on the precisor, lets go, takes it up again and checks the vacuum.
    // kRefused as goto_device; a chip still on the cup then stays held.
    int16_t precise_device(Canvas& picture, int16_t& cup);
    void compute_coordinates(int16_t area, int16_t& position, int16_t cup, int16_t pick);
    void ResetRunTimeStatus();
    // The stage of the place, the precisor or the vision station, whichever runs (the status
    // line shows it). A write sets the place's and starts the other two over.
    int16_t PutDeviceCycle() const;
    void PutDeviceCycle(int16_t v);
    int16_t GetDeviceCycle() const { return st_.GetCycle; }
    void GetDeviceCycle(int16_t v) { st_.GetCycle = v; }
    PickState pick_state() const { return static_cast<PickState>(st_.GetCycle); }
    PlaceState place_state() const { return static_cast<PlaceState>(st_.PutCycle); }
    PreciseState precise_state() const { return static_cast<PreciseState>(st_.PreciseCycle); }
    VisionState vision_state() const { return static_cast<VisionState>(st_.VisionCycle); }

    // Time the socket opener may take to come up before the operator is told.
    static constexpr int32_t kOpenerWaitMs = 1000;
    // The detour point lies this far beyond the crash zone's corner in X and in Y.
    static constexpr double kDetour = 4.0;

private:
    // One step of the pick and of the place, with the values of the call, on what both share.
    class TransferStep;
    class PickStep;
    class PlaceStep;
    // The machine's axis; one that is not created throws std::logic_error.
    Cservor& axis(Axis a) const;
    // Its throw, apart from the axis's lookup that every step of a move makes.
    [[noreturn]] static void no_axis(Axis a);
    // The running move's target values are held inside their axes' limits (asked_.held). The
    // move is called with its target again and again: a value beyond a limit is told once a
    // move, and again only when the caller asks for another value; a target asked before keeps
    // where it was held, so that the polled move weighs the limits only when its target changes.
    bool asked_before(double x, double y, double z, double r) const {
        const Targets& t = asked_;
        return t.known == 0xF && x == t.asked[X] && y == t.asked[Y] && z == t.asked[Z] && r == t.asked[R];
    }
    void hold_targets(double x, double y, double z, double r);
    void hold_target(Axis a, double asked);
    // One step of the X/Y move on a straight line; 1 when both axes have arrived.
    int16_t move_xy_synchronized(double x, double y);
    void set_xy_profile(double x, double y);
    int16_t restore_xy_speeds();
    int16_t home_step();
    MoveState move_state() const { return static_cast<MoveState>(st_.MoveCycle); }
    void go(MoveState next) { st_.MoveCycle = static_cast<int16_t>(next); }
    void go(HomeState next) { st_.HomeCycle = static_cast<int16_t>(next); }
    void go(XySyncState next) { st_.xy_sync_cycle = static_cast<int16_t>(next); }
    void go(GotoState next) { st_.goto_cycle = static_cast<int16_t>(next); }
    void go(PreciseState next) { st_.PreciseCycle = static_cast<int16_t>(next); }
    void go(VisionState next) { st_.VisionCycle = static_cast<int16_t>(next); }
    void homing_failed();
    // Pick and place helpers.
    bool is_socket(int16_t area) const;
    int32_t tick() const;
    // A timed wait that ends ms after stamp tells the clock when, so a virtual clock can jump there.
    void wake_after(int32_t stamp, int32_t ms) const;
    void opener_timeout_message();
    void chip_stuck_message();
    // Runs one statement of a step; an error in it skips only that statement.
    template <class F>
    void attempt(const char* what, F&& f);
    // The shuttle cup presented at a get-chip position: 1, 2, or 0 for none.
    int16_t presented_shuttle_cup();
    void call_shuttle_cup(int16_t which_device);
    // False when the pick starts over at stage 3.
    bool end_of_pick(Canvas& picture, int16_t from_where, int16_t which_device, int16_t which_cup);
    // False when the chip delivered into a tray or a tube could not be made durable.
    bool hand_over(Canvas& picture, int16_t to_where, int16_t which_device, int16_t which_cup);
    void chip_lost(Canvas& picture, int16_t from_where, int16_t which_cup);
    // Computes the target; false, with the operator told, when the place has no coordinates.
    bool target_of(int16_t area, int16_t& position, int16_t cup, int16_t pick);
    // Ends a pick or place whose place cannot be reached: nothing is lowered, released or
    // handed over, the step machine (its states Step) begins again and the alarm is raised.
    // Returns the finished result.
    template <class Step>
    int16_t unreachable(int16_t& cycle);
    // The same for the go-to and the precisor, whose finished result would read as arrived.
    template <class Step>
    int16_t refused(int16_t& cycle);
    // One step of the move to target; true once finished.
    bool move_to_target();
    // While a move runs: the picture every ShowGantryDelay, and at once on a crash detour.
    void show_moving(Canvas& picture, int32_t now);
    void square_mark(Canvas& picture, double x, double y);
    void status_circle(Canvas& picture, double x, double y, int16_t color);

    MachineDevices& m;
    State st_;
    // The opener's time-out of the running move has been told; the move goes on without it.
    bool opener_wait_over_ = false;
    bool move_refused_ = false;
    // The target values the running move was asked for, by axis, and where each is held.
    struct Targets {
        std::array<double, 4> asked{};
        std::array<double, 4> held{};
        unsigned known = 0;  // a bit by axis; none before the move's first call
    };
    Targets asked_{};
};
