/*
 * Models motion axes as functions of time, with no loop in the background. A move call stores a
 * profile with its start tick and starting position; the axis is worked out later, when live
 * brings it up to the clock's present tick. On the way check_events may find an input that stops
 * the axis, and raise then latches the event and ramps the axis down or halts it. Code that reads
 * or changes a moving axis goes through live first, or it would see the axis as of an earlier
 * call. Positions are held in travel counts, and origin shifts them to the program's counts.
 */
#include "platform/SimulatedCard.h"

#include <cmath>

#include "platform/Clock.h"

namespace {
// commands_of leaves these names out. They must match the text given to record or call, so a new
// query missing here would appear among the commands.
bool is_query(const std::string& name) {
    static const char* const queries[] = {
        "axis_done",    "motion_done", "home_switch", "pos_switch",     "axis_source",   "axis_state", "axis_status",
        "get_position", "get_command", "get_error",   "get_amp_enable", "get_amp_fault", "error_msg",  "_dsp_error"};
    for (const char* q : queries)
        if (name == q) return true;
    return false;
}
}  // namespace

// ---- Profiles ---------------------------------------------------------------------------------

double SimulatedCard::Profile::trap(double t) const {
    // Distance covered in a ramp up of ta, a cruise of tc and a mirrored ramp down. With accel
    // 100, ta 2, tc 3 and vpeak 200 the whole distance is 1000: after 3 s it is 200 + 200 = 400,
    // after 6 s it is 1000 - 50 = 950.
    const double te = 2 * ta + tc;
    if (t <= 0) return 0;
    if (t < ta) return 0.5 * accel * t * t;
    if (t < ta + tc) return 0.5 * accel * ta * ta + vpeak * (t - ta);
    if (t < te) return dist - 0.5 * accel * (te - t) * (te - t);
    return dist;
}

double SimulatedCard::Profile::trap_v(double t) const {
    const double te = 2 * ta + tc;
    if (t <= 0) return 0;
    if (t < ta) return accel * t;
    if (t < ta + tc) return vpeak;
    if (t < te) return accel * (te - t);
    return 0;
}

// The integral of trap from 0 to t.
double SimulatedCard::Profile::trap_integral(double t) const {
    if (t <= 0) return 0;
    const double t1 = ta, t2 = ta + tc, te = 2 * ta + tc;
    if (t <= t1) return accel * t * t * t / 6;
    const double p1 = accel * t1 * t1 * t1 / 6;
    if (t <= t2) {
        const double s = t - t1;
        return p1 + 0.5 * accel * ta * ta * s + 0.5 * vpeak * s * s;
    }
    const double p2 = p1 + 0.5 * accel * ta * ta * tc + 0.5 * vpeak * tc * tc;
    const double d2 = te - t2, cube2 = d2 * d2 * d2;
    // The ramp down integrates dist - accel / 2 * (te - u)^2 from t2, which gives the cubic term;
    // p2 is the integral up to t2. Past te the position stays at dist, so the integral grows
    // linearly.
    auto tail = [&](double u) {
        const double d = te - u;
        return p2 + dist * (u - t2) + accel / 6 * (d * d * d - cube2);
    };
    if (t <= te) return tail(t);
    return tail(te) + dist * (t - te);
}

double SimulatedCard::Profile::offset(double t) const {
    switch (kind) {
        case Kind::ToTarget:
            // The end is tested first, so the last offset is dist itself and not a rounded
            // integral, and a profile with no times jumps straight there.
            if (ended(t)) return dir * dist;
            // The average of trap over the last smooth seconds, taken as a difference of two
            // integrals. It rounds the corners of the speed curve and makes the move longer by
            // smooth.
            if (smooth > 0) return dir * (trap_integral(t) - trap_integral(t - smooth)) / smooth;
            return dir * trap(t);
        case Kind::Velocity: {
            if (t <= 0) return 0;
            const double s = v1 >= v0 ? 1.0 : -1.0;
            if (t < t_reach) return v0 * t + 0.5 * s * rate * t * t;
            // With v0 200, v1 0 and rate 100 the ramp takes 2 s and covers 400 - 200 = 200 counts;
            // from there the axis runs on at v1.
            return v0 * t_reach + 0.5 * s * rate * t_reach * t_reach + v1 * (t - t_reach);
        }
        case Kind::Idle: break;
    }
    return 0;
}

double SimulatedCard::Profile::velocity(double t) const {
    switch (kind) {
        case Kind::ToTarget:
            if (ended(t)) return 0;
            if (smooth > 0) return dir * (trap(t) - trap(t - smooth)) / smooth;
            return dir * trap_v(t);
        case Kind::Velocity:
            if (t < t_reach) return v0 + (v1 >= v0 ? 1.0 : -1.0) * rate * std::max(t, 0.0);
            return v1;
        case Kind::Idle: break;
    }
    return 0;
}

// A velocity move ends by itself only when its final speed is 0; at other speeds it runs until an
// event, a halt or a new move.
bool SimulatedCard::Profile::ended(double t) const {
    switch (kind) {
        case Kind::ToTarget: return t >= 2 * ta + tc + smooth;
        case Kind::Velocity: return v1 == 0 && t >= t_reach;
        case Kind::Idle: return true;
    }
    return true;
}

// ---- The axis over time ----------------------------------------------------------------------

SimulatedCard::SimulatedCard(const Clock& clock) : clock_(clock) {
    for (auto& x : axes_) x.last = clock.tick();
    // The gantry's Z searches its sensor downwards, as the machine is built.
    axes_[2].wiring.home_side = -1;
    axes_[2].wiring.home_edge = -1000;
}

double SimulatedCard::seconds_since(const Profile& p, int32_t tick) const {
    return Clock::elapsed(p.start, tick) / 1000.0;
}

// Must cover each condition that check_events tests, since advance jumps over the ticks between
// when this is false. The error limit counts only with a stall: otherwise follow keeps act equal
// to cmd and there is no error to find.
bool SimulatedCard::watching(const Axis& x) const {
    return x.home_event != NO_EVENT || x.pos_limit_event != NO_EVENT || x.neg_limit_event != NO_EVENT ||
           x.inject_active || (x.error_limit > 0 && x.stalled) || (x.amp_fault_event != NO_EVENT && x.amp_fault_input);
}

void SimulatedCard::advance(Axis& x) {
    const int32_t now = clock_.tick();
    if (x.profile.kind == Profile::Kind::Idle || Clock::elapsed(x.last, now) <= 0) {
        x.last = now;
        return;
    }
    if (!watching(x)) {
        follow(x, now);
        x.last = now;
        return;
    }
    // Inputs that stop the axis are looked at every millisecond, as the card's servo loop does.
    while (Clock::elapsed(x.last, now) > 0 && x.profile.kind != Profile::Kind::Idle) {
        // Adding in unsigned arithmetic lets the tick wrap past its largest value without signed
        // overflow.
        x.last = static_cast<int32_t>(static_cast<uint32_t>(x.last) + 1u);
        follow(x, x.last);
        check_events(x, x.last);
    }
    x.last = now;
}

void SimulatedCard::follow(Axis& x, int32_t tick) {
    const double t = seconds_since(x.profile, tick);
    const double v = x.profile.velocity(t);
    // At zero speed the last direction is kept, and axis_status goes on reporting it.
    if (v != 0) x.last_positive = v > 0;
    x.cmd = x.profile.from + x.profile.offset(t);
    // A stalled axis stays where it is while the command runs on, and the difference is what the
    // error limit sees.
    if (!x.stalled) x.act = x.cmd;
    if (x.profile.ended(t)) {
        x.profile.kind = Profile::Kind::Idle;
        x.inject_active = false;
    }
}

// With home_side -1 and home_edge -1000 the switch is on at -1000 and below; with home_side 0 it
// is on nowhere. home_on_level says whether on reads as 1 or as 0.
int16_t SimulatedCard::home_input(const Axis& x) const {
    const auto& w = x.wiring;
    const bool on = w.home_side > 0 ? x.act >= w.home_edge : w.home_side < 0 ? x.act <= w.home_edge : false;
    const int16_t on_level = w.home_on_level ? 1 : 0;
    return on ? on_level : static_cast<int16_t>(1 - on_level);
}

void SimulatedCard::check_events(Axis& x, int32_t tick) {
    if (x.profile.kind == Profile::Kind::Idle) return;
    const double v = x.profile.velocity(seconds_since(x.profile, tick));
    // At most one event is raised per tick, in this order. Home is tested by level, so an axis
    // that starts on its switch meets the condition in the first millisecond. A limit counts only
    // while moving towards it, which lets the axis drive off again.
    if (x.inject_active && Clock::elapsed(x.profile.start, tick) >= x.inject_after_ms) {
        x.inject_active = false;
        raise(x, ABORT_EVENT, ID_ERROR_LIMIT, tick);
    } else if (x.error_limit > 0 && std::fabs(x.cmd - x.act) > x.error_limit) {
        raise(x, ABORT_EVENT, ID_ERROR_LIMIT, tick);
    } else if (x.amp_fault_event != NO_EVENT && x.amp_fault_input) {
        raise(x, x.amp_fault_event, ID_AMP_FAULT, tick);
    } else if (x.home_event != NO_EVENT && (home_input(x) != 0) == (x.home_level != 0)) {
        raise(x, x.home_event, ID_HOME_SWITCH, tick);
    } else if (x.pos_limit_event != NO_EVENT && v > 0 && x.wiring.positive_limit_at &&
               x.act >= *x.wiring.positive_limit_at) {
        raise(x, x.pos_limit_event, ID_POS_LIMIT, tick);
    } else if (x.neg_limit_event != NO_EVENT && v < 0 && x.wiring.negative_limit_at &&
               x.act <= *x.wiring.negative_limit_at) {
        raise(x, x.neg_limit_event, ID_NEG_LIMIT, tick);
    }
}

// An event latches until clear_status; only a graver one replaces it.
void SimulatedCard::raise(Axis& x, int16_t event, int16_t source, int32_t tick) {
    // Relies on event numbers that rise with gravity. The condition behind an event may still hold
    // in the next ticks, and this return keeps it from restarting the ramp. Until clear_status
    // runs, an equal or lesser event does not stop a new move either.
    if (event <= x.state) return;
    x.state = event;
    x.source = source;
    switch (event) {
        case STOP_EVENT: decelerate(x, x.stop_rate, tick); break;
        case E_STOP_EVENT: decelerate(x, x.e_stop_rate, tick); break;
        case ABORT_EVENT: halt(x); break;
        default: break;
    }
}

void SimulatedCard::decelerate(Axis& x, double rate, int32_t tick) {
    if (x.profile.kind == Profile::Kind::Idle) return;
    const double v = x.profile.velocity(seconds_since(x.profile, tick));
    if (rate <= 0 || v == 0) {
        halt(x);
        return;
    }
    Profile p;
    p.kind = Profile::Kind::Velocity;
    p.start = tick;
    p.from = x.cmd;
    p.v0 = v;
    p.v1 = 0;
    p.rate = rate;
    p.t_reach = std::fabs(v) / rate;
    const bool inject = x.inject_active;
    x.profile = p;
    x.inject_active = inject;
}

void SimulatedCard::halt(Axis& x) {
    x.profile.kind = Profile::Kind::Idle;
    x.inject_active = false;
    if (!x.stalled) x.act = x.cmd;
}

void SimulatedCard::begin(Axis& x, Profile p) {
    p.start = clock_.tick();
    p.from = x.cmd;
    x.profile = p;
    x.last = p.start;
    x.inject_active = false;
    // A countdown of 2 lets two moves start normally, arms the third and then rests at -1, where
    // it does nothing.
    if (x.inject_countdown == 0) x.inject_active = true;
    if (x.inject_countdown >= 0) --x.inject_countdown;
    // A profile with no duration is finished here, so that the axis is at its target and idle
    // before any time passes.
    if (p.kind == Profile::Kind::Idle || p.ended(0)) follow(x, p.start);
}

bool SimulatedCard::in_position(const Axis& x) const { return std::fabs(x.cmd - x.act) <= kInPositionWindow; }

SimulatedCard::Axis& SimulatedCard::live(int16_t axis) {
    Axis& x = at(axis);
    advance(x);
    // A move that no input can stop changes nothing the program sees before its end.
    if (x.profile.kind == Profile::Kind::ToTarget && !watching(x)) {
        const Profile& p = x.profile;
        const double end_ms = (2 * p.ta + p.tc + p.smooth) * 1000.0;
        // Rounded up to a whole millisecond, because at a tick before the end the axis would still
        // be moving.
        clock_.wake_at(Clock::after(p.start, static_cast<int32_t>(std::ceil(end_ms))));
    }
    return x;
}

// ---- Recording -------------------------------------------------------------------------------

void SimulatedCard::record(const char* name, int16_t axis, std::initializer_list<double> args) {
    if (recording) calls.push_back({name, axis, std::vector<double>(args), clock_.tick()});
}

bool SimulatedCard::call(const char* name, int16_t axis, std::initializer_list<double> args) {
    record(name, axis, args);
    if (valid_axis(axis)) return true;
    last_error_ = kBadAxis;
    return false;
}

std::vector<SimulatedCard::Call> SimulatedCard::calls_of(std::string_view name, int16_t axis) const {
    std::vector<Call> out;
    for (const auto& c : calls)
        if (c.name == name && (axis < 0 || c.axis == axis)) out.push_back(c);
    return out;
}

std::vector<std::string> SimulatedCard::commands_of(int16_t axis) const {
    std::vector<std::string> out;
    for (const auto& c : calls)
        if (c.axis == axis && !is_query(c.name)) out.push_back(c.name);
    return out;
}

// ---- Faults and views ------------------------------------------------------------------------

void SimulatedCard::stall(int16_t axis, bool on) {
    // live comes first so that the motion up to now is worked out under the old setting; on
    // release act snaps to the command.
    Axis& x = live(axis);
    x.stalled = on;
    if (!on) x.act = x.cmd;
}

// after_ms counts from the start of the chosen move. If that move ends sooner, follow drops the
// error and it does not carry over to the next one.
void SimulatedCard::error_limit_on_motion(int16_t axis, int motions_before, int32_t after_ms) {
    Axis& x = at(axis);
    x.inject_countdown = motions_before;
    x.inject_after_ms = after_ms;
}

double SimulatedCard::actual(int16_t axis) { return live(axis).act + at(axis).origin; }
double SimulatedCard::command(int16_t axis) { return live(axis).cmd + at(axis).origin; }
double SimulatedCard::travel(int16_t axis) { return live(axis).act; }
bool SimulatedCard::moving(int16_t axis) { return live(axis).profile.kind != Profile::Kind::Idle; }
double SimulatedCard::velocity(int16_t axis) {
    Axis& x = live(axis);
    return x.profile.velocity(seconds_since(x.profile, clock_.tick()));
}

// ---- The library -----------------------------------------------------------------------------

int16_t SimulatedCard::dsp_init(int16_t address) {
    record("dsp_init", -1, {static_cast<double>(address)});
    if (static_cast<uint16_t>(address) != kAddress) return kNotFound;
    return dsp_init_result;
}

int16_t SimulatedCard::_dsp_error() {
    record("_dsp_error", -1, {});
    return last_error_;
}

int16_t SimulatedCard::error_msg(int16_t code, std::string& buffer) {
    record("error_msg", -1, {static_cast<double>(code)});
    buffer = message_text(code);
    // Pads with spaces or cuts, so the buffer has kMessageSize characters whatever the length of
    // the text.
    buffer.resize(kMessageSize, ' ');
    return 0;
}

int16_t SimulatedCard::clear_status(int16_t axis) {
    if (!call("clear_status", axis)) return kBadAxis;
    // Events up to the present tick are latched by live before the clearing, so that an old one
    // does not turn up after it. Motion is not touched: a ramp already running goes on.
    Axis& x = live(axis);
    x.state = NO_EVENT;
    x.source = ID_NONE;
    return 0;
}

int16_t SimulatedCard::controller_run(int16_t axis) {
    if (!call("controller_run", axis)) return kBadAxis;
    live(axis).running = true;
    return 0;
}

int16_t SimulatedCard::controller_idle(int16_t axis) {
    if (!call("controller_idle", axis)) return kBadAxis;
    Axis& x = live(axis);
    halt(x);
    x.running = false;
    return 0;
}

int16_t SimulatedCard::enable_amplifier(int16_t axis) {
    if (!call("enable_amplifier", axis)) return kBadAxis;
    live(axis).amp_enable = true;
    return 0;
}

int16_t SimulatedCard::set_e_stop(int16_t axis) {
    if (!call("set_e_stop", axis)) return kBadAxis;
    Axis& x = live(axis);
    const int16_t before = x.state;
    raise(x, E_STOP_EVENT, ID_PC_COMMAND, clock_.tick());
    // An axis already in a graver event is stopped all the same.
    if (before >= E_STOP_EVENT) decelerate(x, x.e_stop_rate, clock_.tick());
    return 0;
}

int16_t SimulatedCard::set_amp_enable(int16_t axis, int16_t state) {
    if (!call("set_amp_enable", axis, {static_cast<double>(state)})) return kBadAxis;
    live(axis).amp_enable = state != 0;
    return 0;
}

int16_t SimulatedCard::set_amp_fault(int16_t axis, int16_t event) {
    return store("set_amp_fault", axis, &Axis::amp_fault_event, event);
}

int16_t SimulatedCard::set_limit_action(int16_t axis, int16_t action, int16_t level) {
    if (!call("set_limit_action", axis, {static_cast<double>(action), static_cast<double>(level)})) return kBadAxis;
    Axis& x = live(axis);
    x.limit_action[0] = action;
    x.limit_action[1] = level;
    return 0;
}

int16_t SimulatedCard::set_home_action(int16_t axis, int16_t action, int16_t level) {
    if (!call("set_home_action", axis, {static_cast<double>(action), static_cast<double>(level)})) return kBadAxis;
    Axis& x = live(axis);
    x.home_action[0] = action;
    x.home_action[1] = level;
    return 0;
}

int16_t SimulatedCard::set_stop_rate(int16_t axis, double rate) {
    return store("set_stop_rate", axis, &Axis::stop_rate, rate);
}

int16_t SimulatedCard::set_e_stop_rate(int16_t axis, double rate) {
    return store("set_e_stop_rate", axis, &Axis::e_stop_rate, rate);
}

int16_t SimulatedCard::set_home(int16_t axis, int16_t event) {
    return store("set_home", axis, &Axis::home_event, event);
}

int16_t SimulatedCard::set_home_level(int16_t axis, int16_t level) {
    return store("set_home_level", axis, &Axis::home_level, level);
}

int16_t SimulatedCard::set_home_index_config(int16_t axis, int16_t config) {
    return store("set_home_index_config", axis, &Axis::home_index_config, config);
}

int16_t SimulatedCard::set_positive_limit(int16_t axis, int16_t event) {
    return store("set_positive_limit", axis, &Axis::pos_limit_event, event);
}

int16_t SimulatedCard::set_negative_limit(int16_t axis, int16_t event) {
    return store("set_negative_limit", axis, &Axis::neg_limit_event, event);
}

int16_t SimulatedCard::set_position(int16_t axis, double counts) {
    if (!call("set_position", axis, {counts})) return kBadAxis;
    Axis& x = live(axis);
    halt(x);
    x.cmd = x.act;
    // With act at 500, setting 0 makes origin -500, and a later start_move to 100 goes to travel
    // 600. The home edge and the limits are compared with travel and so stay in place on the
    // machine.
    x.origin = counts - x.act;
    return 0;
}

int16_t SimulatedCard::dsp_set_stepper(int16_t axis, int16_t flag) {
    if (!call("dsp_set_stepper", axis, {static_cast<double>(flag)})) return kBadAxis;
    live(axis).stepper = flag != 0;
    return 0;
}

int16_t SimulatedCard::dsp_set_closed_loop(int16_t axis, int16_t flag) {
    if (!call("dsp_set_closed_loop", axis, {static_cast<double>(flag)})) return kBadAxis;
    live(axis).closed_loop = flag != 0;
    return 0;
}

int16_t SimulatedCard::v_move(int16_t axis, double velocity, double acceleration) {
    if (!call("v_move", axis, {velocity, acceleration})) return kBadAxis;
    Axis& x = live(axis);
    Profile p;
    p.kind = Profile::Kind::Velocity;
    // The move takes over from the present speed: going from 100 to 300 at 400 lasts 0.5 s. An
    // acceleration of 0 changes the speed at once, and a velocity of 0 brings the axis to rest.
    p.v0 = x.profile.kind == Profile::Kind::Idle ? 0.0 : x.profile.velocity(seconds_since(x.profile, clock_.tick()));
    p.v1 = velocity;
    p.rate = std::fabs(acceleration);
    p.t_reach = p.rate > 0 ? std::fabs(p.v1 - p.v0) / p.rate : 0.0;
    begin(x, p);
    return 0;
}

int16_t SimulatedCard::start_move(int16_t axis, double target, double velocity, double acceleration) {
    return start_s_move_impl("start_move", axis, target, velocity, acceleration, 0, false);
}

int16_t SimulatedCard::start_s_move(int16_t axis, double target, double velocity, double acceleration, double jerk) {
    return start_s_move_impl("start_s_move", axis, target, velocity, acceleration, jerk, true);
}

int16_t SimulatedCard::start_s_move_impl(const char* name, int16_t axis, double target, double velocity,
                                         double acceleration, double jerk, bool with_jerk) {
    const bool ok = with_jerk ? call(name, axis, {target, velocity, acceleration, jerk})
                              : call(name, axis, {target, velocity, acceleration});
    if (!ok) return kBadAxis;
    Axis& x = live(axis);
    Profile p;
    p.kind = Profile::Kind::ToTarget;
    const double to = target - x.origin;
    p.dir = to >= x.cmd ? 1.0 : -1.0;
    p.dist = std::fabs(to - x.cmd);
    const double v = std::fabs(velocity), a = std::fabs(acceleration);
    if (v > 0 && a > 0 && p.dist > 0) {
        p.accel = a;
        // The two ramps together need v * v / a. With v 200 and a 100 that is 400: a distance of
        // 1000 leaves 3 s of cruise, while 100 gives ramps of 1 s and a peak of only 100.
        if (p.dist >= v * v / a) {
            p.ta = v / a;
            p.vpeak = v;
            p.tc = (p.dist - a * p.ta * p.ta) / v;
        } else {
            p.ta = std::sqrt(p.dist / a);
            p.vpeak = a * p.ta;
            p.tc = 0;
        }
        // Averaging over a / jerk seconds makes the acceleration build up at the rate jerk: with a
        // 100 and jerk 50 that takes 2 s, and the move lasts 2 s longer.
        p.smooth = with_jerk && jerk > 0 ? a / std::fabs(jerk) : 0;
    }
    // Without speed or acceleration the command jumps to the target.
    begin(x, p);
    return 0;
}

int16_t SimulatedCard::axis_done(int16_t axis) {
    if (!call("axis_done", axis)) return 0;
    Axis& x = live(axis);
    // An axis stalled far from its target is idle but not in position once its profile has run
    // out: this gives 0 where motion_done gives 1.
    return (x.profile.kind == Profile::Kind::Idle && in_position(x)) ? 1 : 0;
}

int16_t SimulatedCard::motion_done(int16_t axis) {
    if (!call("motion_done", axis)) return 0;
    return live(axis).profile.kind == Profile::Kind::Idle ? 1 : 0;
}

int16_t SimulatedCard::home_switch(int16_t axis) {
    if (!call("home_switch", axis)) return 0;
    return home_input(live(axis));
}

int16_t SimulatedCard::pos_switch(int16_t axis) {
    if (!call("pos_switch", axis)) return 0;
    const Axis& x = live(axis);
    return x.wiring.positive_limit_at && x.act >= *x.wiring.positive_limit_at ? 1 : 0;
}

int16_t SimulatedCard::axis_source(int16_t axis) {
    if (!call("axis_source", axis)) return kBadAxis;
    const Axis& x = live(axis);
    // A forced value replaces only what is reported; raise goes on working with the real state and
    // source.
    return x.forced.source.value_or(x.source);
}

int16_t SimulatedCard::axis_state(int16_t axis) {
    if (!call("axis_state", axis)) return kBadAxis;
    const Axis& x = live(axis);
    return x.forced.state.value_or(x.state);
}

int16_t SimulatedCard::axis_status(int16_t axis) {
    if (!call("axis_status", axis)) return kBadAxis;
    const Axis& x = live(axis);
    if (x.forced.status) return *x.forced.status;
    int16_t s = x.status_error;
    if (x.profile.kind != Profile::Kind::Idle) s |= IN_SEQUENCE | IN_MOTION | FRAMES_LEFT;
    // Only compares act with cmd, so an axis that follows its command shows this bit while moving
    // too.
    if (in_position(x)) s |= IN_POSITION;
    if (x.last_positive) s |= DIRECTION;
    return s;
}

int16_t SimulatedCard::get_position(int16_t axis, double& counts) {
    counts = 0;
    if (!call("get_position", axis)) return kBadAxis;
    const Axis& x = live(axis);
    // A forced position is returned as it stands, without origin; a bad axis leaves the 0 set
    // above.
    counts = x.forced.position.value_or(x.act + x.origin);
    return 0;
}

int16_t SimulatedCard::get_command(int16_t axis, double& counts) {
    counts = 0;
    if (!call("get_command", axis)) return kBadAxis;
    const Axis& x = live(axis);
    counts = x.forced.command.value_or(x.cmd + x.origin);
    return 0;
}

int16_t SimulatedCard::get_error(int16_t axis, double& counts) {
    counts = 0;
    if (!call("get_error", axis)) return kBadAxis;
    const Axis& x = live(axis);
    counts = x.forced.error.value_or(x.cmd - x.act);
    return 0;
}

int16_t SimulatedCard::get_amp_enable(int16_t axis, int16_t& level) {
    level = 0;
    if (!call("get_amp_enable", axis)) return kBadAxis;
    level = live(axis).amp_enable ? 1 : 0;
    return 0;
}

int16_t SimulatedCard::get_amp_fault(int16_t axis, int16_t& level) {
    level = 0;
    if (!call("get_amp_fault", axis)) return kBadAxis;
    // Reports the input itself, whether or not set_amp_fault has tied an event to it.
    level = live(axis).amp_fault_input ? 1 : 0;
    return 0;
}
