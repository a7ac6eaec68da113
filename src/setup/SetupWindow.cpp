/*
 * Carries the operator from the start window to a run: it reads the last job and its package file,
 * has the machine objects made for that package, shows both in the window's controls and acts on
 * the clicks. load() comes first and activate() after it, because the role names, the hook for
 * package reloads and the serial port are set up in load(). Edits go to the job's Tmp values and
 * the package table, and System or Run copies the edited quantity into the job and saves it.
 * show_job_settings() is the shared refresh that turns job, package records and configuration into
 * what the controls show. Exit closes the port and, on a pexo machine, also closes the job's
 * status file and shuts the machine down.
 */
#include "setup/SetupWindow.h"
#include "core/IoMode.h"
#include "core/MarkerSystem.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <filesystem>
#include <limits>

#include "core/FormPlace.h"
#include "machine/Machine.h"
#include "core/OnScreenKeyboard.h"
#include "core/PackageFile.h"
#include "core/PackageRecords.h"
#include "core/SettingsFile.h"
#include "machine/StartWindow.h"
#include "jobs/CStdJob.h"
#include "platform/LegacyValues.h"
#include "platform/PasswordHash.h"
#include "stations/CLaserLoader.h"
#include "stations/CStandAlloneSystem.h"
#include "stations/LabelPrinting.h"

namespace {

// Runs one step of a sequence that goes on past a failing step; the failure is noted.
template <class F>
void step(Machine& m, const char* where, F&& f) {
    // Only exceptions derived from std::exception end here. After the report the caller carries on
    // with its next statement, so a step must not leave behind anything that the following ones
    // cannot do without.
    try {
        f();
    } catch (const std::exception& e) {
        m.report_fault(std::string("Fsetup.") + where + ": " + e.what());
    }
}

// The start window comes back, unless the program is ending: a signal that came during a
// shutdown ends the program after it, and no window is shown meanwhile.
void back_to_start_window(Machine& m) {
    if (!m.core.program_ending() && m.show_start_window) m.show_start_window();
}

// Callers pass a single bit: a record value of 5 answers true for 4 and for 1, and false for 2.
bool has_bit(int32_t value, int32_t bit) { return (value & bit) != 0; }

// Builds the key of the controls map, so index 3 gives "Text1(3)". It must match the window's
// control names letter for letter, since an unknown key would quietly make a new entry.
std::string text1(int16_t index) { return "Text1(" + std::to_string(index) + ")"; }

// A whole number from 0 to the 32-bit limit, blanks around it allowed.
std::optional<int32_t> whole_quantity(std::string_view text) {
    const std::string_view t = trim_blanks(text);
    int32_t v = 0;
    // from_chars stops at the first character that is not part of the number, so p has to reach
    // the end of the text. " 250 " gives 250, while "12x", "-5", "2147483648" and a blank text
    // give nothing.
    const auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (t.empty() || ec != std::errc() || p != t.data() + t.size() || v < 0) return std::nullopt;
    return v;
}

// Compares the last three letters without regard to case and asks for no dot, unlike
// read_package_list(), which wants the full ".txt".
bool ends_in_txt(const std::string& name) {
    return name.size() >= 3 && equal_no_case(std::string_view(name).substr(name.size() - 3), "TXT");
}

}  // namespace

// The hook holds this window's address, so it must not outlive the window. After unload() loaded
// is false and the hook is left alone, as it may then belong to another window.
SetupWindow::~SetupWindow() {
    if (loaded) m.setup.changenewpackage = nullptr;
}

// Looks the name up with find, because the [] used by control() would add an empty entry for a
// control that was never set.
std::string SetupWindow::text_of(const std::string& name) const {
    const auto it = controls.find(name);
    return it != controls.end() && it->second.text ? *it->second.text : std::string();
}

// The blanks between the parts are put in even when a part is empty, so a plain 'A' machine gets
// "OrvelA  SETUP" followed by two blanks.
std::string SetupWindow::window_caption() const {
    const Settings& s = m.settings;
    mod::MWzAdds& w = m.MWzAdds;
    return std::string(s.Orvel_MODE == 'A' ? "OrvelA  SETUP" : "OrvelB  SETUP") +
           (s.system_aborted ? w.res_text(570) : "") + " " + (s.service_mode ? w.res_text(571) : "") + " " +
           (m.core.hardware_simulation ? w.res_text(572) : "");
}

// The flag makes System and Run save the job, which clears it again; Exit does not look at it.
void SetupWindow::mark_settings_changed() {
    settings_changed = true;
    status_message = kSettingsChanged;
}

void SetupWindow::set_Text1(int16_t index, const std::string& text) {
    // text_of() gives an empty string both for an empty field and for one never set. The second
    // test tells them apart, so the first setting of a field goes through even when the text is
    // empty.
    if (text_of(text1(index)) == text && control(text1(index)).text) return;
    // Stored before the handler runs, so Text1_Change() finds the field already equal and does not
    // write it a second time.
    control(text1(index)).text = text;
    Text1_Change(index, text);
}

// The characters are overwritten before the strings are emptied, since clear() alone only sets the
// length and leaves them in the buffer. The field is emptied directly and not through set_Text1(),
// so no Change handler runs.
void SetupWindow::wipe_password() {
    password_hash::wipe(typed_password);
    typed_password.clear();
    Control& field = control(text1(1));
    if (field.text) password_hash::wipe(*field.text);
    field.text = std::string();
}

std::optional<int32_t> SetupWindow::verify_only_quantity() const {
    const ::CStdJob& job = *m.CStdJob;
    const int32_t per_tube = m.PackageTable[rec::tube_lane_chips];
    if (per_tube <= 0) return std::nullopt;
    // Takes a tenth of the order, rounds it to tubes and adds one tube. With 1000 chips and 25 per
    // tube, 1000 / 10 / 25 is 4 tubes, one more makes 5, and the quantity is 125.
    const double tubes = round_half_even(static_cast<double>(job.TotalChipsToDo()) / 10.0 / per_tube);
    // Worked out in double so that a product past the 32-bit limit can be seen and refused on the
    // next line, where an integer product would already have overflowed.
    const double quantity = (tubes + 1) * per_tube;
    if (quantity > std::numeric_limits<int32_t>::max()) return std::nullopt;
    return static_cast<int32_t>(quantity);
}

// ---- Load, activation, unload --------------------------------------------------------------

void SetupWindow::load() {
    Settings& s = m.settings;
    CoreState& c = m.core;
    mod::MWzAdds& w = m.MWzAdds;
    ::CStdJob& job = *m.CStdJob;
    loaded = true;
    unload_requested = false;
    // The hook captures this window, which is why unload() and the destructor take it away again.
    m.setup.changenewpackage = [this] { changenewpackage(); };

    // The status timer's interval is set with the panels below; it runs from the activation.
    caption = std::string(s.Orvel_MODE == 'A' ? "OrvelA  SETUP" : "OrvelB  SETUP") +
              (s.system_aborted ? w.res_text(570) : "");
    // Programmer simulation survives the opening of this window only in service mode.
    if (!s.service_mode) c.programmer_simulation = VB_FALSE;
    Init_MSComm1();
    c.alarm_level = ALARM_NONE;
    m.Mquibo.totem_pole_lamp(LAMP_YELLOW);
    settings_changed = false;
    version = "Orvel " + std::to_string(StartWindow::kVersionMajor) + "." + std::to_string(StartWindow::kVersionMinor) +
              "." + std::to_string(StartWindow::kVersionRevision);

    const bool restored = job.LoadSettings() != 0;
    set_Text1(2, job.status());
    if (job.TmpToDo() != job.TotalChipsToDo()) job.set_TmpToDo(job.TotalChipsToDo());
    // A package name stored with the job wins over the temporary one; when the job has none, the
    // temporary name is taken over below. The family is the first four characters: "SO08A.TXT" and
    // "SO08B.TXT" are one family, "SO16A.TXT" is another and makes Run ask its question first.
    if (!job.Package().empty() && job.Package() != job.TmpPackage()) {
        package_family_changed = job.TmpPackage().substr(0, 4) != job.Package().substr(0, 4);
        job.set_TmpPackage(job.Package());
    }
    job.set_Package(job.TmpPackage());
    if (m.package_files.read_package_file(job.TmpPackage()) == 0) {
        // The port goes with the window that opened it.
        De_Init_MSComm1();
        m.start_and_shut_down.shut_down(VB_TRUE, VB_FALSE);
        unload_requested = true;
        back_to_start_window(m);
        return;
    }
    if (restored) job.ApplySettings();
    m.Mglobals.update_package_globals();
    // The old objects go before new ones are made, and the package globals are brought up to date
    // before both. File1_Click() and changenewpackage() keep the same order.
    m.machine_objects.release_objects();
    // An error in making the objects is shown to the operator but does not end the load; the
    // window still opens.
    if (const auto error = m.machine_objects.create_objects()) w.message_box(error->description, 1, w.res_text(1));
    const bool pexo = w.is_pexo() != 0;
    if (pexo) job.InitSocketStatisticFile();
    if (pexo && job.VerifyOnly()) {
        if (const auto quantity = verify_only_quantity()) {
            job.set_TmpToDo(*quantity);
        } else {
            // A verify-only order counts whole tubes: without chips per tube there is nothing to
            // divide by, so the order keeps its quantity.
            w.message_box(
                w.res_text(3808, {std::to_string(m.PackageTable[rec::tube_lane_chips]), std::to_string(job.TmpToDo())}),
                1, w.res_text(1));
        }
    }

    set_Text1(1, "");
    set_Text1(3, std::to_string(job.TmpToDo()));
    control("Text2(0)").text = job.TmpPackage();
    control("Text2(1)").text = job.OrderNumber();
    set_Text1(0, job.Description());
    // The legend, the second panels tab, the selection, the captions of the panels, roles and
    // switches and the role names.
    load_panels();
    // The position in this array is the number of the input or output kind in the I/O mode table,
    // with 1 for tubes and 2 for tape. show_job_settings() relies on that order and on the names
    // being filled before it runs.
    source_names = {w.res_text(550), w.res_text(551), w.res_text(552)};
    control("SSFrame6").visible = m.Mrunning.is_laser_marker() != 0;
    if (s.TapeOutputInstalled) {
        panels.Label16.visible = true;
        panels.SSRibbon7wz.visible = true;
        // The setting can say that a unit is installed while no unit object exists; the switch is
        // then shown but its position is not touched.
        if (m.tape_output_unit) {
            m.tape_output_unit->UnitUsed = job.UseTapeout();
            panels.SSRibbon7wz.pressed = m.tape_output_unit->UnitUsed != 0;
        }
    } else {
        panels.Label16.visible = false;
        panels.SSRibbon7wz.visible = false;
    }

    // Captions, in the order of the window's control table.
    auto set = [&](const char* name, int16_t text) { control(name).text = w.res_text(text); };
    set("Label1(5)", 406);
    set("Label1(0)", 401);
    set("Label1(1)", 402);
    set("Label1(4)", 405);
    set("Label1(2)", 403);
    set("Label1(3)", 404);
    set("SSCommand7", 431);
    set("Label1(6)", 406);
    set("SSCommand1(0)", 8);
    set("SSCommand1(1)", 427);
    set("SSCommand1(3)", 428);
    set("SSCommand3", 9);
    // Run as a step so that a failure here is reported and the rest of the window is still filled.
    step(m, "show_tray_functions", [&] { show_tray_functions(); });

    SSTab1_tabs[0].caption = w.res_text(432);
    SSTab1_tabs[1].caption = w.res_text(433);
    SSTab1_tabs[2].caption = w.res_text(434);
    SSTab1_tabs[4].caption = w.res_text(635);
    if (pexo) {
        set("SSCommand5", 265);
        set("SSCommand4", 430);
    } else {
        control("SSCommand5").visible = false;
        control("SSCommand4").visible = false;
    }
    // The controls for fast mode are offered only with simulated hardware.
    if (!c.hardware_simulation) {
        panels.Frame2.visible = false;
        panels.SSRibbon4.visible = false;
    }
    m.lot.extra_labels = 0;
    // A negative value means the job has no say, and the package's own marking record stands.
    // Otherwise 0 turns marking off and any positive value is stored as 1. This has to come before
    // show_job_settings(), which reads the record.
    if (m.Mrunning.has_marker_system() && job.UseMarkerSystem() >= 0)
        m.PackageTable.set(rec::marking_on, job.UseMarkerSystem() > 0 ? 1 : 0);

    step(m, "show_programmer_status", [&] { show_programmer_status(); });
    panels.SSRibbon3.pressed = c.wrap_around_mode != 0;
    panels.SSRibbon4.pressed = c.fast_mode != 0;
    show_job_settings();
    status_message = restored ? kSettingsRestored : kSettingsNotFound;
}

void SetupWindow::activate() {
    step(m, "activate", [&] { m.ContextIDs.set_help_owner(window_handle); });
    // Exit leaves this set, so it is cleared before the timer is asked to run again.
    timer_stays_off = false;
    step(m, "show_programmer_status", [&] { show_programmer_status(); });
    set_Timer1(true);
    // load() sets a shorter caption; from here on it also carries the service and simulation
    // marks.
    caption = window_caption();
    step(m, "show_job_settings", [&] { show_job_settings(); });
    // After an aborted run the window comes up on its third tab each time it is activated.
    if (m.settings.system_aborted) SSTab1_tab = 2;
}

void SetupWindow::deactivate() { set_Timer1(false); }

void SetupWindow::unload() {
    set_Timer1(false);
    m.ContextIDs.quit_help();
    if (loaded) m.setup.changenewpackage = nullptr;
    loaded = false;
}

// ---- Job display ---------------------------------------------------------------------------

void SetupWindow::show_job_settings() {
    // A call that arrives while a refresh is under way returns at once and leaves the outer one to
    // finish.
    if (job_display_busy) return;
    job_display_busy = true;
    // Whatever way the refresh ends, the guard is cleared and the message line comes back.
    struct Restore {
        SetupWindow& w;
        std::string message;
        // The message was copied before the refresh began, so whatever the refresh writes to the
        // status line meanwhile is replaced by it, also when an exception ends the refresh early.
        ~Restore() {
            w.status_message = message;
            w.job_display_busy = false;
        }
    } restore{*this, status_message};

    const Settings& s = m.settings;
    mod::MWzAdds& w = m.MWzAdds;
    mod::Mrunning& r = m.Mrunning;
    ::CStdJob& job = *m.CStdJob;
    auto& t = m.PackageTable;

    // The folder is read on every refresh, so a package file copied in meanwhile shows up at the
    // next activation.
    read_package_list();

    control("Text2(1)").text = job.OrderNumber();
    set_Text1(0, job.Description());
    set_Text1(2, job.status());
    control("Text2(0)").text = job.Package();
    panels.Text7.text = std::to_string(t[rec::beeper]);

    if (r.has_marker_system() && r.marking_enabled()) {
        control("SSRibbon1").visible = true;
        control("SSRibbon1").down = m.setup.just_marking != 0;
        control("Label11").visible = true;
        control("Label11").text = w.res_text(r.is_laser_marker() ? 92 : 91);  // res_text: 91 92
    } else {
        // Without marking there is nothing a mark-only run could do, so the mode itself is dropped
        // here along with its switch.
        control("SSRibbon1").visible = false;
        control("Label11").visible = false;
        m.setup.just_marking = VB_FALSE;
    }

    // Input and output kind of the I/O mode; a mode outside the table names neither.
    const std::string& tubes = source_names[1];
    const std::string& tape = source_names[2];
    std::string input, output;
    if (const IoModeInfo* mode = io_mode_info(t[rec::io_mode])) {
        input = source_names[static_cast<size_t>(mode->input)];
        output = source_names[static_cast<size_t>(mode->pass_output)];
    }
    control("Text8").text = input;
    control("Text9").text = output;
    // Tape to tray needs tape as the input. The test for an empty name keeps two empty strings
    // from counting as a match when the I/O mode is unknown or the names are not filled yet.
    panels.SSRibbon2.enabled = !input.empty() && input == tape;
    panels.SSRibbon2.pressed = m.setup.just_tape_to_tray != 0;

    if (s.VisionSystem != "COGNEX") {
        control("Text4").visible = false;
        control("Label10").visible = false;
        // This changes the package table and not just the display: without the COGNEX system the
        // vision record is zero after every refresh, whatever the package file held.
        t.set(rec::vision_use, 0);
        panels.SSRibbon2wz.pressed = false;
        panels.SSRibbon2wz.visible = false;
        panels.Label6.visible = false;
        panels.SSCheck5.visible = true;
    } else {
        control("Text4").visible = true;
        control("Label10").visible = true;
        panels.SSRibbon2wz.pressed = has_bit(t[rec::vision_use], 4);
        panels.SSCheck5.pressed = false;
        panels.SSCheck5.visible = false;
        panels.SSCheck51.visible = false;
        // This option is offered only while the input kind is tubes; as above, an empty name never
        // counts as a match.
        panels.SSCheck52.visible = !input.empty() && input == tubes;
        control("Text4").text = job.VisionPRJ();
    }

    const MarkerSystemInfo& marker = marker_system_info(s.marker_system_code);
    // A laser marker alone is not enough; the marker system must also support the job test. This
    // replaces the broader choice made in load().
    control("SSFrame6").visible = r.is_laser_marker() && marker.job_test;
    // Counts up from the three fixed tabs: the labeler page adds one and service mode adds one, so
    // a service session with labelling on has 5 in the row.
    SSTab1_tabs_per_row = 3;
    bool tab3_shown = false;
    if (r.has_marker_system()) {
        panels.SSRibbon3wz.pressed = t[rec::marking_on] == 1;
        panels.Label7.visible = true;
        if (marker.labeler_page && r.is_label_system()) {
            // A marker system with its own labeler page uses tab 3 instead of the label button, so
            // the button goes even while labelling is off.
            control("SSCommand4").enabled = false;
            control("SSCommand4").visible = false;
            if (r.labelling_on()) {
                SSTab1_tabs[3].enabled = true;
                SSTab1_tabs[3].visible = true;
                ++SSTab1_tabs_per_row;
                tab3_shown = true;
            }
        } else {
            // The button is visible on any other label system but can be pressed only while
            // labelling is on.
            control("SSCommand4").visible = r.is_label_system() != 0;
            control("SSCommand4").enabled = r.labelling_on() != 0;
        }
    } else {
        panels.SSRibbon3wz.visible = false;
        panels.Label7.visible = false;
        control("SSCommand4").visible = false;
    }
    // Catches every path that did not show the labeler page, so the tab does not stay behind when
    // labelling is switched off or the machine has no marker system.
    if (!tab3_shown) {
        SSTab1_tabs[3].enabled = false;
        SSTab1_tabs[3].visible = false;
    }

    if (s.Orvel_MODE == 'A') {
        panels.SSRibbon5wz.visible = false;
        panels.Label9.visible = false;
    } else {
        // Record value 0 means no loader and shows the switch up; any other value shows it
        // pressed. On an 'A' machine the flag keeps the value it had.
        m.setup.no_auto_tray_loader = vb(t[rec::auto_tray_loader] == 0);
        panels.SSRibbon5wz.visible = true;
        panels.SSRibbon5wz.pressed = !m.setup.no_auto_tray_loader;
        panels.Label9.visible = true;
    }
    panels.SSRibbon1wz.pressed = t[rec::vacuum_switches] == 1;
    // Bits 1 and 2 come from the vision record on a COGNEX machine and from the precisor record
    // otherwise, while SSCheck5 below reads bit 4 of the precisor record in both cases. Without
    // COGNEX a precisor value of 6 presses SSCheck5 and SSCheck52 and leaves SSCheck51 up.
    const int32_t options = s.VisionSystem == "COGNEX" ? t[rec::vision_use] : t[rec::precisor_use];
    panels.SSCheck5.pressed = has_bit(t[rec::precisor_use], 4);
    panels.SSCheck51.pressed = has_bit(options, 1);
    panels.SSCheck52.pressed = has_bit(options, 2);
    panels.SSRibbon4wz.pressed = m.core.programmer_simulation != 0;
    panels.Label4_1.enabled = r.tubes_used() != 0;
    panels.Text3.enabled = r.tubes_used() != 0;
    SSTab1_tabs[4].enabled = s.service_mode != 0;
    SSTab1_tabs[4].visible = s.service_mode != 0;
    if (s.service_mode) ++SSTab1_tabs_per_row;
    control("Text11").text = job.DevName();
}

void SetupWindow::read_package_list() {
    const std::filesystem::path folder = m.program_dir / "package";
    File1_path = folder.string();
    File1.clear();
    std::error_code ec;
    // With the error code form a missing or unreadable folder ends the loop instead of throwing,
    // and the list stays as far as it got, empty for a missing folder.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The length test keeps out a file called just ".txt", and folders are skipped whatever
        // their name.
        if (it->is_regular_file(ec) && name.size() > 4 && equal_no_case(name.substr(name.size() - 4), ".txt"))
            File1.push_back(name);
    }
    // A directory is read in no particular order, so the names are sorted, with upper and lower
    // case treated alike.
    std::sort(File1.begin(), File1.end(),
              [](const std::string& a, const std::string& b) { return upper_case(a) < upper_case(b); });
}

// ---- Package choice and reload -------------------------------------------------------------

void SetupWindow::File1_Click(const std::string& file_name) {
    mod::MWzAdds& w = m.MWzAdds;
    ::CStdJob& job = *m.CStdJob;
    const std::string name(trim_spaces(file_name));
    // A package can be changed only in service mode and only to a different one. Any other click
    // falls through to the refresh at the end.
    if (m.settings.service_mode && ends_in_txt(name) && !equal_no_case(name, trim_spaces(job.TmpPackage()))) {
        // Asked before the question is put, because a kept lot is lost by the change and the
        // operator is told so in an extra line.
        const bool kept = m.durable_lot.kept_lot_of_job();
        const std::string kept_lot_ends = kept ? "\n" + w.res_text(3806) : "";
        if (!package_file::is_plain_name(name)) {
            // Only a file of the package folder can be chosen.
            w.message_box(w.res_text(3807, {name}), 1, w.res_text(1));
        } else if (w.message_box(w.res_text(233) + "\n" + w.res_text(234) + kept_lot_ends, 2, w.res_text(1)) ==
                   MB_YES) {
            const bool pexo = w.is_pexo() != 0;
            // The kept lot's state is of the old package's deck, which the new one cannot take: it
            // ends here, as the question said, before the deck is made anew, so that nothing of it
            // comes onto the new package's deck.
            if (kept) m.durable_lot.kept_lot_ends();
            control("Text2(0)").text = name;
            // Compares with the job's present package, so it has to come before set_Package()
            // below.
            package_family_changed = name.substr(0, 4) != job.Package().substr(0, 4);
            job.set_TmpPackage(name);
            step(m, "File1_Click", [&] {
                m.package_files.read_package_file(job.TmpPackage());
                if (pexo) job.InitSocketStatisticFile();
            });
            // A step of its own, so the globals and machine objects are renewed even when reading
            // the package threw.
            step(m, "File1_Click", [&] {
                m.Mglobals.update_package_globals();
                m.machine_objects.release_objects();
                if (const auto error = m.machine_objects.create_objects())
                    w.message_box(error->description, 1, w.res_text(1));
            });
            mark_settings_changed();
            job.set_Package(name);
            // The state is a lot of the new package, begun empty: a restart finds nothing of the
            // ended lot either.
            if (kept) m.durable_lot.lot_started(true);
            // The deck of another package holds none of the lot's chips: the lot starts or goes on
            // from the lot start.
            m.run.set_run_cycle(RunCycleState::LotStart);
            if (pexo) step(m, "File1_Click", [&] { job.InitSocketStatisticFile(); });
        }
    }
    step(m, "show_tray_functions", [&] { show_tray_functions(); });
}

// Reloads without a question and leaves the run cycle as it is, unlike a choice in the file list.
// The lot information is loaded first because the package name is taken from the job afterwards.
// Each part is its own step, so a failing one does not hold back the others.
void SetupWindow::changenewpackage() {
    ::CStdJob& job = *m.CStdJob;
    step(m, "changenewpackage", [&] { job.LoadLotInfo(); });
    step(m, "changenewpackage", [&] { m.package_files.read_package_file(job.Package()); });
    step(m, "changenewpackage", [&] {
        m.Mglobals.update_package_globals();
        m.machine_objects.release_objects();
        if (const auto error = m.machine_objects.create_objects())
            m.MWzAdds.message_box(error->description, 1, m.MWzAdds.res_text(1));
    });
    step(m, "show_tray_functions", [&] { show_tray_functions(); });
}

// ---- Serial port host ----------------------------------------------------------------------

void SetupWindow::Init_MSComm1() {
    // Marker systems that do not use this serial port leave it untouched, here and in
    // De_Init_MSComm1().
    if (!marker_system_info(m.settings.marker_system_code).serial_host) return;
    SerialPort& port = m.setup.MSComm1;
    try {
        // Port number and line settings are given before the port is opened; the RTS line is
        // raised once it is open.
        port.CommPort(kComPort);
        port.Settings(kComSettings);
        port.InputLen(0);
        port.PortOpen(true);
        // Noted directly after the opening, so that if raising RTS fails the port still counts as
        // this window's and is closed at Exit.
        port_opened_here = true;
        port.RTSEnable(true);
    } catch (const SerialPortError& e) {
        // The operator sees the error and the load goes on without the port.
        m.MWzAdds.message_box(error_message(e.number, e.source, e.description, '\n'), 1, kComPortErrorTitle);
    }
}

void SetupWindow::De_Init_MSComm1() {
    if (!marker_system_info(m.settings.marker_system_code).serial_host) return;
    // A port this window did not open (it failed, or another user has it) is left alone.
    if (!port_opened_here) return;
    // Cleared before the attempt, so a close that fails is not tried again. Its error is dropped,
    // as the window is on its way out.
    port_opened_here = false;
    try {
        m.setup.MSComm1.PortOpen(false);
    } catch (const SerialPortError&) {
    }
}

// ---- Actions -------------------------------------------------------------------------------

void SetupWindow::cache_machine_options() {
    // Takes a snapshot that does not follow later changes of the configuration. SSCommand1_Click()
    // renews it at each press of Exit, System or Run, before a password or question can end the
    // handler.
    mod::Mrunning& r = m.Mrunning;
    SetupState::CachedOptions& o = m.setup.cached_options;
    o.serial_site_valid = vb(r.serial_site_valid() != 0);
    o.is_laser_marker = vb(r.is_laser_marker() != 0);
    o.has_shuttle = vb(r.has_shuttle() != 0);
    o.marking_enabled = vb(r.marking_enabled() != 0);
    o.laser_marking_on = vb(r.laser_marking_on() != 0);
    o.ink_marker_on = vb(r.ink_marker_on() != 0);
    o.shuttle_on = vb(r.shuttle_on() != 0);
    o.labelling_on = vb(r.labelling_on() != 0);
}

void SetupWindow::SSCommand1_Click(int16_t index) {
    if (index != 0 && index != 1 && index != 3) return;
    mod::MWzAdds& w = m.MWzAdds;
    ::CStdJob& job = *m.CStdJob;
    cache_machine_options();
    if (index == 1) {
        // Only System asks for the password. It is wiped straight after the comparison, whatever
        // the result, so each visit to the service menu needs it typed again. A refusal returns
        // before the settings are saved.
        const bool accepted = ini::password_accepted(m.settings.PassWord, typed_password);
        wipe_password();
        if (!accepted) {
            if (standard_message) standard_message(kWrongPassword);
            return;
        }
    }
    // The edited quantity becomes the job's quantity only here, and it must do so before the two
    // saves. Exit passes this by, so edits not yet saved by System or Run are not written.
    if (index != 0 && settings_changed) {
        job.set_TotalChipsToDo(job.TmpToDo());
        job.SaveLotInfo();
        job.SaveSettings();
        status_message = kSettingsSaved;
        settings_changed = false;
    }

    if (index == 1) {  // System
        control("SSCommand1(1)").enabled = false;
        // The status timer rests and the window is parked while the service menu is open; both are
        // undone in reverse order when the menu returns. Without an installed place there is
        // nothing to park.
        set_Timer1(false);
        if (place) m.window_places.park_form(*place, VB_TRUE);
        if (show_service_menu) show_service_menu();
        if (place) m.window_places.park_form(*place, VB_FALSE);
        set_Timer1(true);
        control("SSCommand1(1)").enabled = true;
        // A visit to the service menu settles the change of package family, so a later Run does
        // not ask about it.
        package_family_changed = false;
        return;
    }

    if (index == 3) {  // Run
        control("SSCommand1(3)").enabled = false;
        // Asked once for each change of family: the flag is cleared after a No as well as after a
        // Yes.
        if (package_family_changed) {
            if (w.message_box(w.res_text(93), 2, w.res_text(1)) == MB_YES) {
                set_Timer1(false);
                if (m.service_windows.FGantry)
                    m.service_windows.FGantry();
                else
                    m.note_not_built("FGantry");
                set_Timer1(true);
            }
            package_family_changed = false;
        }
        job.UpdateCounters(static_cast<int16_t>(101 + m.core.alarm_level), 0, 0, "Loaded");
        m.MWzAdds.load_travel_times(m.core.travel_time_file);
        set_Timer1(false);
        m.event_log.log_event(m.clock.now(), m.core.run_number, caption + ":" + text_of("SSCommand1(3)"), "OK");
        // With a non-zero door contact record the run window opens at once. With 0 the operator
        // must first answer yes, and any other answer returns to this window with the timer and
        // the button restored below.
        if (m.PackageTable[rec::door_contacts] != 0 || w.message_box(w.res_text(237), 2, w.res_text(1)) == MB_YES) {
            if (m.show_run_window)
                m.show_run_window();
            else
                m.note_not_built("Frunning");
        }
        set_Timer1(true);
        control("SSCommand1(3)").enabled = true;
        return;
    }

    // Exit
    set_Timer1(false);
    if (job.TotalChipsToDo() > m.lot.chips_done && w.message_box(w.res_text(614), 2, w.res_text(1)) != MB_YES) return;
    for (const char* name :
         {"SSCommand1(0)", "SSCommand1(1)", "SSCommand1(3)", "SSCommand4", "SSCommand5", "SSCommand7"})
        control(name).enabled = false;
    if (show_controls_now) show_controls_now();
    m.Mquibo.totem_pole_lamp(LAMPS_OFF);
    De_Init_MSComm1();
    m.start_and_shut_down.keep_lot(false);
    if (!w.is_pexo()) {
        // The machine stays up: the start window shows that, not the last step of its start.
        m.set_start_status(w.res_text(966));
        unload_requested = true;
        back_to_start_window(m);
        return;
    }
    vbool written = VB_FALSE;
    if (job.TotalChipsToDo() > m.lot.chips_done) {
        // A Storno() of 1 settles it without asking. Otherwise a yes cancels the open job, with
        // its image saved first, and any other answer closes it as done even though chips are
        // left.
        if (job.Storno() == 1 || w.message_box(w.res_text(501), 2, w.res_text(1)) == MB_YES) {
            job.SaveImage();
            written = job.SetStatFileToStorno();
        } else {
            written = job.SetStatFileToDone();
        }
    } else {
        written = job.SetStatFileToDone();
        // A save point before the totals take the job: from here on the journal beside the image
        // holds the job status file as closed, which no restart brings back.
        if (written) {
            m.durable_lot.job_closing();
            job.UpdateStatistiks();
        }
    }
    // A status file that could not be written is reported, but the shutdown goes ahead. For a
    // finished job the totals are then left without it.
    if (!written) w.message_box(w.res_text(238), 1, w.res_text(1));
    ini::write_system_aborted(m, false);
    // Set before the shutdown, whose waits can let window events in, so that none of them starts
    // the status timer again.
    timer_stays_off = true;
    m.start_and_shut_down.shut_down(VB_TRUE, VB_FALSE);
    unload_requested = true;
    back_to_start_window(m);
}

void SetupWindow::SSRibbon1_Click(bool value) {
    // Only switching the mode on needs the password; switching it off does not. Both ways wipe
    // whatever was typed, and a refusal puts the switch back up without touching the mode.
    if (value) {
        const bool accepted = ini::password_accepted(m.settings.MarkerOnlyPassword, typed_password);
        if (!accepted) {
            wipe_password();
            control("SSRibbon1").down = false;
            if (standard_message) standard_message(m.MWzAdds.res_text(98));
            return;
        }
    }
    wipe_password();
    // The mode changes what the machine does with each chip, so the run begins again from the lot
    // start.
    m.run.set_run_cycle(RunCycleState::LotStart);
    m.lot.extra_labels = 0;
    m.setup.just_marking = vb(value);
    control("SSRibbon1").down = value;
    mark_settings_changed();
}

void SetupWindow::Text1_Click(int16_t index) {
    CoreState& c = m.core;
    // The target is noted for every Text1 field, but the keyboard opens only for the password (1)
    // and the quantity (3).
    c.keyboard_target_window = window_handle;
    c.keyboard_target_field = index;
    c.keyboard_password = vb(index == 1);
    if (index != 1 && index != 3) return;
    // The old text may have been a password, so it is overwritten before the new start text
    // replaces it.
    password_hash::wipe(c.keyboard_text);
    c.keyboard_text = OnScreenKeyboard::fixed_width(text_of(text1(index)));
    // Must be set before the keyboard opens, because Text1_Change() acts only on the field named
    // here.
    keyboard_field = index;
    if (show_keyboard) show_keyboard();
    // The keyboard's start text of the password field does not stay in memory.
    if (index == 1) {
        password_hash::wipe(c.keyboard_text);
        c.keyboard_text.assign(OnScreenKeyboard::kTextWidth, ' ');
    }
}

void SetupWindow::Text1_Change(int16_t index, const std::string& text) {
    Control& field = control(text1(index));
    // Text typed in the window arrives here first and is copied to the field; text from
    // set_Text1() is already there. An old password is wiped before it is replaced.
    if (!field.text || *field.text != text) {
        if (field.text && index == 1) password_hash::wipe(*field.text);
        field.text = text;
    }
    // Changes to a field the keyboard was not opened for are only mirrored, so texts the program
    // sets during a refresh do not count as operator input.
    if (index != keyboard_field) return;
    if (index == 1) {
        password_hash::wipe(typed_password);
        typed_password = text;
    } else if (index == 3) {
        // " 250 " sets the quantity to 250. A text such as "12x" leaves the last good quantity in
        // place, marks nothing as changed and is quoted in the status line.
        if (const auto quantity = whole_quantity(text)) {
            m.CStdJob->set_TmpToDo(*quantity);
            mark_settings_changed();
        } else {
            status_message = m.MWzAdds.res_text(3809, {text});
        }
    }
}

void SetupWindow::SSCommand4_Click() {
    mod::MWzAdds& w = m.MWzAdds;
    // The marker system decides the way: one kind prints its label text directly, one has its
    // driver load the label, and the rest print the label of the order. The first match wins.
    const MarkerSystemInfo& marker = marker_system_info(m.settings.marker_system_code);
    if (marker.mr_label) {
        step(m, "SSCommand4_Click", [&] { label_printing::print_label_text(m); });
        return;
    }
    if (marker.label_by_driver) {
        step(m, "SSCommand4_Click", [&] {
            if (m.shuttle) m.shuttle->load_job("");
        });
        return;
    }
    step(m, "SSCommand4_Click", [&] {
        const std::string& order = m.CStdJob->OrderNumber();
        const auto printed = label_printing::print_order_label(m, order);
        // Only a missing or a refused label brings up a message naming the order; any other result
        // passes without one.
        if (printed == label_printing::Printed::NoLabel)
            w.message_box(w.res_text(250) + "\n" + order + "\n" + w.res_text(251), 1, w.res_text(1));
        else if (printed == label_printing::Printed::Refused)
            w.message_box(w.res_text(250) + "\n" + order + "\n" + w.res_text(3810), 1, w.res_text(1));
    });
}

void SetupWindow::SSCommand7_Click() {
    step(m, "SSCommand7_Click", [&] {
        if (m.shuttle) m.shuttle->load_job(text_of("Text5"));
    });
    // Emptied after the job is sent, so the field shows only what arrives during this test. The
    // loop then collects replies once a second for four seconds, and the handler does not return
    // before that.
    control("Text6").text = std::string();
    for (int i = 0; i < kJobTestSeconds; ++i) {
        m.Mquibo.wait_ms(1000);
        Text6_Click();
    }
}

void SetupWindow::Text6_Click() {
    std::string arrived;
    try {
        // Input is read only from an open port, and what arrives is added to the text already
        // shown. After a port error the field keeps its text.
        if (m.setup.MSComm1.PortOpen()) arrived = m.setup.MSComm1.Input();
    } catch (const SerialPortError&) {
        // A failing port shows nothing more; the laser's own driver reports it.
    }
    control("Text6").text = text_of("Text6") + arrived;
}

void SetupWindow::SSCommand5_Click() {
    // The button stays disabled while the statistics are shown, so a second click cannot open them
    // again.
    control("SSCommand5").enabled = false;
    if (m.MWzAdds.is_pexo()) m.CStdJob->ShowStatistics();
    control("SSCommand5").enabled = true;
}

void SetupWindow::SSCommand3_Click() { m.ContextIDs.show_help_topic(kHelpTopic); }
