/*
 * Drives the programmer service window against a fixture machine and checks both what it shows and
 * what it changes. A test sets up settings and sites first, opens the window with load(1), acts
 * through its field and buttons, and closes it with unload(). Results are read on both sides: the
 * window's panels and texts, and the site statuses, settings, simulated times and command files
 * behind them. The one value field edits the handshake interval in service mode and the
 * programming time in simulation; with neither it is locked.
 */
#include <string>
#include <vector>

#include "ProgrammerFixture.h"
#include "core/PackageRecords.h"
#include "core/StatusColors.h"
#include "programmers/ProgrammerService.h"

namespace {

class ServiceWindowTest : public ProgrammerTest {
protected:
    void SetUp() override {
        m().settings.language_offset = 1000;
        m().settings.ProgrammerManufactury = "Pexo";
    }
    ProgrammerService& w() { return m().FProgInterface; }
    // The large panel of site n has index n - 1, so site 13 is panel(12).
    const ProgrammerService::Panel& panel(int index) { return w().panels[static_cast<size_t>(index)]; }
    // Pumps events until ms have gone by on the test's clock; timers due in that time get their
    // turns here.
    void run_for(int32_t ms) {
        const int32_t start = clock.tick();
        while (Clock::elapsed(start, clock.tick()) < ms) pump.process_pending();
    }
};

TEST_F(ServiceWindowTest, PanelsShowEverySocketOfTheConfiguredSites) {
    // Thirteen sites, the second with four sockets and the others with one.
    machine(13, {2});
    site(1).Setstatus(1, PASS);
    site(2).Setstatus(1, FAIL);
    site(2).Setstatus(4, PROGRAMMING);
    site(13).Setstatus(1, DISABLED_9);
    w().load(1);

    EXPECT_EQ(w().caption(), "Programmer Interface for Pexo");
    EXPECT_TRUE(w().second_tab_shown());
    EXPECT_EQ(w().programmer_text, "1");
    EXPECT_EQ(panel(0).visible, true);
    EXPECT_EQ(panel(0).color, status_color(PASS));
    EXPECT_FALSE(panel(1).visible) << "a four-socket site shows its small panels instead";
    // Sockets 2 and 3 of site 2 were not set above and so must show as EMPTY.
    const int colors[] = {status_color(FAIL), status_color(EMPTY), status_color(EMPTY), status_color(PROGRAMMING)};
    for (int s = 1; s <= 4; ++s) {
        EXPECT_TRUE(panel(ProgrammerService::small_panel(2, s)).visible) << s;
        EXPECT_EQ(panel(ProgrammerService::small_panel(2, s)).color, colors[s - 1]) << s;
        // Site 1 has a single socket, so its large panel stands for it and its small ones stay
        // hidden.
        EXPECT_FALSE(panel(ProgrammerService::small_panel(1, s)).visible) << s;
    }
    EXPECT_TRUE(panel(12).visible);
    EXPECT_EQ(panel(12).color, status_color(DISABLED_9));
    for (int n = 14; n <= 24; ++n) EXPECT_FALSE(panel(n - 1).visible) << n;
    w().unload();

    // Twelve sites no longer show the second tab that thirteen did, which pins the limit between
    // the two.
    machine(12);
    EXPECT_FALSE(w().second_tab_shown());
}

TEST_F(ServiceWindowTest, TimerCopiesOneSitePerEventAndOnlyStatusesASiteCanHold) {
    machine(3, {3});
    w().load(1);
    struct Case {
        int16_t programmer_status;
        int16_t site_after;
    };
    // A status that a site cannot hold, such as ERROR_VACUUM, must leave the site at the
    // NOT_TESTED it had before.
    const Case cases[] = {{PASS, PASS},           {FAIL_CONTINUITY, FAIL_CONTINUITY}, {ERROR_VACUUM, NOT_TESTED},
                          {FAIL_255, NOT_TESTED}, {JOB_LOADED_PROM, NOT_TESTED},      {DISABLED_9, DISABLED_9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.programmer_status);
        // Both sites go back to NOT_TESTED in each round; otherwise a refused status could not be
        // told from one copied in the round before.
        site(1).Setstatus(1, NOT_TESTED);
        site(3).Setstatus(2, NOT_TESTED);
        w().show_programmers();
        // The programmer statuses change only after the redraw, so the new site values have to
        // come from the timer events in run_for.
        tables().set_status(1, 1, c.programmer_status);
        tables().set_status(3, 2, c.programmer_status);
        // Sites 1, 2 and 3 in turn, one per 200 ms.
        run_for(3 * 200 + 100);
        EXPECT_EQ(site(1).Getstatus(1), c.site_after);
        EXPECT_EQ(site(3).Getstatus(2), c.site_after);
        EXPECT_EQ(panel(0).color, status_color(c.site_after));
        EXPECT_EQ(panel(ProgrammerService::small_panel(3, 2)).color, status_color(c.site_after));
    }
    w().unload();
    // The last case left site 1 at DISABLED_9. A timer still running would have several 200 ms
    // turns in the next second to replace it with FAIL.
    tables().set_status(1, 1, FAIL);
    run_for(1000);
    EXPECT_EQ(site(1).Getstatus(1), DISABLED_9) << "no copy once the window is closed";
}

TEST_F(ServiceWindowTest, IntervalModeKeepsTheFieldBetween10And1200) {
    machine(2);
    m().settings.service_mode = VB_TRUE;
    m().settings.HandshakeTimer = 100;
    w().load(1);
    EXPECT_TRUE(w().value_enabled());
    EXPECT_EQ(w().value_frame_caption(), "Handshake Timer (ms)");
    EXPECT_EQ(w().value_text(), "100");
    struct Case {
        const char* typed;
        const char* shown;
        int16_t interval;
    };
    // Values are held to 10..1200, and text that is no number ends at the lower limit just as "0"
    // does. A fraction stays in the field while the interval is whole: "250.5" gives 250.
    for (const Case& c : {Case{"5", "10", 10}, Case{"5000", "1200", 1200}, Case{"abc", "10", 10},
                          Case{"250.5", "250.5", 250}, Case{"0", "10", 10}}) {
        SCOPED_TRACE(c.typed);
        const int32_t start = clock.tick();
        w().value_edited(c.typed);
        EXPECT_EQ(w().value_text(), c.shown);
        EXPECT_EQ(m().settings.HandshakeTimer, c.interval);
        EXPECT_EQ(m().FProgrammer.interval(), c.interval);
        // value_edited comes back only after at least 500 ms on the clock, with the new value
        // already in force.
        EXPECT_GE(Clock::elapsed(start, clock.tick()), 500);
    }
    struct Step {
        const char* from;
        int direction;
        const char* to;
    };
    // An arrow moves by 10 and then stops at the limit: 1195 + 10 = 1205 becomes 1200, and 15 - 10
    // = 5 becomes 10.
    for (const Step& s : {Step{"1195", 1, "1200"}, Step{"1200", 1, "1200"}, Step{"15", -1, "10"}, Step{"10", -1, "10"},
                          Step{"100", 1, "110"}}) {
        SCOPED_TRACE(s.from);
        w().value_edited(s.from);
        s.direction > 0 ? w().value_up() : w().value_down();
        EXPECT_EQ(w().value_text(), s.to);
        // The setting and the running timer must both agree with the text, or the window would
        // show an interval that is not in use.
        EXPECT_EQ(std::to_string(m().settings.HandshakeTimer), s.to);
        EXPECT_EQ(std::to_string(m().FProgrammer.interval()), s.to);
    }
    w().unload();
}

TEST_F(ServiceWindowTest, SimulationModeGivesEveryProgrammerTheTimeAndTheSerialSiteThree) {
    machine(3, {}, true);
    m().PackageTable.set(rec::serial_number_site, 2);
    m().core.simulated_programming_time = 20;
    w().load(1);
    EXPECT_EQ(w().value_text(), "20");
    EXPECT_EQ(w().value_frame_caption(), "Set Programming Time (Seconds)");
    // One step up and one down, a second each: 20, 21, 20. Programmer 2 is the serial-number site
    // and stays at 3 whatever the field says.
    for (const auto& [action, expected] : std::vector<std::pair<int, int>>{{1, 21}, {-1, 20}}) {
        action > 0 ? w().value_up() : w().value_down();
        EXPECT_EQ(m().core.simulated_programming_time, expected);
        EXPECT_EQ(tables().simulated_time[1], expected);
        EXPECT_EQ(tables().simulated_time[2], 3);
        EXPECT_EQ(tables().simulated_time[3], expected);
    }
    // The programming time is held to 1..300, by the arrows as well as by typing.
    w().value_edited("1");
    w().value_down();
    EXPECT_EQ(w().value_text(), "1");
    w().value_edited("999");
    EXPECT_EQ(w().value_text(), "300");
    w().value_up();
    EXPECT_EQ(w().value_text(), "300");
    EXPECT_EQ(tables().simulated_time[3], 300);
    w().unload();
}

TEST_F(ServiceWindowTest, WithoutAModeTheFieldIsDisabledAndTheArrowsDoNothing) {
    machine(2);
    m().settings.HandshakeTimer = 100;
    w().load(1);
    EXPECT_FALSE(w().value_enabled());
    w().value_up();
    w().value_down();
    EXPECT_EQ(w().value_text(), "100");
    EXPECT_EQ(m().settings.HandshakeTimer, 100);
    w().unload();
}

TEST_F(ServiceWindowTest, ProgrammerNumberWrapsAndTheButtonsActOnIt) {
    install_event_log(dir.path());  // the faults met here go to the event log
    // Claims the message that the refused command near the end brings: the text "99999" is
    // reported there as programmer 0.
    claim_diag("M_Pexo.write_command: programmer 0 outside");
    machine(3);
    w().load(1);
    // With three programmers, down from 1 goes to 3 and up from 3 goes to 1.
    w().programmer_down();
    EXPECT_EQ(w().programmer_text, "3");
    w().programmer_up();
    EXPECT_EQ(w().programmer_text, "1");
    w().programmer_text = "x";
    w().programmer_up();
    EXPECT_EQ(w().programmer_text, "1");

    w().programmer_text = " 2.5 ";  // halves to even: programmer 2
    // The command is trimmed and put in capitals before it is written with its line end.
    w().send_command("  quit ");
    EXPECT_EQ(host(2).command(), "QUIT\r\n");
    EXPECT_FALSE(host(3).command());
    // No host runs in this test, so the command file is removed by hand, as if the QUIT had been
    // taken.
    std::filesystem::remove(host(2).command_file());
    w().start_click();
    EXPECT_EQ(host(2).command(), "CONTINUE\r\n");
    EXPECT_EQ(status(2, 1), PROGRAMMING);
    w().stop_click();
    EXPECT_EQ(status(2, 1), EMPTY);
    w().programmer_text = "99999";
    w().send_command("QUIT");  // refused, nothing written anywhere
    w().unload();
}

}  // namespace
