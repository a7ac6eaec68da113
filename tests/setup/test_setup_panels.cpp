/*
 * Drives the set-up window without a screen: the tests call its click, timer and drag handlers
 * directly and read the outcome from the control states in w->panels, the package records, the
 * settings and the event log. A socket's status is held twice, in the programmers' status table
 * and in the site object, and many tests set one and check the other. A test puts settings and
 * records in place, calls open() to build machine, work areas and window, and then acts. Tests
 * that open more than once call restart() before each further open(). Expected messages are
 * announced through op.expect before the step that raises them.
 */
#include <gtest/gtest.h>

#include <fstream>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ProgrammerFixture.h"
#include "EventLogRows.h"
#include "areas/CArray.h"
#include "areas/CTubes.h"
#include "core/PackageRecords.h"
#include "core/SettingsFile.h"
#include "platform/ProfileFile.h"
#include "machine/StartWindow.h"
#include "core/StatusColors.h"
#include "platform/PasswordHash.h"
#include "setup/SetupWindow.h"
#include "stations/CStandAlloneSystem.h"

namespace {

// The set-up window's panels, roles and switches over `sites` programmer sites on the file
// handshake, the work areas built, English texts and an event log in the program directory.
class SetupPanelsTest : public ProgrammerTest {
protected:
    // Builds the machine in the order the window needs: settings, machine, work areas, log files,
    // then the window and its panels. Records and settings that shape the machine have to be set
    // before this call. The I/O mode is read before machine() and written back after it, so a mode
    // chosen by the test survives the build.
    void open(int sites, std::vector<int> four_socket = {}, bool simulation = false) {
        m().settings.language_offset = 1000;
        m().settings.ProgrammerManufactury = "Pexo";
        m().settings.StatusTimer = 200;
        // The machine's I/O mode is the test's own.
        const int32_t io_mode = record(rec::io_mode);
        machine(sites, std::move(four_socket), simulation);
        set_record(rec::io_mode, io_mode);
        create_work_areas(m());
        std::filesystem::create_directories(dir.path() / "log");
        // Seven logs start as copies of one template. Overwriting drops rows left by an earlier
        // open(), so status_log() shows just what the present case wrote.
        for (int day = 1; day <= 7; ++day)
            std::filesystem::copy_file(source_dir() / "demo" / "log" / "log.BAK",
                                       dir.path() / "log" / ("log" + std::to_string(day) + ".MDB"),
                                       std::filesystem::copy_options::overwrite_existing);
        password_prompts = 0;
        w = std::make_unique<SetupWindow>(m());
        // Stands in for the password dialog. The prompt is counted before the answer is looked up,
        // so a cancelled one counts too. typed_password is read when the prompt comes, which lets
        // a test set it after open(); without a value the operator cancels.
        w->ask_password = [this](std::string& typed) {
            ++password_prompts;
            if (!typed_password) return false;
            typed = *typed_password;
            return true;
        };
        w->load_panels();
    }
    // The event-log rows of manual status changes.
    std::vector<std::string> status_log() {
        // Event and comment are joined by a blank, as in "PGMR 3:0=>2(PASS) OK" for site 3 going
        // from status 0 to 2. Rows of other events are left out by their prefix.
        std::vector<std::string> out;
        for (const auto& [event, comment] : event_log_rows(dir.path()))
            if (event.rfind("PGMR ", 0) == 0) out.push_back(event + " " + comment);
        return out;
    }
    // The machine's settings file holds key = value (made when the test has none yet).
    void setting(const std::string& key, const std::string& value) {
        // A failed ASSERT leaves just this helper; the calling test is marked as failed but runs
        // on.
        ASSERT_TRUE(profile::write(ini::file_path(m()), ini::kOrvel, key, value));
    }
    int32_t record(int n) { return m().PackageTable[n]; }
    void set_record(int n, int32_t v) { m().PackageTable.set(n, v); }
    const SetupWindow::PanelControls& c() { return w->panels; }
    // Text10 has eight role fields: 0 to 3 belong to trays 1 to 4, and 4 to 7 to tubes 1 to 4.
    std::string role(int field) { return w->panels.Text10[static_cast<size_t>(field)].text; }

    std::unique_ptr<SetupWindow> w;
    // True when the job settings were marked changed since the last call; clears the mark.
    bool marked_changed() {
        const bool changed = w->settings_changed;
        w->settings_changed = false;
        return changed;
    }
    // True when the job display ran since the last call (it names the input kind).
    bool job_displayed() { return w->controls.erase("Text8") != 0; }
    int password_prompts = 0;
    std::optional<std::string> typed_password;
};

// ---- Panels ---------------------------------------------------------------------------------

TEST_F(SetupPanelsTest, PanelsFollowTheSitesAsBuiltWithTheStatusColours) {
    struct Case {
        int sites;
        std::vector<int> four;
        std::vector<int> shown;  // every other panel is hidden
        bool second_tab;
    };
    // Panels 0 to 23 stand for the one-socket sites 1 to 24. From 24 on, four panels belong to
    // each of the sites 1 to 12: site 2 has 28 to 31, site 12 has 68 to 71. A four-socket site
    // shows its socket panels and hides its site panel, so with sites 1 and 12 so built, panels 0
    // and 11 are missing from the last list.
    const Case cases[] = {
        {6, {}, {0, 1, 2, 3, 4, 5}, false},
        {4, {2}, {0, 2, 3, 28, 29, 30, 31}, false},
        {13, {1, 12}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 24, 25, 26, 27, 68, 69, 70, 71}, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.sites);
        restart();
        open(k.sites, k.four);
        // Every socket reports its own number as status, within the colour table.
        for (int n = 1; n <= k.sites; ++n)
            for (int s = 1; s <= site(n).TotalDevice(); ++s)
                site(n).Setstatus(s, static_cast<int16_t>(n + s == 4 ? 3 : n + s));
        w->show_programmer_status();
        // The hidden panels are checked as well, since one left visible would show a socket that
        // does not exist.
        for (int p = 0; p < 72; ++p) {
            const bool want = std::find(k.shown.begin(), k.shown.end(), p) != k.shown.end();
            EXPECT_EQ(c().SSPanel1[static_cast<size_t>(p)].visible, want) << "panel " << p;
        }
        for (int p : k.shown) {
            // Turns a panel number back into site and socket. Panel 29 gives (29 - 24) / 4 + 1 = 2
            // and (29 - 24) % 4 + 1 = 2, so site 2, socket 2. Its sum is 4, which was set as 3
            // above; both places must make the same exception or the colours disagree.
            const int n = p < 24 ? p + 1 : (p - 24) / 4 + 1;
            const int s = p < 24 ? 1 : (p - 24) % 4 + 1;
            EXPECT_EQ(c().SSPanel1[static_cast<size_t>(p)].color, status_color(n + s == 4 ? 3 : n + s))
                << "panel " << p;
        }
        EXPECT_EQ(c().SSTab2_second_tab, k.second_tab);
    }
    // A FAIL socket has the colour of the FAIL legend button.
    EXPECT_EQ(c().SSPanel1[26].color, c().SSPanel2_color[1]);
    // Legend button 1 is FAIL. Panel 26 is site 1, socket 3 of the last case, whose sum 4 was set
    // as 3, the FAIL status.
    EXPECT_EQ(c().SSPanel2[1].caption, "FAIL");
    EXPECT_EQ(c().SSPanel2_color[3], status_color(11));
}

TEST_F(SetupPanelsTest, AFourSocketSiteAboveTwelveIsShownOnItsSitePanel) {
    // Flags set past the settings read: the site is built with one socket, and its panel is
    // the site panel (there are no socket panels above site 12).
    m().settings.flash_sites[14] = m().settings.flash_sites_by_area[30] = VB_TRUE;
    // Announced before open(), because the message already comes while the machine is built.
    op.expect("Site 14", 1);
    open(14);
    site(14).Setstatus(1, FAIL);
    w->show_programmer_status();
    EXPECT_TRUE(c().SSPanel1[13].visible);
    EXPECT_EQ(c().SSPanel1[13].color, status_color(FAIL));
    // The change is made in the programmers' table alone; the site object and the panel still hold
    // FAIL.
    tables().set_status(14, 1, PASS);
    // One tick handles one site, so fourteen ticks are needed until site 14 has had its turn.
    for (int i = 0; i < 14; ++i) w->Timer1_Timer();
    EXPECT_EQ(site(14).Getstatus(1), PASS);
    EXPECT_EQ(c().SSPanel1[13].color, status_color(PASS));
}

TEST_F(SetupPanelsTest, SelectingAPanelSelectsItsSiteAndSocket) {
    open(14, {2});
    // selected_site counts from 0 while selected_socket counts from 1: panel 29 is site 2, socket
    // 2 and gives 1 and 2. The rows build on each other: 72 and -1 are no panels and must leave
    // the selection made by panel 24.
    struct Case {
        int panel;
        int16_t site, socket, selected;
    } cases[] = {{29, 1, 2, 29}, {5, 5, 1, 5}, {71, 11, 4, 71}, {24, 0, 1, 24}, {72, 0, 1, 24}, {-1, 0, 1, 24}};
    for (const auto& k : cases) {
        w->SSPanel1_Click(k.panel);
        EXPECT_EQ(w->selected_site, k.site) << k.panel;
        EXPECT_EQ(w->selected_socket, k.socket) << k.panel;
        EXPECT_EQ(w->selected_panel, k.selected) << k.panel;
    }
}

// ---- Status timer ---------------------------------------------------------------------------

TEST_F(SetupPanelsTest, StatusTimerTakesOneSiteATickInTurnAndWritesRemoteStatus) {
    open(3, {2});
    set_statuses(1, {PASS});
    set_statuses(2, {PASS, FAIL, EMPTY, JOB_LOADED_PROM});
    set_statuses(3, {ERROR_VACUUM});
    // Socket 4 holds another status in the site than in the table, so a copy of JOB_LOADED_PROM
    // would be noticed.
    site(2).Setstatus(4, DISABLED_9);
    std::vector<int> handled;
    const auto remote = dir.path() / "remote.sts";
    for (int tick = 0; tick < 5; ++tick) {
        // Removed before each tick, so that finding the file afterwards proves that this very tick
        // wrote it.
        std::filesystem::remove(remote);
        w->Timer1_Timer();
        // status_timer_site is an area number, not a site number: site 1 is area 17.
        handled.push_back(areas::programmer_of(w->status_timer_site));
        EXPECT_TRUE(std::filesystem::exists(remote)) << "tick " << tick;
    }
    // After site 3 the turn goes back to site 1.
    EXPECT_EQ(handled, (std::vector<int>{1, 2, 3, 1, 2}));
    EXPECT_EQ(site(1).Getstatus(1), PASS);
    EXPECT_EQ(site(2).Getstatus(1), PASS);
    EXPECT_EQ(site(2).Getstatus(2), FAIL);
    EXPECT_EQ(site(2).Getstatus(3), EMPTY);
    EXPECT_EQ(site(2).Getstatus(4), DISABLED_9);  // 18 is neither copied nor shown
    EXPECT_EQ(site(3).Getstatus(1), ERROR_VACUUM);
    EXPECT_EQ(c().SSPanel1[29].color, status_color(FAIL));
    EXPECT_EQ(c().SSPanel1[2].color, status_color(ERROR_VACUUM));
    // remote.sts holds the sites' socket 1 from its sixth word on.
    const std::string bytes = read_file(remote);
    // Words are two bytes with the low byte first. Five words come before site 1, so it starts at
    // byte 10, site 2 at 12 and site 3 at 14; reading site 3 needs 16 bytes.
    ASSERT_GE(bytes.size(), 16u);
    EXPECT_EQ(bytes[10], PASS);
    EXPECT_EQ(bytes[14], ERROR_VACUUM);
}

TEST_F(SetupPanelsTest, StatusTimerRunsOnTheIntervalOnlyWhileTheWindowMayRunIt) {
    open(2);
    bool active = true;
    w->is_active = [&] { return active; };
    w->set_Timer1(true);
    // The interval is 200 ms, so ticks fall due at about 200, 400 and 600 ms, and the loop ends
    // well before a fourth at 800. The timer is served from the message pump, which is why the
    // wait has to keep pumping.
    const int32_t start = clock.tick();
    while (Clock::elapsed(start, clock.tick()) < 650) pump.process_pending();
    EXPECT_EQ(w->status_timer_site, 17);  // three ticks: sites 1, 2, 1
    EXPECT_TRUE(w->Timer1.enabled());

    // Leaving the window: a tick that still comes leaves the timer off.
    w->timer_stays_off = true;
    // Called by hand to play a tick that was already on its way when the window was left. Such a
    // tick must not switch the timer on again.
    w->Timer1_Timer();
    EXPECT_FALSE(w->Timer1.enabled());
    w->timer_stays_off = false;
    w->set_Timer1(true);
    // The same must hold when the window is no longer the active one, even though timer_stays_off
    // is cleared.
    active = false;
    w->Timer1_Timer();
    EXPECT_FALSE(w->Timer1.enabled());
}

// ---- Manual status changes ------------------------------------------------------------------

TEST_F(SetupPanelsTest, StatusButtonsGiveTheirStatusAndLogTheChange) {
    // present and response are what the programmers' table holds before the press; button is the
    // index in the legend. In the log the number before the arrow is what the old status counts
    // as: a vacuum error answered 1 counts as 2, answered 16 as 17, and answered 5 as 3. The name
    // in brackets is that of the button pressed, not of the outcome, so FAIL kept after the PASS
    // button reads "3:3=>3(PASS)".
    struct Case {
        const char* name;
        bool simulation, aborted;
        int16_t present, response;
        int button;
        int16_t now;      // status of the socket afterwards
        const char* log;  // nullptr: no change, nothing logged
    } cases[] = {
        {"vacuum error answered 1 stays PASS", false, false, ERROR_VACUUM, 1, 0, PASS, "PGMR 3:2=>2(PASS) OK"},
        {"FAIL stays with real programmers", false, false, FAIL, 0, 0, FAIL, "PGMR 3:3=>3(PASS) OK"},
        {"PASS in simulation", true, false, FAIL, 0, 0, PASS, "PGMR 3:3=>2(PASS) OK"},
        {"PASS after an abort", false, true, EMPTY, 0, 0, PASS, "PGMR 3:0=>2(PASS) OK"},
        {"empty disabled", false, false, EMPTY, 0, 4, DISABLED_9, "PGMR 3:0=>9(DISABLED) OK"},
        {"vacuum error answered 16 emptied", false, false, ERROR_VACUUM, 16, 2, EMPTY, "PGMR 3:17=>0(EMPTY) OK"},
        {"vacuum error otherwise failed", false, false, ERROR_VACUUM, 5, 1, FAIL, "PGMR 3:3=>3(FAIL) OK"},
        {"continuity", false, false, PASS, 0, 3, FAIL_CONTINUITY, "PGMR 3:2=>17(CONTINUITY) OK"},
        {"vacuum error by hand", false, false, EMPTY, 0, 7, ERROR_VACUUM, "PGMR 3:0=>12(VACUUMERROR) OK"},
        {"programming is never changed", true, false, PROGRAMMING, 0, 1, PROGRAMMING, nullptr},
        {"PROGRAMMING never given", true, false, EMPTY, 0, 5, EMPTY, nullptr},
        {"NEW CHIP never given", true, false, EMPTY, 0, 6, EMPTY, nullptr},
        {"NEW CHIP with real programmers keeps", false, false, FAIL, 0, 6, FAIL, "PGMR 3:3=>3(NEW CHIP) OK"},
        {"a button beyond the legend", false, false, FAIL, 0, 8, FAIL, nullptr},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        restart();
        open(4, {}, k.simulation);
        m().settings.system_aborted = vb(k.aborted);
        // Status and response go into the programmers' table, the side from which the old status
        // is taken; the site object is prepared separately below.
        tables().set_status(3, 1, k.present);
        tables().set_response(3, 1, k.response);
        site(3).Setstatus(1, FAIL);  // one failure counted, the socket empty again
        site(3).Setstatus(1, EMPTY);
        site(3).StartNow();
        // Panel 2 is site 3, socket 1, the socket prepared above.
        w->SSPanel1_Click(2);
        w->SSPanel2_Click(k.button);
        EXPECT_EQ(status(3, 1), k.now);
        const auto log = status_log();
        if (!k.log) {
            EXPECT_TRUE(log.empty());
            // The failure counted during preparation is still there, which shows that a refused
            // button has not touched the counter either.
            EXPECT_EQ(site(3).ProgrammerErrorStatus_Count(1), 1);
            continue;
        }
        EXPECT_EQ(log, (std::vector<std::string>{k.log}));
        // The site object has to agree with the table after a change, otherwise the two copies of
        // the status drift apart.
        EXPECT_EQ(site(3).Getstatus(1), k.now);
        // The counter is cleared; a failure status counts one again.
        EXPECT_EQ(site(3).ProgrammerErrorStatus_Count(1), k.now == FAIL || k.now == FAIL_CONTINUITY ? 1 : 0);
        EXPECT_EQ(site(3).GetPTime(), 0);
        EXPECT_EQ(c().SSPanel1[2].color, status_color(k.now));
    }
}

TEST_F(SetupPanelsTest, MakingASocketPassByHandNeedsThePassword) {
    // The stored hash is made from "SECRET", yet "  secret " is accepted: surrounding blanks and
    // letter case do not matter. A wrong password brings a message, while a cancelled prompt ends
    // without one; both leave FAIL in place and write no log row.
    struct Case {
        std::optional<std::string> typed;  // nullopt: the operator cancels
        bool refused_message;
        int16_t now;
    } cases[] = {{"  secret ", false, PASS}, {"wrong", true, FAIL}, {std::nullopt, false, FAIL}};
    for (const auto& k : cases) {
        restart();
        // Opened in simulation because with real programmers the PASS button leaves a FAIL socket
        // at FAIL, password or not.
        open(2, {}, true);
        m().settings.PassWord = password_hash::make("SECRET");
        typed_password = k.typed;
        tables().set_status(1, 1, FAIL);
        if (k.refused_message) op.expect(StartWindow::kWrongPassword, 1);
        // No panel was clicked, so the button acts on the selection a new window starts with: site
        // 1, socket 1.
        w->SSPanel2_Click(0);
        EXPECT_EQ(password_prompts, 1);
        EXPECT_EQ(status(1, 1), k.now);
        EXPECT_EQ(status_log().size(), k.now == PASS ? 1u : 0u);
    }
    // A socket that is PASS already, and every other status, need no password.
    password_prompts = 0;
    // typed_password is still without a value from the last case, so an unwanted prompt would be
    // counted and would also stop the change to FAIL.
    tables().set_status(1, 1, PASS);
    w->SSPanel2_Click(0);
    w->SSPanel2_Click(1);
    EXPECT_EQ(password_prompts, 0);
    EXPECT_EQ(status(1, 1), FAIL);
}

TEST_F(SetupPanelsTest, OnePressAppliesOnceAndARightDragDropsTheStatusOnAPanel) {
    open(3, {2});
    w->SSPanel1_Click(1);
    // The second argument is the mouse button, 1 for left and 2 for right. The left press applies
    // the status at once, and the click that follows it must not apply it again, hence a single
    // log row.
    w->SSPanel2_MouseDown(4, 1);
    w->SSPanel2_Click(4);
    EXPECT_EQ(status_log(), (std::vector<std::string>{"PGMR 2:0=>9(DISABLED) OK"}));
    // A click without its mouse-down (the keyboard) applies.
    w->SSPanel1_Click(0);
    w->SSPanel2_Click(2);
    EXPECT_EQ(status_log().size(), 2u);

    // Right button: nothing changes until the drop.
    w->SSPanel2_MouseDown(4, 2);
    EXPECT_EQ(w->dragged_status_button, 4);
    EXPECT_EQ(status_log().size(), 2u);
    // The drop first selects the panel it lands on and then applies the dragged status there.
    // Panel 29 becomes site index 1, socket 2, although panel 0 was selected before.
    w->SSPanel1_DragDrop(29, w->dragged_status_button);
    EXPECT_EQ(w->selected_site, 1);
    EXPECT_EQ(w->selected_socket, 2);
    EXPECT_EQ(status(2, 2), DISABLED_9);
    EXPECT_EQ(c().SSPanel1[29].color, status_color(DISABLED_9));
    EXPECT_EQ(status_log().back(), "PGMR 2:0=>9(DISABLED) OK");
}

TEST_F(SetupPanelsTest, ADropBesideEveryPanelChangesNothing) {
    open(3, {2});
    w->SSPanel1_Click(1);
    const int16_t before = status(2, 1);
    // One below the first panel, one past the last, and one far outside.
    for (int panel : {-1, 72, 1000}) {
        SCOPED_TRACE(panel);
        w->SSPanel2_MouseDown(4, 2);
        w->SSPanel1_DragDrop(panel, w->dragged_status_button);
        EXPECT_EQ(w->selected_panel, 1);
        // The drag ends even when it lands on no panel, so no status button stays held for a later
        // drop.
        EXPECT_EQ(w->dragged_status_button, -1);
    }
    EXPECT_EQ(status(2, 1), before);
    EXPECT_TRUE(status_log().empty());
}

TEST_F(SetupPanelsTest, ADisabledSocketComesBackOnlyWithTheJobsChecksum) {
    open(2);
    claim_diag("CStdJob.programmer_file");
    tables().set_status(2, 1, DISABLED_9);
    w->SSPanel1_Click(1);
    // Button 2 is EMPTY and would bring the disabled socket back. The refusal leaves the status,
    // writes no log row, and the command waiting for site 2 contains QUIT.
    w->SSPanel2_Click(2);
    EXPECT_EQ(status(2, 1), DISABLED_9);
    EXPECT_TRUE(status_log().empty());
    ASSERT_TRUE(host(2).command().has_value());
    EXPECT_NE(host(2).command()->find("QUIT"), std::string::npos);
}

TEST_F(SetupPanelsTest, ASocketNoLongerConfiguredIsRefusedWithAMessage) {
    open(4);
    w->SSPanel1_Click(3);
    // Areas 17 and 18 are sites 1 and 2. Site 4 was selected while it still existed, so the
    // configuration has to be checked at the press, not just at the selection.
    m().settings.last_area = 18;
    op.expect("Socket 1 of programmer site 4 is not configured", 1);
    w->SSPanel2_Click(1);
    EXPECT_TRUE(status_log().empty());
}

// ---- Roles display --------------------------------------------------------------------------

TEST_F(SetupPanelsTest, TheTubeThatTakesFailsIsChosenAndItsLanesShown) {
    // Role records of the tubes: 0 is input, 1 pass, 2 fail, and a negative number is pass/fail
    // with that many lanes for fails, so -2 shows a count of 2. Tubes have three lanes here, so a
    // whole fail tube shows 3. A 3 is pass/fail without a lane count and is shown as one lane.
    // Element 0 of off is unused, as feeders count from 1.
    struct Case {
        const char* name;
        std::array<int32_t, 4> roles;
        std::array<bool, 5> off;  // feeder n not fitted
        int io_mode;
        std::array<int32_t, 4> after;
        const char* lanes;
        std::array<const char*, 4> fields;
    } cases[] = {
        {"pass/fail tube 3", {0, 0, -2, 1}, {}, 1, {0, 0, -2, 1}, "2", {"input", "input", "pass/fail", "pass"}},
        {"a fail tube keeps its role", {0, 1, 2, 1}, {}, 1, {0, 1, 2, 1}, "3", {"input", "pass", "fail", "pass"}},
        {"no fail tube: tube 4 pass/fail",
         {0, 1, 1, 1},
         {},
         3,
         {0, 1, 1, -1},
         "1",
         {"input", "pass", "pass", "pass/fail"}},
        {"feeders 1 and 3 only",
         {0, 1, 1, 1},
         {false, false, true, false, true},
         1,
         {0, 1, 2, 1},
         "3",
         {"input", "off", "fail", "off"}},
        {"a lane-less 3 counts one lane",
         {0, 3, 1, 1},
         {},
         4,
         {0, 3, 1, 1},
         "1",
         {"input", "pass/fail", "pass", "pass"}},
        {"fitted feeder 2 only",
         {0, 0, 1, 1},
         {false, true, false, true, true},
         1,
         {0, -1, 1, 1},
         "1",
         {"off", "pass/fail", "off", "off"}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        restart();
        for (size_t n = 1; n <= 4; ++n) m().settings.TubeFeederDisabled[n] = vb(k.off[n]);
        set_record(rec::tube_lanes, 3);
        set_record(rec::io_mode, k.io_mode);
        for (int n = 1; n <= 4; ++n) set_record(rec::function_of(n), k.roles[static_cast<size_t>(n - 1)]);
        open(1);
        w->show_tray_functions();
        // A feeder that is not fitted shows "off" in its field, but its record keeps the role it
        // had: with feeders 1 and 3 alone, tubes 2 and 4 stay at 1.
        for (int n = 1; n <= 4; ++n) EXPECT_EQ(record(rec::function_of(n)), k.after[static_cast<size_t>(n - 1)]) << n;
        EXPECT_EQ(c().Text3.text, k.lanes);
        EXPECT_TRUE(c().Text3.enabled);
        for (int n = 1; n <= 4; ++n) EXPECT_EQ(role(3 + n), k.fields[static_cast<size_t>(n - 1)]) << n;
    }
    // No feeder at all can take fails: the message, and the count stays.
    restart();
    for (size_t n = 1; n <= 4; ++n) m().settings.TubeFeederDisabled[n] = VB_TRUE;
    set_record(rec::io_mode, 1);
    open(1);
    // A value the display would not work out for tubes of three lanes, so finding it again proves
    // that the count was left alone.
    w->panels.Text3.text = "7";
    op.expect("You need a FAIL-Tube", 1);
    w->show_tray_functions();
    EXPECT_EQ(c().Text3.text, "7");
}

TEST_F(SetupPanelsTest, TrayRolesAgreeWithTheRecordsAndTray4FollowsItsSetting) {
    // Roles exist twice, in the tray objects and in the records, and the display has to make them
    // agree. In the first case tray 3 is the fail tray: trays 1 and 2 follow their records (1, 0),
    // while records 3 and 4 take the objects' values (2, 1). Without a fail tray, as in the third
    // case, the objects' 0, 1, 1, 1 replace the 2s in the records.
    struct Case {
        const char* name;
        std::array<int16_t, 4> trays;  // functions of the tray objects
        std::array<int32_t, 4> records;
        const char* use_tray4;
        int32_t record65;
        std::array<int32_t, 4> after;
        std::array<const char*, 4> fields;
        bool tray3_disabled;
    } cases[] = {
        {"tray 3 fail takes 1 and 2",
         {0, 0, 2, 1},
         {1, 0, 0, 0},
         "FALSE",
         0,
         {1, 0, 2, 1},
         {"pass", "input/pass", "fail", "off"},
         false},
        {"negative roles become fail",
         {0, 0, 0, 2},
         {0, -1, 1, 2},
         "true",
         1,
         {0, 2, 1, 2},
         {"input/pass", "fail", "pass", "fail"},
         false},
        {"no fail tray: no change",
         {0, 1, 1, 1},
         {2, 2, 2, 2},
         "FALSE",
         1,
         {0, 1, 1, 1},
         {"input/pass", "pass", "pass", "off"},
         false},
        {"tray 3 off", {0, 2, 3, 1}, {1, 2, 3, 1}, "FALSE", 0, {1, 2, 3, 1}, {"pass", "fail", "off", "off"}, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        restart();
        setting("UseTray4", k.use_tray4);
        m().settings.UseTray4 = VB_TRUE;  // as before the display: tray 4 may give the roles
        set_record(rec::io_mode, 0);
        set_record(rec::tray4_used, k.record65);
        open(1);
        // The tray objects are there only after open(), so their functions cannot be given
        // earlier.
        for (int n = 1; n <= 4; ++n) {
            m().trays[static_cast<size_t>(n)]->SetArrayFunction(k.trays[static_cast<size_t>(n - 1)]);
            set_record(rec::function_of(n), k.records[static_cast<size_t>(n - 1)]);
        }
        w->show_tray_functions();
        for (int n = 1; n <= 4; ++n) {
            EXPECT_EQ(record(rec::function_of(n)), k.after[static_cast<size_t>(n - 1)]) << n;
            EXPECT_EQ(role(n - 1), k.fields[static_cast<size_t>(n - 1)]) << n;
        }
        // Tray 4 needs both its entry in the settings file and record 65; the VB_TRUE set
        // beforehand must not decide it. In the third case the record is 1 but the entry is FALSE,
        // so tray 4 stays off.
        EXPECT_EQ(m().settings.UseTray4 != 0, std::string(k.use_tray4) != "FALSE" && k.record65 == 1);
        EXPECT_EQ(m().settings.DisableTray3 != 0, k.tray3_disabled);
        // The lane count belongs to the tubes, and I/O mode 0 uses none.
        EXPECT_FALSE(c().Text3.enabled);
    }
}

// ---- I/O mode -------------------------------------------------------------------------------

TEST_F(SetupPanelsTest, IoModeButtonCyclesThroughTheModesTheMachineHas) {
    // modes lists the start and then the mode after each press. Modes 1, 4 and 5 come up with a
    // tube feeder, 2 with the tape advance, and 3 when both are there; a mode the machine lacks is
    // stepped over. With neither, a press stays at 0.
    struct Case {
        bool tube_feeder, tape_advance;
        std::vector<int> modes;
    } cases[] = {
        {false, true, {0, 2, 0, 2}},
        {true, false, {0, 1, 4, 5, 0}},
        {true, true, {0, 1, 2, 3, 4, 5, 0}},
        {false, false, {0, 0}},
    };
    for (const auto& k : cases) {
        restart();
        for (size_t n = 1; n <= 4; ++n) m().settings.TubeFeederDisabled[n] = vb(!k.tube_feeder);
        m().settings.TapeAdvanceInstalled = vb(k.tape_advance);
        set_record(rec::io_mode, 0);
        set_record(rec::tube_lanes, 2);
        open(1);
        std::vector<int> seen{record(rec::io_mode)};
        for (size_t i = 1; i < k.modes.size(); ++i) {
            w->SSCommand2_Click();
            seen.push_back(record(rec::io_mode));
            EXPECT_TRUE(job_displayed());
            EXPECT_TRUE(marked_changed());
        }
        EXPECT_EQ(seen, k.modes);
    }
    // An unknown mode goes back to trays to trays.
    EXPECT_EQ(SetupWindow::next_io_mode(9, true, true), 0);
    EXPECT_EQ(SetupWindow::next_io_mode(-1, true, true), 0);
}

// ---- Role clicks ----------------------------------------------------------------------------

TEST_F(SetupPanelsTest, TrayRoleClicksStepThroughTheRoles) {
    // For field 3 record_after is the tray 4 record (1 used, 0 not), not a role, because tray 4
    // just switches between fail and off. A disabled tray 3 stays at role 3, "off", whatever is
    // clicked.
    struct Case {
        int field;
        const char* setting;  // DisableTray3 or UseTray4
        int io_mode;
        std::vector<const char*> shown;
        int32_t record_after;  // of the clicked tray's record, after the last click
    } cases[] = {
        {0, "", 0, {"pass", "fail", "input/pass", "pass"}, 1},
        {2, "FALSE", 0, {"pass", "fail", "off", "input/pass"}, 0},
        {2, "true", 0, {"off", "off"}, 3},  // the same rule as at start-up: any case
        {3, "TRUE", 0, {"fail", "off", "fail"}, 1},
        {3, "FALSE", 0, {"off", "off"}, 0},
        {1, "", 4, {"pass", "fail"}, 7},  // tubes to trays: the record keeps the tube's role
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.field);
        restart();
        if (*k.setting) setting(k.field == 3 ? "UseTray4" : "DisableTray3", k.setting);
        m().settings.Orvel_MODE = 'A';
        set_record(rec::io_mode, k.io_mode);
        // No click here stores a 7, so in mode 4, where the record belongs to the tube, it shows
        // that the tray click did not write it. The new role then goes to the tray object alone.
        set_record(rec::function_of(k.field + 1), k.io_mode == 4 ? 7 : 0);
        open(1);
        // A click steps on from the text the field shows, so the starting role is put there.
        w->panels.Text10[static_cast<size_t>(k.field)].text = k.field == 3 ? "off" : "input/pass";
        for (const char* want : k.shown) {
            w->Text10_Click(k.field);
            EXPECT_EQ(role(k.field), want);
            EXPECT_TRUE(marked_changed());
        }
        if (k.field == 3) {
            EXPECT_EQ(record(rec::tray4_used), k.record_after);
            // Switching tray 4 on or off also changes the number of trays in use.
            EXPECT_EQ(m().settings.tray_count, k.record_after == 1 ? 4 : 3);
        } else {
            EXPECT_EQ(record(rec::function_of(k.field + 1)), k.record_after);
            EXPECT_EQ(m().trays[static_cast<size_t>(k.field + 1)]->GetFunction(), k.io_mode == 4 ? 2 : k.record_after);
        }
        if (k.field == 2) {
            EXPECT_EQ(m().settings.DisableTray3 != 0, k.record_after == 3);
        }
    }
}

TEST_F(SetupPanelsTest, TubeRoleClicksKeepAFailLaneAndNeverStoreThree) {
    // A press on a fail tube makes it pass/fail, stored as the negative of the count in Text3: "2"
    // gives -2. An empty count, or 9 where a tube has three lanes, falls back to one lane, -1. A
    // feeder that is not fitted stays off with 4, and a sorted one stays fail.
    struct Case {
        const char* name;
        bool fitted, sorted;
        const char* lanes_text;
        std::vector<std::pair<const char*, int32_t>> clicks;  // field and record after each click
    } cases[] = {
        {"fitted", true, false, "2", {{"pass", 1}, {"fail", 2}, {"pass/fail", -2}, {"input", 0}}},
        {"empty count", true, false, "", {{"pass", 1}, {"fail", 2}, {"pass/fail", -1}}},
        {"count beyond the lanes", true, false, "9", {{"pass", 1}, {"fail", 2}, {"pass/fail", -1}}},
        {"not fitted", false, false, "2", {{"off", 4}, {"off", 4}}},
        {"sorted", true, true, "2", {{"fail", 2}, {"fail", 2}}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        restart();
        // Tube 2 is used throughout, which is field 5: tube fields start at 4.
        m().settings.TubeFeederDisabled[2] = vb(!k.fitted);
        m().settings.feeder_sorted[2] = vb(k.sorted);
        set_record(rec::io_mode, 1);
        set_record(rec::tube_lanes, 3);
        set_record(rec::function_of(2), 0);
        open(1);
        w->panels.Text10[5].text = "input";
        w->panels.Text3.text = k.lanes_text;
        for (const auto& [shown, stored] : k.clicks) {
            w->Text10_Click(5);
            EXPECT_EQ(role(5), shown);
            EXPECT_EQ(record(rec::function_of(2)), stored);
        }
    }
    // Outside the fields, nothing; trays not used, a tray click only marks the change.
    marked_changed();
    // 8 and -1 lie just outside the eight fields. The mark was cleared beforehand, so a stray
    // change would show.
    w->Text10_Click(8);
    w->Text10_Click(-1);
    EXPECT_FALSE(marked_changed());
    w->Text10_Click(0);
    EXPECT_TRUE(marked_changed());
}

TEST_F(SetupPanelsTest, FailLaneCountRunsUpToTheTubesLanes) {
    set_record(rec::io_mode, 1);
    set_record(rec::tube_lanes, 3);
    for (int n = 1; n <= 4; ++n) set_record(rec::function_of(n), 0);
    // Role 3 is pass/fail without a count, so the first click starts at 1.
    set_record(rec::function_of(3), 3);
    open(1);
    std::vector<std::string> counts;
    for (int i = 0; i < 5; ++i) {
        w->Text3_Click();
        counts.push_back(c().Text3.text);
        EXPECT_TRUE(marked_changed());
    }
    EXPECT_EQ(counts, (std::vector<std::string>{"1", "2", "3", "1", "2"}));
    // Five clicks give 1, 2, 3, 1, 2; the last count is stored with a minus sign.
    EXPECT_EQ(record(rec::function_of(3)), -2);
    // No pass/fail tube: the click does nothing.
    set_record(rec::function_of(3), 2);
    // A plain fail tube has no count to step. The loop cleared the mark after its last click, so
    // the check below sees this click alone.
    w->Text3_Click();
    EXPECT_FALSE(marked_changed());
}

// ---- Beep time, package list, options tab ---------------------------------------------------

TEST_F(SetupPanelsTest, BeepTimeTakesTheLeadingNumber) {
    open(1);
    // Negative numbers and text without a number give 0, and halves go to the even neighbour, so
    // 2.5 gives 2 and 3.5 gives 4. The rows must stay in this order: 99999999999 does not fit the
    // record and leaves the 4 of the row before.
    struct Case {
        const char* text;
        int32_t stored;
    } cases[] = {{"250", 250}, {"120ms", 120}, {"-5", 0}, {"abc", 0}, {"2.5", 2}, {"3.5", 4}, {"99999999999", 4}};
    for (const auto& k : cases) {
        w->Text7_Change(k.text);
        EXPECT_EQ(record(rec::beeper), k.stored) << k.text;
    }
    // Only the package field reads the package list again.
    std::filesystem::create_directories(dir.path() / "package");
    std::ofstream(dir.path() / "package" / "NEW.txt") << "\n";
    // NEW.txt is already on disk, so the empty list shows that field 1 did not read the folder.
    w->Text2_Click(1);
    EXPECT_TRUE(w->File1.empty());
    w->Text2_Click(0);
    EXPECT_EQ(w->File1, std::vector<std::string>{"NEW.txt"});
}

TEST_F(SetupPanelsTest, OptionsTabShowsTheOptionRecords) {
    open(1);
    set_record(rec::vision_use, 7);
    // Precisor options are added up: 1 is SSCheck51, 2 is SSCheck52 and 4 is SSCheck5. The value 5
    // is 4 + 1, so SSCheck52 alone is not pressed.
    set_record(rec::precisor_use, 5);
    set_record(rec::vacuum_switches, 1);
    w->SSTab1_Click(1);
    EXPECT_FALSE(marked_changed());
    w->SSTab1_Click(0);
    // Without a COGNEX system the vision options are cleared from 7 to 0. That altered record is
    // why the settings count as changed.
    EXPECT_EQ(record(rec::vision_use), 0);
    EXPECT_FALSE(c().SSRibbon2wz.visible);
    EXPECT_TRUE(c().SSCheck51.pressed);
    EXPECT_FALSE(c().SSCheck52.pressed);
    EXPECT_TRUE(c().SSCheck5.pressed);
    EXPECT_TRUE(c().SSRibbon1wz.pressed);
    EXPECT_TRUE(marked_changed());

    m().settings.VisionSystem = "COGNEX";
    // 6 is 4 + 2. With COGNEX the two check boxes follow the vision record instead of the
    // precisor's 5, which would give the opposite picture. Nothing has to be corrected this time,
    // so no change is marked.
    set_record(rec::vision_use, 6);
    w->SSTab1_Click(0);
    EXPECT_TRUE(c().SSRibbon2wz.pressed);
    EXPECT_FALSE(c().SSCheck51.pressed);
    EXPECT_TRUE(c().SSCheck52.pressed);
    EXPECT_FALSE(marked_changed());
}

// ---- Switches -------------------------------------------------------------------------------

TEST_F(SetupPanelsTest, SwitchesWriteTheirRecordsAndFlags) {
    using Handler = void (SetupWindow::*)(bool);
    // Each option switch must set or clear its own bit and keep its neighbours': "vision" starts
    // at 3, goes to 7 when pressed and back to 3 when released. SSCheck51 writes the precisor
    // record normally but the vision record with COGNEX. Rows with record 0 check the change mark
    // alone.
    struct Case {
        const char* name;
        Handler handler;
        bool cognex;
        int record;  // 0: none
        int32_t before, pressed, released;
        bool marks_changed;
    } cases[] = {
        {"vacuum", &SetupWindow::SSRibbon1wz_Click, false, rec::vacuum_switches, 0, 1, 0, false},
        {"vision", &SetupWindow::SSRibbon2wz_Click, true, rec::vision_use, 3, 7, 3, true},
        {"vision without COGNEX", &SetupWindow::SSRibbon2wz_Click, false, rec::vision_use, 3, 3, 3, false},
        {"marking", &SetupWindow::SSRibbon3wz_Click, false, rec::marking_on, 0, 1, 0, true},
        {"tray loader", &SetupWindow::SSRibbon5wz_Click, false, rec::auto_tray_loader, 0, 1, 0, false},
        {"precisor always", &SetupWindow::SSCheck5_Click, false, rec::precisor_use, 3, 7, 3, true},
        {"when labelling", &SetupWindow::SSCheck51_Click, false, rec::precisor_use, 6, 7, 6, true},
        {"when labelling, COGNEX", &SetupWindow::SSCheck51_Click, true, rec::vision_use, 2, 3, 2, true},
        {"tube ends", &SetupWindow::SSCheck52_Click, false, rec::precisor_use, 5, 7, 5, true},
        {"tape to tray", &SetupWindow::SSRibbon2_Click, false, 0, 0, 0, 0, true},
        {"wrap-around", &SetupWindow::SSRibbon3_Click, false, 0, 0, 0, 0, false},
        {"fast mode", &SetupWindow::SSRibbon4_Click, false, 0, 0, 0, 0, false},
    };
    open(1);
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        m().settings.VisionSystem = k.cognex ? "COGNEX" : "NONE";
        if (k.record) set_record(k.record, k.before);
        // Discards a mark left from the case before, so that the checks below see this handler
        // alone.
        marked_changed();
        (w.get()->*k.handler)(true);
        if (k.record) {
            EXPECT_EQ(record(k.record), k.pressed);
        }
        EXPECT_EQ(marked_changed(), k.marks_changed);
        (w.get()->*k.handler)(false);
        if (k.record) {
            EXPECT_EQ(record(k.record), k.released);
        }
        EXPECT_EQ(marked_changed(), k.marks_changed);
    }
    // Any value but 0 will do: switching tape to tray has to set the run cycle back to 0.
    m().run.RunCycle = 5;
    w->SSRibbon2_Click(true);
    EXPECT_EQ(m().run.RunCycle, 0);
    EXPECT_EQ(m().setup.just_tape_to_tray, VB_TRUE);
    w->SSRibbon3_Click(true);
    w->SSRibbon4_Click(true);
    EXPECT_EQ(m().core.wrap_around_mode, VB_TRUE);
    EXPECT_EQ(m().core.fast_mode, VB_TRUE);
    // This flag is the reverse of the switch: releasing the tray loader sets it.
    w->SSRibbon5wz_Click(false);
    EXPECT_EQ(m().setup.no_auto_tray_loader, VB_TRUE);
    w->Label7_Click();
    EXPECT_EQ(m().settings.WaitForInkMarker, VB_TRUE);
    EXPECT_TRUE(c().Label7_italic);
}

TEST_F(SetupPanelsTest, MarkingOnEmptiesCupsInAnUnknownState) {
    // Set before open(), so that the machine and the window are built with the ink marker present.
    m().settings.InkMarkerInstalled = VB_TRUE;
    open(1);
    m().setup.cached_options.has_shuttle = VB_TRUE;
    // PROGRAMMING on a shuttle cup and LASER_MARKED in the label area are emptied when marking
    // goes on, while FAIL is a known result and has to stay.
    m().shuttle_cups_area->Setstatus(1, PROGRAMMING);
    m().shuttle_cups_area->Setstatus(2, FAIL);
    m().label_area->Setstatus(1, LASER_MARKED);
    w->SSRibbon3wz_Click(true);
    EXPECT_EQ(m().shuttle_cups_area->Getstatus(1), EMPTY);
    EXPECT_EQ(m().shuttle_cups_area->Getstatus(2), FAIL);
    EXPECT_EQ(m().label_area->Getstatus(1), EMPTY);
    EXPECT_TRUE(job_displayed());
    w->SSRibbon3wz_Click(false);
    EXPECT_EQ(w->control("SSCommand4").enabled, false);
}

TEST_F(SetupPanelsTest, TapeOutputSwitchGoesToTheUnitAndTheJob) {
    open(1);
    // The test supplies the unit itself, as the switch has to reach both this object and the job.
    m().tape_output_unit = std::make_unique<CStandAlloneSystem>(m());
    w->SSRibbon7wz_Click(true);
    EXPECT_EQ(m().tape_output_unit->UnitUsed, VB_TRUE);
    EXPECT_EQ(m().CStdJob->UseTapeout(), VB_TRUE);
    EXPECT_TRUE(job_displayed());
    EXPECT_TRUE(marked_changed());
    w->SSRibbon7wz_Click(false);
    EXPECT_EQ(m().CStdJob->UseTapeout(), VB_FALSE);
}

TEST_F(SetupPanelsTest, ProgrammerSimulationSwitchEmptiesEverySocketInServiceModeOnly) {
    open(3, {2});
    set_statuses(1, {PASS});
    site(2).Setstatus(3, FAIL);
    // Outside service mode the request is refused: the flag stays off, the switch shows released
    // again and the statuses are kept.
    w->SSRibbon4wz_Click(true);
    EXPECT_EQ(m().core.programmer_simulation, VB_FALSE);
    EXPECT_FALSE(c().SSRibbon4wz.pressed);
    EXPECT_EQ(status(1, 1), PASS);
    // Refused, the status line says why.
    EXPECT_EQ(w->status_message, "Programmer Simulation: only in Service Mode");
    // Cleared so that an empty line at the end proves the permitted switch reported nothing.
    w->status_message.clear();

    m().settings.service_mode = VB_TRUE;
    m().core.simulated_programming_time = 1;
    set_record(rec::serial_number_site, 3);
    w->SSRibbon4wz_Click(true);
    EXPECT_EQ(m().core.programmer_simulation, VB_TRUE);
    EXPECT_TRUE(c().SSRibbon4wz.pressed);
    EXPECT_EQ(status(1, 1), EMPTY);
    EXPECT_EQ(site(2).Getstatus(3), EMPTY);
    // The programmers' table is emptied for the four sockets of site 2, not just the site object;
    // 0 is EMPTY.
    EXPECT_EQ(statuses(2), (std::vector<int16_t>{0, 0, 0, 0}));
    EXPECT_EQ(w->status_message, "");
}

}  // namespace
