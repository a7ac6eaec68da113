/*
 * Moves and homes the gantry's four axes as step machines: a call does one short step and returns
 * 0 until the work is finished, so the caller keeps calling with the same targets. move() holds
 * the targets at the travel limits, homes first if needed, raises the cup, passes the crash zone,
 * travels in X/Y while R turns, and lowers. The states live in st_, the limited targets in asked_,
 * and both outlast the single call. Stopping, resuming, a vacuum-sensor test and the drawing of
 * the head work on the same axes and state.
 */
#include "devices/Cgantry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

#include "core/Canvas.h"
#include "devices/MachineDevices.h"
#include "core/NumberText.h"
#include "core/PackageRecords.h"
#include "core/SettingsFile.h"
#include "core/StatusColors.h"
#include "core/Variant.h"
#include "motion_io/AxisProfile.h"
#include "motion_io/Cservor.h"
#include "motion_io/IoPointMap.h"
#include "platform/LegacyValues.h"
#include "platform/Pump.h"

namespace {

// A simulated time: the leading number of the value, whole, held inside 32 bits.
int32_t whole_ms(double v) {
    v = round_half_even(v);
    // NaN has to go before the clamp, which would pass it through to a cast with no defined
    // result. A value of 3e9 ends as 2147483647.
    if (std::isnan(v)) return 0;
    return static_cast<int32_t>(std::clamp(v, double{INT32_MIN}, double{INT32_MAX}));
}
}  // namespace

Cgantry::Cgantry(MachineDevices& m) : m(m) {
    // The table holds the crash corner in thousandths: 12500 becomes 12.5, the scale of the axis
    // positions it is compared with.
    st_.CRASHX = m.PackageTable[rec::crash_x] / 1000.0;
    st_.CRASHY = m.PackageTable[rec::crash_y] / 1000.0;
    st_.opener_up_time = whole_ms(ini::read_number(m, ini::SocketOpenerUpTime));
    st_.opener_down_time = whole_ms(ini::read_number(m, ini::SocketOpenerDownTime));
    st_.vacuum_detected_time = whole_ms(ini::read_number(m, ini::VacuumDetectedTime));
    st_.vacuum_not_detected_time = whole_ms(ini::read_number(m, ini::VacuumNotDetectedTime));
    st_.vision_acquire_time = whole_ms(ini::read_number(m, ini::VisionAcquireTime));
}

Cservor& Cgantry::axis(Axis a) const {
    const std::unique_ptr<Cservor>* p = nullptr;
    switch (a) {
        case X: p = &m.axis_x; break;
        case Y: p = &m.axis_y; break;
        case Z: p = &m.axis_z; break;
        case R: p = &m.axis_r; break;
    }
    // An unknown axis value and an axis not yet created both end in no_axis(), which throws, so
    // the reference returned always has an object behind it.
    if (!p || !*p) no_axis(a);
    return **p;
}

void Cgantry::no_axis(Axis a) {
    // The axis value doubles as the index into "XYZR", so the letters must stay in the order of
    // the enumeration.
    throw std::logic_error("the gantry's " + std::string("XYZR").substr(a, 1) + " axis is not created");
}

// ---- Small operations ------------------------------------------------------------------------

int16_t Cgantry::cup_status(int cup) const {
    if (cup < 0 || cup >= kCups) throw std::out_of_range("gantry cup " + std::to_string(cup));
    return st_.CupStatus[static_cast<size_t>(cup)];
}

int16_t Cgantry::set_cup_status(int cup, int16_t status) {
    if (cup < 0 || cup >= kCups) throw std::out_of_range("gantry cup " + std::to_string(cup));
    st_.CupStatus[static_cast<size_t>(cup)] = status;
    return status;
}

void Cgantry::PauseRequest(int16_t value) {
    st_.pause_request = value;
    // A non-zero request is only noted here; perform_home() acts on it and sets paused. Clearing
    // the request also clears paused, without which homing would stay held.
    if (value == 0) st_.paused = VB_FALSE;
}

vbool Cgantry::SingleStepChecked() {
    // One permission lets one call through: with the mode on and next_single_step at -1 this call
    // answers true and uses it up, and the next answers false until it is set again.
    const bool held = st_.single_step_mode == VB_TRUE && st_.next_single_step == 0;
    st_.next_single_step = VB_FALSE;
    return vb(!held);
}

vbool Cgantry::IsMoving() const {
    // Only the Travel state counts. X/Y motion on the detour of CrashZone or in TravelAfter
    // answers false.
    constexpr auto moving = static_cast<int16_t>(Cservor::MoveStage::Moving);
    return vb(move_state() == MoveState::Travel &&
              (axis(X).GetMotionCycle() == moving || axis(Y).GetMotionCycle() == moving));
}

int16_t Cgantry::RunTimeStatus(std::vector<std::string>& lines) {
    // A longer vector keeps its further lines; the return value is the number of lines written
    // here.
    if (lines.size() < 7) lines.resize(7);
    lines[0] = "G:MoveCycle=" + numtext::plain(st_.MoveCycle);
    lines[1] = "G:HomeCycle=" + numtext::plain(st_.HomeCycle);
    lines[2] = "G:Homed= " + numtext::plain(st_.Homed);
    lines[3] = "G:GetCycle=" + numtext::plain(st_.GetCycle);
    lines[4] = "G:PutCycle=" + numtext::plain(PutDeviceCycle());
    lines[5] = "G:CupStatus=" + numtext::plain(st_.CupStatus[1]);
    lines[6] = "G:paused=" + numtext::plain(st_.paused);
    return 7;
}

int16_t Cgantry::PutDeviceCycle() const {
    // Three step machines share one reported number: placing comes first, then precising, then
    // vision, which also answers when all three are at Begin.
    if (st_.PutCycle != static_cast<int16_t>(PlaceState::Begin)) return st_.PutCycle;
    if (st_.PreciseCycle != static_cast<int16_t>(PreciseState::Begin)) return st_.PreciseCycle;
    return st_.VisionCycle;
}

void Cgantry::PutDeviceCycle(int16_t v) {
    // Setting the place state puts the other two back to Begin, so that no old precising or vision
    // state shows through once placing is at Begin.
    st_.PutCycle = v;
    go(PreciseState::Begin);
    go(VisionState::Begin);
}

void Cgantry::ResetRunTimeStatus() {
    go(MoveState::Begin);
    // Forgetting the limited targets makes the next move check them against the travel limits
    // afresh.
    asked_ = {};
    go(HomeState::Begin);
    st_.Homed = 0;
    st_.CupStatus[1] = 0;
    st_.CupStatus[2] = 0;
    st_.GetCycle = static_cast<int16_t>(PickState::Begin);
    PutDeviceCycle(static_cast<int16_t>(PlaceState::Begin));
}

// ---- The move --------------------------------------------------------------------------------

double Cgantry::within_limits(Axis a, double value) const {
    // Z and R that are not driven have no travel to limit, so their targets pass unchanged and
    // their axis objects are not asked.
    if ((a == Z || a == R) && m.PackageTable[rec::z_and_r_driven] != 1) return value;
    return axis(a).within_limits(value);
}

double Cgantry::hold_at_limit(Axis a, double value) {
    if ((a == Z || a == R) && m.PackageTable[rec::z_and_r_driven] != 1) return value;
    return axis(a).hold_at_limit(value);
}

void Cgantry::hold_targets(double x, double y, double z, double r) {
    hold_target(X, x);
    hold_target(Y, y);
    hold_target(Z, z);
    hold_target(R, r);
}

void Cgantry::hold_target(Axis a, double asked) {
    Targets& t = asked_;
    // move() comes here with the same target on many calls, so a target already known by its bit
    // and exact value is left alone. With a limit of 10, a request for 12 is held at 10 and
    // reported on the first call only.
    if ((t.known >> a & 1U) != 0 && t.asked[a] == asked) return;
    const double held = within_limits(a, asked);
    t.asked[a] = asked;
    t.held[a] = held;
    t.known |= 1U << a;
    // Told once it is kept: a call while its prompt stands open tells it no more.
    if (held != asked) hold_at_limit(a, asked);
}

int16_t Cgantry::move(double x, double y, double z, double /*z2*/, double r, double /*r2*/) {
    // A homing broken off by a pause leaves the position unknown, so the move is turned down
    // instead of quietly starting a new homing.
    if (st_.stoppedWhileHoming != 0 && st_.Homed == 0) return kMoveStopped;
    // The door is read here; only an open one reaches the run, whose interlock holds every unit.
    if (!m.core.door_interlock_busy && m.Mglobals.door_stops_units()) m.run_hooks.hold_for_open_door();
    // perform_home() reads this copy and starts its sequence over while it is set.
    m.core.door_stop = m.core.door_interlock_busy ? VB_TRUE : VB_FALSE;
    // A target beyond a travel limit is the limit before anything is derived from it: the crash
    // check, the shared X/Y profile and each axis's time all take the place where the move ends.
    if (!asked_before(x, y, z, r)) hold_targets(x, y, z, r);
    x = asked_.held[X];
    y = asked_.held[Y];
    z = asked_.held[Z];
    r = asked_.held[R];
    const StepWatch watch(m.pump, st_.MoveCycle);
    const bool cup_axes_driven = m.PackageTable[rec::z_and_r_driven] == 1;
    switch (move_state()) {
        case MoveState::Begin:
            // Homing runs from inside Begin, one step per call, and the move stays in this state
            // until Homed is set.
            if (st_.Homed == 0) {
                perform_home();
                return 0;
            }
            // Without driven Z and R the cup simply is where it is asked to be.
            if (m.PackageTable[rec::z_and_r_driven] == 0) {
                axis(Z).set_current_position(z);
                axis(R).set_current_position(r);
            }
            go(MoveState::Leave);
            return 0;
        case MoveState::Leave:
            move_refused_ = false;
            // The crash path is chosen here, while the head still stands at its starting place;
            // once the detour has begun, the position would give another answer. A move that
            // changes only R skips the check, and one that changes only Z goes straight to Lower
            // without raising the cup first.
            if (x != axis(X).Current_Position() || y != axis(Y).Current_Position()) {
                st_.crash_mode = CheckCRASHMove(x, y);
                m.Mquibo.io_bit(io::kSocketOpener, io::kOff);
                // Starts the time that CrashZone allows the socket opener for going up.
                m.step_clocks.gantry_step_time = m.get_tick();
                opener_wait_over_ = false;
                go(MoveState::Raise);
            } else if (r != axis(R).Current_Position()) {
                go(MoveState::Raise);
            } else {
                st_.crash_detour = VB_FALSE;
                go(MoveState::Lower);
            }
            return 0;
        case MoveState::Raise: {
            const bool xy_there = x == axis(X).Current_Position() && y == axis(Y).Current_Position();
            // The cup must be at travel height before X, Y or R moves. Axes that are not driven
            // pass this step at once.
            if (cup_axes_driven && axis(Z).move_inches(m.core.travel_height) == 0) return 0;
            go(xy_there ? MoveState::Travel : MoveState::CrashZone);
            return 0;
        }
        case MoveState::CrashZone:
            // A sensor value of 0 means the opener is up. Otherwise the head waits up to
            // kOpenerWaitMs from the switch-off in Leave, then tells the operator and goes on.
            if (!opener_wait_over_ && m.Mglobals.sensor_opener_up() != 0 && !m.core.hardware_simulation) {
                if (Clock::elapsed(m.step_clocks.gantry_step_time, m.get_tick()) <= kOpenerWaitMs) return 0;
                m.MWzAdds.message_box(m.MWzAdds.res_text(610), MB_STYLE_OK, m.MWzAdds.res_text(1));
                // Told once; the move goes on and still keeps out of the crash zone.
                opener_wait_over_ = true;
            }
            switch (st_.crash_mode) {
                case kStraightPath: go(MoveState::Travel); break;
                case kRoundTheCorner: {
                    st_.crash_detour = VB_TRUE;
                    // Both results are taken before they are tested: calling the axes inside the
                    // && would leave Y standing until X had arrived. The head passes through the
                    // point kDetour beyond the corner in both directions.
                    const int16_t rx = axis(X).move_inches(st_.CRASHX + kDetour);
                    const int16_t ry = axis(Y).move_inches(st_.CRASHY + kDetour);
                    if (rx != 0 && ry != 0) go(MoveState::Travel);
                    break;
                }
                case kInCrashZone:
                    m.MWzAdds.message_box(m.MWzAdds.res_text(119), MB_STYLE_OK, m.MWzAdds.res_text(1));
                    // A refused move still runs through End and returns 1 like a finished one;
                    // this flag is what tells them apart.
                    move_refused_ = true;
                    go(MoveState::End);
                    break;
                default: break;
            }
            return 0;
        case MoveState::Travel:
            st_.crash_detour = VB_FALSE;
            // X/Y and R run side by side, and whichever finishes first picks the state that waits
            // for the other. A finished X/Y move must not be called again, because it is back at
            // Begin and would set up a new profile; RotateAfter therefore asks R alone.
            if (move_xy_synchronized(x, y) != 0)
                go(MoveState::RotateAfter);
            else if (axis(R).move_inches(r) != 0)
                go(MoveState::TravelAfter);
            return 0;
        case MoveState::RotateAfter:
            if (axis(R).move_inches(r) != 0) go(MoveState::TravelAfter);
            return 0;
        case MoveState::TravelAfter:
            if (move_xy_synchronized(x, y) != 0) go(MoveState::Lower);
            return 0;
        case MoveState::Lower:
            if (cup_axes_driven && axis(Z).move_inches(z) == 0) return 0;
            go(MoveState::End);
            return 0;
        case MoveState::End:
            go(MoveState::Begin);
            // The next move, even one to the same place, has its targets limited and reported
            // anew.
            asked_ = {};
            return 1;
        default: return 0;
    }
}

// ---- The synchronized X/Y move ---------------------------------------------------------------

int16_t Cgantry::move_xy_synchronized(double x, double y) {
    Cservor& ax = axis(X);
    Cservor& ay = axis(Y);
    const StepWatch watch(m.pump, st_.xy_sync_cycle);
    switch (static_cast<XySyncState>(st_.xy_sync_cycle)) {
        case XySyncState::Begin:
            // The profile depends on the distance still to go, so it is set once, before either
            // axis starts.
            set_xy_profile(x, y);
            go(XySyncState::Moving);
            return 0;
        case XySyncState::Moving:
            // Each axis is polled until it arrives and then left alone; WaitY and WaitX remember
            // which one is still travelling. Every finished path leaves through
            // restore_xy_speeds(), whose 1 is the answer.
            if (ax.move_inches(x) != 0) {
                go(XySyncState::WaitY);
                if (ay.move_inches(y) != 0) return restore_xy_speeds();
            } else if (ay.move_inches(y) != 0) {
                go(XySyncState::WaitX);
                if (ax.move_inches(x) != 0) return restore_xy_speeds();
            }
            return 0;
        case XySyncState::WaitY: return ay.move_inches(y) != 0 ? restore_xy_speeds() : 0;
        case XySyncState::WaitX: return ax.move_inches(x) != 0 ? restore_xy_speeds() : 0;
        case XySyncState::Restore: return restore_xy_speeds();
        default: return 0;
    }
}

namespace {
// These values serve as divisors and speeds, so zero, negative, infinite and NaN are all turned
// away.
bool usable(double v) { return std::isfinite(v) && v > 0; }
}  // namespace

// The faster axis runs the slower axis's profile scaled by the ratio of the distances, so both
// arrive together and the head travels on a straight line.
void Cgantry::set_xy_profile(double x, double y) {
    Cservor& ax = axis(X);
    Cservor& ay = axis(Y);
    // Speeds that cannot make a profile (an axis not configured) are left to the axes.
    for (double v : {ax.AxisVelocity(), ax.AxisAcceleration(), ax.AxisSpi(), ay.AxisVelocity(), ay.AxisAcceleration(),
                     ay.AxisSpi()})
        if (!usable(v)) return;
    // Speeds are divided by AxisSpi to match the distance and multiplied by it again below: a
    // velocity of 20000 with an AxisSpi of 1000 enters the profile as 20.
    AxisProfile px = axis_profile(std::fabs(ax.Current_Position() - x), ax.AxisVelocity() / ax.AxisSpi(),
                                  ax.AxisAcceleration() / ax.AxisSpi());
    AxisProfile py = axis_profile(std::fabs(ay.Current_Position() - y), ay.AxisVelocity() / ay.AxisSpi(),
                                  ay.AxisAcceleration() / ay.AxisSpi());
    synchronize_xy(px, py);
    for (auto [a, p] : {std::pair<Cservor*, const AxisProfile*>{&ax, &px}, {&ay, &py}}) {
        const double spi = a->AxisSpi();
        a->AxisVelocity(spi * p->v);
        a->AxisAcceleration(spi * p->A);
        // The jerk is 4 * A * A / V: an acceleration of 200 and a velocity of 100 give 1600. A
        // profile speed of 0 would divide by zero, so such an axis keeps the jerk it has.
        if (p->v > 0) a->AxisJerk(4 * a->AxisAcceleration() * a->AxisAcceleration() / (spi * p->v));
    }
}

int16_t Cgantry::restore_xy_speeds() {
    Cservor& ax = axis(X);
    Cservor& ay = axis(Y);
    // The nominal speeds come from the package table and not from a saved copy, so they can be
    // restored after a move broken off at any point. The jerk is worked out again because it
    // depends on both.
    ax.AxisVelocity(static_cast<double>(m.PackageTable[rec::axis_x.velocity]));
    ax.AxisAcceleration(static_cast<double>(m.PackageTable[rec::axis_x.acceleration]));
    ay.AxisVelocity(static_cast<double>(m.PackageTable[rec::axis_y.velocity]));
    ay.AxisAcceleration(static_cast<double>(m.PackageTable[rec::axis_y.acceleration]));
    for (Cservor* a : {&ax, &ay})
        if (a->AxisVelocity() != 0) a->AxisJerk(4 * a->AxisAcceleration() * a->AxisAcceleration() / a->AxisVelocity());
    go(XySyncState::Begin);
    return 1;
}

// ---- The crash zone --------------------------------------------------------------------------

int16_t Cgantry::CheckCRASHMove(double x, double y) {
    // move() passes targets already limited; limiting again here gives other callers the same
    // answer for a target beyond the travel.
    x = within_limits(X, x);
    y = within_limits(Y, y);
    const double cx = st_.CRASHX, cy = st_.CRASHY;
    // The zone is everything at or below the corner in both X and Y, its edges included. A target
    // there is refused wherever the head comes from.
    if (x <= cx && y <= cy) return kInCrashZone;
    const double px = axis(X).Current_Position();
    const double py = axis(Y).Current_Position();
    // Angle of a point about the corner, from the corner's vertical; a point level with the
    // corner lies at a right angle.
    const auto angle = [&](double ax, double ay) {
        const double dy = std::fabs(ay - cy);
        return dy != 0 ? std::atan(std::fabs(ax - cx) / dy) : std::numbers::pi / 2;
    };
    // Only a move between the area above the zone and the area beside it can cut the corner. With
    // the corner at (10, 10) and the head at (5, 20), about 0.46 rad, a target of (12, 0) lies at
    // 0.20 rad and needs the detour, while (20, 5) at 1.11 rad is reached straight. The next line
    // is the same test for the way back.
    if (px <= cx && py > cy && x > cx && y <= cy) return angle(x, y) <= angle(px, py) ? kRoundTheCorner : kStraightPath;
    if (px > cx && py <= cy && x <= cx && y > cy) return angle(x, y) >= angle(px, py) ? kRoundTheCorner : kStraightPath;
    return kStraightPath;
}

void Cgantry::DrawCRASHZONE(Canvas& picture) {
    picture.set_fill_style(FillStyle::DiagonalCross);
    picture.set_fill_color(qb_color(4));
    // Y is negated for the canvas, so the second corner, -5 and 5, stands for the place X = -5, Y
    // = -5.
    picture.box(st_.CRASHX, -st_.CRASHY, -5, 5, qb_color(4));
    picture.set_fill_color(qb_color(0));
}

// ---- Homing ----------------------------------------------------------------------------------

int16_t Cgantry::perform_home() {
    // A paused homing does nothing until PauseRequest(0) clears the flag.
    if (st_.paused != 0) return 0;
    try {
        if (st_.pause_request != 0) {
            emergency_stop();
            // With Homed at 0 this flag makes move() answer kMoveStopped.
            st_.stoppedWhileHoming = VB_TRUE;
            st_.paused = VB_TRUE;
            go(HomeState::Begin);
            st_.Homed = 0;
            m.Mquibo.wait_ms(100);
            emergency_recover();
            return 0;
        }
        // While the door stop is set, each call begins again at Begin, which only clears the homed
        // flags, so no axis is homed until the door stop is gone.
        if (m.core.door_stop != 0) go(HomeState::Begin);
        return home_step();
    } catch (const std::exception&) {
        // Whatever an axis throws, such as the error for one not created, ends here; the caller
        // sees 0, the same as for homing still under way.
        homing_failed();
        return 0;
    }
}

int16_t Cgantry::home_step() {
    const bool cup_axes_still = m.PackageTable[rec::z_and_r_driven] == 0;
    // A cup axis is homed by its own homing, or taken as homed when it is not driven.
    const auto home_cup_axis = [&](Cservor& a) {
        if (cup_axes_still) {
            a.set_homed(1);
            return true;
        }
        return a.perform_home() != 0;
    };
    // The cup axes come first, Z before R, and X/Y start only after the opener is up or its time
    // has run out.
    switch (static_cast<HomeState>(st_.HomeCycle)) {
        case HomeState::Begin:
            for (Axis a : {X, Y, Z, R}) axis(a).set_homed(0);
            st_.Homed = 0;
            go(HomeState::OpenerOff);
            m.pump.process_pending();
            return 0;
        case HomeState::OpenerOff:
            m.Mquibo.io_bit(io::kSocketOpener, io::kOff);
            m.step_clocks.gantry_step_time = m.get_tick();
            go(HomeState::HomeZ);
            m.pump.process_pending();
            return 0;
        case HomeState::HomeZ:
            if (home_cup_axis(axis(Z))) go(HomeState::ZHomed);
            return 0;
        case HomeState::ZHomed:
            go(HomeState::HomeR);
            m.pump.process_pending();
            return 0;
        case HomeState::HomeR:
            if (home_cup_axis(axis(R))) go(HomeState::RHomed);
            return 0;
        case HomeState::RHomed:
            go(HomeState::OpenerUp);
            m.pump.process_pending();
            return 0;
        case HomeState::OpenerUp:
            if (m.Mglobals.sensor_opener_up() == 0) {
                // The time counts from OpenerOff, so what homing Z and R took is already part of
                // it.
                go(HomeState::HomeXY);
            } else if (Clock::elapsed(m.step_clocks.gantry_step_time, m.get_tick()) > kOpenerWaitMs) {
                m.MWzAdds.message_box(m.MWzAdds.res_text(610), MB_STYLE_OK, m.MWzAdds.res_text(1));
                go(HomeState::HomeXY);
            }
            return 0;
        case HomeState::HomeXY: {
            // X and Y home together up to their sensor search, then finish one after the other.
            Cservor& ax = axis(X);
            Cservor& ay = axis(Y);
            constexpr auto search = static_cast<int16_t>(Cservor::HomingStage::SearchSensor);
            // An axis that reaches the sensor search first is no longer called and waits there for
            // the other. The comparison relies on the stages being numbered in the order they run.
            // A simulation goes on after a single pass.
            if (ax.P_H_Cycle() < search) ax.perform_home();
            if (ay.P_H_Cycle() < search) ay.perform_home();
            if ((ax.P_H_Cycle() >= search && ay.P_H_Cycle() >= search) || m.core.hardware_simulation)
                go(HomeState::FinishY);
            m.pump.process_pending();
            return 0;
        }
        case HomeState::FinishY:
            if (axis(Y).perform_home() != 0) {
                go(HomeState::FinishX);
                m.pump.process_pending();
            }
            return 0;
        case HomeState::FinishX:
            if (axis(X).perform_home() != 0) {
                go(HomeState::Homed);
                m.pump.process_pending();
            }
            return 0;
        case HomeState::Homed:
            go(HomeState::Begin);
            // Set only after all four axes are done; move() leaves its Begin state on this flag.
            st_.Homed = 1;
            m.step_clocks.gantry_step_time = m.get_tick();
            return 1;
        default: return 0;
    }
}

void Cgantry::homing_failed() {
    // Stop what can be stopped; R is left as it is.
    const std::unique_ptr<Cservor>* axes[] = {&m.axis_x, &m.axis_y, &m.axis_z, &m.axis_r};
    // The pointers are tested directly because a missing axis may be the very failure being
    // handled, and axis() would throw again. R must stay last in the array for the loop to leave
    // it out.
    for (int i = 0; i < 3; ++i)
        if (*axes[i]) (*axes[i])->emergency_stop();
    for (auto* a : axes)
        if (*a) (*a)->set_homed(0);
    // The state is put back before the message is shown, so the next perform_home() starts from
    // the beginning.
    go(HomeState::Begin);
    st_.Homed = 0;
    m.MWzAdds.message_box(m.MWzAdds.res_text(899) + ": " + m.MWzAdds.res_text(937), MB_STYLE_OK, m.MWzAdds.res_text(1));
}

// ---- Stops -----------------------------------------------------------------------------------

vbool Cgantry::stopGantry() {
    // All four axes are stopped before X and Y are idled. There is no test for a motion card here,
    // unlike in emergency_stop().
    for (Axis a : {X, Y, Z, R}) axis(a).emergency_stop();
    axis(X).emergency_idleXY();
    axis(Y).emergency_idleXY();
    m.event_log.log_event(m.clock.now(), m.core.run_number, m.MWzAdds.res_text(334), "Unknown");
    return VB_TRUE;
}

void Cgantry::resumeAfterStop() {
    for (Axis a : {Z, R, Y, X}) axis(a).wait_resume_from_emo();
    // An interrupted X/Y move left its scaled speeds on the axes; the next move starts from
    // the nominal ones.
    if (st_.xy_sync_cycle != static_cast<int16_t>(XySyncState::Begin)) restore_xy_speeds();
    // The interrupted move starts over from where the axes now stand, so the crash path is chosen
    // again. The limited targets are kept, and a repeated call with the same ones brings no second
    // limit message.
    go(MoveState::Begin);
    go(XySyncState::Begin);
    m.event_log.log_event(m.clock.now(), m.core.run_number, m.MWzAdds.res_text(335), "OK");
}

vbool Cgantry::emergency_stop() {
    // Without a motion card nothing is stopped and no beep sounds; false tells the caller so.
    if (m.core.motion_card_present == 0) return VB_FALSE;
    for (Axis a : {X, Y, Z, R}) axis(a).emergency_stop();
    m.Mquibo.beep();
    return VB_TRUE;
}

vbool Cgantry::emergency_recover() {
    if (m.core.motion_card_present == 0) return VB_FALSE;
    // The axes resume in the reverse of the order they were stopped in, the cup axes before X and
    // Y.
    for (Axis a : {Z, R, Y, X}) axis(a).wait_resume_from_emo();
    m.Mquibo.io_bit(io::kGantryLight, io::kOn);
    return VB_TRUE;
}

// ---- Vacuum-sensor self-test -----------------------------------------------------------------

vbool Cgantry::checkVacSensor(int16_t /*cup*/) {
    if (m.core.hardware_simulation) return VB_FALSE;
    auto& q = m.Mquibo;
    // A non-zero sensor value means that no vacuum is detected.
    const auto no_vacuum = [&] { return m.Mglobals.sensor_cup_vacuum() != 0; };
    q.io_bit(io::kCupVacuum, io::kOff);
    q.wait_ms(50);
    // The test passes only if no vacuum is seen three times: 50 ms after switching off, 5 ms after
    // switching on, and another 500 ms later. One reading of vacuum ends it with the message and
    // false. The vacuum is off again on either way out.
    if (no_vacuum()) {
        q.io_bit(io::kCupVacuum, io::kOn);
        q.wait_ms(5);
        if (no_vacuum()) {
            q.wait_ms(500);
            if (no_vacuum()) {
                q.io_bit(io::kCupVacuum, io::kOff);
                return VB_TRUE;
            }
        }
    }
    m.MWzAdds.message_box("Vacuum Sensor: Malefunction!!", MB_STYLE_OK, m.MWzAdds.res_text(1));
    q.io_bit(io::kCupVacuum, io::kOff);
    return VB_FALSE;
}

// ---- Drawing ---------------------------------------------------------------------------------

void Cgantry::square_mark(Canvas& picture, double x, double y) {
    const double s = st_.cross_size;
    picture.box(x - s, -(y - s), x + s, -(y + s), qb_color(15));
}

void Cgantry::status_circle(Canvas& picture, double x, double y, int16_t color) {
    picture.circle(x, -y, static_cast<float>(st_.cross_size / 2), qb_color(color));
}

void Cgantry::ShowGantry(Canvas& picture, vbool erase, double x, double y) {
    picture.set_draw_mode(DrawMode::Xor);
    picture.set_line_width(2);
    auto& r = st_.gantry_record;
    // In Xor mode a second identical stroke removes the first, so the old mark is erased by
    // drawing it again at its recorded place. Pass erase as 0 when the picture holds no mark, or
    // this stroke would leave one.
    if (erase != 0) square_mark(picture, r.drawn_x, r.drawn_y);
    square_mark(picture, x, y);
    r.drawn_x = x;
    r.drawn_y = y;
    picture.set_line_width(1);
    picture.set_draw_mode(DrawMode::Copy);
}

void Cgantry::ShowGantryRealTime(Canvas& picture, vbool erase) {
    // Before homing the axis positions mean nothing, so the picture and the record both stay as
    // they are.
    if (st_.Homed != 1) return;
    picture.set_draw_mode(DrawMode::Xor);
    picture.set_line_width(2);
    // Each position is read once, so that square, circle and record agree even while the head
    // moves.
    const double ax = axis(X).get_actual_position();
    const double ay = axis(Y).get_actual_position();
    const int16_t status = st_.CupStatus[1];
    auto& r = st_.gantry_record;
    if (erase != 0) {
        square_mark(picture, r.rt_x, r.rt_y);
        // The circle goes in the colour it was drawn in, whatever the cup holds now.
        status_circle(picture, r.rt_x, r.rt_y, r.rt_color >= 0 ? r.rt_color : status_color(status));
    }
    square_mark(picture, ax, ay);
    // A negative rt_color means that no circle has been recorded. The colour is stored before
    // drawing so that the next erase repeats exactly this stroke, which Xor needs to cancel it.
    r.rt_color = status_color(status);
    status_circle(picture, ax, ay, r.rt_color);
    r.rt_x = ax;
    r.rt_y = ay;
    picture.set_line_width(1);
    picture.set_draw_mode(DrawMode::Copy);
}
