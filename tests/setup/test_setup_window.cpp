/*
 * Drives the set-up window's handlers directly, with no real screen, operator or serial device
 * behind them. A fixture puts the demo directory in place, builds a machine on it, runs the start
 * window's Start and then makes the set-up window, whose calls to other windows end in counters.
 * The tests press buttons through the click handlers and compare controls, machine state, lot and
 * settings files and the event log with what is expected. Message boxes are answered in advance
 * through op.expect(). Settings have to be in the file before start_machine(), and the serial peer
 * has to be attached before the window loads.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "DemoDirectory.h"
#include "EventLogRows.h"
#include "FakeFormPlace.h"
#include "TestMachine.h"
#include "core/PackageRecords.h"
#include "core/SettingsFile.h"
#include "machine/StartWindow.h"
#include "core/StatusColors.h"
#include "jobs/CStdJob.h"
#include "devices/Cgantry.h"
#include "jobs/ShareFiles.h"
#include "platform/ProfileFile.h"
#include "platform/Pump.h"
#include "platform/RecordingHelpEngine.h"
#include "ScriptedSerialPeer.h"
#include "setup/SetupWindow.h"

namespace {

namespace fs = std::filesystem;

// The set-up window's logic on a copy of the bundled program directory, loaded the way the
// start window hands over to it after a successful Start.
class SetupWindowTest : public MachineTest {
protected:
    SetupWindowTest() {
        // The directory has to be filled before restart() builds a machine on it.
        install_demo(dir.path());
        restart();
        claim_diag("not built yet: void SetupWindow::");
    }
    ~SetupWindowTest() override {
        // The window was built on the machine, so it has to go while the machine still exists.
        w.reset();
        // The port's line goes before the peer behind it.
        if (machine) {
            m().setup.MSComm1.PortOpen(false);
            // The backend is a bare pointer to the peer. This fixture's members are destroyed
            // before those of its base class, so the pointer must not be left behind for the
            // machine's own end.
            m().setup.MSComm1.backend = nullptr;
        }
    }
    // A new machine, as after a restart of the program; the old window goes first.
    void restart_machine() {
        // Both windows were built on the machine that restart() replaces. The serial peer is not
        // carried over to the new machine: a test that needs one calls serial_peer() again
        // afterwards.
        w.reset();
        start.reset();
        restart();
    }
    // A scripted device behind the serial port (COM2).
    ScriptedSerialPeer& serial_peer() {
        // Assigning destroys an earlier peer while the port may still point to it, so this is
        // called once per machine, after restart_machine() and before the load that opens the
        // port.
        peer = std::make_unique<ScriptedSerialPeer>(clock);
        m().setup.MSComm1.backend = peer.get();
        return *peer;
    }
    // The machine's settings file holds key = value (made when the test has none yet).
    void setting(const std::string& key, const std::string& value) {
        // A failed ASSERT leaves only this helper, not the test that called it. The path comes
        // from the current machine, so after a restart the value goes in once the new machine
        // exists.
        ASSERT_TRUE(profile::write(ini::file_path(m()), ini::kOrvel, key, value));
    }
    // Reads the file itself and not the machine's memory, so a test sees what was really written.
    std::string file_setting(const std::string& key) {
        return profile::read(dir / "winorvel.ini", "Orvel", key, "", 40);
    }
    // Sets one record of the demo package file.
    void package_record(int record, int value) {
        const fs::path file = dir / "package" / "044PLCC.txt";
        std::string text = read_file(file);
        // The line break in front and the blank behind make the number match as a whole: "\n#23 "
        // does not hit record 231. A record on the very first line would not be found, as no line
        // break precedes it.
        const std::string key = "\n#" + std::to_string(record) + " ";
        const size_t at = text.find(key);
        ASSERT_NE(at, std::string::npos);
        // The value is the run of non-blank characters after the number. Only that run is replaced
        // and the rest of the line stays; the value needs a blank behind it on its line.
        size_t start = text.find_first_not_of(' ', at + key.size());
        size_t end = text.find(' ', start);
        text.replace(start, end - start, std::to_string(value));
        write_file(file, text);
    }
    // Matches the event name exactly; the second half of a row, its result, is not looked at.
    bool logged(const std::string& event) {
        const auto rows = event_log_rows(dir.path());
        return std::any_of(rows.begin(), rows.end(), [&](const auto& r) { return r.first == event; });
    }
    // Reads the job's status file from disk at each call, so the text is the one left by the last
    // step.
    std::string stat_file() { return read_file(share::native(m(), m().CStdJob->STATFILE())); }

    // The start window's load and Start; the set-up window is not loaded yet.
    void start_machine() {
        start = std::make_unique<StartWindow>(m());
        start->load(place);
        // The hand-over to the set-up window does nothing here, so each test chooses when that
        // window is made and can change the machine in between.
        m().show_setup_window = [] {};
        start->start();
        ASSERT_EQ(m().core.initialised, VB_TRUE);
        // Messages from the start are dropped, so that op.shown afterwards holds only what the
        // set-up window itself brought up.
        op.shown.clear();
    }
    // Makes a window that is wired to the fixture but not loaded. A second call destroys the
    // previous window, so references to it are dead and tests go on through w.
    SetupWindow& make_window() {
        w = std::make_unique<SetupWindow>(m());
        w->place = &place;
        w->standard_message = [this](const std::string& text) { standard_messages.push_back(text); };
        // Notes where the window stands while the menu is open, since it is back in its place by
        // the time the click handler returns.
        w->show_service_menu = [this] {
            ++service_menus;
            parked_top = place.t;
        };
        // Answers at once in place of the operator. The field number is read from the machine, so
        // Text1_Click() has to set it before it asks for the keyboard.
        w->show_keyboard = [this] { w->Text1_Change(m().core.keyboard_target_field, keyboard_entry); };
        m().show_start_window = [this] { ++start_windows; };
        m().show_run_window = [this] { ++run_windows; };
        return *w;
    }
    SetupWindow& start_and_load() {
        start_machine();
        make_window().load();
        return *w;
    }
    // The operator types into a Text1 field through the on-screen keyboard.
    void type(int16_t field, const std::string& text) {
        keyboard_entry = text;
        w->Text1_Click(field);
    }

    // The window keeps a pointer to this place. It is declared before the windows and so is
    // destroyed after them.
    FakeFormPlace place{0, 0, {11400, 8400}, {19200, 14400}};
    std::unique_ptr<StartWindow> start;
    std::unique_ptr<SetupWindow> w;
    std::unique_ptr<ScriptedSerialPeer> peer;
    std::vector<std::string> standard_messages;
    std::string keyboard_entry;
    int service_menus = 0, start_windows = 0, run_windows = 0;
    // Top edge of the window as seen from inside the service menu.
    float parked_top = 0;
};

TEST_F(SetupWindowTest, LoadRebuildsTheMachineAndShowsTheJob) {
    SetupWindow& s = start_and_load();
    Machine& mm = m();
    EXPECT_EQ(s.caption, "OrvelA  SETUP");
    EXPECT_EQ(mm.core.programmer_simulation, VB_FALSE);  // the programmers run for real from here
    EXPECT_EQ(mm.core.lamp_state, 3);
    EXPECT_EQ(s.version, "Orvel 1.0.0");
    EXPECT_TRUE(mm.gantry && mm.sites[17]);
    EXPECT_EQ(s.text_of("Text2(1)"), "DEMO4711");
    EXPECT_EQ(s.text_of("Text2(0)"), "044PLCC.txt");
    EXPECT_EQ(s.text_of("Text1(3)"), "30");
    EXPECT_EQ(s.text_of("Text1(0)"), "Demo order: 30 flash chips AM29F010 in PLCC44");
    // Field 1 takes the password and starts empty.
    EXPECT_EQ(s.text_of("Text1(1)"), "");
    EXPECT_EQ(s.text_of("Text8"), "Trays");
    EXPECT_EQ(s.text_of("Text9"), "Trays");
    EXPECT_EQ(s.File1, std::vector<std::string>{"044PLCC.txt"});
    EXPECT_FALSE(s.panels.SSTab2_second_tab);  // four sites
    EXPECT_EQ(s.panels.SSPanel2[3].caption, "CONTINUITY");
    EXPECT_EQ(s.panels.SSPanel2_color[3], status_color(11));
    EXPECT_EQ(s.text_of("SSCommand1(3)"), "&Run");
    EXPECT_EQ(s.panels.Label15[5].caption, "Tube 2");
    EXPECT_EQ(s.tube_role_names[3], "pass/fail");
    EXPECT_EQ(s.SSTab1_tabs[2].caption, "Programmers");
    EXPECT_EQ(s.selected_panel, 0);
    EXPECT_FALSE(s.SSTab1_tabs[4].visible);  // test modes only in service mode
    // A fresh lot has no saved settings. That is told in the status line alone; no message box
    // comes up, as the check of op.shown below confirms.
    EXPECT_EQ(s.status_message, SetupWindow::kSettingsNotFound);
    EXPECT_FALSE(s.settings_changed);
    // The load hangs its reload function into the machine for the teach window's use, and unload()
    // takes it out again, so that nobody can call into a window that is gone.
    EXPECT_TRUE(mm.setup.changenewpackage);
    EXPECT_TRUE(op.shown.empty());

    // Activation completes the caption with the DEMO mark and starts the timer; the load alone
    // leaves the caption without it.
    s.activate();
    EXPECT_EQ(s.caption, "OrvelA  SETUP  - DEMO");
    EXPECT_TRUE(s.Timer1.enabled());
    s.deactivate();
    EXPECT_FALSE(s.Timer1.enabled());
    s.unload();
    EXPECT_FALSE(mm.setup.changenewpackage);
}

TEST_F(SetupWindowTest, TheOrdersSavedSettingsReplaceThePackagesAndTheJobsPackageIsTakenOver) {
    start_machine();
    ::CStdJob& job = *m().CStdJob;
    // The lot file keeps the order's own I/O mode; the package file says 0.
    job.SaveSettings();
    // Written after SaveSettings(), so that the 5 is what the lot file ends up with. R101 is the
    // I/O mode's record, as the check of the package table below shows.
    share::write_profile(m(), "Settings", {{"R101", "5"}}, job.ActJobLOT());
    // The load compares the package noted here with the job's own by their first four characters:
    // "044P" against "044P" is the same family, while "045O" further down is another one. Either
    // way the job's package is then taken over.
    job.set_TmpPackage("044PLCC_OLD.txt");
    SetupWindow& s = make_window();
    s.load();
    EXPECT_EQ(m().PackageTable[rec::io_mode], 5);
    EXPECT_EQ(s.text_of("Text8"), "Trays");
    EXPECT_EQ(s.text_of("Text9"), "Tubes");
    EXPECT_EQ(s.status_message, SetupWindow::kSettingsRestored);
    EXPECT_EQ(job.TmpPackage(), "044PLCC.txt");
    EXPECT_FALSE(s.package_family_changed);  // same first four characters

    job.set_TmpPackage("045OTHER.txt");
    // This destroys the window behind s, which is why the next check goes through w.
    make_window().load();
    EXPECT_TRUE(w->package_family_changed);
}

TEST_F(SetupWindowTest, CaptionsFollowVariantServiceModeAndAbort) {
    setting("Orvel_MODE", "B");
    setting("ServiceMode", "TRUE");
    // The demo's image is of its variant-A deck: the deck of variant B cannot take it.
    op.expect("Type mismatch", 1);
    start_machine();
    // Set by hand after the start, because a load outside service mode turns it to VB_FALSE; still
    // finding VB_TRUE shows that service mode left it alone.
    m().core.programmer_simulation = VB_TRUE;
    SetupWindow& s = make_window();
    s.load();
    EXPECT_EQ(m().core.programmer_simulation, VB_TRUE);  // service mode keeps the simulation
    s.activate();
    EXPECT_EQ(s.caption, "OrvelB  SETUP ** Servicemode activ ** - DEMO");
    EXPECT_TRUE(s.SSTab1_tabs[4].visible);
    EXPECT_EQ(s.SSTab1_tabs_per_row, 4);
    EXPECT_EQ(s.SSTab1_tab, 0);
    // The caption is put together anew at each activation. With the abort flag set it gains the
    // abort note and tab 2 comes to the front in place of tab 0; with hardware simulation off the
    // DEMO mark disappears.
    m().settings.system_aborted = VB_TRUE;
    m().core.hardware_simulation = VB_FALSE;
    s.activate();
    EXPECT_EQ(s.caption, "OrvelB  SETUP (after System aborted) ** Servicemode activ ** ");
    EXPECT_EQ(s.SSTab1_tab, 2);
}

TEST_F(SetupWindowTest, APackageThatCannotBeReadShutsDownAndReturnsToTheStartWindow) {
    start_machine();
    // The start has already succeeded, so the missing file is first met by the set-up window's
    // load, which has a running machine to shut down.
    m().CStdJob->set_Package("NOSUCH.txt");
    op.expect("NOSUCH.txt", 1);
    SetupWindow& s = make_window();
    s.load();
    EXPECT_TRUE(s.unload_requested);
    EXPECT_EQ(start_windows, 1);
    EXPECT_EQ(m().core.initialised, VB_FALSE);
    EXPECT_FALSE(m().gantry);
    EXPECT_TRUE(logged("ShutDown"));
    EXPECT_EQ(s.text_of("Text1(3)"), "");  // nothing after the read ran
}

TEST_F(SetupWindowTest, AVerifyOnlyOrderHandlesWholeTubesOfATenth) {
    start_machine();
    ::CStdJob& job = *m().CStdJob;
    // The quantity is the number of full tubes in a tenth of the order, plus one more tube. 1000
    // chips give 100, which is 4 tubes of 25, so 5 tubes or 125; with 7 per tube it is 14 + 1
    // tubes, or 105. An order of 0 still gives one tube.
    struct Case {
        int32_t to_do, per_tube, quantity;
    } cases[] = {{1000, 25, 125}, {1250, 25, 150}, {1125, 25, 125}, {0, 25, 25}, {1000, 7, 105}};
    for (const auto& k : cases) {
        m().PackageTable.set(rec::tube_lane_chips, k.per_tube);
        job.set_TotalChipsToDo(k.to_do);
        EXPECT_EQ(make_window().verify_only_quantity(), k.quantity) << k.to_do << "/" << k.per_tube;
    }
    // With no chips per tube there is nothing to divide by, so the function returns no quantity.
    m().PackageTable.set(rec::tube_lane_chips, 0);
    EXPECT_EQ(make_window().verify_only_quantity(), std::nullopt);

    // At load, from the package file: 0 chips per tube is reported and the quantity kept.
    job.set_VerifyOnly(VB_TRUE);
    // The order's total of 1250 stays as it is; the load puts the reduced figure into TmpToDo. A
    // tenth is 125, exactly 5 tubes of 25, so 6 tubes or 150.
    job.set_TotalChipsToDo(1250);
    make_window().load();
    EXPECT_EQ(job.TmpToDo(), 150);
    EXPECT_EQ(w->text_of("Text1(3)"), "150");
    // The zero has to go into the file, since the load reads the package table again and would
    // overwrite a value set in memory, as it just did with the 0 from above.
    package_record(rec::tube_lane_chips, 0);
    op.expect("chips per tube (record 231); the quantity stays 1250", 1);
    make_window().load();
    EXPECT_EQ(job.TmpToDo(), 1250);
}

TEST_F(SetupWindowTest, SystemOpensTheServiceMenuOnlyBehindThePassword) {
    setting("PassWord", "Service");
    SetupWindow& s = start_and_load();
    s.SSCommand1_Click(1);  // nothing typed
    type(1, "wrong");
    s.SSCommand1_Click(1);
    EXPECT_EQ(service_menus, 0);
    // Two refusals, two messages: an empty entry is turned down in the same way as a wrong one.
    EXPECT_EQ(standard_messages, std::vector<std::string>(2, SetupWindow::kWrongPassword));
    EXPECT_EQ(s.typed_password, "");  // a refused password does not stay either
    EXPECT_EQ(s.text_of("Text1(1)"), "");

    // Case and blanks around it do not count; the window is parked while the menu is open.
    type(1, "  sErViCe ");
    // Taken before the press, to tell the parked position from the normal one and to check that
    // the window comes back exactly.
    const float top = place.t;
    s.SSCommand1_Click(1);
    EXPECT_EQ(service_menus, 1);
    EXPECT_NE(parked_top, top);  // out of sight while the menu is open
    EXPECT_EQ(place.t, top);
    EXPECT_EQ(s.text_of("Text1(1)"), "");
    EXPECT_EQ(s.typed_password, "");
    // The default of false makes the check fail for a button nobody touched, so the handler must
    // have switched it on again explicitly.
    EXPECT_TRUE(s.controls["SSCommand1(1)"].enabled.value_or(false));
    EXPECT_TRUE(s.Timer1.enabled());

    // Used once: a second press without typing it again is refused.
    s.SSCommand1_Click(1);
    EXPECT_EQ(service_menus, 1);
    EXPECT_EQ(standard_messages.size(), 3u);
}

TEST_F(SetupWindowTest, WithoutAPasswordSystemOpensAtOnceAndSavesChangedSettings) {
    SetupWindow& s = start_and_load();
    // Blanks around the number are dropped. The entry reaches only TmpToDo at first;
    // TotalChipsToDo and the lot file take it over with the next button press that saves.
    type(3, " 250 ");
    EXPECT_EQ(m().CStdJob->TmpToDo(), 250);
    EXPECT_EQ(s.status_message, SetupWindow::kSettingsChanged);
    type(3, "12a");  // not a whole number: the quantity stays
    EXPECT_EQ(m().CStdJob->TmpToDo(), 250);
    type(3, "-5");
    EXPECT_EQ(m().CStdJob->TmpToDo(), 250);
    EXPECT_TRUE(s.settings_changed);

    s.SSCommand1_Click(1);
    EXPECT_EQ(service_menus, 1);
    EXPECT_FALSE(s.settings_changed);
    EXPECT_EQ(s.status_message, SetupWindow::kSettingsSaved);
    EXPECT_EQ(m().CStdJob->TotalChipsToDo(), 250);
    // Read back from the lot file, which shows that the save went to disk and not just into the
    // job object.
    EXPECT_EQ(m().MWzAdds.read_ini_value("LotInfo", "ChipsToDo", "", 20, m().CStdJob->ActJobLOT()), "250");
}

TEST_F(SetupWindowTest, JustMarkingNeedsItsOwnPasswordToGoDown) {
    setting("MarkerOnlyPassword", "Mark");
    SetupWindow& s = start_and_load();
    // Both counters start above zero, so that it shows whether a click has reset them: a refused
    // one must leave them, an accepted one sets them to 0.
    m().run.RunCycle = 7;
    m().lot.extra_labels = 3;
    type(1, "Service");
    s.SSRibbon1_Click(true);
    EXPECT_EQ(standard_messages, std::vector<std::string>{"Please enter Password: "});
    // The operator's click has already pressed the button, so a refusal has to put it up again.
    // The default of true fails the check if the handler did not do so.
    EXPECT_FALSE(s.controls["SSRibbon1"].down.value_or(true));
    EXPECT_EQ(m().setup.just_marking, VB_FALSE);
    EXPECT_EQ(m().run.RunCycle, 7);
    EXPECT_FALSE(s.settings_changed);

    // Same comparison as for the service password: the blank in front and the small m do not
    // matter.
    type(1, " mark");
    s.SSRibbon1_Click(true);
    EXPECT_EQ(m().setup.just_marking, VB_TRUE);
    EXPECT_EQ(m().run.RunCycle, 0);
    EXPECT_EQ(m().lot.extra_labels, 0);
    EXPECT_EQ(s.typed_password, "");
    EXPECT_EQ(s.status_message, SetupWindow::kSettingsChanged);

    // Up needs no password.
    m().run.RunCycle = 7;
    // Letting the button up changes the mode too, so the run cycle starts again from 0 here as
    // well.
    s.SSRibbon1_Click(false);
    EXPECT_EQ(m().setup.just_marking, VB_FALSE);
    EXPECT_EQ(m().run.RunCycle, 0);
}

TEST_F(SetupWindowTest, RunLogsThePressAndOpensTheRunWindow) {
    SetupWindow& s = start_and_load();
    // A new lot has no package recorded: the load took the job's as a new family.
    EXPECT_TRUE(s.package_family_changed);
    // Cleared by hand, as Run would otherwise first ask whether to adjust the opener.
    s.package_family_changed = false;
    s.activate();
    // Set directly in place of an entry by the operator: the press then saves, and the total takes
    // the 60 from TmpToDo.
    s.settings_changed = true;
    m().CStdJob->set_TmpToDo(60);
    s.SSCommand1_Click(3);
    EXPECT_EQ(run_windows, 1);
    // The logged event is the window's caption, a colon and the button's text, so the DEMO mark
    // depends on the activate() above.
    EXPECT_TRUE(logged("OrvelA  SETUP  - DEMO:&Run"));
    EXPECT_EQ(m().CStdJob->TotalChipsToDo(), 60);
    EXPECT_TRUE(s.Timer1.enabled());
    EXPECT_TRUE(s.controls["SSCommand1(3)"].enabled.value_or(false));

    // Door contacts off: the run window only on Yes; the press is logged all the same.
    m().PackageTable.set(rec::door_contacts, 0);
    // The answer 2 declines and the run window stays closed; the answer 1 in the next press opens
    // it.
    op.expect("Ignoring SaftyContacts!!! Do you really want to start? ", 2);
    s.SSCommand1_Click(3);
    EXPECT_EQ(run_windows, 1);
    op.expect("Ignoring SaftyContacts!!!", 1);
    s.SSCommand1_Click(3);
    EXPECT_EQ(run_windows, 2);
    const auto rows = event_log_rows(dir.path());
    // Three presses, three rows: the one with door contacts, the declined one and the accepted
    // one.
    EXPECT_EQ(std::count(rows.begin(), rows.end(),
                         std::make_pair(std::string("OrvelA  SETUP  - DEMO:&Run"), std::string("OK"))),
              3);
}

TEST_F(SetupWindowTest, RunAfterAnotherPackageFamilyOffersTheTeachWindowOnce) {
    SetupWindow& s = start_and_load();
    int teach = 0;
    m().service_windows.FGantry = [&] { ++teach; };
    // Run uses this flag up. The first press asks, opens the teach window and then goes on to the
    // run window; the second goes straight there, with no further question expected.
    s.package_family_changed = true;
    op.expect("Do you want to adjust the Opener?", 1);
    s.SSCommand1_Click(3);
    EXPECT_EQ(teach, 1);
    EXPECT_EQ(run_windows, 1);
    s.SSCommand1_Click(3);
    EXPECT_EQ(teach, 1);
    EXPECT_EQ(run_windows, 2);
}

TEST_F(SetupWindowTest, EachPressCopiesTheConfigurationAnswers) {
    setting("MarkerSystem", "LASERMARK");
    // A laser marker makes the load open the serial port, so a device has to be attached
    // beforehand.
    serial_peer();
    SetupWindow& s = start_and_load();
    s.package_family_changed = false;
    // Set after the load, which fills the package table from the file.
    m().PackageTable.set(rec::marking_on, 1);
    // A reference into the machine, so the checks after the press see the new answers without
    // fetching them again.
    const auto& o = m().setup.cached_options;
    EXPECT_EQ(o.is_laser_marker, VB_FALSE);  // nothing until the first press
    s.SSCommand1_Click(3);
    EXPECT_EQ(o.is_laser_marker, m().Mrunning.is_laser_marker() ? VB_TRUE : VB_FALSE);
    // Pins the value itself. The comparison above would also hold if both sides were false.
    EXPECT_EQ(o.is_laser_marker, VB_TRUE);
    EXPECT_EQ(o.has_shuttle, vb(m().Mrunning.has_shuttle() != 0));
    EXPECT_EQ(o.marking_enabled, vb(m().Mrunning.marking_enabled() != 0));
    EXPECT_EQ(o.laser_marking_on, vb(m().Mrunning.laser_marking_on() != 0));
    EXPECT_EQ(o.labelling_on, VB_FALSE);
}

TEST_F(SetupWindowTest, StatisticsHelpAndTheLabelFileButton) {
    setting("MarkerSystem", "ETMA");
    op.expect("You cannot have drum and shuttle on the same machine!", 1);  // the start window's check
    SetupWindow& s = start_and_load();
    int statistics = 0;
    m().show_statistics_window = [&] { ++statistics; };
    s.SSCommand5_Click();
    EXPECT_EQ(statistics, 1);
    EXPECT_TRUE(s.controls["SSCommand5"].enabled.value_or(false));

    RecordingHelpEngine help;
    m().ContextIDs.use_engine(help);
    s.window_handle = 77;
    s.activate();
    s.SSCommand3_Click();
    ASSERT_FALSE(help.calls.empty());
    EXPECT_EQ(help.calls.back().data, SetupWindow::kHelpTopic);

    // A label printer without the order's label file says so, naming the order.
    m().processes.simulate = true;
    op.expect("Label for this Order\nDEMO4711\nnot found.", 1);
    s.SSCommand4_Click();
    // With the label file missing, the message is all that happens and no process is started.
    EXPECT_TRUE(m().processes.calls.empty());
}

// ---- Exit ----------------------------------------------------------------------------------

class SetupExitTest : public SetupWindowTest {
protected:
    // Brings the job to the state before Exit. The status file is set to running so that Exit has
    // one to deal with, and the counts go in after the load. The two failed chips are what
    // expect_shut_down() looks for as LastFail.
    SetupWindow& loaded_with(int32_t to_do, int32_t done) {
        SetupWindow& s = start_and_load();
        ::CStdJob& job = *m().CStdJob;
        EXPECT_EQ(job.SetStatFileToRunning(), VB_TRUE);
        job.set_TotalChipsToDo(to_do);
        m().lot.chips_done = done;
        m().lot.chips_failed = 2;
        return s;
    }
    // What holds after each full shutdown, whatever became of the job: machine objects released,
    // start window asked for once, failure count saved to the lot file.
    void expect_shut_down() {
        EXPECT_TRUE(w->unload_requested);
        EXPECT_EQ(start_windows, 1);
        EXPECT_EQ(m().core.initialised, VB_FALSE);
        EXPECT_FALSE(m().gantry);
        // The entry is TRUE while the machine is up and turns FALSE only in an orderly shutdown,
        // so a program that ends in any other way leaves TRUE behind.
        EXPECT_EQ(file_setting("SystemAborted"), "FALSE");
        EXPECT_TRUE(w->timer_stays_off);
        EXPECT_EQ(m().MWzAdds.read_ini_value("LotInfo", "LastFail", "", 20, m().CStdJob->ActJobLOT()), "2");
        // What the start window's status bar shows next: the machine's state.
        EXPECT_EQ(m().core.start_status_text, "Machine shut down");
    }
};

TEST_F(SetupExitTest, AFinishedJobIsDoneAndGoesIntoThePeriodTotals) {
    SetupWindow& s = loaded_with(100, 100);
    // 100 of 100 chips are done, so Exit asks nothing.
    s.SSCommand1_Click(0);
    expect_shut_down();
    EXPECT_TRUE(op.shown.empty());
    // The totals took the job: its status file is gone.
    EXPECT_FALSE(fs::exists(share::native(m(), m().CStdJob->STATFILE())));
    EXPECT_EQ(m().MWzAdds.read_ini_value("LotInfo", "LastDone", "", 20, m().CStdJob->ActJobLOT()), "100");
}

TEST_F(SetupExitTest, AnUnfinishedJobIsDoneOrCancelledAsTheOperatorSays) {
    // The second question decides: 2 closes the job as done and leaves no lot image, 1 cancels it
    // and keeps the image. A job already marked as cancelled gets only the first question and ends
    // like the second case.
    struct Case {
        int16_t storno;
        int answer_501;  // 0: not asked
        const char* state;
        bool image_kept;
    } cases[] = {{0, 2, "Done", false}, {0, 1, "Storno", true}, {1, 0, "Storno", true}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.state);
        restart_machine();
        // expect_shut_down() wants exactly one start window, so the count begins again in each
        // round.
        start_windows = 0;
        SetupWindow& s = loaded_with(100, 40);
        m().CStdJob->set_Storno(k.storno);
        // Removed beforehand, so that an image found after the exit was written by that exit.
        fs::remove(share::native(m(), m().CStdJob->lot_image_path()));
        op.expect("Task is not done.", 1);
        if (k.answer_501) op.expect("Task might not be finished.", k.answer_501);
        s.SSCommand1_Click(0);
        expect_shut_down();
        // Only the beginning of the file is compared; whatever follows the state word is left
        // open.
        EXPECT_EQ(stat_file().substr(0, std::string(k.state).size()), k.state);
        EXPECT_EQ(fs::exists(share::native(m(), m().CStdJob->lot_image_path())), k.image_kept);
    }
}

TEST_F(SetupExitTest, NoToTheQuestionKeepsEverything) {
    SetupWindow& s = loaded_with(100, 40);
    op.expect("Task is not done.", 2);
    s.SSCommand1_Click(0);
    EXPECT_FALSE(s.unload_requested);
    EXPECT_TRUE(m().gantry);
    EXPECT_EQ(m().core.initialised, VB_TRUE);
    // Still TRUE, because the machine stays up and no shutdown has taken place.
    EXPECT_EQ(file_setting("SystemAborted"), "TRUE");
    EXPECT_TRUE(s.controls["SSCommand1(0)"].enabled.value_or(true));
}

TEST_F(SetupExitTest, AStatusFileThatCannotBeWrittenIsToldAndTheExitGoesOn) {
    SetupWindow& s = loaded_with(0, 0);
    // A directory stands where the job's status file belongs.
    const fs::path status_file = share::native(m(), m().CStdJob->STATFILE());
    fs::remove(status_file);
    // Opening a directory for writing fails whatever the user's rights, which makes the error
    // certain to occur. An order of 0 chips counts as finished, so the write error is the only
    // message.
    fs::create_directory(status_file);
    op.expect("Error using Statistics-File!", 1);
    s.SSCommand1_Click(0);
    expect_shut_down();
}

// SIGTERM or SIGINT while a shutdown that leaves the program running waits for the
// programmers' reports: that shutdown was the program's, and the program ends after it in
// order, with no window shown meanwhile and no second shutdown over the released machine.
TEST_F(SetupExitTest, ASignalDuringTheShutDownEndsTheProgramAfterItOnce) {
    struct Case {
        const char* shutdown;
        int signal;
        const char* logged;
    } cases[] = {{"Exit", SIGTERM, "Program ended by SIGTERM"},
                 {"a package that cannot be read", SIGINT, "Program ended by SIGINT"}};
    // The shutdown is reached in two ways: by the Exit button, or by a load that cannot read its
    // package. Each uses a different signal, so each end leaves its own log entry.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.shutdown);
        restart_machine();
        start_windows = 0;
        const bool exit = std::string(k.shutdown) == "Exit";
        if (exit) {
            loaded_with(100, 100);
        } else {
            start_machine();
            m().CStdJob->set_Package("NOSUCH.txt");
            op.expect("NOSUCH.txt", 1);
            make_window();
        }
        ASSERT_EQ(file_setting("SystemAborted"), "TRUE");
        // Real programmers: the shutdown waits for their reports, and the signal comes then.
        m().core.hardware_simulation = VB_FALSE;
        int loops_told = 0;
        m().core.on_shutdown_request = [&] { ++loops_told; };
        MachineTimer signal;
        signal.interval = 500;
        // Runs from the event pump while the shutdown waits. It does nothing as long as the gantry
        // exists, so the signal falls into the middle of the shutdown and not before it.
        signal.handler = [&] {
            if (m().gantry) return;  // the shutdown has not begun
            // Switched off before the call, so that the signal is delivered only once even if
            // events are handled meanwhile.
            pump.enable(signal, false);
            m().start_and_shut_down.on_termination_signal(k.signal);
        };
        pump.add(signal);
        pump.enable(signal, true);
        const auto count = [&](const std::string& event) {
            const auto rows = event_log_rows(dir.path());
            return std::count_if(rows.begin(), rows.end(), [&](const auto& r) { return r.first == event; });
        };
        // The log can already hold shutdowns, for example from the first round, so the check
        // further down looks for exactly one more than this.
        const auto shut_downs = count("ShutDown");

        if (exit)
            w->SSCommand1_Click(0);
        else
            w->load();
        // The timer is local to this round and must leave the pump before it goes out of scope.
        pump.remove(signal);

        EXPECT_TRUE(w->unload_requested);
        EXPECT_EQ(start_windows, 0) << "no window while the program ends";
        EXPECT_TRUE(m().core.program_ending());
        EXPECT_GE(loops_told, 1) << "the event loops are told to end";
        // The program's end, once its event loop has returned: nothing more to shut down.
        EXPECT_FALSE(m().start_and_shut_down.run_requested_shut_down());
        // Ends the program on the already released machine. The count that follows shows that this
        // added no second shutdown.
        m().start_and_shut_down.end_program();
        EXPECT_EQ(count("ShutDown"), shut_downs + 1);
        EXPECT_EQ(count(k.logged), 1);
        EXPECT_EQ(file_setting("SystemAborted"), "FALSE") << "an end by a signal is orderly";
        // The function refers to loops_told, which ends with this round.
        m().core.on_shutdown_request = nullptr;
    }
}

TEST_F(SetupExitTest, AnotherMakeSavesTheLotAndLeavesTheMachineUp) {
    SetupWindow& s = start_and_load();
    // With this make Exit takes another path: it saves the lot's counts and returns to the start
    // window, but releases nothing. Hence no ShutDown event, and SystemAborted stays TRUE.
    m().settings.ProgrammerManufactury = "Other";
    m().CStdJob->set_TotalChipsToDo(10);
    m().lot.chips_done = 10;
    m().lot.chips_failed = 1;
    s.SSCommand1_Click(0);
    EXPECT_TRUE(s.unload_requested);
    EXPECT_EQ(start_windows, 1);
    EXPECT_EQ(m().core.initialised, VB_TRUE);
    EXPECT_TRUE(m().gantry);
    EXPECT_EQ(file_setting("SystemAborted"), "TRUE");
    EXPECT_FALSE(logged("ShutDown"));
    EXPECT_EQ(m().core.start_status_text, "Machine started");
    EXPECT_EQ(m().CStdJob->LastDone(), 10);
    EXPECT_EQ(m().CStdJob->LastFail(), 1);
}

// ---- Serial port host ----------------------------------------------------------------------

TEST_F(SetupWindowTest, TheSerialMarkersPortIsOpenFromLoadToExit) {
    for (const char* marker : {"LASERMARK", "BRADY_APOLLO"}) {
        SCOPED_TRACE(marker);
        // The order matters: new machine, then its marker setting, then its peer, and only then
        // the load that opens the port.
        restart_machine();
        start_windows = 0;
        setting("MarkerSystem", marker);
        ScriptedSerialPeer& peer = serial_peer();
        SetupWindow& s = start_and_load();
        EXPECT_TRUE(peer.is_open);
        EXPECT_EQ(peer.opens, 1);
        EXPECT_EQ(peer.line, *SerialLine::parse("9600,N,8,1"));
        EXPECT_TRUE(peer.rts);
        EXPECT_EQ(m().setup.MSComm1.CommPort(), 2);
        // With nothing to do the job counts as finished, so Exit runs through without a question
        // and closes the port.
        m().CStdJob->set_TotalChipsToDo(0);
        s.SSCommand1_Click(0);
        EXPECT_FALSE(peer.is_open);
    }
}

TEST_F(SetupWindowTest, OtherMarkersLeaveThePortAlone) {
    setting("MarkerSystem", "M&R+TAPE");
    ScriptedSerialPeer& peer = serial_peer();
    SetupWindow& s = start_and_load();
    EXPECT_EQ(peer.opens, 0);
    // Closing has to be harmless when the load never opened a port.
    s.De_Init_MSComm1();
}

TEST_F(SetupWindowTest, APortThatWillNotOpenIsToldAndTheLoadGoesOn) {
    setting("MarkerSystem", "LASERMARK");
    serial_peer().open_error = SerialPort::kHardwareNotAvailable;
    start_machine();
    op.expect("Error # 8010 was generated by MSComm1\n", 1);
    make_window().load();
    ASSERT_FALSE(op.shown.empty());
    EXPECT_EQ(op.shown[0].caption, "Open Com Port Error");
    EXPECT_TRUE(m().gantry);
    EXPECT_EQ(w->text_of("Text1(3)"), "30");
    // Records that this window did not open the port.
    EXPECT_FALSE(w->port_opened_here);
}

TEST_F(SetupWindowTest, APortSomeoneElseOpenedIsNotClosedByTheWindow) {
    setting("MarkerSystem", "LASERMARK");
    ScriptedSerialPeer& peer = serial_peer();
    start_machine();
    // The port is taken before the window exists, so the load finds it open, reports that and does
    // not count it as its own. De_Init_MSComm1() then has to leave it open.
    m().setup.MSComm1.CommPort(2);
    m().setup.MSComm1.PortOpen(true);
    op.expect("Port already open", 1);
    SetupWindow& s = make_window();
    s.load();
    s.De_Init_MSComm1();
    EXPECT_TRUE(peer.is_open);
}

TEST_F(SetupWindowTest, TheLaserJobTestShowsTheRepliesOfFourSeconds) {
    setting("MarkerSystem", "LASERMARK");
    ScriptedSerialPeer& peer = serial_peer();
    SetupWindow& s = start_and_load();
    EXPECT_TRUE(s.controls["SSFrame6"].visible.value_or(false));
    // The delays are in milliseconds: the first reply falls inside the four seconds the test
    // listens, the second one after them.
    peer.send("LOADED", 500);
    peer.send(" LATE", 5000);
    s.control("Text5").text = "JOB1";
    const int32_t before = clock.tick();
    s.SSCommand7_Click();
    EXPECT_GE(Clock::elapsed(before, clock.tick()), 4000);
    EXPECT_EQ(s.text_of("Text6"), "LOADED");
    // At least 4000 ms have passed and 2000 more make 6000, so the reply due at 5000 has arrived.
    // The click fetches it and appends it to the text already shown.
    clock.advance(2000);
    s.Text6_Click();
    EXPECT_EQ(s.text_of("Text6"), "LOADED LATE");
}

// ---- Package choice ------------------------------------------------------------------------

TEST_F(SetupWindowTest, AnotherPackageIsChosenOnlyInServiceModeAndAfterTheQuestion) {
    // Copied before the load, which makes the file list. The ending in capitals shows that its
    // case does not matter there.
    fs::copy_file(dir / "package" / "044PLCC.txt", dir / "package" / "045SOIC.TXT");
    SetupWindow& s = start_and_load();
    ::CStdJob& job = *m().CStdJob;
    EXPECT_EQ(s.File1, (std::vector<std::string>{"044PLCC.txt", "045SOIC.TXT"}));
    s.File1_Click("045SOIC.TXT");  // outside service mode: no question, no change
    EXPECT_EQ(job.TmpPackage(), "044PLCC.txt");

    m().settings.service_mode = VB_TRUE;
    // Blanks and case are ignored in the comparison, so this counts as the package already in use
    // and no question comes up.
    s.File1_Click(" 044plcc.TXT ");  // the package in use
    op.expect("Do you really want to change?", 2);
    s.File1_Click("045SOIC.TXT");
    EXPECT_EQ(job.TmpPackage(), "044PLCC.txt");
    EXPECT_FALSE(s.settings_changed);
    // A name that leads out of the package directory is refused, and the job keeps its package.
    op.expect("..\\x.txt\" is not a package file name", 1);
    s.File1_Click("..\\x.txt");
    EXPECT_EQ(job.TmpPackage(), "044PLCC.txt");

    // Emptied so that the check at the end proves that the change built the machine objects again.
    m().gantry.reset();
    op.expect("When you load a new Package File, \nall Positions need to be checked.\n Do you really want to change? ",
              1);
    s.File1_Click("045SOIC.TXT");
    EXPECT_EQ(job.TmpPackage(), "045SOIC.TXT");
    EXPECT_EQ(job.Package(), "045SOIC.TXT");
    EXPECT_EQ(s.text_of("Text2(0)"), "045SOIC.TXT");
    EXPECT_TRUE(s.package_family_changed);
    EXPECT_TRUE(s.settings_changed);
    EXPECT_EQ(s.status_message, SetupWindow::kSettingsChanged);
    EXPECT_TRUE(m().gantry);  // every machine object made again
}

TEST_F(SetupWindowTest, TheTeachWindowsReloadTakesTheLotsPackageAgain) {
    SetupWindow& s = start_and_load();
    ASSERT_TRUE(m().setup.changenewpackage);
    // This value exists only in memory. If it is gone afterwards, the reload has read the package
    // again and not just kept the table.
    m().PackageTable.set(rec::beeper, 4321);
    m().gantry.reset();
    m().setup.changenewpackage();
    EXPECT_NE(m().PackageTable[rec::beeper], 4321);
    EXPECT_TRUE(m().gantry);
    (void)s;
}

TEST_F(SetupWindowTest, TheJobDisplayIsNotEnteredTwice) {
    SetupWindow& s = start_and_load();
    m().PackageTable.set(rec::io_mode, 3);
    s.status_message = "kept";
    // Stands for a call that comes while the display is still being filled. It has to return
    // without touching anything, so the text still belongs to mode 0 although the table already
    // says 3.
    s.job_display_busy = true;
    s.show_job_settings();
    EXPECT_EQ(s.text_of("Text8"), "Trays");
    s.job_display_busy = false;
    s.show_job_settings();
    EXPECT_EQ(s.text_of("Text8"), "Tape");
    EXPECT_EQ(s.text_of("Text9"), "Tubes");
    EXPECT_TRUE(s.panels.SSRibbon2.enabled);
    // The call sets and clears the flag itself; if it stayed set, no later call would refresh the
    // display.
    EXPECT_FALSE(s.job_display_busy);
    EXPECT_EQ(s.status_message, "kept");
    m().PackageTable.set(rec::io_mode, 9);  // no such mode: no kinds named
    s.show_job_settings();
    EXPECT_EQ(s.text_of("Text8"), "");
    EXPECT_FALSE(s.panels.SSRibbon2.enabled);
}

// The job display's show, hide and press rules land on the switches the panels draw, and
// nowhere else: a later switch click is not undone by a stale copy.
TEST_F(SetupWindowTest, TheJobDisplaysRulesReachThePanelsSwitches) {
    SetupWindow& s = start_and_load();
    // In variant A the tray loader stays hidden and unpressed although its record is 1; in variant
    // B it is shown and follows the record. The vision switch needs both a vision system and the
    // use value: 4 with NONE leaves it up, 4 with COGNEX presses it.
    struct Case {
        const char* name;
        char variant;
        const char* vision;
        int32_t io_mode, loader, vision_use;
        bool loader_shown, loader_pressed, vision_pressed, precisor_always_shown, tape_to_tray;
    } cases[] = {
        {"A, trays", 'A', "NONE", 0, 1, 4, false, false, false, true, false},
        {"B, loader on, tape in", 'B', "NONE", 2, 1, 0, true, true, false, true, true},
        {"B, loader off, COGNEX, tubes", 'B', "COGNEX", 1, 0, 4, true, false, true, false, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        m().settings.Orvel_MODE = k.variant;
        m().settings.VisionSystem = k.vision;
        m().PackageTable.set(rec::io_mode, k.io_mode);
        m().PackageTable.set(rec::auto_tray_loader, k.loader);
        m().PackageTable.set(rec::vision_use, k.vision_use);
        s.show_job_settings();
        const SetupWindow::PanelControls& p = s.panels;
        EXPECT_EQ(p.SSRibbon5wz.visible, k.loader_shown);
        EXPECT_EQ(p.Label9.visible, k.loader_shown);
        EXPECT_EQ(p.SSRibbon5wz.pressed, k.loader_pressed);
        EXPECT_EQ(p.SSRibbon2wz.pressed, k.vision_pressed);
        EXPECT_EQ(p.SSCheck5.visible, k.precisor_always_shown);
        EXPECT_EQ(p.SSRibbon2.enabled, k.tape_to_tray);
        // These controls live in panels alone. count() is used for the lookup because the index
        // operator would itself create the entry whose absence is being checked.
        for (const char* name : {"SSRibbon5wz", "Label9", "SSRibbon2wz", "SSCheck5", "SSRibbon2", "Label4(1)", "Text3"})
            EXPECT_EQ(s.controls.count(name), 0u) << name;
    }
    // The job display's press stays until the operator's click changes it.
    s.SSRibbon5wz_Click(true);
    EXPECT_TRUE(s.panels.SSRibbon5wz.pressed);
    EXPECT_EQ(m().PackageTable[rec::auto_tray_loader], 1);
}

}  // namespace
