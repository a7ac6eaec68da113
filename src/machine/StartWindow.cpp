/*
 * Carries the start window's logic. load reads settings and job and fills the controls; the click
 * handlers keep the serial-number site the same in the package table and the job, and choose the
 * programmers' start command; start brings the machine up and hands over to the set-up window.
 * load must run before the other handlers, since it creates the job they use and clears started.
 * Once started is set, the tick box, the site list and the timer no longer act.
 */
#include "machine/StartWindow.h"
#include "core/Areas.h"
#include "core/MarkerSystem.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "machine/Machine.h"
#include "core/PackageRecords.h"
#include "core/SettingsFile.h"
#include "jobs/CStdJob.h"
#include "platform/LegacyValues.h"
#include "platform/PasswordHash.h"
#include "stations/CStandAlloneSystem.h"

namespace {

// The number that the first character of a device code reads as (0 when it is no digit).
double first_digit(const std::string& device_code) { return leading_number(device_code.substr(0, 1)); }

}  // namespace

// Decides by the first digit alone: "612345" gives kProm, or kPromEncrypted with the switch down,
// while "210400" gives kPal whatever the switch says. A code that is empty or starts with a letter
// reads as 0 and gives kPal.
std::string StartWindow::start_command(const std::string& device_code, bool switch_down) {
    if (first_digit(device_code) < 6) return kPal;
    return switch_down ? kPromEncrypted : kProm;
}

void StartWindow::load(FormPlace& window) {
    Controls& c = controls;
    mod::MWzAdds& w = m.MWzAdds;
    m.tape_output_unit = std::make_unique<CStandAlloneSystem>(m);

    m.window_places.center_form(window);
    started = false;
    c.version = "V " + std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) + "." +
                std::to_string(kVersionRevision);

    {
        // A directory without its settings file, or one that cannot be written, was told in one
        // message: the rest of what follows from it goes to the error output.
        const mod::FindingsElsewhere findings(m, m.program_start.findings_in_one_message());
        m.program_start.read_ini_settings();
        // The job object has to exist before the job file can be read into it.
        m.new_job();
        m.CStdJob->ReadActJobFile();
        m.configuration_check.check_configuration();
    }
    m.program_start.tell_start_message();
    ::CStdJob& job = *m.CStdJob;
    m.core.travel_time_file = job.PGMRSTATUSPATH() + "\\runtime.dta";

    // Every file the program writes carries numbers with a decimal point.
    c.start_enabled = true;
    char sample[16];
    // snprintf follows the C locale, so a locale with a decimal comma yields "0,1" and the test
    // below blocks the start.
    std::snprintf(sample, sizeof sample, "%.1f", 0.1);
    decimal_test_failed = false;
    if (std::string(sample).find(',') != std::string::npos) {
        w.message_box(w.res_text(939), MB_STYLE_OK, w.res_text(898));
        c.start_enabled = false;
        // Remembered separately because start_enabled is set again further down and in load_task,
        // and both must keep the block.
        decimal_test_failed = true;
    }

    const Settings& s = m.settings;
    c.caption = std::string(kCaption) + (s.system_aborted ? w.res_text(570) : "") + " " +
                (s.service_mode ? w.res_text(571) : "");
    // Only arms the automatic job load; timer_tick carries it out later, when the window has been
    // filled.
    if (!m.core.initialised && marker_system_info(s.marker_system_code).mr_label)
        auto_load_pending = job.AutoLoadJob() != 0;

    c.sites.clear();
    // The list holds programmer numbers without the four-socket sites: with three fitted and
    // number 2 a flash site it is 1, 3.
    for (int16_t n = 1; n <= areas::programmers_fitted(s.last_area) && n <= areas::kProgrammers; ++n)
        if (!s.flash_sites[static_cast<size_t>(n)]) c.sites.push_back(n);
    // Preselects the last entry. An empty list gives -1, which selected_site turns into 0.
    c.selected = static_cast<int>(c.sites.size()) - 1;

    c.tick_caption = w.res_text(5);
    c.start_enabled = !decimal_test_failed;
    c.load_task_enabled = true;

    c.pexo_controls = m.MWzAdds.is_pexo() != 0;
    if (c.pexo_controls) {
        m.core.present_job_label = job.ActJobName() + (job.VerifyOnly() ? ", " + w.res_text(39) : "");
        if (job.UseSerialNumber() >= 1) {
            select_site(job.UseSerialNumber());
            c.ticked = true;
        } else {
            c.ticked = false;
        }
        c.task_caption = w.res_text(4);
        c.switch_caption = w.res_text(6);
        c.load_task_caption = w.res_text(10);
        if (m.core.initialised)
            c.load_task_enabled = false;
        else if (s.system_aborted)
            m.MReport.write_report();
    }
    c.start_caption = w.res_text(7);
    c.exit_caption = w.res_text(8);
    c.help_caption = w.res_text(9);

    // A site recorded in the package table overrides the tick and the selection taken from the job
    // above; 0 leaves them as they are.
    if (const int32_t site = m.PackageTable[rec::serial_number_site]; site != 0) {
        select_site(static_cast<int16_t>(site));
        c.ticked = true;
    }
    c.timer_enabled = true;
}

void StartWindow::activate() {
    Controls& c = controls;
    if (c.sites.empty()) {
        c.site_text_cleared = true;
        c.tick_enabled = false;
        c.list_enabled = false;
    } else {
        c.tick_enabled = true;
        c.list_enabled = c.ticked;
    }
    // The poll window of an earlier start goes; while this start runs, its own stays.
    if (!started) m.FProgrammer.unload();
}

void StartWindow::title_double_click() {
    Settings& s = m.settings;
    mod::MWzAdds& w = m.MWzAdds;
    // Without a password in the settings the mode switches at once.
    if (!s.PassWord.empty()) {
        std::string typed;
        const bool answered = ask_password && ask_password(typed);
        const bool accepted = answered && ini::password_accepted(s.PassWord, typed);
        // Wiped before either return, so the typed password does not stay in memory after a
        // refusal or a cancel.
        password_hash::wipe(typed);
        // A cancelled question ends silently; only a wrong password brings a message.
        if (!answered) return;
        if (!accepted) {
            w.message_box(kWrongPassword, MB_STYLE_OK, w.res_text(1));
            return;
        }
    }
    s.service_mode = vb(!s.service_mode);
    m.event_log.log_event(m.clock.now(), m.core.run_number, s.service_mode ? "Service mode on" : "Service mode off",
                          "Normal");
    controls.caption =
        std::string(kCaption) + (s.system_aborted ? w.res_text(570) : "") + (s.service_mode ? kServiceModeMark : "");
}

void StartWindow::picture_double_click() {
    // Cuts the programmer start-up waits short.
    if (m.settings.service_mode) m.core.programmer_wait_count = 60;
}

// Table and job are always written as a pair; 0 in both means that no site is used for serial
// numbers.
void StartWindow::tick_box_click(bool ticked) {
    Controls& c = controls;
    if (started) return;
    c.ticked = ticked;
    ::CStdJob& job = *m.CStdJob;
    if (!ticked) {
        c.list_enabled = false;
        m.PackageTable.set(rec::serial_number_site, 0);
        job.set_UseSerialNumber(0);
    } else {
        c.list_enabled = true;
        m.PackageTable.set(rec::serial_number_site, selected_site());
        job.set_UseSerialNumber(static_cast<int16_t>(m.PackageTable[rec::serial_number_site]));
    }
}

void StartWindow::site_list_click(int index) {
    Controls& c = controls;
    if (started || !c.ticked) return;
    // An index outside the list keeps the old selection, which is then written again.
    if (index >= 0 && index < static_cast<int>(c.sites.size())) c.selected = index;
    m.PackageTable.set(rec::serial_number_site, selected_site());
    m.CStdJob->set_UseSerialNumber(static_cast<int16_t>(m.PackageTable[rec::serial_number_site]));
}

void StartWindow::switch_click(bool down) {
    Controls& c = controls;
    c.switch_down = down;
    if (started) return;
    ::CStdJob& job = *m.CStdJob;
    const std::string& code = job.Pexo_DevCode();
    // Codes starting with 6 or more follow the switch. Others from 200000 up, such as "210400",
    // get kPal and the switch springs back; a smaller one such as "16800" leaves the command
    // unchanged.
    if (first_digit(code) >= 6) {
        job.set_PGMRStartCMD(down ? kPromEncrypted : kProm);
    } else if (leading_number(code) >= 200000) {
        job.set_PGMRStartCMD(kPal);
        c.switch_down = false;
    }
}

void StartWindow::timer_tick() {
    // Never a job load inside the start-up, which processes timer events while it waits.
    if (started || !auto_load_pending || m.core.initialised) return;
    // Cleared before the load, so a timer tick that arrives while the job dialog is open does not
    // begin a second one.
    auto_load_pending = false;
    load_task();
}

void StartWindow::load_task() {
    Controls& c = controls;
    // Asked before the dialog, which can put another job in place; the job is fetched anew
    // afterwards for the same reason.
    const bool automatic = m.CStdJob->AutoLoadJob() != 0;
    c.load_task_enabled = false;
    if (show_job_dialog) show_job_dialog();
    ::CStdJob& loaded = *m.CStdJob;
    c.tick_enabled = false;
    c.list_enabled = false;
    const std::string& code = loaded.Pexo_DevCode();
    loaded.set_PGMRStartCMD(start_command(code, c.switch_down));
    if (first_digit(code) >= 6) {
        if (loaded.UseSerialNumber() >= 1) {
            m.PackageTable.set(rec::serial_number_site, loaded.UseSerialNumber());
            select_site(loaded.UseSerialNumber());
            c.ticked = true;
        } else {
            c.ticked = false;
        }
    }
    // After an automatic load the button stays disabled, so the job cannot be changed by hand
    // here.
    c.load_task_enabled = !automatic;
    c.start_enabled = !decimal_test_failed;
}

void StartWindow::start() {
    Controls& c = controls;
    CoreState& core = m.core;
    Settings& s = m.settings;
    mod::MWzAdds& w = m.MWzAdds;
    // Set before anything else, because events are processed during the start-up and the other
    // handlers test it.
    started = true;
    if (!core.initialised) {
        c.start_enabled = false;
        c.load_task_enabled = false;
        // Anything but Yes, a window that could not open included, keeps the programmers' jobs.
        if (s.system_aborted && w.message_box(w.res_text(319), MB_STYLE_YES_NO, w.res_text(1)) == MB_YES)
            s.system_aborted = VB_FALSE;
        ::CStdJob& job = *m.CStdJob;
        // A job that wants serial numbers but has no programmer for them goes on without, and the
        // tick is taken away.
        if (job.UseSerialNumber() > 0 && job.SerPgmr() <= 0) {
            job.set_UseSerialNumber(0);
            c.ticked = false;
            c.tick_enabled = false;
        }
        c.list_enabled = false;
        m.set_start_status(kWait);
        core.initialised = m.start_and_shut_down.initialize_system();
    }
    // An Exit pressed meanwhile has marked the end orderly, and nothing is left running.
    if (!core.program_ending()) ini::write_system_aborted(m, true);
    m.Mquibo.gantry_light_on();
    c.timer_enabled = false;
    // After a failed start-up Start stays disabled until load_task enables it again.
    if (!core.initialised) {
        c.start_enabled = false;
        c.load_task_enabled = true;
        return;
    }
    // An end of the program asked for meanwhile (Exit, a signal) wins over the set-up window.
    if (core.shutdown_request.pending) return;
    // Called before unload is set, so this window is given up only after the hand-over.
    open_setup_window();
    c.unload = true;
}

void StartWindow::exit() {
    Controls& c = controls;
    c.start_enabled = false;
    c.load_task_enabled = false;
    c.exit_enabled = false;
    // Clears the mark that start sets, so the next program start does not take this end for an
    // abort.
    ini::write_system_aborted(m, false);
    c.unload = true;
    // The programmers are included in the shut-down only when a CProgrammer object exists.
    m.core.request_shut_down(vb(m.CProgrammer != nullptr), VB_TRUE);
}

void StartWindow::help() { m.ContextIDs.show_help_topic(kHelpTopic); }

std::vector<std::string> StartWindow::window_hooks_not_installed() const {
    return hooks_not_installed(show_job_dialog, ask_password, m.start_status_changed);
}

void StartWindow::unload() { m.ContextIDs.quit_help(); }

// A site that is not in the list, such as a four-socket one, leaves the selection as it was.
void StartWindow::select_site(int16_t site) {
    const auto& sites = controls.sites;
    const auto it = std::find(sites.begin(), sites.end(), site);
    if (it != sites.end()) controls.selected = static_cast<int>(it - sites.begin());
}

// Returns the programmer number, not the list index, and 0 when nothing valid is selected.
int16_t StartWindow::selected_site() const {
    const auto& c = controls;
    return c.selected >= 0 && c.selected < static_cast<int>(c.sites.size()) ? c.sites[static_cast<size_t>(c.selected)]
                                                                            : int16_t{0};
}

void StartWindow::open_setup_window() {
    if (m.show_setup_window)
        m.show_setup_window();
    else
        m.diag("Start: no set-up window is installed to hand over to");
}
