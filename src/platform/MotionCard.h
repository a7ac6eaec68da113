#pragma once
#include <cstdint>
#include <memory>
#include <string>

class Clock;

// The motion-controller card's library: eight axes, positions in counts, speeds in counts/s,
// accelerations in counts/s^2. Every call answers a 16-bit code, 0 for success.
class MotionCard {
public:
    static constexpr int16_t kAxes = 8;
    static constexpr uint16_t kAddress = 0x300;
    // What error_msg fills: a buffer of this many characters, used whole by its readers.
    static constexpr size_t kMessageSize = 150;

    // Events an axis can be in (axis_state) and that inputs can be armed with.
    enum Event : int16_t { NO_EVENT = 0, NEW_FRAME = 2, STOP_EVENT = 8, E_STOP_EVENT = 10, ABORT_EVENT = 14 };
    // Causes of the last event (axis_source).
    enum Source : int16_t {
        ID_NONE = 0,
        ID_HOME_SWITCH = 1,
        ID_POS_LIMIT = 2,
        ID_NEG_LIMIT = 3,
        ID_AMP_FAULT = 4,
        ID_A_LIMIT = 5,
        ID_V_LIMIT = 6,
        ID_X_NEG_LIMIT = 7,
        ID_X_POS_LIMIT = 8,
        ID_ERROR_LIMIT = 9,
        ID_PC_COMMAND = 10,
        ID_OUT_OF_FRAMES = 11,
    };
    // Bits of axis_status.
    static constexpr int16_t kStatusError = 0x0F;
    static constexpr int16_t IN_SEQUENCE = 0x10;
    static constexpr int16_t IN_POSITION = 0x20;
    static constexpr int16_t IN_MOTION = 0x40;
    static constexpr int16_t DIRECTION = 0x80;
    static constexpr int16_t FRAMES_LEFT = 0x100;

    // Codes the library answers besides 0.
    static constexpr int16_t kNotFound = 1;       // no card at the address
    static constexpr int16_t kBadAxis = 3;        // axis outside 0..7
    static constexpr int16_t kFunctionError = 4;  // the card refused the call

    virtual ~MotionCard() = default;

    virtual int16_t dsp_init(int16_t address) = 0;
    virtual int16_t _dsp_error() = 0;
    virtual int16_t error_msg(int16_t code, std::string& buffer) = 0;

    virtual int16_t clear_status(int16_t axis) = 0;
    virtual int16_t controller_run(int16_t axis) = 0;
    virtual int16_t controller_idle(int16_t axis) = 0;
    virtual int16_t enable_amplifier(int16_t axis) = 0;
    virtual int16_t set_e_stop(int16_t axis) = 0;
    virtual int16_t set_amp_enable(int16_t axis, int16_t state) = 0;
    virtual int16_t set_amp_fault(int16_t axis, int16_t event) = 0;
    virtual int16_t set_limit_action(int16_t axis, int16_t action, int16_t level) = 0;
    virtual int16_t set_home_action(int16_t axis, int16_t action, int16_t level) = 0;
    virtual int16_t set_stop_rate(int16_t axis, double rate) = 0;
    virtual int16_t set_e_stop_rate(int16_t axis, double rate) = 0;
    virtual int16_t set_home(int16_t axis, int16_t event) = 0;
    virtual int16_t set_home_level(int16_t axis, int16_t level) = 0;
    virtual int16_t set_home_index_config(int16_t axis, int16_t config) = 0;
    virtual int16_t set_positive_limit(int16_t axis, int16_t event) = 0;
    virtual int16_t set_negative_limit(int16_t axis, int16_t event) = 0;
    virtual int16_t set_position(int16_t axis, double counts) = 0;
    virtual int16_t dsp_set_stepper(int16_t axis, int16_t flag) = 0;
    virtual int16_t dsp_set_closed_loop(int16_t axis, int16_t flag) = 0;

    virtual int16_t v_move(int16_t axis, double velocity, double acceleration) = 0;
    virtual int16_t start_move(int16_t axis, double target, double velocity, double acceleration) = 0;
    virtual int16_t start_s_move(int16_t axis, double target, double velocity, double acceleration, double jerk) = 0;

    virtual int16_t axis_done(int16_t axis) = 0;
    virtual int16_t motion_done(int16_t axis) = 0;
    virtual int16_t home_switch(int16_t axis) = 0;
    virtual int16_t pos_switch(int16_t axis) = 0;
    virtual int16_t axis_source(int16_t axis) = 0;
    virtual int16_t axis_state(int16_t axis) = 0;
    virtual int16_t axis_status(int16_t axis) = 0;
    virtual int16_t get_position(int16_t axis, double& counts) = 0;
    virtual int16_t get_command(int16_t axis, double& counts) = 0;
    virtual int16_t get_error(int16_t axis, double& counts) = 0;
    virtual int16_t get_amp_enable(int16_t axis, int16_t& level) = 0;
    virtual int16_t get_amp_fault(int16_t axis, int16_t& level) = 0;

    // The library's message text of a code, without the buffer's padding.
    static std::string message_text(int16_t code);
    static bool valid_axis(int16_t axis) { return axis >= 0 && axis < kAxes; }

    // The backend named by a start-up choice: "hardware" (the default; no card library exists
    // on this system, so no card answers) or "sim" with optional faults after a colon,
    // separated by commas: "init=N" (dsp_init answers N), "stall=AXIS",
    // "error-limit=AXIS" (the axis's next motion ends in an error limit).
    // Null with a reason in error when the choice is not understood.
    static std::unique_ptr<MotionCard> make(const std::string& choice, const Clock& clock, std::string& error);
};

// No card in the machine: every call is accepted and answers 0, except dsp_init, which
// reports that no card was found. Out-parameters read 0.
class NoMotionCard final : public MotionCard {
public:
    int16_t dsp_init(int16_t) override { return kNotFound; }
    int16_t _dsp_error() override { return 0; }
    int16_t error_msg(int16_t code, std::string& buffer) override;

    int16_t clear_status(int16_t) override { return 0; }
    int16_t controller_run(int16_t) override { return 0; }
    int16_t controller_idle(int16_t) override { return 0; }
    int16_t enable_amplifier(int16_t) override { return 0; }
    int16_t set_e_stop(int16_t) override { return 0; }
    int16_t set_amp_enable(int16_t, int16_t) override { return 0; }
    int16_t set_amp_fault(int16_t, int16_t) override { return 0; }
    int16_t set_limit_action(int16_t, int16_t, int16_t) override { return 0; }
    int16_t set_home_action(int16_t, int16_t, int16_t) override { return 0; }
    int16_t set_stop_rate(int16_t, double) override { return 0; }
    int16_t set_e_stop_rate(int16_t, double) override { return 0; }
    int16_t set_home(int16_t, int16_t) override { return 0; }
    int16_t set_home_level(int16_t, int16_t) override { return 0; }
    int16_t set_home_index_config(int16_t, int16_t) override { return 0; }
    int16_t set_positive_limit(int16_t, int16_t) override { return 0; }
    int16_t set_negative_limit(int16_t, int16_t) override { return 0; }
    int16_t set_position(int16_t, double) override { return 0; }
    int16_t dsp_set_stepper(int16_t, int16_t) override { return 0; }
    int16_t dsp_set_closed_loop(int16_t, int16_t) override { return 0; }
    int16_t v_move(int16_t, double, double) override { return 0; }
    int16_t start_move(int16_t, double, double, double) override { return 0; }
    int16_t start_s_move(int16_t, double, double, double, double) override { return 0; }
    int16_t axis_done(int16_t) override { return 0; }
    int16_t motion_done(int16_t) override { return 0; }
    int16_t home_switch(int16_t) override { return 0; }
    int16_t pos_switch(int16_t) override { return 0; }
    int16_t axis_source(int16_t) override { return 0; }
    int16_t axis_state(int16_t) override { return 0; }
    int16_t axis_status(int16_t) override { return 0; }
    int16_t get_position(int16_t, double& c) override {
        c = 0;
        return 0;
    }
    int16_t get_command(int16_t, double& c) override {
        c = 0;
        return 0;
    }
    int16_t get_error(int16_t, double& c) override {
        c = 0;
        return 0;
    }
    int16_t get_amp_enable(int16_t, int16_t& l) override {
        l = 0;
        return 0;
    }
    int16_t get_amp_fault(int16_t, int16_t& l) override {
        l = 0;
        return 0;
    }
};
