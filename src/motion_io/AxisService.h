#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Hook.h"
#include "core/Types.h"
#include "platform/Pump.h"

class Cservor;
struct MachineMotionIo;

// The axis service window without its window: tests the gantry's four axes one at a time.
// Its homing and move loops run until they end, passing the machine's pending events on every
// pass, so a stop, a close or a shutdown asked for meanwhile is seen by the loop. While a loop
// runs (busy) only the stop and the close act: every other command is refused, so that nothing
// changes the axis, its power or its target under the loop. What the window shows is kept here
// as text; `changed` tells the window to show it again.
class AxisService {
public:
    explicit AxisService(MachineMotionIo& m);
    ~AxisService();
    AxisService(const AxisService&) = delete;
    AxisService& operator=(const AxisService&) = delete;

    // The wait of an axis that has no completion time of its own.
    static constexpr int32_t kLongestMoveMs = 16000;
    // Steps of the spin buttons 0 to 3.
    static constexpr std::array<double, 4> kSteps{0.001, 0.01, 0.1, 1.0};
    static constexpr int kHelpTopic = 40;
    static constexpr int32_t kTimerMs = 100;

    Cservor* selected_servo = nullptr;
    int16_t selected_axis = 0;
    double move_target = 0;
    vbool stop_requested = VB_FALSE;
    std::array<int16_t, 9> homed_here{};

    // The shown texts: the target field, the current position, the card's eight lines and
    // the sensor line of the selected axis.
    std::string target_text;
    std::string position_text;
    std::array<std::string, 8> line_texts{};
    std::string sensor_text;
    Hook<void()> changed{"AxisService.changed", [] {}};
    std::vector<std::string> window_hooks_not_installed() const { return hooks_not_installed(changed); }

    // Window load: every amplifier off, Z selected, the target 0, main air checked.
    void load(int32_t window_handle);
    // Window unload: the timer stops, help closes.
    void unload();
    bool loaded() const { return loaded_; }
    // A homing or move loop runs.
    bool busy() const { return busy_; }
    // Moves are for service mode only; homing is always offered.
    bool moves_allowed() const;
    // The servo power reads on.
    bool power_on() const;

    // Axis by its place in the window: X, Y, Z1, R1.
    void select_axis(int index);
    void set_target_text(const std::string& text);
    void power(bool pressed);
    void home();
    void move();
    // Moves between the target and the position shown at the start, until stopped; only for
    // an axis homed in this window.
    void back_and_forth();
    // Starts a move to the target and waits for it, showing the card's lines; an axis that
    // has not finished within its completion time is stopped and reported.
    void begin_move_and_wait();
    void stop() { stop_requested = VB_TRUE; }
    void spin(int index, int direction);
    void show_help();
    // The close button: any loop stops, then the window unloads.
    void close();

private:
    void move_loop(Cservor& axis, int16_t card_axis);
    void take_target(const std::string& text);
    void timer_tick();
    // Line 0 into the position and the lines, each shown with the pattern when it is a number.
    void show_status(int16_t card_axis, const char* pattern);
    void show_position(Cservor& axis, const char* pattern);
    // The program ends: every loop ends at its next pass, cut short.
    bool shutting_down() const;
    void tell();

    MachineMotionIo& m;
    MachineTimer timer_;
    bool loaded_ = false;
    bool busy_ = false;  // a homing or move loop runs
    std::vector<std::string> lines_;
};
