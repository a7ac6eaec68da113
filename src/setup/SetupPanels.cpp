/*
 * Runs the setup window's panels: a timer mirrors the sockets' states onto coloured panels, clicks
 * and drops set a socket's status by hand, and further controls edit the job's options. Many
 * option handlers update their control, store the value in the package table and then mark the
 * settings changed. Role fields work by their text, which is looked up in the name lists that
 * load_panels fills, so load_panels has to run before them. Manual status changes act on the
 * selected site and socket, which load_panels sets to the first and a panel click moves.
 */
#include <cmath>
#include <functional>
#include <map>
#include <string>

#include "areas/AreaTypes.h"
#include "areas/CArray.h"
#include "areas/CTubes.h"
#include "areas/ProgrammerSite.h"
#include "machine/Machine.h"
#include "core/IoMode.h"
#include "core/PackageRecords.h"
#include "core/SettingsFile.h"
#include "machine/StartWindow.h"
#include "core/StatusColors.h"
#include "jobs/CStdJob.h"
#include "platform/LegacyValues.h"
#include "platform/PasswordHash.h"
#include "programmers/CProgrammer.h"
#include "setup/SetupWindow.h"
#include "stations/CStandAlloneSystem.h"

namespace {

// Status buttons SSPanel2(0..7): caption text, the status the legend colours it with, and the
// status the button gives (-1: the present status unless the rule of the button says otherwise).
struct StatusButton {
    int16_t text;
    int16_t legend_status;
    int16_t gives;
};
constexpr std::array<StatusButton, 8> kStatusButtons{
    {{408, PASS, PASS},
     {409, FAIL, FAIL},
     {414, EMPTY, EMPTY},
     {410, ERROR_11, FAIL_CONTINUITY},
     {411, DISABLED_9, DISABLED_9},
     {412, PROGRAMMING, PROGRAMMING},
     {413, NOT_TESTED, NOT_TESTED},
     {415, ERROR_VACUUM, ERROR_VACUUM}}};  // res_text: 408 409 414 410 411 412 413 415

constexpr int kSitePanels = 24;

// Statuses outside this list are passed over by the timer: the site keeps the status it had and
// its panel keeps its colour. ERROR_11 is one of these, although it colours a status button.
bool copied_by_timer(int16_t s) {
    switch (s) {
        case EMPTY:
        case PASS:
        case FAIL:
        case 4:
        case NOT_TESTED:
        case PROGRAMMING:
        case DISABLED_9:
        case ERROR_VACUUM:
        case FAIL_CONTINUITY: return true;
        default: return false;
    }
}

// Index of the name the field shows; -1 when it shows none of them.
template <size_t N>
int role_of_text(const std::array<std::string, N>& names, const std::string& text, int count) {
    // Only the first count names are searched, which lets a caller leave out the blank entry at
    // the end of a list. Where two names read the same, the lower index wins.
    for (int i = 0; i < count; ++i)
        if (names[static_cast<size_t>(i)] == text) return i;
    return -1;
}

}  // namespace

// ---- Load, timer ----------------------------------------------------------------------------

void SetupWindow::set_Timer1(bool on) {
    // The handler is set once, on the first call, and holds this window's pointer, so the window
    // must outlive any tick of the timer.
    if (!Timer1.handler) Timer1.handler = [this] { Timer1_Timer(); };
    m.pump.add(Timer1);
    m.pump.enable(Timer1, on);
}

void SetupWindow::load_panels() {
    mod::MWzAdds& w = m.MWzAdds;
    // A zero or negative setting cannot serve as an interval, so the default takes its place.
    Timer1.interval = m.settings.StatusTimer > 0 ? m.settings.StatusTimer : kDefaultTimerMs;
    status_timer_site = 0;
    for (size_t i = 0; i < kStatusButtons.size(); ++i) {
        panels.SSPanel2[i].caption = w.res_text(kStatusButtons[i].text);
        panels.SSPanel2_color[i] = status_color(kStatusButtons[i].legend_status);
    }
    panels.SSTab2_second_tab = m.settings.last_area > 28;

    // The first selection: site 1, socket 1, its panel pressed.
    selected_site = 0;
    // Sites are counted from 0 here and sockets from 1. manual_status_change adds 1 to the site
    // alone, so 0 and 1 name site 1, socket 1.
    selected_panel = 0;
    selected_socket = 1;

    panels.Label3.caption = w.res_text(416);
    panels.Label4_1.caption = w.res_text(418);
    for (int i = 0; i < 4; ++i) {
        panels.Label15[static_cast<size_t>(i)].caption = w.res_text(96) + std::to_string(i + 1);
        panels.Label15[static_cast<size_t>(i + 4)].caption = w.res_text(97) + std::to_string(i + 1);
    }
    panels.Label14.caption = w.res_text(95);
    panels.Label5.caption = w.res_text(400);
    panels.Label6.caption = cognex() ? w.res_text(419) : "Precisor";
    panels.Label7.caption = m.Mrunning.is_laser_marker() ? w.res_text(422) : w.res_text(420);
    panels.Label8.caption = w.res_text(421);
    panels.Label9.caption = w.res_text(426);
    panels.Label16.caption = "TapeOutput";
    panels.SSCheck5.caption = w.res_text(423);
    panels.SSCheck51.caption = w.res_text(424);
    panels.SSCheck52.caption = w.res_text(425);
    panels.Frame1.caption = w.res_text(636);
    panels.Label2.caption = w.res_text(637);
    panels.Frame2.caption = w.res_text(638);
    panels.Label18.caption = w.res_text(639);
    panels.SSCommand2.caption = "I/O";
    panels.Text7.text = std::to_string(m.PackageTable[rec::beeper]);
    // A role's number is its index in these lists, so their order must match the role values kept
    // in the package table. Text10_Click finds the role again from the text shown and searches
    // only the first 4 tray names and 5 tube names; a field showing the blank entry therefore
    // counts as having no known role.
    tray_role_names = {w.res_text(192), w.res_text(193), w.res_text(194), w.res_text(195), ""};
    tube_role_names = {w.res_text(196), w.res_text(193), w.res_text(194), w.res_text(197), w.res_text(195), ""};
}

// ---- Programmer status panels ---------------------------------------------------------------

void SetupWindow::show_programmer_status() {
    // A four-socket site is one that was built with four sockets: sites above 12 never are, so
    // no panel beyond the 72 is ever reached.
    ProgrammerService::paint_panels(m, panels.SSPanel1);
    panels.SSTab2_second_tab = m.settings.last_area > 28;
}

void SetupWindow::Timer1_Timer() {
    // The timer is off while a tick works and is switched on again at the end, so a slow tick is
    // not followed by another that fell due meanwhile. Each tick serves one area, and a full round
    // takes as many ticks as there are areas from PROGRAMMER_1 to last_area.
    set_Timer1(false);
    ++status_timer_site;
    // Past the last fitted area, or below the first one as after loading, the round begins again
    // at PROGRAMMER_1.
    if (status_timer_site < PROGRAMMER_1 || status_timer_site > m.settings.last_area) status_timer_site = PROGRAMMER_1;
    const int n = areas::programmer_of(status_timer_site);
    ProgrammerSite* site = site_of_area(m, status_timer_site);
    if (site && m.CProgrammer) {
        const bool four = site->TotalDevice() == 4;
        for (int k = 1; k <= site->TotalDevice(); ++k) {
            const int16_t s = m.CProgrammer->Getstatus(static_cast<int16_t>(n), static_cast<int16_t>(k));
            if (!copied_by_timer(s)) continue;
            // The programmer's status is the source here and the site's is the copy. A status set
            // on the site alone would be overwritten by the next tick that serves this site.
            site->Setstatus(k, s);
            ProgrammerService::color_socket(panels.SSPanel1, n, k, s, four);
        }
    }
    m.MWzAdds.write_remote_status();
    if (panels_changed) panels_changed();
    // The timer comes back only while the window is active and nothing holds it off; otherwise the
    // round stops here until set_Timer1 is called again.
    if (!timer_stays_off && is_active()) set_Timer1(true);
}

// ---- Selection and manual status changes ----------------------------------------------------

void SetupWindow::SSPanel1_Click(int index) {
    if (index < 0 || index >= ProgrammerService::kPanels) return;
    // The first 24 panels stand for one site each, and those after them for four sockets a site.
    // Panel 30 gives (30 - 24) / 4 = 1, which is site 2, and 6 % 4 + 1 = 3, which is socket 3.
    if (index >= kSitePanels) {
        selected_site = static_cast<int16_t>((index - kSitePanels) / 4);
        selected_socket = static_cast<int16_t>((index - kSitePanels) % 4 + 1);
    } else {
        selected_site = static_cast<int16_t>(index);
        selected_socket = 1;
    }
    selected_panel = static_cast<int16_t>(index);
}

void SetupWindow::SSPanel2_MouseDown(int index, int button) {
    if (index < 0 || index >= static_cast<int>(kStatusButtons.size())) return;
    // Button 2 only begins a drag; the status is applied by SSPanel1_DragDrop once the button is
    // dropped on a panel. Any other mouse button applies it at once to the selected socket.
    if (button == 2) {
        dragged_status_button = index;
        return;
    }
    // The click that the same press raises next must not apply the status a second time.
    click_after_mouse_down_ = index;
    manual_status_change(index);
}

void SetupWindow::SSPanel2_Click(int index) {
    // A click that belongs to a press already handled is swallowed once and the mark cleared. A
    // click that comes without a press, as from the keyboard, finds no mark and applies the status
    // itself.
    if (click_after_mouse_down_ == index) {
        click_after_mouse_down_ = -1;
        return;
    }
    click_after_mouse_down_ = -1;
    manual_status_change(index);
}

void SetupWindow::SSPanel1_DragDrop(int index, int source_index) {
    // The drag is over wherever the drop lands, so its state is cleared before the range check can
    // return.
    dragged_status_button = -1;
    // Dropped beside every panel: the status would land on the selection made before.
    if (index < 0 || index >= ProgrammerService::kPanels) return;
    // manual_status_change reads the selection, so the panel dropped on must become the selected
    // one first. It stays selected afterwards.
    SSPanel1_Click(index);
    manual_status_change(source_index);
}

int16_t SetupWindow::status_of_button(int button, int16_t old) const {
    // Buttons 0, 5 and 6 give back the old status when their condition does not hold: outside
    // simulation and without an aborted system, button 0 on a failed socket yields the fail again.
    // The default case indexes the table unchecked, so the caller must have checked that button is
    // 0 to 7.
    const bool simulation = m.core.programmer_simulation != 0;
    switch (button) {
        case 0: return simulation || m.settings.system_aborted ? int16_t{PASS} : old;
        case 5: return simulation ? int16_t{PROGRAMMING} : old;
        case 6: return simulation ? int16_t{NOT_TESTED} : old;
        default: return kStatusButtons[static_cast<size_t>(button)].gives;
    }
}

bool SetupWindow::pass_password_accepted() {
    const std::string& stored = m.settings.PassWord;
    // With no password stored the change is accepted without asking. With one stored, a cancelled
    // prompt or a missing ask_password refuses it silently, and only a wrong answer brings up the
    // message.
    if (stored.empty()) return true;
    std::string typed;
    const bool answered = ask_password && ask_password(typed);
    const bool accepted = answered && ini::password_accepted(stored, typed);
    // The typed text is wiped before the message box opens, so it does not stay in memory while
    // the box waits for the operator.
    password_hash::wipe(typed);
    if (answered && !accepted) m.MWzAdds.message_box(StartWindow::kWrongPassword, 1, m.MWzAdds.res_text(1));
    return accepted;
}

void SetupWindow::manual_status_change(int button) {
    if (button < 0 || button >= static_cast<int>(kStatusButtons.size())) return;
    const int n = selected_site + 1, k = selected_socket;
    ProgrammerSite* site = areas::is_programmer(n) ? site_of_area(m, areas::site_area(n)) : nullptr;
    // The site's null check has to come before TotalDevice is read. An unfitted site, a socket the
    // site lacks and an absent programmer object all end in the same message, with nothing
    // changed.
    if (!site || areas::site_area(n) > m.settings.last_area || k < 1 || k > site->TotalDevice() || !m.CProgrammer) {
        m.MWzAdds.message_box(m.MWzAdds.res_text(3805, {std::to_string(k), std::to_string(n)}), 1,
                              m.MWzAdds.res_text(1));
        return;
    }
    ::CProgrammer& p = *m.CProgrammer;
    const auto pn = static_cast<int16_t>(n), pk = static_cast<int16_t>(k);

    int16_t old = p.Getstatus(pn, pk);
    // The status as reported is kept for the password rule further down. A socket in ERROR_VACUUM
    // with response 1 has old turned into PASS, yet making it PASS still asks for the password,
    // because the reported status was not PASS.
    const int16_t reported = old;
    if (old == ERROR_VACUUM) {
        // A vacuum error hides the chip's result, so the result is taken from the programmer's
        // response: 1 is a pass, 16 a continuity failure and any other value a plain fail.
        const int16_t response = p.GetResponse(pn, pk);
        old = response == 1 ? int16_t{PASS} : response == 16 ? int16_t{FAIL_CONTINUITY} : int16_t{FAIL};
    }
    const int16_t status = status_of_button(button, old);

    // A disabled socket comes back only when its programmer carries the job's checksum.
    if (m.MWzAdds.is_pexo() && old == DISABLED_9 && status != DISABLED_9 && !m.core.programmer_simulation) {
        // The checksum check takes the site counted from 0, while sendCommand takes it from 1.
        // When the check fails the programmer is sent QUIT and the socket stays disabled.
        if (!m.CStdJob->checkCKSM(static_cast<int16_t>(n - 1))) {
            p.sendCommand(pn, "QUIT");
            return;
        }
    }
    // The status is read anew because old may hold the result put in place of a vacuum error, and
    // because it was read before the checksum check. A socket that is programming now is left
    // alone, and neither PROGRAMMING nor NOT_TESTED is ever applied from here.
    const int16_t current = p.Getstatus(pn, pk);
    if (status == PROGRAMMING || status == NOT_TESTED || current == PROGRAMMING) return;
    // Making a socket PASS by hand counts a chip as good: only with the service password.
    if (status == PASS && reported != PASS && !pass_password_accepted()) return;

    site->ProgrammerErrorStatus_Count(k, 0);
    site->Setstatus(k, status);
    site->StopNow();
    if (selected_panel >= 0 && selected_panel < ProgrammerService::kPanels)
        panels.SSPanel1[static_cast<size_t>(selected_panel)].color = status_color(status);
    // The programmer gets the same status as the site. Without this, Timer1_Timer would copy the
    // programmer's former status back over the manual change.
    p.Setstatus(pn, pk, status);
    last_status_change = "PGMR " + std::to_string(n) + ":" + std::to_string(old) + "=>" + std::to_string(status) + "(" +
                         panels.SSPanel2[static_cast<size_t>(button)].caption + ")";
    m.event_log.log_event(m.clock.now(), m.core.run_number, last_status_change, "OK");
}

// ---- Roles display --------------------------------------------------------------------------

void SetupWindow::show_tray_functions() {
    auto& t = m.PackageTable;
    Settings& s = m.settings;
    auto fitted = [&](int n) { return !s.TubeFeederDisabled[static_cast<size_t>(n)]; };
    auto tube = [&](int n) { return m.tubes[static_cast<size_t>(TUBE_1 - 1 + n)].get(); };
    auto tray = [&](int n) { return m.trays[static_cast<size_t>(n)].get(); };

    if (m.Mrunning.tubes_used()) {
        panels.Label4_1.enabled = panels.Text3.enabled = true;
        // A tube that already takes fails keeps its role: a fail tube (2) as well as a pass/fail
        // one (3 or negative).
        int fail_tube = 0;
        // The first fitted tube from 2 to 4 that takes fails is used; tube 1 is not considered.
        // The role is asked of the tube object, not of the table.
        for (int n = 2; n <= 4 && !fail_tube; ++n) {
            const CTubes* c = tube(n);
            if (!c || !fitted(n)) continue;
            const int16_t f = c->GetTubeFunction();
            if (f == 2 || f == 3 || f < 0) fail_tube = n;
        }
        if (!fail_tube) {
            // With no fail tube found, one is appointed in the order 4, 3, 2. Tubes 4 and 2 become
            // pass/fail with one lane (-1), while tube 3 becomes a pure fail tube (2).
            if (fitted(4)) {
                t.set(rec::function_of(4), -1);
                fail_tube = 4;
            } else if (fitted(3)) {
                t.set(rec::function_of(3), 2);
                fail_tube = 3;
            } else if (fitted(2)) {
                t.set(rec::function_of(2), -1);
                fail_tube = 2;
            }
        }
        if (!fail_tube) {
            m.MWzAdds.message_box(m.MWzAdds.res_text(235), 1, m.MWzAdds.res_text(1));
        } else {
            // A negative function holds the number of fail lanes, so -3 shows as 3. A pure fail
            // tube has no count of its own and shows the tube_lanes record instead.
            const int32_t f = t[rec::function_of(fail_tube)];
            if (f == 2)
                panels.Text3.text = std::to_string(t[rec::tube_lanes]);
            else
                panels.Text3.text = std::to_string(f == 3 ? 1 : -f);  // 3 is pass/fail with one lane
        }
    } else {
        panels.Label4_1.enabled = panels.Text3.enabled = false;
        // Trays and tubes share the function records. A negative value is a tube's lane count and
        // means nothing to a tray, so it becomes 2 before the trays read it.
        for (int n = 1; n <= 4; ++n)
            if (t[rec::function_of(n)] < 0) t.set(rec::function_of(n), 2);
        auto is_fail = [&](int n) { return tray(n) && tray(n)->GetFunction() == TRAY_FAIL; };
        auto take = [&](int n) {
            if (CArray* a = tray(n)) {
                if (auto f = to_int16(t[rec::function_of(n)])) a->SetArrayFunction(*f);
            }
        };
        // The fail tray keeps its own function while the trays named in its branch take theirs
        // from the table. If no tray takes fails, none reads the table.
        if (is_fail(4) && s.UseTray4) {
            take(1), take(2), take(3);
        } else if (is_fail(3)) {
            take(2), take(1);
        } else if (is_fail(2)) {
            take(3), take(1);
        } else if (is_fail(1)) {
            take(2), take(3);
        }
        // The trays' functions are then written back, so the table agrees with the trays even
        // where it held something else for the fail tray.
        for (int n = TRAY_1; n <= TRAY_4; ++n)
            if (const CArray* a = tray(n)) t.set(rec::function_of(n), a->GetFunction());
    }

    // Tray 4 is used only when both the settings file and the package record say so. This is
    // settled before the fields are filled, because the fourth field depends on it.
    s.UseTray4 = vb(ini::read_switch(m, ini::UseTray4) && t[rec::tray4_used] == 1);

    const bool trays = m.Mrunning.trays_used() != 0;
    auto tray_name = [&](PanelField& f, int32_t v) {
        // A value without a name, such as a tube's negative function, leaves the field's text as
        // it was.
        if (v >= 0 && v < static_cast<int32_t>(tray_role_names.size()))
            f.text = tray_role_names[static_cast<size_t>(v)];
    };
    auto& fields = panels.Text10;
    tray_name(fields[0], trays ? t[rec::function_of(1)] : TRAY_OFF);
    tray_name(fields[1], trays ? t[rec::function_of(2)] : TRAY_OFF);
    // A tray 3 that the table has as off is also marked disabled in the settings. This method
    // never clears that mark; a click on the tray's field can.
    if (t[rec::function_of(3)] == TRAY_OFF && trays) s.DisableTray3 = VB_TRUE;
    tray_name(fields[2], trays && !s.DisableTray3 ? t[rec::function_of(3)] : TRAY_OFF);
    tray_name(fields[3], t[rec::tray4_used] == 1 && s.UseTray4 && trays ? t[rec::function_of(4)] : TRAY_OFF);
    const bool tubes = m.Mrunning.tubes_used() != 0;
    for (int n = 1; n <= 4; ++n) {
        // Index 4 is the tubes' off name, used for an unfitted feeder or a mode without tubes. Any
        // negative function shows as 3, the pass/fail name, whatever its lane count.
        int32_t v = tubes && fitted(n) ? t[rec::function_of(n)] : 4;
        if (v < 0) v = 3;
        if (v >= 0 && v < static_cast<int32_t>(tube_role_names.size()))
            fields[static_cast<size_t>(3 + n)].text = tube_role_names[static_cast<size_t>(v)];
    }
}

// ---- I/O mode, roles, fail lanes, beep time -------------------------------------------------

int16_t SetupWindow::next_io_mode(int32_t mode, bool tube_feeder, bool tape_advance) {
    // The next mode in the table's order, round to the first, whose places the machine has: tubes
    // need a tube feeder, tape the tape advance. An unknown mode goes back to the first.
    const auto offered = [&](const IoModeInfo& row) {
        return (tube_feeder || !row.uses(IoPlace::Tubes)) && (tape_advance || !row.uses(IoPlace::Tape));
    };
    const IoModeInfo* now = io_mode_info(mode);
    if (now == nullptr) return static_cast<int16_t>(kIoModes.front().mode);
    const auto at = static_cast<size_t>(now - kIoModes.data());
    // The search starts after the present mode and its last step, k equal to the size, comes back
    // to that mode. A mode that is the only one the machine can offer therefore stays selected.
    for (size_t k = 1; k <= kIoModes.size(); ++k) {
        const IoModeInfo& row = kIoModes[(at + k) % kIoModes.size()];
        if (offered(row)) return static_cast<int16_t>(row.mode);
    }
    return static_cast<int16_t>(kIoModes.front().mode);
}

void SetupWindow::SSCommand2_Click() {
    const int16_t next = next_io_mode(m.PackageTable[rec::io_mode], m.Mrunning.any_tube_feeder() != 0,
                                      m.Mrunning.has_tape_advance() != 0);
    // The new mode has to be stored before the two displays are refreshed, since
    // show_tray_functions works out which trays and tubes are in use and may adjust their roles.
    m.PackageTable.set(rec::io_mode, next);
    show_job_settings_now();
    show_tray_functions();
    mark_settings_changed();
}

void SetupWindow::set_tray_role(int tray, int16_t role) {
    panels.Text10[static_cast<size_t>(tray - 1)].text = tray_role_names[static_cast<size_t>(role)];
    // While tubes are emptied into trays, the role goes to the tray and its field only and the
    // table record is left as it is.
    if (!m.Mrunning.mode_tubes_to_trays()) m.PackageTable.set(rec::function_of(tray), role);
    if (CArray* a = m.trays[static_cast<size_t>(tray)].get()) a->SetArrayFunction(role);
}

void SetupWindow::set_tube_role(int tube, int16_t role) {
    Settings& s = m.settings;
    auto& field = panels.Text10[static_cast<size_t>(3 + tube)];
    // A sorted feeder is held at role 2 whatever role was asked for, in the field as well as in
    // the table.
    if (s.feeder_sorted[static_cast<size_t>(tube)]) {
        field.text = tube_role_names[2];
        m.PackageTable.set(rec::function_of(tube), 2);
        return;
    }
    field.text = tube_role_names[static_cast<size_t>(role)];
    int32_t stored = role;
    if (role == 3) {
        // A pass/fail tube is stored with its fail lanes; an empty or unusable count gives one
        // lane, so the tube never turns into an input or into the lane-less 3.
        const CTubes* c = m.tubes[static_cast<size_t>(TUBE_1 - 1 + tube)].get();
        const double typed = round_half_even(leading_number(panels.Text3.text));
        const int lanes = c ? c->lanes() : 0;
        // With four lanes, a typed 2 is stored as -2, while a typed 9 is out of range and is
        // stored as -1.
        const int k = typed >= 1 && typed <= lanes ? static_cast<int>(typed) : 1;
        stored = -k;
    }
    m.PackageTable.set(rec::function_of(tube), stored);
}

void SetupWindow::Text10_Click(int index) {
    if (index < 0 || index > 7) return;
    auto& field = panels.Text10[static_cast<size_t>(index)];
    // Fields 0 to 2 are trays 1 to 3, field 3 is tray 4 and fields 4 to 7 are tubes 1 to 4. A
    // click on a field whose kind is not in use changes no role, but still marks the settings
    // changed.
    if (index <= 2 && m.Mrunning.trays_used()) {
        const int tray = index + 1;
        int16_t role = 0;
        // A click steps input, pass, fail and back to input; tray 3 has off between fail and
        // input. An unknown text starts again at input.
        switch (role_of_text(tray_role_names, field.text, 4)) {
            case TRAY_INPUT: role = TRAY_PASS; break;
            case TRAY_PASS: role = TRAY_FAIL; break;
            case TRAY_FAIL: role = tray == 3 ? TRAY_OFF : TRAY_INPUT; break;
            default: role = TRAY_INPUT; break;
        }
        if (tray == 3) {
            // The switch in the settings file outranks the click: with it set, tray 3 stays off at
            // every step.
            if (ini::read_switch(m, ini::DisableTray3)) role = TRAY_OFF;
            m.settings.DisableTray3 = vb(role == TRAY_OFF);
        }
        set_tray_role(tray, role);
    } else if (index == 3 && m.Mrunning.trays_used()) {
        Settings& s = m.settings;
        if (field.text != tray_role_names[TRAY_OFF]) {
            field.text = tray_role_names[TRAY_OFF];
            s.UseTray4 = VB_FALSE;
            m.PackageTable.set(rec::tray4_used, 0);
        } else {
            // Tray 4 knows only off and fail. Turning it on needs the settings file's switch;
            // without it the field goes on showing off.
            s.UseTray4 = ini::read_switch(m, ini::UseTray4);
            if (s.UseTray4) {
                m.PackageTable.set(rec::tray4_used, 1);
                field.text = tray_role_names[TRAY_FAIL];
            }
        }
        s.tray_count = s.Orvel_MODE == 'A' && s.UseTray4 ? 4 : 3;
    } else if (index >= 4 && m.Mrunning.tubes_used()) {
        const int tube = index - 3;
        int16_t role = 4;
        if (!m.settings.TubeFeederDisabled[static_cast<size_t>(tube)]) {
            switch (role_of_text(tube_role_names, field.text, 5)) {
                case 0: role = 1; break;
                case 1: role = 2; break;
                case 2: role = 3; break;
                default: role = 0; break;
            }
        }
        set_tube_role(tube, role);
    }
    mark_settings_changed();
}

void SetupWindow::Text3_Click() {
    Settings& s = m.settings;
    CTubes* tube = nullptr;
    int n = 0;
    for (int i = 1; i <= 4 && !tube; ++i) {
        CTubes* c = m.tubes[static_cast<size_t>(TUBE_1 - 1 + i)].get();
        if (!c || s.TubeFeederDisabled[static_cast<size_t>(i)]) continue;
        const int16_t f = c->GetTubeFunction();
        if (f == 3 || f < 0) tube = c, n = i;
    }
    if (!tube) return;
    const int16_t before = tube->GetTubeFunction();
    // The lane count grows by one a click, from -1 to -5 and then back to -1; a tube still at 3
    // starts at -1.
    const int16_t next = before <= -1 && before >= -4 ? static_cast<int16_t>(before - 1) : int16_t{-1};
    tube->SetTubeFunction(next);
    // A tube that did not take the new count still reads as before, and the round starts again at
    // one lane. If a tube at -2 does not accept -3, it goes to -1.
    if (tube->GetTubeFunction() == before) tube->SetTubeFunction(-1);
    const int16_t f = tube->GetTubeFunction();
    panels.Text3.text = std::to_string(-f);
    m.PackageTable.set(rec::function_of(n), s.feeder_sorted[static_cast<size_t>(n)] ? 2 : f);
    mark_settings_changed();
}

void SetupWindow::Text7_Change(const std::string& text) {
    panels.Text7.text = text;
    const double v = round_half_even(leading_number(text));
    const auto value = to_int32(v);
    if (!value) return;  // beyond the record's range: the beep time stays
    // A negative entry is stored as 0, while the field goes on showing what was typed.
    m.PackageTable.set(rec::beeper, *value < 0 ? 0 : *value);
}

void SetupWindow::Text2_Click(int index) {
    if (index != 0) return;
    read_package_list();
}

void SetupWindow::SSTab1_Click(int shown_tab) {
    if (shown_tab != 0) return;
    auto& t = m.PackageTable;
    // Showing the first tab loads its controls from the table. Without the Cognex system the
    // vision record is also cleared and its controls hidden, so a package that had vision switched
    // on does not keep it.
    if (!cognex()) {
        t.set(rec::vision_use, 0);
        panels.SSRibbon2wz.pressed = false;
        panels.SSRibbon2wz.visible = false;
        panels.Label6.visible = false;
        mark_settings_changed();
    } else {
        panels.SSRibbon2wz.pressed = (t[rec::vision_use] & 4) != 0;
    }
    const int32_t options = t[option_record()];
    panels.SSCheck51.pressed = (options & 1) != 0;
    panels.SSCheck52.pressed = (options & 2) != 0;
    panels.SSRibbon1wz.pressed = t[rec::vacuum_switches] == 1;
    panels.SSCheck5.pressed = (t[rec::precisor_use] & 4) != 0;
    panels.SSRibbon4wz.pressed = m.core.programmer_simulation != 0;
    show_tray_functions();
}

void SetupWindow::Label7_Click() {
    m.settings.WaitForInkMarker = vb(!m.settings.WaitForInkMarker);
    panels.Label7_italic = m.settings.WaitForInkMarker != 0;
}

// ---- Switches -------------------------------------------------------------------------------

bool SetupWindow::cognex() const { return m.settings.VisionSystem == "COGNEX"; }

// The two option bits, 1 and 2, live in the vision record with Cognex and in the precisor record
// without it. The checks must be read and written through this method to stay on the same record.
int SetupWindow::option_record() const { return cognex() ? rec::vision_use : rec::precisor_use; }

void SetupWindow::set_record_bits(int record, int32_t set_bits, int32_t keep_mask, bool on) {
    const int32_t v = m.PackageTable[record];
    // Switching on adds the bits; switching off keeps only those in keep_mask. With options at 7,
    // unticking the first check gives 7 & 6 = 6, so the second check and bit 4 survive.
    m.PackageTable.set(record, on ? (v | set_bits) : (v & keep_mask));
}

void SetupWindow::SSRibbon1wz_Click(bool pressed) {
    panels.SSRibbon1wz.pressed = pressed;
    m.PackageTable.set(rec::vacuum_switches, pressed ? 1 : 0);
}

void SetupWindow::SSRibbon2wz_Click(bool pressed) {
    if (!cognex()) return;
    panels.SSRibbon2wz.pressed = pressed;
    set_record_bits(rec::vision_use, 4, 3, pressed);
    mark_settings_changed();
}

void SetupWindow::empty_unusable_places(int area, int places) {
    CArray* a = area == MARKER_1 ? m.shuttle_cups_area.get() : area == MARKER_2 ? m.label_area.get() : nullptr;
    if (!a) return;
    for (int p = 1; p <= places; ++p) {
        const int16_t s = a->Getstatus(p);
        // Places with any other status are emptied, while those with a usual chip result or a chip
        // not yet tested keep it.
        if (s != EMPTY && s != PASS && s != FAIL && s != NOT_TESTED) a->Setstatus(p, EMPTY);
    }
}

void SetupWindow::SSRibbon3wz_Click(bool pressed) {
    panels.SSRibbon3wz.pressed = pressed;
    if (pressed) {
        m.PackageTable.set(rec::marking_on, 1);
        if (m.Mrunning.is_label_system()) label_file_button_enabled(true);
        if (m.setup.cached_options.has_shuttle) empty_unusable_places(MARKER_1, 2);
        if (m.settings.InkMarkerInstalled) empty_unusable_places(MARKER_2, 1);
    } else {
        m.PackageTable.set(rec::marking_on, 0);
        label_file_button_enabled(false);
    }
    show_job_settings_now();
    mark_settings_changed();
}

void SetupWindow::SSRibbon4wz_Click(bool pressed) {
    if (!m.settings.service_mode) {
        // Outside service mode the button is set back to the state actually in force, and no
        // socket is touched.
        panels.SSRibbon4wz.pressed = m.core.programmer_simulation != 0;
        // The switch springs back: the status line says why.
        status_message = m.MWzAdds.res_text(964);
        return;
    }
    m.core.programmer_simulation = vb(pressed);
    const int32_t serial_site = m.PackageTable[rec::serial_number_site];
    for (int n = 1; n <= areas::programmers_fitted(m.settings.last_area); ++n) {
        // In simulation the serial number site gets 3 seconds and the others the common simulated
        // time. Switching off gives every site 0.
        const int32_t seconds = !pressed ? 0 : n == serial_site ? 3 : m.core.simulated_programming_time;
        m.MProgInterface.set_simulation_time(static_cast<int16_t>(n), seconds);
        ProgrammerSite* site = site_of_area(m, areas::site_area(n));
        if (!site) continue;
        for (int k = 1; k <= site->TotalDevice(); ++k) {
            // Both copies of the status are emptied, whether simulation goes on or off, so no
            // result from one mode is taken for a chip's result in the other.
            site->Setstatus(k, EMPTY);
            if (m.CProgrammer) m.CProgrammer->Setstatus(static_cast<int16_t>(n), static_cast<int16_t>(k), EMPTY);
        }
    }
    panels.SSRibbon4wz.pressed = pressed;
}

void SetupWindow::SSRibbon5wz_Click(bool pressed) {
    panels.SSRibbon5wz.pressed = pressed;
    // The setup flag is the reverse of the button, while the package record follows it: pressed
    // stores 1 and clears the flag.
    m.setup.no_auto_tray_loader = vb(!pressed);
    m.PackageTable.set(rec::auto_tray_loader, pressed ? 1 : 0);
}

void SetupWindow::SSRibbon7wz_Click(bool pressed) {
    panels.SSRibbon7wz.pressed = pressed;
    if (m.tape_output_unit) m.tape_output_unit->UnitUsed = vb(pressed);
    show_job_settings_now();
    // The job takes the value from the tape unit, which was set just before; the button decides
    // only where there is no unit.
    m.CStdJob->set_UseTapeout(m.tape_output_unit ? m.tape_output_unit->UnitUsed : vb(pressed));
    show_job_settings_now();
    mark_settings_changed();
}

void SetupWindow::SSCheck5_Click(bool ticked) {
    panels.SSCheck5.pressed = ticked;
    set_record_bits(rec::precisor_use, 4, 3, ticked);
    mark_settings_changed();
}

void SetupWindow::SSCheck51_Click(bool ticked) {
    panels.SSCheck51.pressed = ticked;
    set_record_bits(option_record(), 1, 6, ticked);
    mark_settings_changed();
}

void SetupWindow::SSCheck52_Click(bool ticked) {
    panels.SSCheck52.pressed = ticked;
    set_record_bits(option_record(), 2, 5, ticked);
    mark_settings_changed();
}

void SetupWindow::SSRibbon2_Click(bool pressed) {
    panels.SSRibbon2.pressed = pressed;
    // Pressing and releasing both put the run cycle back to the lot start, so the changed mode
    // does not take effect in the middle of a lot.
    m.run.set_run_cycle(RunCycleState::LotStart);
    m.setup.just_tape_to_tray = vb(pressed);
    mark_settings_changed();
}

void SetupWindow::SSRibbon3_Click(bool pressed) {
    panels.SSRibbon3.pressed = pressed;
    m.core.wrap_around_mode = vb(pressed);
}

void SetupWindow::SSRibbon4_Click(bool pressed) {
    panels.SSRibbon4.pressed = pressed;
    m.core.fast_mode = vb(pressed);
}

// ---- The job display on these controls -----------------------------------------------------

void SetupWindow::show_job_settings_now() { show_job_settings(); }

void SetupWindow::label_file_button_enabled(bool enabled) { control("SSCommand4").enabled = enabled; }
