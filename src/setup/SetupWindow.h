#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/ControlState.h"
#include "core/Hook.h"
#include "core/Types.h"
#include "platform/Pump.h"
#include "programmers/ProgrammerService.h"

class FormPlace;
class Machine;

// The set-up window's logic: between the start window and the run it loads the job's settings
// and package, shows the job, the programmers' sockets and the roles of the places, takes the
// operator's options and opens the run, the teach window and the service menu. The Qt window
// Fsetup shows its state after every event; tests drive it headless.
class SetupWindow {
public:
    explicit SetupWindow(Machine& m) : m(m) {}
    SetupWindow(const SetupWindow&) = delete;
    SetupWindow& operator=(const SetupWindow&) = delete;

    // ---- Load, job display, actions and the serial port host ---------------------------------

    ~SetupWindow();

    static constexpr int32_t kHelpTopic = 20;
    static constexpr int32_t kDefaultTimerMs = 200;
    // The fixed texts of the window.
    static constexpr const char* kProgramName = "Orvel";
    static constexpr const char* kWrongPassword = "Please Enter Your Correct Pass Word First!!";
    static constexpr const char* kSettingsChanged = "Jobsettings changed";
    static constexpr const char* kSettingsSaved = "Jobsettings saved";
    static constexpr const char* kSettingsRestored = "Previous Jobsettings restored";
    static constexpr const char* kSettingsNotFound = "Previous Jobsettings not found";
    static constexpr const char* kComPortErrorTitle = "Open Com Port Error";
    static constexpr const char* kComSettings = "9600,N,8,1";
    static constexpr int16_t kComPort = 2;
    static constexpr int16_t kJobTestSeconds = 4;

    // What one control shows, by its control name ("Text1(3)", "SSRibbon1", "SSCommand1(0)").
    // Only what the logic has set is shown; the rest stays as the window made it.
    // The programmer panels, roles and option switches are not among them: they are `panels`.
    using Control = controls::Rule;
    std::map<std::string, Control> controls;
    Control& control(const std::string& name) { return controls[name]; }
    // Text of a control; empty when none was set.
    std::string text_of(const std::string& name) const;

    // The main tab strip SSTab1 (tabs 0 to 4) and the programmer panels' SSTab2.
    struct Tab {
        std::string caption;
        bool visible = true;
        bool enabled = true;
    };
    std::array<Tab, 5> SSTab1_tabs{};
    int16_t SSTab1_tab = 0;  // the tab shown
    int16_t SSTab1_tabs_per_row = 3;

    std::string caption;
    std::string status_message;  // StatusBar1 panel 1
    std::string version;         // StatusBar1 panel 2
    // File1: the package files of the package folder, and that folder.
    std::vector<std::string> File1;
    std::string File1_path;
    // The window is to close (Exit, a package that could not be read at load).
    bool unload_requested = false;

    // Window state (the selection, the role names and the status timer are with the panels).
    bool settings_changed = false;
    bool package_family_changed = false;
    std::string message_text;
    std::array<std::string, 3> source_names{};
    bool job_display_busy = false;
    int16_t keyboard_field = 0;  // Text1 field last opened in the keyboard
    std::string typed_password;
    // The serial port was opened by this window's load, so its Exit closes it.
    bool port_opened_here = false;
    bool loaded = false;

    // Installed by the window. The window's handle (help owner, keyboard target) and its place
    // (parked while the service menu is open); the modal shows of the on-screen keyboard and the
    // service menu; the platform's standard message box (OK only, titled with kProgramName).
    int32_t window_handle = 0;
    FormPlace* place = nullptr;
    Hook<void()> show_keyboard{"SetupWindow.show_keyboard", [] {}};
    Hook<void()> show_service_menu{"SetupWindow.show_service_menu", [] {}};
    Hook<void(const std::string& text)> standard_message{"SetupWindow.standard_message", [](const std::string&) {}};
    // Shows the controls as they stand now, before the handler returns (Exit's disabled buttons
    // must show before the shutdown's waits let the operator at the window again).
    Hook<void()> show_controls_now{"SetupWindow.show_controls_now", [] {}};
    // Those of the window's hooks (these and the panels' below) that the open window has not
    // installed.
    std::vector<std::string> window_hooks_not_installed() const {
        return hooks_not_installed(show_keyboard, show_service_menu, standard_message, show_controls_now, ask_password,
                                   is_active, panels_changed);
    }

    // Window events.
    void load();
    void activate();
    void deactivate();
    void unload();
    // Refreshes the job fields and the options the configuration allows.
    void show_job_settings();
    // Reloads the job's package and creates every machine object again (the teach window
    // calls it through m.setup.changenewpackage).
    void changenewpackage();
    void File1_Click(const std::string& file_name);
    // File1 := the "*.txt" files of the package folder, read again from disk.
    void read_package_list();
    // The serial port for the serial marker systems.
    void Init_MSComm1();
    void De_Init_MSComm1();
    // Copies the configuration answers into run.cached_options.
    void cache_machine_options();
    // Exit (0), System (1), Run (3).
    void SSCommand1_Click(int16_t index);
    // "Just Marking": value true when the switch went down.
    void SSRibbon1_Click(bool value);
    // The password (1) and quantity (3) fields, filled through the on-screen keyboard.
    void Text1_Click(int16_t index);
    void Text1_Change(int16_t index, const std::string& text);
    void SSCommand4_Click();  // label file
    void SSCommand7_Click();  // job test of the serial laser
    void Text6_Click();       // more of the laser's replies
    void SSCommand5_Click();  // statistics
    void SSCommand3_Click();  // help
    // Sets settings_changed and tells the operator in the status bar.
    void mark_settings_changed();
    // The caption of the machine variant with the abort and service marks.
    std::string window_caption() const;
    // Sets a Text1 field as the program does: a change of its text runs its Change handler.
    void set_Text1(int16_t index, const std::string& text);
    // The password is used once: the field and the typed text are wiped.
    void wipe_password();
    // The quantity of a verify-only order; nothing when record 231 gives no whole tubes.
    std::optional<int32_t> verify_only_quantity() const;

    // ---- Programmer and socket panels, roles, I/O mode, option switches, status timer --------

    // Controls of this half as the window shows them.
    using PanelCtl = controls::Control;
    using PanelField = controls::Field;
    using PanelSwitch = controls::Switch;
    struct PanelControls {
        // Site panels 0..23 (site n at n - 1) and socket panels 24..71 (socket k of four-socket
        // site n <= 12 at 4n + k + 19); colours are numbers of the 16-colour palette. The
        // selected panel (selected_panel) is shown pressed.
        ProgrammerService::Panels SSPanel1{};
        // The status buttons, which are the colour legend as well.
        std::array<PanelCtl, 8> SSPanel2{};
        std::array<int16_t, 8> SSPanel2_color{};
        // Roles of trays 1..4 (0..3) and tubes 1..4 (4..7), their captions, the fail-lane count.
        std::array<PanelField, 8> Text10{};
        std::array<PanelCtl, 8> Label15{};
        PanelField Text3;
        PanelCtl Label4_1;  // Label4(1)
        PanelField Text7;   // beep time
        PanelCtl Label3;
        PanelCtl SSCommand2;  // I/O mode
        PanelSwitch SSRibbon1wz, SSRibbon2wz, SSRibbon3wz, SSRibbon4wz, SSRibbon5wz, SSRibbon7wz;
        PanelCtl Label5, Label6, Label7, Label8, Label9, Label16;
        bool Label7_italic = false;
        PanelSwitch SSCheck5, SSCheck51, SSCheck52;
        PanelSwitch SSRibbon2;  // Tape->Tray only
        PanelCtl Label14;
        PanelSwitch SSRibbon3;  // wrap-around mode
        PanelCtl Frame1, Label2;
        PanelSwitch SSRibbon4;  // fast mode
        PanelCtl Frame2, Label18;
        // The second tab of the panels (sites 13..24).
        bool SSTab2_second_tab = false;
    };
    PanelControls panels;

    // Window variables of this half.
    int16_t selected_site = 0;    // from 0
    int16_t selected_socket = 1;  // 1..4
    int16_t selected_panel = 0;   // of SSPanel1
    int16_t status_timer_site = 0;
    bool timer_stays_off = false;
    std::array<std::string, 5> tray_role_names{};
    std::array<std::string, 6> tube_role_names{};

    // The status timer; on only while the window is active and its exit has not begun.
    MachineTimer Timer1;
    void set_Timer1(bool on);

    // Asks the operator for the password; false when the operator cancelled.
    Hook<bool(std::string& typed)> ask_password{"SetupWindow.ask_password", [](std::string&) { return false; }};
    // True while the window is the active window.
    Hook<bool()> is_active{"SetupWindow.is_active", [] { return true; }};
    // Told after the status timer changed what the panels show.
    Hook<void()> panels_changed{"SetupWindow.panels_changed", [] {}};

    // The load's part for these controls: the timer's interval, the captions, the legend, the
    // role names and the first selection.
    void load_panels();
    // The site and socket panels, painted once (load and every activation).
    void show_programmer_status();
    // The roles of the trays and tubes and the fail-lane count.
    void show_tray_functions();
    // The status timer (Timer1): one site a tick.
    void Timer1_Timer();

    // Panels and status buttons. The mouse button is 1 left, 2 right.
    void SSPanel1_Click(int index);
    void SSPanel2_Click(int index);
    void SSPanel2_MouseDown(int index, int button);
    void SSPanel1_DragDrop(int index, int source_index);
    // The status button being dragged with the right mouse button; -1 none.
    int dragged_status_button = -1;
    // Log text of the last manual status change, as written to the event log.
    std::string last_status_change;

    // Roles, I/O mode and options.
    void SSCommand2_Click();
    void Text10_Click(int index);
    void Text3_Click();
    void Text7_Change(const std::string& text);
    void Text2_Click(int index);
    void SSTab1_Click(int shown_tab);
    void Label7_Click();
    void SSRibbon1wz_Click(bool pressed);
    void SSRibbon2wz_Click(bool pressed);
    void SSRibbon3wz_Click(bool pressed);
    void SSRibbon4wz_Click(bool pressed);
    void SSRibbon5wz_Click(bool pressed);
    void SSRibbon7wz_Click(bool pressed);
    void SSCheck5_Click(bool ticked);
    void SSCheck51_Click(bool ticked);
    void SSCheck52_Click(bool ticked);
    void SSRibbon2_Click(bool pressed);
    void SSRibbon3_Click(bool pressed);
    void SSRibbon4_Click(bool pressed);

    // The next I/O mode after mode (record 101) for the options installed.
    static int16_t next_io_mode(int32_t mode, bool tube_feeder, bool tape_advance);

private:
    void manual_status_change(int button);
    // The new status that button gives a socket whose present status is old.
    int16_t status_of_button(int button, int16_t old) const;
    bool pass_password_accepted();
    void show_job_settings_now();
    void label_file_button_enabled(bool enabled);
    void empty_unusable_places(int area, int places);
    void set_tray_role(int tray, int16_t role);
    void set_tube_role(int tube, int16_t role);
    bool cognex() const;
    int option_record() const;
    void set_record_bits(int record, int32_t set_bits, int32_t keep_mask, bool on);
    // The status button whose click follows its own mouse-down; -1 none.
    int click_after_mouse_down_ = -1;

    Machine& m;
};
