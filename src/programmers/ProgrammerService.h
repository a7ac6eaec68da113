#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Hook.h"
#include "core/Types.h"
#include "platform/Pump.h"

struct MachineProgrammers;

// The programmer service window without its window: the status panels of every site's
// sockets, the programmer number, the commands sent by hand, chips put in and taken out, and
// the value field (simulated programming time or poll interval). While loaded, its timer copies
// one site's socket statuses per event from the programmer interface into the site. Its values
// live as long as the machine, as the window's own values do.
class ProgrammerService {
public:
    explicit ProgrammerService(MachineProgrammers& m);
    ProgrammerService(const ProgrammerService&) = delete;
    ProgrammerService& operator=(const ProgrammerService&) = delete;

    static constexpr int kHelpTopic = 120;
    static constexpr int32_t kTimerMs = 200;
    // Large panels 0..23 (site n at n - 1), small panels 24..71 (site n <= 12, socket s at
    // 4n + s + 19).
    static constexpr int kPanels = 72;
    static constexpr int kSmallSites = 12;
    static int large_panel(int site) { return site - 1; }
    static int small_panel(int site, int socket) { return 4 * site + socket + 19; }

    struct Panel {
        bool visible = false;
        int16_t color = 0;  // number of the standard 16-colour palette
    };
    using Panels = std::array<Panel, kPanels>;
    Panels panels{};
    // Shows the panels of every configured site and hides the others: a four-socket site of
    // 1..12 on its socket panels, any other site on its site panel, coloured by its statuses.
    // The set-up window shows its panels by the same rule.
    static void paint_panels(MachineProgrammers& m, Panels& panels);
    // Colours the panel that shows socket k of the site; four: the site has four sockets.
    static void color_socket(Panels& panels, int site, int socket, int16_t status, bool four);

    // Legend: caption and status per panel SSPanel2(0..7).
    struct Legend {
        const char* caption;
        int16_t status;
    };
    static constexpr std::array<Legend, 8> kLegend{{{" PASS", 2},
                                                    {" FAIL", 3},
                                                    {" EMPTY", 0},
                                                    {" CONTINUITY", 11},
                                                    {" DISABLED", 9},
                                                    {" PROGRAMMING", 6},
                                                    {" NOT PROGRAMMED", 5},
                                                    {"VACUUM ERROR", 12}}};
    static constexpr std::array<const char*, 4> kCommands{"PROM -MS:\\DEFAULT.JOB", "CONTINUE", "QUIT",
                                                          "PROM -3 -MS:\\DEFAULT.JOB"};

    enum class ValueMode { none, simulation, interval };
    ValueMode value_mode() const;

    // Window load; the value field may run its change handling (and its waits).
    void load(int32_t window_handle);
    // Window paint: help owner, then the panels.
    void paint(int32_t window_handle);
    // Window unload: the timer stops, help closes.
    void unload();
    bool loaded() const { return loaded_; }

    std::string caption() const;
    bool second_tab_shown() const;
    bool value_enabled() const;
    std::string value_frame_caption() const;

    // Panels from the sites' statuses.
    void show_programmers();
    // One timer event: the next site's statuses from the programmer interface.
    void Timer1_Timer();

    // Programmer number field Text1(0).
    std::string programmer_text = "1";
    void programmer_down();
    void programmer_up();
    // Start and Stop: sockets 1..4 of the programmer in the field.
    void start_click();
    void stop_click();
    // Sends the command (as the list shows it) to the programmer in the field.
    void send_command(const std::string& command);

    // Value field Text4.
    const std::string& value_text() const { return value_text_; }
    // The field's text was changed (by typing or by the window): the change handling runs.
    void value_edited(const std::string& text);
    void value_down();
    void value_up();

    // Called whenever the logic changed something the window shows.
    Hook<void()> changed{"ProgrammerService.changed", [] {}};
    std::vector<std::string> window_hooks_not_installed() const { return hooks_not_installed(changed); }

    MachineTimer Timer1;

private:
    int16_t programmer_number() const;
    int16_t programmers() const;
    void set_value_text(const std::string& text);
    void value_change();
    void value_step(int direction);
    void notify() {
        if (changed) changed();
    }

    MachineProgrammers& m;
    bool loaded_ = false;
    std::string value_text_;
    int16_t cursor_ = 0;
};
