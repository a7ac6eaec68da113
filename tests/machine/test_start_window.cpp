#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "DemoDirectory.h"
#include "EventLogRows.h"
#include "FakeFormPlace.h"
#include "TestMachine.h"
#include "core/PackageRecords.h"
#include "core/SettingsFile.h"
#include "machine/StartWindow.h"
#include "jobs/CStdJob.h"
#include "jobs/ShareFiles.h"
#include "platform/PasswordHash.h"
#include "platform/ProfileFile.h"

namespace {

namespace fs = std::filesystem;

// The start window's place on the screen.
FakeFormPlace start_window_place() { return {0, 0, {7200, 6000}, {19200, 14400}}; }

// The start window's logic on a copy of the bundled program directory.
class StartWindowTest : public MachineTest {
protected:
    StartWindowTest() {
        install_demo(dir.path());
        restart();
        claim_diag("no set-up window is installed");
    }
    void setting(const std::string& key, const std::string& value) { ASSERT_TRUE(ini::write_setting(m(), key, value)); }
    std::string file_setting(const std::string& key) {
        return profile::read(dir / "winorvel.ini", "Orvel", key, "", 40);
    }
    StartWindow& load() {
        w = std::make_unique<StartWindow>(m());
        w->load(place);
        op.shown.clear();
        return *w;
    }
    // A job in the job directory whose device code is code.
    std::string job_with_code(const std::string& name, const std::string& code) {
        const std::string job = "M:\\JOB\\" + name + ".job";
        write_file(share::native(m(), job), code + "\r\n");
        fs::copy_file(share::native(m(), "M:\\JOB\\DEMO4711.ini"), share::native(m(), "M:\\JOB\\" + name + ".ini"),
                      fs::copy_options::overwrite_existing);
        return job;
    }

    FakeFormPlace place = start_window_place();
    std::unique_ptr<StartWindow> w;
};

TEST_F(StartWindowTest, LoadReadsTheSettingsRestoresTheJobAndOffersStart) {
    StartWindow& s = load();
    const auto& c = s.controls;
    EXPECT_EQ(c.caption, "Nuvex ");
    EXPECT_EQ(c.version, "V 1.0.0");
    EXPECT_EQ(m().CStdJob->OrderNumber(), "DEMO4711");
    EXPECT_EQ(m().core.present_job_label, "DEMO4711");
    EXPECT_EQ(m().core.travel_time_file, "M:\\STAT\\runtime.dta");
    EXPECT_TRUE(m().tape_output_unit);
    EXPECT_EQ(c.sites, (std::vector<int16_t>{1, 2, 3, 4}));
    EXPECT_EQ(c.selected, 3);
    EXPECT_TRUE(c.pexo_controls);
    EXPECT_TRUE(c.start_enabled && c.load_task_enabled && c.exit_enabled);
    EXPECT_EQ(c.start_caption, "&Start");
    EXPECT_FALSE(s.auto_load_pending);
    EXPECT_NEAR(place.l, (19200 - 7200) / 2.0, 0.5);
}

TEST_F(StartWindowTest, TheSiteListLeavesOutFourSocketSitesAndSetsTheSerialSite) {
    setting("Nok4Flash", "1,2");
    StartWindow& s = load();
    EXPECT_EQ(s.controls.sites, (std::vector<int16_t>{3, 4}));
    s.site_list_click(1);  // ignored while unticked
    EXPECT_EQ(m().PackageTable[rec::serial_number_site], 0);
    s.tick_box_click(true);
    s.site_list_click(1);
    EXPECT_EQ(m().PackageTable[rec::serial_number_site], 4);
    EXPECT_EQ(m().CStdJob->UseSerialNumber(), 4);
    s.tick_box_click(false);
    EXPECT_EQ(m().PackageTable[rec::serial_number_site], 0);
    EXPECT_EQ(m().CStdJob->UseSerialNumber(), 0);
    EXPECT_FALSE(s.controls.list_enabled);
}

TEST_F(StartWindowTest, TheStartCommandFollowsTheDeviceCodeAndTheSwitch) {
    struct Case {
        const char* code;
        bool down;
        const char* command;
    } cases[] = {
        {"612345", true, StartWindow::kPromEncrypted}, {"612345", false, StartWindow::kProm},
        {"712345", true, StartWindow::kPromEncrypted}, {"512345", true, StartWindow::kPal},
        {"512345", false, StartWindow::kPal},          {"", true, StartWindow::kPal},
        {"X12345", false, StartWindow::kPal},
    };
    for (const auto& k : cases) EXPECT_EQ(StartWindow::start_command(k.code, k.down), k.command) << k.code << k.down;

    // Load Task applies it to the job loaded in the dialog.
    StartWindow& s = load();
    std::string job = job_with_code("CODE6", "612345");
    s.show_job_dialog = [&] { m().CStdJob->LoadJob(job); };
    s.controls.switch_down = true;
    s.load_task();
    EXPECT_EQ(m().CStdJob->PGMRStartCMD(), StartWindow::kPromEncrypted);
    EXPECT_TRUE(s.controls.load_task_enabled);
    EXPECT_FALSE(s.controls.tick_enabled);

    // The switch: pressed with a code from 6 on it chooses; with a six-digit code below that it
    // is released again and chooses PAL; a smaller code leaves it down without effect.
    s.switch_click(false);
    EXPECT_EQ(m().CStdJob->PGMRStartCMD(), StartWindow::kProm);
    job = job_with_code("CODE2", "212345");
    s.load_task();
    m().CStdJob->set_PGMRStartCMD("unchanged");
    s.switch_click(true);
    EXPECT_EQ(m().CStdJob->PGMRStartCMD(), StartWindow::kPal);
    EXPECT_FALSE(s.controls.switch_down);
    job = job_with_code("CODE1", "112345");
    s.load_task();
    m().CStdJob->set_PGMRStartCMD("unchanged");
    s.switch_click(true);
    EXPECT_EQ(m().CStdJob->PGMRStartCMD(), "unchanged");
    EXPECT_TRUE(s.controls.switch_down);

    // Once started, the switch changes nothing.
    s.started = true;
    s.switch_click(false);
    EXPECT_EQ(m().CStdJob->PGMRStartCMD(), "unchanged");
}

TEST_F(StartWindowTest, ServiceModeAsksForThePasswordAndLogsTheChange) {
    // Without a password the double-click toggles at once.
    StartWindow& s = load();
    int asked = 0;
    std::string answer;
    bool give = true;
    s.ask_password = [&](std::string& typed) {
        ++asked;
        typed = answer;
        return give;
    };
    s.title_double_click();
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(m().settings.service_mode, VB_TRUE);
    EXPECT_EQ(s.controls.caption, "Nuvex  ** ServiceMode **");
    s.title_double_click();
    EXPECT_EQ(s.controls.caption, "Nuvex");
    auto rows = event_log_rows(dir.path());
    EXPECT_EQ(rows[rows.size() - 2].first, "Service mode on");
    EXPECT_EQ(rows.back().first, "Service mode off");

    // With one, only the right entry (blanks and case aside) switches.
    setting("PassWord", "Service");
    s.load(place);
    ASSERT_TRUE(password_hash::is_hash(m().settings.PassWord));
    struct Case {
        const char* typed;
        bool given;
        bool switched;
        bool refused_message;
    } cases[] = {{"wrong", true, false, true},
                 {"", true, false, true},
                 {" service ", false, false, false},
                 {" service ", true, true, false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.typed);
        answer = k.typed;
        give = k.given;
        asked = 0;
        op.shown.clear();
        if (k.refused_message) op.expect(StartWindow::kWrongPassword, 1);
        const vbool before = m().settings.service_mode;
        s.title_double_click();
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(m().settings.service_mode != before, k.switched);
        EXPECT_EQ(op.shown.size(), k.refused_message ? 1u : 0u);
    }
    EXPECT_EQ(m().settings.service_mode, VB_TRUE);

    // In service mode a double-click on the picture cuts the programmer waits short.
    s.picture_double_click();
    EXPECT_EQ(m().core.programmer_wait_count, 60);
}

TEST_F(StartWindowTest, StartInitialisesHandsOverAndMarksTheFileAborted) {
    StartWindow& s = load();
    int setup_shown = 0;
    m().show_setup_window = [&] { ++setup_shown; };
    m().CStdJob->set_UseSerialNumber(2);  // the demo job names no serial-number programmer
    s.controls.ticked = true;

    s.start();

    EXPECT_TRUE(s.started);
    EXPECT_EQ(m().core.initialised, VB_TRUE);
    EXPECT_EQ(m().core.hardware_simulation, VB_TRUE);
    EXPECT_EQ(m().CStdJob->UseSerialNumber(), 0);
    EXPECT_FALSE(s.controls.ticked);
    EXPECT_FALSE(s.controls.tick_enabled);
    EXPECT_FALSE(s.controls.timer_enabled);
    EXPECT_EQ(file_setting("SystemAborted"), "TRUE");
    EXPECT_EQ(setup_shown, 1);
    EXPECT_TRUE(s.controls.unload);
}

TEST_F(StartWindowTest, ExitDuringStartEndsTheStartUpAndLeavesTheFileMarkedOrderly) {
    StartWindow& s = load();
    int setup_shown = 0;
    m().show_setup_window = [&] { ++setup_shown; };
    // Exit while the machine objects are being created.
    m().start_status_changed = [&] {
        if (m().core.start_status_text == m().MWzAdds.res_text(115)) s.exit();
    };

    s.start();

    EXPECT_EQ(m().core.initialised, VB_FALSE);
    EXPECT_FALSE(m().CProgrammer);
    EXPECT_EQ(file_setting("SystemAborted"), "FALSE");
    EXPECT_EQ(setup_shown, 0);
    EXPECT_TRUE(s.controls.unload);
    EXPECT_TRUE(m().core.program_ending());
}

TEST_F(StartWindowTest, AFailedStartKeepsTheWindowAndOffersLoadTask) {
    StartWindow& s = load();
    m().CStdJob->set_Package("NOSUCH.txt");
    op.default_button = 1;  // the package reader's message
    m().show_setup_window = [] { FAIL() << "no set-up window after a failed start"; };

    s.start();

    EXPECT_EQ(m().core.initialised, VB_FALSE);
    EXPECT_FALSE(s.controls.start_enabled);
    EXPECT_TRUE(s.controls.load_task_enabled);
    EXPECT_FALSE(s.controls.unload);
    EXPECT_EQ(file_setting("SystemAborted"), "TRUE");
}

// A package file without a record line stops the start as a missing one does, and says why:
// before, the start stopped without a word.
TEST_F(StartWindowTest, APackageFileWithoutARecordStopsTheStartWithItsMessage) {
    write_file(dir / "package" / "HELLO.txt", "hello\r\n");
    StartWindow& s = load();
    m().CStdJob->set_Package("HELLO.txt");
    op.expect("HELLO.txt: the file holds no package record", 1);
    m().show_setup_window = [] { FAIL() << "no set-up window after a failed start"; };

    s.start();

    EXPECT_TRUE(op.script.empty());
    EXPECT_EQ(m().core.initialised, VB_FALSE);
    EXPECT_FALSE(s.controls.start_enabled);
    EXPECT_TRUE(s.controls.load_task_enabled);
}

TEST_F(StartWindowTest, AnAbortedRunAsksWhetherToRestartTheProgrammers) {
    setting("SystemAborted", "TRUE");
    for (int button : {1, 2}) {  // Yes, No
        restart();
        StartWindow& s = load();
        EXPECT_EQ(s.controls.caption, "Nuvex (after System aborted) ");
        op.expect("System was not shut down properly. Restart Programmers?", button);
        s.start();
        EXPECT_EQ(m().settings.system_aborted, vb(button == 2));
        EXPECT_EQ(m().core.initialised, VB_TRUE);
    }
}

TEST_F(StartWindowTest, WithoutASetUpWindowTheHandOverIsADiagnostic) {
    StartWindow& s = load();
    s.start();
    bool told = false;
    for (const auto& line : diags) told = told || line.find("no set-up window is installed") != std::string::npos;
    EXPECT_TRUE(told);
}

TEST_F(StartWindowTest, ExitMarksAnOrderlyEndAndAsksForTheShutDown) {
    StartWindow& s = load();
    s.exit();
    EXPECT_EQ(file_setting("SystemAborted"), "FALSE");
    EXPECT_TRUE(s.controls.unload);
    EXPECT_FALSE(s.controls.exit_enabled);
    const auto& r = m().core.shutdown_request;
    EXPECT_TRUE(r.pending && r.end_program);
    EXPECT_FALSE(r.with_programmers);  // none were started
}

// A settings file told as damaged or empty at the start is not used, and nothing writes into it:
// before, Start marked it aborted and the shutdown added a section [Orvel] of its own, and the
// next start found another fault than the one told.
TEST_F(StartWindowTest, ASettingsFileThatCannotServeIsNeverWritten) {
    const std::string demo = read_file(dir / "winorvel.ini");
    std::string without_sites = demo;
    const size_t sites = without_sites.find("TotalProgrammers");
    without_sites.erase(sites, without_sites.find('\n', sites) + 1 - sites);
    const struct {
        const char* what;
        std::string bytes;
        const char* fault;
    } cases[] = {
        {"without its section", demo.substr(demo.find('\n') + 1), "damaged (no section [Orvel])"},
        {"without the number of sites", without_sites, "damaged (no TotalProgrammers in [Orvel])"},
        {"empty", "\r\n", "empty"},
    };
    claim_diag("could not write SystemAborted");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(dir / "winorvel.ini", c.bytes);
        restart();
        op.shown.clear();
        op.default_button = 1;
        m().show_setup_window = [] {};
        m().program_start.program_started("");
        StartWindow s(m());
        s.load(place);
        s.start();
        EXPECT_EQ(read_file(dir / "winorvel.ini"), c.bytes) << "after Start";
        m().start_and_shut_down.on_termination_signal(SIGTERM);
        EXPECT_TRUE(m().start_and_shut_down.run_requested_shut_down());

        EXPECT_EQ(read_file(dir / "winorvel.ini"), c.bytes);
        ASSERT_FALSE(op.shown.empty());
        EXPECT_NE(op.shown[0].text.find(" is " + std::string(c.fault) + ": "), std::string::npos) << op.shown[0].text;
    }
}

// A settings file over its reader's limit is told at the start and never written, by design:
// before, every Start and every end wrote "could not write SystemAborted" to the error output as
// well, as a failure.
TEST_F(StartWindowTest, NotWritingASettingsFileToldAsTooLargeIsNoFailure) {
    const std::string too_large = read_file(dir / "winorvel.ini") + ";" + std::string(1u << 20, 'x') + "\r\n";
    write_file(dir / "winorvel.ini", too_large);
    restart();
    op.shown.clear();
    op.default_button = 1;
    m().show_setup_window = [] {};
    m().program_start.program_started("");
    StartWindow s(m());
    s.load(place);
    s.start();
    m().start_and_shut_down.on_termination_signal(SIGTERM);
    EXPECT_TRUE(m().start_and_shut_down.run_requested_shut_down());
    EXPECT_EQ(read_file(dir / "winorvel.ini"), too_large);
    ASSERT_FALSE(op.shown.empty());
    EXPECT_NE(op.shown[0].text.find(" is too large (over 1 MiB): "), std::string::npos) << op.shown[0].text;
    for (const std::string& line : diags) EXPECT_EQ(line.find("SystemAborted"), std::string::npos) << line;
}

// A program directory in which nothing can be written (root included, see UnwritableTree):
// before, the start opened a message for the event log's template, its day file and every
// directory of the share before the start window. One message says it, and what follows from
// it goes to the error output, one line each.
TEST_F(StartWindowTest, AProgramDirectoryThatCannotBeWrittenIsToldInOneMessage) {
    op.default_button = 1;
    std::vector<std::string> said;
    std::vector<size_t> shown_before;  // the messages shown before each line
    {
        const UnwritableTree read_only(dir.path());
        restart();
        m().diag = [&](const std::string& line) {
            said.push_back(line);
            shown_before.push_back(op.shown.size());
        };
        m().program_start.program_started("");
        StartWindow s(m());
        s.load(place);
    }
    ASSERT_EQ(op.shown.size(), 1u);
    const std::string& text = op.shown[0].text;
    EXPECT_EQ(text.rfind("The program directory " + dir.path().string() + " cannot be written (", 0), 0u) << text;
    EXPECT_NE(text.find("README.md"), std::string::npos) << text;
    const auto on_error_output = [&](const std::string& part) {
        return std::count_if(said.begin(), said.end(),
                             [&](const std::string& line) { return line.find(part) != std::string::npos; });
    };
    EXPECT_EQ(on_error_output("Permission denied: M:\\"), 12) << "the share's directories";
    EXPECT_GE(on_error_output("Daily Log file: "), 1);
    // All of it before the message opens, which nobody may answer.
    for (size_t i = 0; i < said.size(); ++i) EXPECT_EQ(shown_before[i], 0u) << said[i];

    // Writable again, the next load shows its findings as before.
    fs::remove_all(dir / "share" / "STAT");
    op.shown.clear();
    StartWindow again(m());
    again.load(place);
    ASSERT_EQ(op.shown.size(), 1u);
    EXPECT_NE(op.shown[0].text.find("Path not found: M:\\STAT\\"), std::string::npos) << op.shown[0].text;
}

TEST_F(StartWindowTest, TheTimerLoadsTheTaskOnceOnlyForTheInkMarkerMakes) {
    setting("AutoLdJob", "TRUE");
    for (const char* marker : {"LASERMARK", "M&R"}) {
        SCOPED_TRACE(marker);
        setting("MarkerSystem", marker);
        setting("InkMarkerInstalled", std::string(marker) == "M&R" ? "TRUE" : "FALSE");
        restart();
        StartWindow& s = load();
        int dialogs = 0;
        s.show_job_dialog = [&] { ++dialogs; };
        for (int tick = 0; tick < 3; ++tick) s.timer_tick();
        const bool automatic = std::string(marker) == "M&R";
        EXPECT_EQ(dialogs, automatic ? 1 : 0);
        EXPECT_EQ(s.controls.load_task_enabled, !automatic);
    }
}

}  // namespace

namespace {

// An empty program directory, as a new user's first start finds it.
class EmptyProgramDirectoryTest : public MachineTest {
protected:
    // What else it lacks goes to the error output: the paths and the event log.
    EmptyProgramDirectoryTest() {
        for (const char* title : {"WinOrvel.ini: ", "Backup Log File: ", "Daily Log file: "}) claim_diag(title);
    }
};

TEST_F(EmptyProgramDirectoryTest, TheMissingSettingsFileIsToldOnceFirstByNameAndNoSettingsFileIsMade) {
    op.default_button = 1;
    claim_diag("could not write SystemAborted");
    const fs::path ini = dir.path() / "winorvel.ini";
    const std::string missing = "The settings file " + ini.string() + " is missing";

    // The program's start, its start window's load and its Exit, and the start window again.
    m().program_start.program_started("");
    FakeFormPlace place = start_window_place();
    for (int load = 0; load < 2; ++load) {
        StartWindow w(m());
        w.load(place);
        w.exit();
        m().core.shutdown_request = {};
    }

    ASSERT_FALSE(op.shown.empty());
    EXPECT_EQ(op.shown[0].text.rfind(missing, 0), 0u) << op.shown[0].text;
    int told = 0;
    for (const Prompt& p : op.shown) {
        SCOPED_TRACE(p.caption + " " + p.text);
        if (p.text.find("settings file") != std::string::npos) ++told;
        // The settings' language (the default one) from the first message on.
        for (const char* german : {"datei", "Datei", "Achtung", "Fehler"}) {
            EXPECT_EQ(p.caption.find(german), std::string::npos);
            EXPECT_EQ(p.text.find(german), std::string::npos);
        }
        // A file that is not found is named.
        if (const size_t at = p.text.find("File not found"); at != std::string::npos) {
            EXPECT_NE(p.text.find('/', at), std::string::npos);
        }
    }
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(fs::exists(ini));
}

// Whether a text holds a control character that is not a line break of a message.
bool holds_raw_control(const std::string& s) {
    return std::any_of(s.begin(), s.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && c != '\r' && c != '\n') || u == 0x7f;
    });
}

// A program directory whose name holds control characters (ESC and BEL) is named with them
// escaped, as every other outside byte: before, the settings file's message and the finding of
// the event log's missing template carried them raw to the terminal.
TEST_F(EmptyProgramDirectoryTest, TheDirectorysControlCharactersAreShownEscaped) {
    const fs::path named = dir / "orvel\x1b[2J\a";
    fs::create_directory(named);
    machine = std::make_unique<Machine>(MachineEnv{clock, pump, op, named});
    machine->diag = [this](const std::string& line) { diags.push_back(line); };
    op.default_button = 1;
    m().program_start.program_started("");
    FakeFormPlace place = start_window_place();
    StartWindow w(m());
    w.load(place);

    const std::string escaped = dir.path().string() + "/orvel\\x1b[2J\\x07";
    ASSERT_FALSE(op.shown.empty());
    EXPECT_EQ(op.shown[0].text.rfind("The settings file " + escaped + "/winorvel.ini is missing", 0), 0u)
        << op.shown[0].text;
    EXPECT_NE(op.shown[0].text.find("\r" + escaped + " is not set up as a program directory."), std::string::npos)
        << op.shown[0].text;
    for (const Prompt& p : op.shown) EXPECT_FALSE(holds_raw_control(p.text)) << p.text;
    EXPECT_TRUE(std::any_of(diags.begin(), diags.end(), [&](const std::string& line) {
        return line == "Backup Log File: File not found " + escaped + "/log/log.BAK";
    }));
    for (const std::string& line : diags) EXPECT_FALSE(holds_raw_control(line) || line.find('\r') != line.npos) << line;
}

// The program's start and its start window's load: a directory without its settings file shows
// one message, which names the directory and says what to do; what else it lacks goes to the
// error output, and to the event log where one works. A set-up directory that lacks a path
// still shows that, as before.
TEST_F(EmptyProgramDirectoryTest, ADirectoryNeverSetUpShowsOneMessageWhatElseItLacksGoesToTheErrorOutput) {
    struct Case {
        const char* directory;
        bool demo;
        const char* removed;  // from the demo
        bool never_set_up;
    } cases[] = {{"empty", false, nullptr, true},
                 {"the demo without its settings file", true, "winorvel.ini", true},
                 {"the demo without its statistics directory", true, "share/STAT", false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.directory);
        TempDir program_dir;
        if (k.demo) {
            install_demo(program_dir.path());
            fs::remove_all(program_dir / k.removed);
        }
        ScriptedOperator answers;
        answers.default_button = 1;
        std::vector<std::string> said;
        std::vector<size_t> shown_before;  // the messages shown before each line
        Machine machine({clock, pump, answers, program_dir.path()});
        machine.diag = [&](const std::string& line) {
            said.push_back(line);
            shown_before.push_back(answers.shown.size());
        };

        machine.program_start.program_started("");
        FakeFormPlace place = start_window_place();
        StartWindow w(machine);
        w.load(place);

        ASSERT_EQ(answers.shown.size(), 1u);
        const std::string& text = answers.shown[0].text;
        if (!k.never_set_up) {
            EXPECT_NE(text.find("Path not found: M:\\STAT\\"), std::string::npos) << text;
            EXPECT_TRUE(said.empty()) << said.front();
            continue;
        }
        EXPECT_EQ(text.rfind("The settings file " + (program_dir / "winorvel.ini").string() + " is missing", 0), 0u)
            << text;
        for (const std::string& part :
             {program_dir.path().string() + " is not set up", std::string("bash scripts/run.sh"), std::string("demo/"),
              std::string("README.md")})
            EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
        // Every finding that was not shown is on the error output, one line each.
        const auto on_error_output = [&](const std::string& part) {
            return std::count_if(said.begin(), said.end(),
                                 [&](const std::string& line) { return line.find(part) != std::string::npos; });
        };
        EXPECT_GE(on_error_output("Path not found: M:\\"), 1);
        EXPECT_EQ(on_error_output("log.BAK"), k.demo ? 0 : 1) << "the event log's fault, where it has one";
        for (const std::string& line : said) EXPECT_EQ(line.find('\r'), std::string::npos) << line;
        // All of it before the message opens: with no display nobody answers the message, and
        // what came after it never came.
        for (size_t i = 0; i < said.size(); ++i) EXPECT_EQ(shown_before[i], 0u) << said[i];
        // Where the event log works, it holds them too, as it keeps every event: its last
        // characters, as many as the log's field takes. How many of the words that is depends on
        // how long the program directory's path is, so a row is matched by its end.
        const auto rows = event_log_rows(program_dir.path());
        const auto logged = std::count_if(rows.begin(), rows.end(), [&](const auto& r) {
            const std::string& kept = r.first;
            return r.second == "Error" && !kept.empty() &&
                   std::any_of(said.begin(), said.end(), [&](const std::string& line) {
                       return line.find("Path not found: M:\\") != std::string::npos && line.size() >= kept.size() &&
                              line.compare(line.size() - kept.size(), kept.size(), kept) == 0;
                   });
        });
        if (k.demo)
            EXPECT_EQ(logged, on_error_output("Path not found: M:\\"));
        else
            EXPECT_EQ(logged, 0);
    }
}

TEST_F(EmptyProgramDirectoryTest, NothingWritesASettingsFileThatDoesNotExist) {
    const fs::path ini = dir.path() / "winorvel.ini";
    EXPECT_FALSE(ini::write_setting(m(), "SystemAborted", "FALSE"));
    EXPECT_FALSE(ini::write_settings(m(), {{"AutoAnr", "1"}, {"LdLblOnly", "TRUE"}}));
    EXPECT_FALSE(fs::exists(ini));
    // One that exists is written as before.
    write_file(ini, "[Orvel]\r\nLangId=1000\r\n");
    EXPECT_TRUE(ini::write_setting(m(), "SystemAborted", "FALSE"));
    EXPECT_EQ(profile::read(ini, "Orvel", "SystemAborted", "", 10), "FALSE");
}

}  // namespace
