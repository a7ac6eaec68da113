#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/ControlState.h"
#include "core/Hook.h"
#include "core/Types.h"

struct MachineStations;

// The marker service window's logic (FLaser): homes the transfer shuttle, moves it to its
// taught positions, jogs and re-teaches them and saves them into the package, switches the
// cups' vacuum and blow-off, tests the marker and shows the shuttle's and marker's state. The
// Qt window shows the controls held here and forwards its events. While one of its functions
// (a move, the homing, a marker test or exchange) runs, every other command is refused; the
// loops among them end at the program's end.
class ShuttleService {
public:
    explicit ShuttleService(MachineStations& m);
    ShuttleService(const ShuttleService&) = delete;
    ShuttleService& operator=(const ShuttleService&) = delete;

    using Control = controls::Control;
    using Field = controls::Field;
    using Switch = controls::Switch;

    // The positions, by their fields Text3(0) to Text3(3); the label sensor has no field.
    enum Position : int16_t {
        kCup2GetChip = 0,
        kCup1Mark = 1,
        kCup2Mark = 2,
        kCup2SendChip = 3,
        kLabelSensor = 4,
    };

    std::string caption;
    Field Text1;                   // home sensor
    std::array<Field, 8> Text6{};  // shuttle axis status lines
    std::array<Field, 4> Text3{};  // positions
    std::array<Control, 8> Label4{};
    Switch SSRibbon6, SSRibbon7, SSRibbon1, SSRibbon2;  // cup 1 vacuum, cup 2 vacuum, cup 1 and 2 blow-off
    Control SSFrame1, SSFrame3, SSCommand9, SSCommand2, SSFrame2, Label1, Label2, Label3, SSCommand7, SSCommand4;
    Field Text4, Text5, Text7, Text2, Text8;
    Control Frame1, SSCommand10, SSCommand11, Command2;
    Control SSCommand6, SSCommand5, SSCommand3, SSCommand1;
    std::array<Control, 3> tabs{};
    int tabs_per_row = 3;
    std::array<std::array<std::string, 2>, 7> Grid1{};
    bool Timer1 = false;

    vbool& FormIsActive;
    int16_t selected_position = kLabelSensor;

    // Re-reads every control; called after each change.
    Hook<void()> changed{"ShuttleService.changed", [] {}};
    std::vector<std::string> window_hooks_not_installed() const { return hooks_not_installed(changed); }

    void load();
    void unload();
    void Command1_Click(int index);
    void SSCommand8_Click(int index);
    void SSCommand9_Click();
    // The cup switches: 53 cup-1 vacuum (SSRibbon6), 54 cup-2 vacuum (SSRibbon7), 55 cup-1
    // blow-off (SSRibbon1), 57 cup-2 blow-off (SSRibbon2).
    void SSRibbon6_Click(bool pressed);
    void SSRibbon7_Click(bool pressed);
    void SSRibbon1_Click(bool pressed);
    void SSRibbon2_Click(bool pressed);
    void SSCommand2_Click();  // home
    void SSCommand5_Click();  // save
    void SSCommand6_Click();  // cycle
    void SSCommand4_Click();  // marker test
    void SSCommand7_Click();  // load task
    void Command2_Click();    // print/apply
    void Text5_Change();
    void SSCommand10_Click();
    void SSCommand11_Click();
    void SSCommand3_Click();  // help
    void Timer1_Timer();

    // A function of the window runs.
    bool busy() const { return busy_; }

    // Loops that wait on the shuttle or the marker end after this long.
    static constexpr int32_t kLoopLimitMs = 120000;
    static constexpr int32_t kHelpTopic = 200;

    // The Print/Apply and Busy lamps (Shape1/Shape2 and Shape3/Shape4) as the marker's driver
    // last showed them; off for a marker that shows none.
    bool print_apply_lamp() const;
    bool busy_lamp() const;

    // The position shown in field i (a Position other than kLabelSensor), inches.
    double position(int index) const;

private:
    void go_to(int index);
    void set_position(int index, double v);
    void switch_output(Switch& sw, int16_t output, bool pressed);
    void show_axis_status();
    void homing_failed();
    std::string text(int16_t number);
    void notify() {
        if (changed) changed();
    }

    MachineStations& m;
    bool busy_ = false;
};
