#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "areas/DeckText.h"
#include "core/Canvas.h"
#include "core/ControlState.h"
#include "core/Hook.h"
#include "core/PackageRecords.h"
#include "core/Types.h"
#include "devices/Cgantry.h"
#include "setup/HeightTeach.h"
#include "setup/MarkTest.h"
#include "setup/SocketTeach.h"
#include "setup/TeachHand.h"
#include "setup/TeachLabels.h"
#include "setup/TravelTimes.h"
#include "setup/VisionXYTeach.h"

class Machine;

// The teach window's logic (FGantry): the deck labels of every teachable place, the edited
// position of the selected place, jogging, the output switches, saving, the geometry
// calculations. Its automatic functions are headless services beside it (HeightTeach,
// SocketTeach, VisionXYTeach, TravelTimes, MarkTest) that work the window through its TeachHand; the window starts and
// stops them. The Qt window shows the controls held here and forwards its events to the handlers; a handler that a
// change made by the program itself must run is called here explicitly.
class GantryTeach : private TeachHand {
public:
    GantryTeach(Machine& m, Canvas& picture);
    GantryTeach(const GantryTeach&) = delete;
    GantryTeach& operator=(const GantryTeach&) = delete;

    // ---- Controls as the window shows them ----
    using Control = controls::Control;
    using Field = controls::Field;
    using Switch = controls::Switch;
    struct DeckLabel : Control {
        Rgb back{255, 255, 0};
        Rgb fore{255, 0, 0};
        int x = 0, y = 0;  // its upper-left corner, twips on the picture
    };
    // A deck label's size on the picture, twips.
    static constexpr int kLabelWidth = 510, kLabelHeight = 270;

    // One row of the place table, by deck label.
    struct Place {
        const char* caption;
        const char* name;
        int16_t area;  // 0: PARK
        int x, y;      // twips on the picture, where the deck draws nothing for the place
    };
    static const std::array<Place, 38> kPlaces;
    // The deck labels by place (kParkLabel, kTray1Label, ...): indexes of kPlaces.
    using enum teach::PlaceLabel;
    // Deck labels of programmer sites 1..12 (element 0 unused).
    static constexpr std::array<int16_t, 13> kSiteLabels = teach::kSiteLabels;
    static rec::PlaceRecords records_of(int label);
    // Deck label of programmer site 1..24, -1 for none.
    static int site_label(int site);

    std::string caption;
    std::array<DeckLabel, 38> Label1{};
    std::array<Field, 2> Text1{};  // X, Y
    std::array<Field, 3> Text2{};  // Z drop, Z pick, rotation
    Field Text3, Text4;            // crash corner X, Y
    std::array<Field, 2> Text5{};  // drop and pick-up adjustments
    Field Text6, Text7, Text8, Text9;
    std::array<Switch, 3> SSRibbon1{};
    Switch SSRibbon2, SSRibbon3, SSRibbon4, SSRibbon5, SSRibbon6, SSRibbon7, SSRibbon8, SSRibbonqx8;
    Control SSCommand1, SSCommand4, SSCommand5, SSCommand6, SSCommand7, SSCommand8, SSCommand9, SSCommand10,
        SSCommand11, SSCommand12, SSCommand16, SSCommand41;
    std::array<Control, 2> SSCommand3{};   // Save, Help
    std::array<Control, 2> SSCommand15{};  // go to socket 4, Calculate
    Control SSFrame1, SSFrame2_0, SSFrame3, SSFrame4, SSFrame5, SSFrame6, SSFrame8, SSFrame9, Frame2;
    std::array<Control, 2> Label2{};   // picture corners
    std::array<Control, 11> Label3{};  // switch captions
    std::array<Control, 4> Label6{};   // vision offsets and result
    Control Label7, Label8, Label9, Label10;
    std::array<Control, 4> tabs{};  // SSTab1's tabs
    int shown_tab = 0;
    struct Combo {
        std::vector<std::string> items;
        int selected = -1;
    };
    std::array<Combo, 2> Combo3{};

    // ---- Window state ----
    double edit_x = 0, edit_y = 0, edit_z_drop = 0, edit_z_pick = 0, edit_rotation = 0;
    int16_t edit_field = 0;
    double move_target_z = 0, move_target_r = 0;
    bool move_idle = true;
    std::string last_move_area_name;
    Rgb label_back_color{255, 255, 0};
    int16_t selected_site_area = 0;
    bool AutoFuncRunning = false;
    bool socket_teach_stop = false;

    // ---- The function that runs ----
    // What of the window runs a loop that processes window messages. While one runs, the
    // operator's handlers refuse, but Exit where it stops the function (through AutoFuncRunning)
    // and the function's own Stop press; the function's own steps go on.
    enum class Function {
        none,
        move,           // a move to the edited position (selection, jog, switch, go-to)
        pick_and_drop,  // the second right click on a deck label
        heights,        // Z-Axis autom.
        vision_xy,      // X,Y Automatic
        all_sockets,    // All Sockets X-Y-Z auto.
        travel_times,   // Get Movetimes
        mark_test,      // the marking station's test
        geometry,       // a calc of tray, tube or socket geometry
        go_to_vision,   // Go to Vision and the vision window it opens
        mark_position,  // the marking station's move to its mark position
    };
    // The outermost function that runs: a move that one of the others makes is part of it.
    Function running_function() const;
    // Exit acts on the running function (it clears AutoFuncRunning) instead of closing.
    bool exit_stops_function() const;

    // ---- What the window provides ----
    // Re-reads every control; called after each change the logic makes.
    Hook<void()> changed{"GantryTeach.changed", [] {}};
    // Unloads the window (Exit while nothing automatic runs).
    Hook<void()> unload{"GantryTeach.unload", [] {}};
    // True while the teach window is the screen's active window.
    Hook<bool()> is_active{"GantryTeach.is_active", [] { return true; }};
    // Shows the vision service window modally, the teach window parked out of sight.
    Hook<void()> show_vision_window{"GantryTeach.show_vision_window", [] {}};
    // Those of the hooks above and of the inspection's that nobody installed.
    std::vector<std::string> window_hooks_not_installed() const {
        return hooks_not_installed(changed, unload, is_active, show_vision_window, vision_.shown);
    }

    // ---- Handlers ----
    void load();
    void asign_position_ptr(int16_t x, int16_t y, int16_t z_drop, int16_t z_pick, int16_t rotation);
    void Label1_MouseDown(int index, int button);
    void move_to_edit_position();
    void Timer1_Timer();
    void setup_deck_scale();
    void paint();
    void Picture1_MouseDown(double x, double y);
    void Picture1_DblClick();
    void SSCommand2_Click(int index);
    void Text1_KeyDown(int index, int key);
    void Text2_GotFocus(int index);
    void Text2_KeyDown(int index, int key);
    // Switch handlers with the switch's new state; set_* changes the state and runs the
    // handler only when it changes, as a programmatic change of a switch does.
    void SSRibbon1_Click(int index, bool pressed);
    void SSRibbon2_Click(bool pressed);
    void SSRibbon3_Click(bool pressed);
    void SSRibbon4_Click(bool pressed);
    void SSRibbon5_Click(bool pressed);
    void SSRibbon6_Click(bool pressed);
    void SSRibbon7_Click(bool pressed);
    void SSRibbon8_Click(bool pressed);
    void SSRibbonqx8_Click(bool pressed);
    void set_SSRibbon1(int index, bool pressed);
    void set_SSRibbon8(bool pressed);
    void SSCommand3_Click(int index);  // 0 Save, 1 Help
    void SSCommand1_Click();           // Exit
    void SSTab1_Click(int previous_tab);
    void show_tab(int tab);
    // Crash-corner fields: checked and saved on Enter or when the field loses focus.
    void Text3_Commit();
    void Text4_Commit();
    void Text6_Change();
    void Text7_Change();
    void Text8_Change();

    // Automatic height teach: the selected place, then all sockets.
    void SSCommand5_Click();
    void SSCommand12_Click();

    // Vision X/Y teach.
    void SSCommand6_Click();
    vbool vision_correct_position();
    vbool vision_correct_with_opener();
    void SSCommand16_Click();

    // Travel times.
    void SSCommand11_Click();

    // Geometry.
    void SSCommand4_Click();
    void SSCommand8_Click();
    void SSCommand9_Click();
    void SSCommand10_Click();
    void SSCommand15_Click(int index);
    void SSCommand7_Click();

    // Mark position test.
    void SSCommand41_Click();

    // Result of the last move of the window: false when it was refused, paused or timed out.
    bool last_move_arrived() const { return arrived_; }

private:
    // Runs body as function f; the window is told when the running function changes.
    void run_function(Function f, const std::function<void()>& body);
    void end_function();
    // An operator's handler reached while a function runs does nothing.
    bool refused() const { return !functions_.empty(); }

    // The place a function teaches, fixed as it starts.
    struct TaughtPlace {
        int16_t label = 0;
        std::string name;
        std::array<int16_t, 5> records{};
    };
    TaughtPlace selected_place() const;
    bool still_selected(const TaughtPlace& p) const;
    // The saved values of a place.
    TeachPosition saved_values(const TaughtPlace& p) const;

    // ---- TeachHand: what the automatic functions use of the window ----
    void select(int16_t label) override { select_label(label, 1); }
    bool arrived() const override { return arrived_; }
    // The cup may go down at the edited X and Y: not in the crash zone.
    bool may_lower_cup() override;
    TeachPosition edited() const override { return {edit_x, edit_y, edit_z_drop, edit_z_pick, edit_rotation}; }
    void press(TeachSwitch s, bool pressed) override;
    void show(TeachSwitch s, bool pressed) override { switch_of(s).pressed = pressed; }
    Switch& switch_of(TeachSwitch s);
    void teach_height() override { teach_heights(); }
    void teach_xy() override { teach_xy_by_camera(); }
    void answer_own_prompts(bool on) override { auto_answer_ = on; }

    // The handlers' work, which the window's own steps and functions call; the operator's
    // handlers above refuse while a function runs and pass to these otherwise.
    void select_label(int index, int button);
    void cup_switch_click(int index, bool pressed);
    void set_cup_switch(int index, bool pressed);
    void output_switch(Switch& sw, int16_t number, bool pressed);
    void mark_position_switch(bool pressed);
    void switch_tab(int tab);
    void tab_switched(int previous_tab);
    void teach_heights();
    void teach_xy_by_camera();

    const Place& place(int label) const { return kPlaces[static_cast<size_t>(label)]; }
    std::string text(int16_t number);
    int16_t ask(const std::string& question, int16_t style, const std::string& title);
    void notify() {
        if (changed) changed();
    }
    static std::string fmt(double v);
    // A teach run of its own button: pressed while it runs, the button asks it to stop;
    // otherwise the question is asked, and on Yes the run goes, the button captioned as
    // stopping it while it does and with done_caption after.
    void teach_run(Control& button, bool& running, int16_t question, int16_t done_caption,
                   const std::function<void()>& stop, const std::function<void()>& run);
    // Parts of load: the places and switches the machine has, the tray and tube geometry tab,
    // the captions in the operator's language.
    void show_installed_places();
    void fill_geometry_fields();
    void show_texts();
    // Shows the five edit values, "###0.000" or plain.
    void show_edit_values(bool formatted);
    bool inside_limits(double x, double y) const;
    void fill_geometry_tab(int label);
    void down_and_up();
    void save_position();
    // Saves values into the records of place p, after the operator's yes; nothing once the
    // program is to end.
    void save_position(const TaughtPlace& p, const TeachPosition& values);
    void redraw(bool clear, bool with_gantry);
    // Each deck label over its place as the deck picture draws it (the park label at the park
    // position); a place that nothing draws keeps the table's spot.
    void place_labels();
    std::optional<DeckRect> drawn_place(int label) const;
    double* active_cup_value();
    double& cup_value(int index);
    void go_to(double x, double y);
    // A value that a move of the window takes, held at its axis's travel limit: a value beyond
    // one is told and replaced by the limit, which the field then shows (and a save keeps).
    double held_at_limit(Cgantry::Axis a, double value, Field& shown);
    void changenewpackage();
    // Takes the counts of tray 4 from their fields; false, with the operator told, when one is
    // no count.
    bool set_tray4_counts_from_fields();
    void marker_switch(Switch& sw, int16_t label_output, int16_t shuttle_output, bool pressed);
    void io(int16_t number, bool on);
    void wait(int32_t ms);
    void pick_up(bool pressed) { show_and_run_ribbon1(1, pressed); }
    void drop_off(bool pressed) { show_and_run_ribbon1(0, pressed); }
    void show_and_run_ribbon1(int index, bool pressed);
    vbool vision_correct(bool with_opener);
    void show_inspection(const VisionOffsets& found);
    bool trays_used();
    bool tubes_used();
    bool variant_a() const;
    int16_t pitch(double delta, double n, int16_t fallback);
    bool set_tray_counts_from_fields();
    // A tray given another size drops the chips it holds: refused, with the operator told, while
    // one of trays first..last that would change holds a chip, or while a kept lot is not on the
    // deck (its image would no longer fit). rows and columns as each tray would take them.
    bool tray_size_refused(int first, int last, int16_t rows, int16_t columns);
    // The count typed into a field (rows, columns, lanes, chips); empty, with the operator told,
    // when it is no count from 0 to 32767 that the areas can hold.
    std::optional<int16_t> typed_count(const Field& field);
    // Tells the operator that a typed number lies outside what it may be and is not taken.
    void refuse_number(const std::string& typed, const std::string& lowest, const std::string& highest);
    void crash_commit(Field& field, bool is_x);
    void vision_error();

    Machine& m;
    Canvas& Picture1;
    bool arrived_ = true;
    bool socket_teach_running_ = false;
    bool travel_running_ = false;
    // Set while the automatic socket teach lets its own confirmations answer themselves.
    bool auto_answer_ = false;
    // The functions running, outermost first.
    std::vector<Function> functions_;

    HeightTeach heights_{m, *this, AutoFuncRunning};
    SocketTeach sockets_{m, *this, heights_, AutoFuncRunning};
    VisionXYTeach vision_{m, *this};
    TravelTimes travel_{m, *this, AutoFuncRunning};
    MarkTest mark_{m, *this, Picture1, AutoFuncRunning};
};
