#pragma once
#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/MotionCard.h"

class Clock;

// A model of the motion card for tests and demonstrations. Each axis has a commanded and an
// actual position in counts that move over the clock: trapezoidal and s-curve moves to a
// target, constant-velocity moves that run until an armed input stops them. The home and
// limit inputs are switched by the axis's own position, as the machine's wiring places the
// sensors. Faults can be injected, and a test can have every call recorded with its arguments.
class SimulatedCard final : public MotionCard {
public:
    explicit SimulatedCard(const Clock& clock);

    // One call as the program made it; out-parameters are not recorded.
    struct Call {
        std::string name;
        int16_t axis = -1;         // -1 for calls without an axis
        std::vector<double> args;  // the arguments after the axis
        int32_t tick = 0;
    };
    std::vector<Call> calls;
    // Keeps calls; for tests. The card the program runs on records nothing.
    bool recording = true;
    // The calls of that name (of that axis unless -1), in order.
    std::vector<Call> calls_of(std::string_view name, int16_t axis = -1) const;
    // Names of the calls of an axis that change something (queries left out), in order.
    std::vector<std::string> commands_of(int16_t axis) const;
    void forget_calls() { calls.clear(); }

    // Where the sensors sit, in counts of the axis's travel from where it stood at power-up
    // (setting the position on the card moves none of them).
    struct Wiring {
        int16_t home_side = 1;  // +1: the home sensor is on at and above home_edge; -1: at and
                                // below it; 0: no home sensor
        double home_edge = 1000;
        int16_t home_on_level = 1;                // what home_switch reads on the sensor
        std::optional<double> positive_limit_at;  // pos_switch reads 1 at and above
        std::optional<double> negative_limit_at;  // the negative limit is on at and below
    };
    Wiring& wiring(int16_t axis) { return axes_.at(static_cast<size_t>(axis)).wiring; }

    // Faults.
    int16_t dsp_init_result = 0;
    // The motor stops following its command: the actual position stays where it is.
    void stall(int16_t axis, bool on);
    // A following error above this many counts aborts the axis with an error limit; 0: none.
    void set_error_limit(int16_t axis, double counts) { at(axis).error_limit = counts; }
    // The motion after the next `motions_before` motions of the axis ends in an error limit
    // once it has run for after_ms.
    void error_limit_on_motion(int16_t axis, int motions_before = 0, int32_t after_ms = 0);
    void set_amp_fault_input(int16_t axis, bool high) { at(axis).amp_fault_input = high; }
    void set_status_error(int16_t axis, int16_t code) { at(axis).status_error = code & kStatusError; }
    // Answers forced regardless of the axis's state, for the diagnostics.
    struct Forced {
        std::optional<int16_t> source, state, status;
        std::optional<double> position, command, error;
    };
    Forced& force(int16_t axis) { return at(axis).forced; }

    // Looking at an axis (its state brought up to the present tick first).
    double actual(int16_t axis);   // counts as get_position reports them
    double command(int16_t axis);  // counts as get_command reports them
    double travel(int16_t axis);   // actual counts in the wiring's frame
    bool moving(int16_t axis);
    double velocity(int16_t axis);  // counts/s of the command
    double stop_rate(int16_t axis) { return at(axis).stop_rate; }
    double e_stop_rate(int16_t axis) { return at(axis).e_stop_rate; }
    int16_t home_event(int16_t axis) { return at(axis).home_event; }
    int16_t home_level(int16_t axis) { return at(axis).home_level; }
    bool amp_enabled(int16_t axis) { return at(axis).amp_enable; }
    bool controller_running(int16_t axis) { return at(axis).running; }
    bool stepper(int16_t axis) { return at(axis).stepper; }

    // The library.
    int16_t dsp_init(int16_t address) override;
    int16_t _dsp_error() override;
    int16_t error_msg(int16_t code, std::string& buffer) override;

    int16_t clear_status(int16_t axis) override;
    int16_t controller_run(int16_t axis) override;
    int16_t controller_idle(int16_t axis) override;
    int16_t enable_amplifier(int16_t axis) override;
    int16_t set_e_stop(int16_t axis) override;
    int16_t set_amp_enable(int16_t axis, int16_t state) override;
    int16_t set_amp_fault(int16_t axis, int16_t event) override;
    int16_t set_limit_action(int16_t axis, int16_t action, int16_t level) override;
    int16_t set_home_action(int16_t axis, int16_t action, int16_t level) override;
    int16_t set_stop_rate(int16_t axis, double rate) override;
    int16_t set_e_stop_rate(int16_t axis, double rate) override;
    int16_t set_home(int16_t axis, int16_t event) override;
    int16_t set_home_level(int16_t axis, int16_t level) override;
    int16_t set_home_index_config(int16_t axis, int16_t config) override;
    int16_t set_positive_limit(int16_t axis, int16_t event) override;
    int16_t set_negative_limit(int16_t axis, int16_t event) override;
    int16_t set_position(int16_t axis, double counts) override;
    int16_t dsp_set_stepper(int16_t axis, int16_t flag) override;
    int16_t dsp_set_closed_loop(int16_t axis, int16_t flag) override;

    int16_t v_move(int16_t axis, double velocity, double acceleration) override;
    int16_t start_move(int16_t axis, double target, double velocity, double acceleration) override;
    int16_t start_s_move(int16_t axis, double target, double velocity, double acceleration, double jerk) override;

    int16_t axis_done(int16_t axis) override;
    int16_t motion_done(int16_t axis) override;
    int16_t home_switch(int16_t axis) override;
    int16_t pos_switch(int16_t axis) override;
    int16_t axis_source(int16_t axis) override;
    int16_t axis_state(int16_t axis) override;
    int16_t axis_status(int16_t axis) override;
    int16_t get_position(int16_t axis, double& counts) override;
    int16_t get_command(int16_t axis, double& counts) override;
    int16_t get_error(int16_t axis, double& counts) override;
    int16_t get_amp_enable(int16_t axis, int16_t& level) override;
    int16_t get_amp_fault(int16_t axis, int16_t& level) override;

    // Counts within which a stopped axis counts as in position.
    static constexpr double kInPositionWindow = 1.0;

private:
    // The command's path from its start: a move to a target (trapezoid, smoothed into an
    // s-curve by a moving average), or a change of velocity that then holds.
    struct Profile {
        enum class Kind { Idle, ToTarget, Velocity } kind = Kind::Idle;
        int32_t start = 0;
        double from = 0;
        // ToTarget
        double dir = 1, dist = 0, accel = 0, ta = 0, tc = 0, vpeak = 0, smooth = 0;
        // Velocity
        double v0 = 0, v1 = 0, rate = 0, t_reach = 0;

        double offset(double t) const;
        double velocity(double t) const;
        bool ended(double t) const;
        double trap(double t) const;
        double trap_v(double t) const;
        double trap_integral(double t) const;
    };

    struct Axis {
        Wiring wiring;
        double cmd = 0, act = 0;  // in the wiring's frame
        double origin = 0;        // reported counts = frame counts + origin
        int32_t last = 0;         // tick the state was brought to
        Profile profile;
        bool stalled = false;
        bool last_positive = true;

        int16_t state = NO_EVENT, source = ID_NONE;
        int16_t home_event = NO_EVENT, home_level = 0;
        int16_t pos_limit_event = NO_EVENT, neg_limit_event = NO_EVENT, amp_fault_event = NO_EVENT;
        double stop_rate = 0, e_stop_rate = 0;
        bool amp_enable = false, amp_fault_input = false, running = true;
        bool stepper = false, closed_loop = true;
        double error_limit = 0;
        int inject_countdown = -1;
        int32_t inject_after_ms = 0;
        bool inject_active = false;
        int16_t status_error = 0;
        int16_t limit_action[2]{}, home_action[2]{}, home_index_config = 0;
        Forced forced;
    };

    Axis& at(int16_t axis) { return axes_.at(static_cast<size_t>(axis)); }
    // Records the call; false (and the caller answers kBadAxis) for an axis off the card.
    bool call(const char* name, int16_t axis, std::initializer_list<double> args = {});
    void record(const char* name, int16_t axis, std::initializer_list<double> args);
    // A setter that only records the call and keeps its one value on the axis.
    template <typename T>
    int16_t store(const char* name, int16_t axis, T Axis::*field, T value) {
        if (!call(name, axis, {static_cast<double>(value)})) return kBadAxis;
        live(axis).*field = value;
        return 0;
    }
    Axis& live(int16_t axis);  // brought up to the present tick
    void advance(Axis& x);
    void follow(Axis& x, int32_t tick);
    void check_events(Axis& x, int32_t tick);
    void raise(Axis& x, int16_t event, int16_t source, int32_t tick);
    void decelerate(Axis& x, double rate, int32_t tick);
    void halt(Axis& x);
    void begin(Axis& x, Profile p);
    int16_t start_s_move_impl(const char* name, int16_t axis, double target, double velocity, double acceleration,
                              double jerk, bool with_jerk);
    bool watching(const Axis& x) const;
    int16_t home_input(const Axis& x) const;
    bool in_position(const Axis& x) const;
    double seconds_since(const Profile& p, int32_t tick) const;

    const Clock& clock_;
    std::array<Axis, kAxes> axes_{};
    int16_t last_error_ = 0;
};
