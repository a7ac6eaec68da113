#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/Hook.h"
#include "core/Types.h"

class FormPlace;
class Machine;

// The start window's logic: its load reads the settings and restores the active job; the
// operator loads a task, picks the serial-number site and starts the machine, which hands over
// to the set-up window, or leaves the program. The window shows `controls` after every event.
class StartWindow {
public:
    explicit StartWindow(Machine& m) : m(m) {}

    static constexpr const char* kCaption = "Nuvex";
    static constexpr const char* kServiceModeMark = "  ** ServiceMode **";
    static constexpr const char* kWait = "Wait.";
    static constexpr const char* kWrongPassword = "Please Enter Your Correct Pass Word First!!";
    static constexpr int32_t kHelpTopic = 210;
    static constexpr int32_t kTimerIntervalMs = 100;
    static constexpr int16_t kVersionMajor = 1, kVersionMinor = 0, kVersionRevision = 0;

    // The programmers' start commands.
    static constexpr const char* kPal = "PAL -MS:\\DEFAULT.JOB";
    static constexpr const char* kProm = "PROM -MS:\\DEFAULT.JOB";
    static constexpr const char* kPromEncrypted = "PROM -3 -MS:\\DEFAULT.JOB";

    // What the window's controls show and allow.
    struct Controls {
        std::string caption;
        std::string version;            // Label2(0)
        std::string task_caption;       // Label6
        std::string load_task_caption;  // SSCommand4
        std::string tick_caption;       // Check1
        std::string switch_caption;     // Labelqx2
        std::string start_caption, exit_caption, help_caption;
        bool pexo_controls = false;  // Label6, Label7, Labelqx2 and SSCommand4 shown
        std::vector<int16_t> sites;  // Combo1: one item per site
        int selected = -1;           // index into sites, -1 for none
        bool site_text_cleared = false;
        bool ticked = false;
        bool tick_enabled = true;
        bool list_enabled = true;
        bool switch_down = false;  // SSRibbonqx2
        bool start_enabled = true;
        bool load_task_enabled = true;
        bool exit_enabled = true;
        bool timer_enabled = true;
        bool unload = false;  // the window is to close
    } controls;

    // Window state.
    bool started = false;
    bool auto_load_pending = false;
    bool decimal_test_failed = false;

    // Installed by the window: the job dialog, shown modally; the password prompt, false when
    // cancelled (the caller wipes the text).
    Hook<void()> show_job_dialog{"StartWindow.show_job_dialog", [] {}};
    Hook<bool(std::string& typed)> ask_password{"StartWindow.ask_password", [](std::string&) { return false; }};
    // Those of the hooks the open window installs (these two and the machine's
    // start_status_changed) that it has not.
    std::vector<std::string> window_hooks_not_installed() const;

    // Window events.
    void load(FormPlace& window);
    void activate();
    void title_double_click();
    void picture_double_click();
    void tick_box_click(bool ticked);
    void site_list_click(int index);
    void switch_click(bool down);
    void timer_tick();
    void load_task();
    void start();
    void exit();
    void help();
    void unload();

    // The start command for a device code and the switch, as Load Task chooses it.
    static std::string start_command(const std::string& device_code, bool switch_down);

private:
    void select_site(int16_t site);
    int16_t selected_site() const;
    void open_setup_window();

    Machine& m;
};
