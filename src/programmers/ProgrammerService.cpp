/*
 * Drives a service window that shows socket states as coloured panels, starts and stops the
 * sockets of a chosen programmer, sends it commands and edits one timing value. Each Timer1 event
 * moves cursor_ to the next area, copies that site's socket states from CProgrammer into the site
 * and recolours its panels, while load and paint rebuild the panels from the sites. The value
 * field holds either the simulated programming time or the handshake interval, as value_mode
 * decides. value_change limits an entry, stores it and passes it to MProgInterface.
 */
#include "programmers/ProgrammerService.h"

#include <exception>

#include "areas/AreaTypes.h"
#include "areas/ProgrammerSite.h"
#include "programmers/MachineProgrammers.h"
#include "core/NumberText.h"
#include "core/PackageRecords.h"
#include "core/StatusColors.h"
#include "platform/LegacyValues.h"
#include "programmers/CProgrammer.h"

namespace {

double number_in(const std::string& text) { return leading_number(text); }
std::string plain(double v) { return numtext::plain(v); }

// A failing statement of the timer is passed over and the next one follows.
template <class F>
void step(MachineProgrammers& m, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        m.report_fault(std::string("FProgInterface.Timer1_Timer: ") + e.what());
    }
}

}  // namespace

ProgrammerService::ProgrammerService(MachineProgrammers& m) : m(m) {
    Timer1.interval = kTimerMs;
    Timer1.handler = [this] { Timer1_Timer(); };
}

int16_t ProgrammerService::programmers() const { return areas::programmers_fitted(m.settings.last_area); }

// Simulation takes precedence: with service mode on as well, the field still edits the programming
// time and leaves HandshakeTimer alone.
ProgrammerService::ValueMode ProgrammerService::value_mode() const {
    if (m.core.hardware_simulation || m.core.programmer_simulation) return ValueMode::simulation;
    if (m.settings.service_mode) return ValueMode::interval;
    return ValueMode::none;
}

std::string ProgrammerService::caption() const { return m.MWzAdds.res_text(391) + m.settings.ProgrammerManufactury; }

bool ProgrammerService::second_tab_shown() const { return m.settings.last_area > 28; }

bool ProgrammerService::value_enabled() const { return m.settings.service_mode || m.core.programmer_simulation; }

std::string ProgrammerService::value_frame_caption() const {
    return m.MWzAdds.res_text(value_mode() == ValueMode::simulation ? 392 : 390);  // res_text: 390 392
}

void ProgrammerService::load(int32_t window_handle) {
    loaded_ = true;
    m.ContextIDs.set_help_owner(window_handle);
    show_programmers();
    programmer_text = "1";
    const bool simulation = m.core.hardware_simulation || m.core.programmer_simulation;
    // A text that differs from the field's last one also runs value_change, so the value is
    // limited, stored and passed on, including its 500 ms wait, before the timer is started.
    set_value_text(plain(simulation ? m.core.simulated_programming_time : m.settings.HandshakeTimer));
    m.pump.add(Timer1);
    m.pump.enable(Timer1, true);
    notify();
}

void ProgrammerService::unload() {
    if (!loaded_) return;
    loaded_ = false;
    m.pump.enable(Timer1, false);
    m.pump.remove(Timer1);
    m.ContextIDs.quit_help();
}

void ProgrammerService::paint(int32_t window_handle) {
    m.ContextIDs.set_help_owner(window_handle);
    show_programmers();
}

void ProgrammerService::show_programmers() { paint_panels(m, panels); }

// Decides for each programmer area which panels are visible: the four small ones for a four-socket
// site up to kSmallSites, otherwise the large one. Areas beyond last_area, or without a site, have
// their panels hidden.
void ProgrammerService::paint_panels(MachineProgrammers& m, Panels& panels) {
    for (int area = PROGRAMMER_1; area <= PROGRAMMER_24; ++area) {
        const int n = areas::programmer_of(area);
        Panel& large = panels[static_cast<size_t>(large_panel(n))];
        // Gives null above kSmallSites, where no small panels exist, so callers test the pointer
        // unless they have already checked n.
        auto small = [&](int s) -> Panel* {
            return n <= kSmallSites ? &panels[static_cast<size_t>(small_panel(n, s))] : nullptr;
        };
        ProgrammerSite* site = area <= m.settings.last_area ? site_of_area(m, area) : nullptr;
        if (!site) {
            for (int s = 1; s <= 4; ++s)
                if (Panel* p = small(s)) p->visible = false;
            large.visible = false;
            continue;
        }
        if (site->TotalDevice() == 4 && n <= kSmallSites) {
            large.visible = false;
            for (int s = 1; s <= 4; ++s) *small(s) = {true, status_color(site->Getstatus(s))};
        } else {
            // A four-socket site above 12 has no small panels: its large panel shows socket 1.
            large = {true, status_color(site->Getstatus(1))};
            for (int s = 1; s <= 4; ++s)
                if (Panel* p = small(s)) p->visible = false;
        }
    }
}

// Changes colours only; visibility stays as paint_panels set it. For a four-socket site above
// kSmallSites only socket 1 reaches the large panel, as in paint_panels, so site 14 with socket 3
// changes nothing.
void ProgrammerService::color_socket(Panels& panels, int site, int socket, int16_t status, bool four) {
    if (!areas::is_programmer(site)) return;
    if (four && site <= kSmallSites) {
        if (socket >= 1 && socket <= 4)
            panels[static_cast<size_t>(small_panel(site, socket))].color = status_color(status);
    } else if (!four || socket == 1) {
        panels[static_cast<size_t>(large_panel(site))].color = status_color(status);
    }
}

void ProgrammerService::Timer1_Timer() {
    // One site is handled per event. Past last_area, or from a start below the first programmer,
    // the cursor goes to PROGRAMMER_1.
    ++cursor_;
    if (cursor_ < PROGRAMMER_1 || cursor_ > m.settings.last_area) cursor_ = PROGRAMMER_1;
    const int n = areas::programmer_of(cursor_);
    ProgrammerSite* site = site_of_area(m, cursor_);
    // The cursor has already moved on, so an area without a site delays the round by one event and
    // does not stop it.
    if (!site || !m.CProgrammer) return;
    const bool four = site->TotalDevice() == 4;
    for (int s = 1; s <= site->TotalDevice(); ++s) {
        step(m, [&] {
            const int16_t status = m.CProgrammer->Getstatus(static_cast<int16_t>(n), static_cast<int16_t>(s));
            // Any other status is left out, and the site and its panel keep the last one they were
            // given.
            if (statuses::shown_at_site(status) || status == DISABLED_9) {
                site->Setstatus(s, status);
                color_socket(panels, n, s, status, four);
            }
        });
    }
    notify();
}

// --- programmer number and its operations ---------------------------------------------------

int16_t ProgrammerService::programmer_number() const {
    // A number no programmer can have is passed on as 0, which every operation refuses.
    return to_int16(number_in(std::string(trim_spaces(programmer_text)))).value_or(0);
}

// Stepping wraps around at both ends. With 8 programmers, down from 1 gives 8 and up from 8 gives
// 1. A typed 20 goes down to 19 but up to 1.
void ProgrammerService::programmer_down() {
    const double v = number_in(programmer_text);
    programmer_text = plain(v > 1 ? v - 1 : programmers());
    notify();
}

void ProgrammerService::programmer_up() {
    const double v = number_in(programmer_text);
    programmer_text = plain(v >= programmers() ? 1 : v + 1);
    notify();
}

void ProgrammerService::start_click() {
    const int16_t p = programmer_number();
    for (int16_t s = 1; s <= 4; ++s) m.MProgInterface.insert_chip(p, s);
    notify();
}

void ProgrammerService::stop_click() {
    const int16_t p = programmer_number();
    for (int16_t s = 1; s <= 4; ++s) m.MProgInterface.remove_chip(p, s);
    notify();
}

// Without a CProgrammer object, which exists only while the programmers are started, the command
// is dropped. Otherwise " quit " is sent as "QUIT".
void ProgrammerService::send_command(const std::string& command) {
    if (!m.CProgrammer) return;
    m.CProgrammer->sendCommand(programmer_number(), upper_case(trim_spaces(command)));
}

// --- value field ----------------------------------------------------------------------------

void ProgrammerService::set_value_text(const std::string& text) {
    // An unchanged text stops here, which ends the recursion between this method and value_change
    // once the text is within its limits.
    if (text == value_text_) return;
    value_text_ = text;
    notify();
    value_change();
}

// Unlike set_value_text this does not notify for the entered text itself; a correction made in
// value_change still does.
void ProgrammerService::value_edited(const std::string& text) {
    if (text == value_text_) return;
    value_text_ = text;
    value_change();
}

// Limits are applied by setting a corrected text, which calls this method again. In simulation an
// entry of "500" becomes "300"; the inner call stores 300, and the outer one then continues with
// its own v still at 500.
void ProgrammerService::value_change() {
    const double v = number_in(value_text_);
    switch (value_mode()) {
        case ValueMode::simulation: {
            if (v >= 300) set_value_text("300");
            if (v < 1) set_value_text("1");
            // Read again from value_text_ and not taken from v, which may hold the number from
            // before the correction.
            m.core.simulated_programming_time = to_int16(number_in(value_text_)).value_or(1);
            const int32_t serial_site = m.PackageTable[rec::serial_number_site];
            // The site named by the package's serial_number_site entry gets a fixed time of 3,
            // whatever the field says; the other programmers get the entered time.
            for (int16_t i = 1; i <= programmers(); ++i)
                m.MProgInterface.set_simulation_time(i, i == serial_site ? 3 : m.core.simulated_programming_time);
            break;
        }
        case ValueMode::interval:
            if (v >= 1200) set_value_text("1200");
            if (v < 10) set_value_text("10");
            m.settings.HandshakeTimer = to_int16(number_in(value_text_)).value_or(10);
            m.MProgInterface.set_handshake_interval(m.settings.HandshakeTimer);
            break;
        case ValueMode::none: break;
    }
    m.Mquibo.wait_ms(500);
}

// Steps by 1 in simulation and by 10 for the interval. A step may pass the upper limit: 1195 goes
// to 1205, and value_change, reached through set_value_text, brings it back to 1200.
void ProgrammerService::value_step(int direction) {
    const double v = number_in(value_text_);
    switch (value_mode()) {
        case ValueMode::simulation: {
            const double next = direction < 0 ? (v > 1 ? v - 1 : 1) : (v < 300 ? v + 1 : 300);
            m.core.simulated_programming_time = to_int16(next).value_or(1);
            set_value_text(plain(next));
            break;
        }
        case ValueMode::interval: {
            const double next = direction < 0 ? (v > 10 ? v - 10 : 10) : (v < 1200 ? v + 10 : 1200);
            // Stored here as well because at a limit the text stays the same and value_change does
            // not run.
            m.settings.HandshakeTimer = to_int16(next).value_or(10);
            set_value_text(plain(next));
            // Takes the interval from the settings and not from next, since value_change may have
            // limited it in between.
            m.MProgInterface.set_handshake_interval(m.settings.HandshakeTimer);
            m.Mquibo.wait_ms(200);
            break;
        }
        case ValueMode::none: break;
    }
}

void ProgrammerService::value_down() { value_step(-1); }
void ProgrammerService::value_up() { value_step(1); }
