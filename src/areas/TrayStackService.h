#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/Hook.h"
#include "platform/Pump.h"

class CTrayUnLoader;
struct MachineAreas;
class TrayLift;

// What the two tray-stack service windows share, without the windows: the lift's home sensor
// and homing with its diagnostics, the three taught positions with the jog steps, the unit's
// outputs, the cycles run by hand, Save into the package file, and the unloader's values.
// While a homing, a move or a cycle runs (busy) every other command is refused, and each of
// them ends at the program's end.
class TrayStackService {
public:
    // The unit's particulars.
    struct Unit {
        const char* window_name;
        int16_t caption_text;
        int16_t axis;
        int32_t help_topic;
        std::array<int16_t, 3> records;  // park, hold, lift-up
        int16_t unit_text;               // name of the unit in the homing error
        int16_t homing_error_title;      // 0: a single blank
        bool unloader;                   // the unloader's lift, else the loader's
    };

    TrayStackService(MachineAreas& m, const Unit& unit);
    ~TrayStackService();
    TrayStackService(const TrayStackService&) = delete;
    TrayStackService& operator=(const TrayStackService&) = delete;

    // The position the jog buttons teach (0 park, 1 hold, 2 lift-up) and its record.
    int16_t SelectedPosition = 2;
    int16_t SelectedRecord = 0;

    // Jog steps 0 to 5, inches.
    static constexpr std::array<double, 6> kJogSteps{0.1, 0.01, 0.001, -0.001, -0.01, -0.1};
    // A homing that has not ended by then is taken for a fault: the lift is stopped.
    static constexpr int32_t kHomingLimitMs = 120000;
    int32_t homing_limit_ms = kHomingLimitMs;

    MachineTimer Timer1;

    // The shown texts: the home sensor, the card's eight lines and the three positions.
    std::string sensor_text;
    std::array<std::string, 8> line_texts{};
    std::array<std::string, 3> position_texts{};
    // The sensor or the lines changed.
    Hook<void()> changed{"TrayStackService.changed", [] {}};
    std::vector<std::string> window_hooks_not_installed() const { return hooks_not_installed(changed); }

    const Unit& unit() const { return unit_; }
    // The unit's lift, or nullptr while the machine objects do not exist.
    TrayLift* lift();
    CTrayUnLoader* unloader();
    std::string text(int16_t number);

    // Window load: main air checked, the timer on, the positions read.
    void load();
    // Window unload: the timer stops, help closes.
    void unload();
    bool loaded() const { return loaded_; }
    // A homing, a move of the lift or a cycle runs.
    bool busy() const { return busy_; }
    void show_help();

    void home();
    // Selecting a position moves the lift there; false when nothing was done.
    bool select_position(int index);
    // The jog teaches the selected position at once; the package file changes only on Save.
    bool jog(int index);
    // An output switch of the unit: pressed is on. False when nothing was switched.
    bool switch_output(int16_t output, bool pressed);

    // A value Save writes into its record, as typed.
    struct Saved {
        std::string text;
        int16_t record;
    };
    // After the operator's yes, the three positions and the further values into their records
    // and the package file; nothing is written when one of them does not fit a record.
    void save(const std::array<std::string, 3>& positions, const std::vector<Saved>& more);

    // Runs a polled cycle by hand until it ends; the other commands wait meanwhile.
    void run_cycle(const std::function<int16_t()>& step, const std::function<bool()>& ended = {});
    // The loader's exchange and the unloader's stacking, each to its end.
    void run_loader_exchange();
    void run_unloader_stacking();
    // The unloader's stacking and its stack emptied by hand; false when nothing was run.
    bool run_unloader();
    bool remove_stack();

    // The unloader's values: outside their ranges they are ignored.
    void thickness_typed(const std::string& text);
    void max_trays_typed(const std::string& text);
    void stack_count_entered(const std::string& text);
    std::string thickness_text();
    std::string max_trays_text();
    std::string stack_count_text();

private:
    double position(int index);
    void set_position(int index, double inches);
    void show_position(int index);
    void timer_tick();
    void tell();

    MachineAreas& m;
    Unit unit_;
    bool loaded_ = false;
    bool busy_ = false;
    std::vector<std::string> lines_;
};
