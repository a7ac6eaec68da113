#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <memory>
#include <filesystem>
#include <string>
#include <vector>

#include "DemoDirectory.h"
#include "EventLogRows.h"
#include "TestMachine.h"
#include "core/SettingsFile.h"
#include "jobs/CStdJob.h"
#include "devices/Cgantry.h"
#include "platform/SimulatedBoard.h"
#include "platform/SimulatedCard.h"
#include "platform/TerminationSignals.h"
#include "programmers/CProgrammer.h"
#include "stations/CStandAlloneSystem.h"

namespace {

namespace fs = std::filesystem;

// The bundled program directory with its active job restored, as the start window leaves it.
class StartupTest : public MachineTest {
protected:
    StartupTest() {
        install_demo(dir.path());
        restart();
        m().program_start.read_ini_settings();
        m().new_job();
        m().CStdJob->ReadActJobFile();
        m().start_status_changed = [this] { statuses.push_back(m().core.start_status_text); };
        op.shown.clear();
    }

    // The machine looks for the card and the board (the demo's desktop mode off).
    void probe(MotionCard* card, PortIo* board) {
        ASSERT_TRUE(ini::write_setting(m(), "Desktop Mode", "FALSE"));
        if (card) m().motion_card = card;
        m().port_io = board;
    }
    // Real devices start the programmers for real: these kept their job from an aborted run
    // and are of a make that needs no checksum comparison, so nothing waits on a host.
    void programmers_keep_their_job() {
        m().settings.system_aborted = VB_TRUE;
        m().settings.ProgrammerManufactury = "BPM";
    }

    std::vector<std::string> texts(std::initializer_list<int16_t> numbers) {
        std::vector<std::string> out;
        for (int16_t n : numbers) out.push_back(m().MWzAdds.res_text(n));
        return out;
    }
    std::vector<std::string> prompts() const {
        std::vector<std::string> out;
        for (const auto& p : op.shown) out.push_back(p.text);
        return out;
    }
    std::vector<std::pair<std::string, std::string>> log() { return event_log_rows(dir.path()); }

    std::vector<std::string> statuses;
    SimulatedCard card{clock};
    SimulatedBoard board{&clock};
};

TEST_F(StartupTest, WithCardAndBoardTheMachineRunsOnThem) {
    probe(&card, &board);
    programmers_keep_their_job();
    m().run.RunCycle = 5;
    const auto logged_before = log().size();

    EXPECT_EQ(m().start_and_shut_down.initialize_system(), VB_TRUE);

    EXPECT_EQ(statuses, texts({110, 111, 112, 113, 115, 116, 117}));
    EXPECT_TRUE(prompts().empty());
    const auto& c = m().core;
    EXPECT_EQ(c.motion_card_present, 1);
    EXPECT_EQ(c.io_board_present, VB_TRUE);
    EXPECT_EQ(c.hardware_simulation, VB_FALSE);
    EXPECT_EQ(c.programmer_simulation, VB_FALSE);
    EXPECT_EQ(c.fast_mode, VB_FALSE);
    ASSERT_EQ(card.calls_of("dsp_init").size(), 1u);
    EXPECT_EQ(card.calls_of("dsp_init")[0].args, std::vector<double>{768});
    EXPECT_TRUE(board.is_open());
    EXPECT_TRUE(m().gantry && m().axis_x && m().sites[17] && m().sites[20]);
    EXPECT_TRUE(m().CProgrammer);
    EXPECT_EQ(m().FProgrammer.poll_countdown, 2000);
    EXPECT_EQ(m().run.RunCycle, 5);  // the run state is the shut-down's to reset
    // The log follows the sequence: its start, the package, the image.
    const auto rows = log();
    EXPECT_EQ(std::vector(rows.begin() + static_cast<long>(logged_before), rows.end()),
              (std::vector<std::pair<std::string, std::string>>{{m().MWzAdds.res_text(333), "Normal"},
                                                                {"Reading Package File: 044PLCC.txt", "OK"},
                                                                {"Image loaded ", "OK"}}));
}

TEST_F(StartupTest, ACardThatFailsIsReportedAndTheMachineIsSimulatedUnlessItAnswers11) {
    struct Case {
        int16_t result;
        bool present;
    } cases[] = {{5, false}, {11, true}};
    std::vector<std::unique_ptr<SimulatedCard>> cards;
    std::vector<std::unique_ptr<SimulatedBoard>> boards;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.result);
        restart();
        m().program_start.read_ini_settings();
        m().new_job();
        m().CStdJob->ReadActJobFile();
        cards.push_back(std::make_unique<SimulatedCard>(clock));
        boards.push_back(std::make_unique<SimulatedBoard>(&clock));
        cards.back()->dsp_init_result = k.result;
        probe(cards.back().get(), boards.back().get());
        programmers_keep_their_job();
        op.shown.clear();
        op.expect("MEI card: Initialization Error = " + std::to_string(k.result), 1);

        EXPECT_EQ(m().start_and_shut_down.initialize_system(), VB_TRUE);

        EXPECT_EQ(prompts(), std::vector<std::string>{"MEI card: Initialization Error = " + std::to_string(k.result)});
        const auto& c = m().core;
        EXPECT_EQ(c.motion_card_present, k.present ? 1 : 0);
        EXPECT_EQ(c.io_board_present, vb(k.present));
        EXPECT_EQ(c.hardware_simulation, vb(!k.present));
        EXPECT_EQ(c.programmer_simulation, vb(!k.present));
        EXPECT_TRUE(m().gantry);
    }
    restart();  // before the devices go
}

TEST_F(StartupTest, WithoutCardAndBoardBothAreReportedThenAllIsSimulated) {
    probe(nullptr, nullptr);  // no card answers, no port driver opens
    op.expect("MEI card: Initialization Error = 1", 1);
    op.expect("Quibo: PIO96 Initialize Error!", 1);
    op.expect("Quibo: Initialization Error!", 1);

    EXPECT_EQ(m().start_and_shut_down.initialize_system(), VB_TRUE);

    EXPECT_EQ(prompts().size(), 3u);
    EXPECT_EQ(statuses, texts({110, 111, 112, 113, 115, 116, 117}));
    const auto& c = m().core;
    EXPECT_EQ(c.motion_card_present, 0);
    EXPECT_EQ(c.io_board_present, VB_FALSE);
    EXPECT_EQ(c.hardware_simulation, VB_TRUE);
    EXPECT_EQ(c.programmer_simulation, VB_TRUE);
    EXPECT_TRUE(m().gantry);
    EXPECT_TRUE(m().CProgrammer);
    const auto rows = log();
    EXPECT_NE(std::find(rows.begin(), rows.end(),
                        std::make_pair(std::string("Hardware simulation"), std::string("No motion card or I/O board"))),
              rows.end());
}

TEST_F(StartupTest, DesktopModeAndTheSimulationOptionProbeNothing) {
    // Desktop mode (any case): two one-second waits stand in for the devices.
    ASSERT_TRUE(ini::write_setting(m(), "Desktop Mode", "true"));
    m().motion_card = &card;
    m().port_io = &board;
    int32_t start = clock.tick();
    EXPECT_EQ(m().start_and_shut_down.initialize_system(), VB_TRUE);
    EXPECT_GE(Clock::elapsed(start, clock.tick()), 2000);
    EXPECT_TRUE(card.calls_of("dsp_init").empty());
    EXPECT_FALSE(board.is_open());
    EXPECT_EQ(m().core.hardware_simulation, VB_TRUE);

    // The simulation option: no probe, no wait, whatever the settings say.
    restart();
    m().program_start.read_ini_settings();
    m().new_job();
    m().CStdJob->ReadActJobFile();
    probe(&card, &board);
    m().core.simulation_only = VB_TRUE;
    start = clock.tick();
    EXPECT_EQ(m().start_and_shut_down.initialize_system(), VB_TRUE);
    EXPECT_LT(Clock::elapsed(start, clock.tick()), 1000);
    EXPECT_TRUE(card.calls_of("dsp_init").empty());
    EXPECT_FALSE(board.is_open());
    EXPECT_TRUE(board.log.empty());
    EXPECT_EQ(m().core.hardware_simulation, VB_TRUE);
    EXPECT_EQ(m().core.programmer_simulation, VB_TRUE);
    EXPECT_TRUE(prompts().empty());
    const auto rows = log();
    for (const char* why : {"Desktop Mode", "Command line"})
        EXPECT_NE(
            std::find(rows.begin(), rows.end(), std::make_pair(std::string("Hardware simulation"), std::string(why))),
            rows.end())
            << why;
}

TEST_F(StartupTest, AMissingPackageEndsTheSequenceBeforeTheDevices) {
    probe(&card, &board);
    m().CStdJob->set_Package("NOSUCH.txt");
    op.default_button = 1;  // the package reader's own message
    const auto logged_before = log().size();

    EXPECT_EQ(m().start_and_shut_down.initialize_system(), VB_FALSE);

    EXPECT_EQ(statuses, (std::vector<std::string>{m().MWzAdds.res_text(110), m().MWzAdds.res_text(111), ""}));
    EXPECT_EQ(m().core.start_status_text, "");
    EXPECT_TRUE(card.calls_of("dsp_init").empty());
    EXPECT_FALSE(m().gantry);
    EXPECT_FALSE(m().CProgrammer);
    const auto rows = log();
    EXPECT_EQ(std::vector(rows.begin() + static_cast<long>(logged_before), rows.end()),
              (std::vector<std::pair<std::string, std::string>>{{m().MWzAdds.res_text(333), "Normal"},
                                                                {"Error reading Package File: NOSUCH.txt", "error"}}));
}

// Before, Start without a job read the package file of an empty name and said "Recipe file:
// Error # 52 ... : Bad file name or number".
TEST_F(StartupTest, WithNoJobLoadedStartSaysSo) {
    probe(&card, &board);
    struct Case {
        bool job;
        const char* package;
        std::string text;
    } cases[] = {
        {false, "", "No job is loaded: load a task before Start."},
        {false, "  ", "No job is loaded: load a task before Start."},
        {true, "", "The job DEMO4711 names no package: load a task before Start."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        m().new_job();
        if (c.job) {
            ASSERT_EQ(m().CStdJob->ReadActJobFile(), "DEMO4711");
        }
        m().CStdJob->set_Package(c.package);
        op.shown.clear();
        op.expect(c.text, 1);
        EXPECT_EQ(m().start_and_shut_down.initialize_system(), VB_FALSE);
        ASSERT_EQ(op.shown.size(), 1u);
        EXPECT_EQ(op.shown[0].text, c.text);
        EXPECT_EQ(op.shown[0].caption, m().MWzAdds.res_text(902));
        EXPECT_EQ(log().back(), std::make_pair(c.text, std::string("Error")));
        EXPECT_TRUE(card.calls_of("dsp_init").empty());
        EXPECT_FALSE(m().gantry);
    }
}

// A package file cut short: before, it was read without a word, the start went on with records
// 183 to 365 at 0, and the end of the program saved the image for that deck over the last one.
TEST_F(StartupTest, APackageFileCutShortStopsTheStartAndTheImageIsKept) {
    const fs::path package = dir / "package" / "044PLCC.txt", image = dir / "machstat.img";
    const std::string whole = read_file(package);
    write_file(package, whole.substr(0, whole.find("\r\n#183 ") + 2));
    const std::string shipped_image = read_file(image);
    op.expect("Error # 62 was generated by Orvel\r044PLCC.txt: Input past end of file", 1);

    m().core.initialised = m().start_and_shut_down.initialize_system();
    EXPECT_EQ(m().core.initialised, VB_FALSE);
    EXPECT_FALSE(m().gantry);
    m().start_and_shut_down.on_termination_signal(SIGTERM);
    EXPECT_TRUE(m().start_and_shut_down.run_requested_shut_down());
    EXPECT_EQ(read_file(image), shipped_image);
}

// A pipe in the package file's place: before, Start waited on it for a writer that never came,
// and a termination signal no longer ended the program.
TEST_F(StartupTest, APipeInThePackageFilesPlaceIsToldByNameAndStopsTheStart) {
    const fs::path package = dir / "package" / "044PLCC.txt";
    fs::remove(package);
    op.expect("Error # 75 was generated by Orvel\r044PLCC.txt: 044PLCC.txt is not a regular file (a pipe)", 1);
    vbool started = VB_TRUE;
    EXPECT_FALSE(waits_on_pipe(package, [&] { started = m().start_and_shut_down.initialize_system(); }));
    EXPECT_EQ(started, VB_FALSE);
    EXPECT_TRUE(op.script.empty());
    EXPECT_FALSE(m().gantry);
}

TEST_F(StartupTest, ShutDownForANewStartReleasesQuitsReportsAndResets) {
    m().tape_output_unit = std::make_unique<CStandAlloneSystem>(m());
    ASSERT_EQ(m().start_and_shut_down.initialize_system(), VB_TRUE);  // the demo: desktop mode, simulation
    m().core.initialised = VB_TRUE;
    RunState& r = m().run;
    r.RunCycle = r.ChipCycle = r.tape_feed_state = r.label_station_cycle_state = r.shuttle_cycle_state = 3;
    r.label_apply_state = r.preposition_step = 3;
    const fs::path report = dir / "share" / "REPORT" / "DEMO4711.txt";
    fs::remove(report);
    const int32_t start = clock.tick();

    m().start_and_shut_down.shut_down(VB_TRUE, VB_FALSE);

    EXPECT_LT(Clock::elapsed(start, clock.tick()), 5000);  // no host to wait for in simulation
    EXPECT_TRUE(fs::exists(report)) << "the order report";
    EXPECT_FALSE(m().gantry);
    EXPECT_FALSE(m().sites[17]);
    EXPECT_FALSE(m().CProgrammer);
    EXPECT_TRUE(m().tape_output_unit);
    EXPECT_EQ(m().core.initialised, VB_FALSE);
    for (int16_t v : {r.RunCycle, r.ChipCycle, r.tape_feed_state, r.label_station_cycle_state, r.shuttle_cycle_state,
                      r.label_apply_state, r.preposition_step})
        EXPECT_EQ(v, 0);
    EXPECT_EQ(log().back(), std::make_pair(std::string("ShutDown"), std::string("OK")));
}

TEST_F(StartupTest, ShutDownOnRealProgrammersWaitsForTheirReports) {
    probe(&card, &board);
    ASSERT_EQ(m().Mquibo.init_quibo(), VB_TRUE);
    m().core.io_board_present = VB_TRUE;
    m().core.motion_card_present = 1;
    m().CProgrammer = std::make_unique<CProgrammer>(m());
    m().CProgrammer->SetMaxSockets(4);
    m().CProgrammer->SetNetWorkDirectory("M:");
    m().CProgrammer->SetProgrammerManufactury("Pexo");
    const int32_t start = clock.tick();

    m().start_and_shut_down.shut_down(VB_TRUE, VB_TRUE);

    EXPECT_GE(Clock::elapsed(start, clock.tick()), 5000);
    EXPECT_FALSE(m().CProgrammer);
    EXPECT_FALSE(m().tape_output_unit);                                                // the program's end
    EXPECT_TRUE(m().core.shutdown_request.pending && m().core.shutdown_request.done);  // every loop ends
    EXPECT_FALSE(board.is_open());
    EXPECT_EQ(log().back(), std::make_pair(std::string("ShutDown"), std::string("OK")));
}

TEST_F(StartupTest, TheMotionFaultShutDownLeavesTheProgrammersAlone) {
    probe(&card, &board);
    ASSERT_EQ(m().Mquibo.init_quibo(), VB_TRUE);
    m().CProgrammer = std::make_unique<CProgrammer>(m());
    const int32_t start = clock.tick();

    m().core.request_shut_down(VB_FALSE, VB_TRUE);
    EXPECT_TRUE(m().start_and_shut_down.run_requested_shut_down());
    EXPECT_FALSE(m().start_and_shut_down.run_requested_shut_down());  // once only
    m().start_and_shut_down.end_program();                            // nothing more at the program's end

    EXPECT_LT(Clock::elapsed(start, clock.tick()), 5000);
    EXPECT_TRUE(m().CProgrammer);  // no "QUIT"
    EXPECT_FALSE(board.is_open());
    const auto rows = log();
    EXPECT_EQ(std::count(rows.begin(), rows.end(), std::make_pair(std::string("ShutDown"), std::string("OK"))), 1);
}

TEST_F(StartupTest, ASignalEndsTheProgramThroughTheOrderlyShutDown) {
    ASSERT_EQ(m().start_and_shut_down.initialize_system(), VB_TRUE);
    m().core.initialised = VB_TRUE;
    const fs::path image = dir / "machstat.img";
    fs::remove(image);

    termination_signals::install();
    std::raise(SIGTERM);
    const int caught = termination_signals::take();
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    ASSERT_EQ(caught, SIGTERM);
    EXPECT_EQ(termination_signals::take(), 0);

    m().start_and_shut_down.on_termination_signal(caught);
    const auto& r = m().core.shutdown_request;
    EXPECT_TRUE(r.pending && r.end_program && r.with_programmers);
    m().start_and_shut_down.on_termination_signal(SIGINT);  // a second signal changes nothing
    EXPECT_TRUE(m().start_and_shut_down.run_requested_shut_down());

    EXPECT_TRUE(fs::exists(image));
    EXPECT_FALSE(m().gantry);
    EXPECT_FALSE(m().CProgrammer);
    const auto rows = log();
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[rows.size() - 3].first, "Program ended by SIGTERM");
    EXPECT_EQ(rows[rows.size() - 2].first,
              as_logged("Machine-Image saved: " + (m().paths.program_dir() / "machstat.img").string()));
    EXPECT_EQ(rows.back(), std::make_pair(std::string("ShutDown"), std::string("OK")));
}

// SIGTERM while a start-up message is open: the event whose logging showed it keeps its place
// before the program's end. Before, the log's repair message of "Program started" was open when
// SIGTERM came, and "Program ended by SIGTERM" was logged before "Program started".
TEST_F(StartupTest, EventsKeepTheirOrderWhenASignalClosesAStartUpMessage) {
    const int today = clock.now().weekday();
    write_file(dir / "log" / ("log" + std::to_string(today) + ".MDB"), std::string(3000, 'x'));
    restart();
    // The operator would read the log's message for a minute; SIGTERM comes after a second.
    op.expect("Cannot open LogFile", 1, 60000);
    MachineTimer signal;
    signal.interval = 1000;
    signal.handler = [&] {
        pump.enable(signal, false);
        m().start_and_shut_down.on_termination_signal(SIGTERM);
    };
    pump.add(signal);
    pump.enable(signal, true);
    m().program_start.program_started("");
    pump.remove(signal);
    EXPECT_TRUE(m().start_and_shut_down.run_requested_shut_down());

    std::vector<std::string> events;
    for (const EventLogRow& r : event_log_day(dir.path(), today)) events.push_back(r.event);
    EXPECT_EQ(events, (std::vector<std::string>{"Program started", "Program ended by SIGTERM", "ShutDown"}));
}

// A program directory whose name holds control characters: the event log names it with them
// escaped. Before, "Machine-Image saved" carried its ESC and BEL raw into the event log.
TEST_F(StartupTest, TheEventLogNamesTheProgramDirectoryWithItsControlCharactersEscaped) {
    const fs::path named = dir / "orvel\x1b[2J\a";
    install_demo(named);
    machine = std::make_unique<Machine>(MachineEnv{clock, pump, op, named});
    machine->diag = [this](const std::string& line) { diags.push_back(line); };
    m().program_start.read_ini_settings();
    m().new_job();
    m().CStdJob->ReadActJobFile();
    ASSERT_EQ(m().start_and_shut_down.initialize_system(), VB_TRUE);
    m().core.initialised = VB_TRUE;
    m().start_and_shut_down.on_termination_signal(SIGTERM);
    EXPECT_TRUE(m().start_and_shut_down.run_requested_shut_down());

    const auto rows = event_log_rows(named);
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[rows.size() - 2].first,
              as_logged("Machine-Image saved: " + dir.path().string() + "/orvel\\x1b[2J\\x07/machstat.img"));
    for (const auto& [event, comment] : rows)
        EXPECT_EQ(std::find_if(event.begin(), event.end(),
                               [](char c) { return static_cast<unsigned char>(c) < 0x20 && c != '\r'; }),
                  event.end())
            << event;
}

TEST_F(StartupTest, ExitDuringTheProgrammersStartEndsTheStartUpAtOnceAndTheShutDownQuitsThem) {
    // Real devices and programmers of the file-handshake make that never answer: their waits
    // would take minutes and end in a question.
    probe(&card, &board);
    op.default_button = 2;  // a question nobody should see: No, so that it cannot loop
    MachineTimer exit;
    exit.handler = [&] {
        pump.enable(exit, false);
        // As the start window's Exit asks for it.
        m().core.request_shut_down(vb(m().CProgrammer != nullptr), VB_TRUE);
    };
    exit.interval = 3000;
    pump.add(exit);
    int32_t programmers_from = 0;
    m().start_status_changed = [&] {
        statuses.push_back(m().core.start_status_text);
        if (m().core.start_status_text == m().MWzAdds.res_text(117)) {
            programmers_from = clock.tick();
            pump.enable(exit, true);
        }
    };

    EXPECT_EQ(m().start_and_shut_down.initialize_system(), VB_FALSE);
    pump.remove(exit);

    EXPECT_LT(Clock::elapsed(programmers_from, clock.tick()), 10000);
    EXPECT_TRUE(prompts().empty());
    EXPECT_EQ(m().core.start_status_text, "");
    const auto& r = m().core.shutdown_request;
    EXPECT_TRUE(r.pending && r.with_programmers && !r.done);
    EXPECT_TRUE(m().start_and_shut_down.run_requested_shut_down());
    EXPECT_FALSE(m().CProgrammer);
    EXPECT_EQ(log().back(), std::make_pair(std::string("ShutDown"), std::string("OK")));
}

TEST_F(StartupTest, AnExitBeforeTheProgrammersStartLeavesThemUnstarted) {
    probe(&card, &board);
    programmers_keep_their_job();
    m().start_status_changed = [&] {
        statuses.push_back(m().core.start_status_text);
        if (m().core.start_status_text == m().MWzAdds.res_text(115))
            m().core.request_shut_down(vb(m().CProgrammer != nullptr), VB_TRUE);
    };

    EXPECT_EQ(m().start_and_shut_down.initialize_system(), VB_FALSE);

    EXPECT_EQ(statuses,
              (std::vector<std::string>{m().MWzAdds.res_text(110), m().MWzAdds.res_text(111), m().MWzAdds.res_text(112),
                                        m().MWzAdds.res_text(113), m().MWzAdds.res_text(115), ""}));
    EXPECT_FALSE(m().CProgrammer);  // nothing for the shutdown to quit, as its request says
    EXPECT_FALSE(m().core.shutdown_request.with_programmers);
}

TEST_F(StartupTest, TheBusyPointerShowsWhileTheStartUpAndTheShutDownRun) {
    int busy = 0;
    std::vector<int> seen;
    m().show_busy_pointer = [&](bool on) { busy += on ? 1 : -1; };
    m().start_status_changed = [&] { seen.push_back(busy); };
    ASSERT_EQ(m().start_and_shut_down.initialize_system(), VB_TRUE);
    EXPECT_EQ(seen, std::vector<int>(seen.size(), 1));
    EXPECT_EQ(seen.size(), 7u);
    EXPECT_EQ(busy, 0);

    // A start that ends early gives the pointer back as well.
    m().CStdJob->set_Package("NOSUCH.txt");
    op.default_button = 1;
    EXPECT_EQ(m().start_and_shut_down.initialize_system(), VB_FALSE);
    EXPECT_EQ(busy, 0);

    int during_log = -1;
    m().show_busy_pointer = [&](bool on) {
        busy += on ? 1 : -1;
        if (!on && during_log < 0) during_log = static_cast<int>(log().size());
    };
    const auto logged_before = log().size();
    m().start_and_shut_down.shut_down(VB_TRUE, VB_FALSE);
    EXPECT_EQ(busy, 0);
    // Given back only after the end was logged.
    EXPECT_EQ(during_log, static_cast<int>(logged_before) + 1);
}

TEST_F(StartupTest, AMissingEmptyOrUnreadableSettingsFileIsReportedAndLoggedAsAFailure) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        const char* fault;
    } cases[] = {
        {"missing", [](const fs::path& p) { fs::remove(p); }, "missing"},
        {"empty", [](const fs::path& p) { write_file(p, " \r\n"); }, "empty"},
        {"directory",
         [](const fs::path& p) {
             fs::remove(p);
             fs::create_directory(p);
         },
         "a directory"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const fs::path ini = dir / "winorvel.ini";
        if (fs::is_directory(ini)) fs::remove(ini);
        write_file(ini, "[Orvel]\r\nTotalProgrammers=2\r\n");
        k.make(ini);
        restart();
        // A file that names no language leaves the program's start in English, the default one.
        m().settings.language_offset = 1000;
        op.shown.clear();
        op.expect(ini.string(), 1);
        m().program_start.read_ini_settings();
        ASSERT_EQ(prompts().size(), 1u);
        EXPECT_EQ(prompts()[0], "The settings file " + ini.string() + " is " + k.fault +
                                    ": the machine starts with the default settings.");
        EXPECT_EQ(log().back(), std::make_pair(m().MWzAdds.res_text(322), std::string("Failed: ") + k.fault));
        EXPECT_EQ(m().settings.last_area, 17);  // the defaults
    }
    // A readable file is read as before, and logged OK.
    fs::remove(dir / "winorvel.ini");
    write_file(dir / "winorvel.ini", "[Orvel]\r\nTotalProgrammers=2\r\n");
    restart();
    op.shown.clear();
    m().program_start.read_ini_settings();
    EXPECT_TRUE(prompts().empty());
    EXPECT_EQ(log().back(), std::make_pair(m().MWzAdds.res_text(322), std::string("OK")));
    EXPECT_EQ(m().settings.last_area, 18);
}

}  // namespace
