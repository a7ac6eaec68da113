// A lot kept across an end of the program goes on with its own chips. The set-up window makes
// every work area anew, empty, whenever it loads; until "continue last Lot" puts the lot back,
// whatever the operator does there (a signal, the run window's Exit without a Run, the teach
// window's Mark Test, its tray-geometry save) leaves the lot's state on the disk as the lot left
// it. The lot then runs to its end with every chip it had, counted once.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "DeliveryChecks.h"
#include "KeptLotProgram.h"
#include "WholeProgram.h"
#include "core/PackageRecords.h"
#include "devices/Cgantry.h"
#include "EventLogRows.h"
#include "jobs/JobHelpers.h"
#include "jobs/StatisticsView.h"
#include "jobs/StatRecords.h"
#include "platform/ProfileFile.h"
#include "platform/SimulatedProgrammerHost.h"
#include "setup/GantryTeach.h"

namespace {

using namespace kept_lot;
namespace fs = std::filesystem;

// What the operator does on the set-up window of the next start, before "continue last Lot".
enum class Before { sigterm_at_once, sigterm_after_a_while, run_window_exit, mark_test, tray_geometry_save };

struct KeptCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> settings;  // winorvel.ini's
    bool marking = false;  // the job carries marking on (its lot file and its package file)
    bool tray4 = false;    // tray 4 on the deck, as the package and the settings have it
    Before before = Before::sigterm_at_once;
    bool tape = false;  // the job's passed chips to the tape output unit
};

void PrintTo(const KeptCase& c, std::ostream* out) { *out << c.name; }

class KeptLotBeforeContinueTest : public KeptLotProgram,
                                  public ::testing::WithParamInterface<std::tuple<KeptCase, End>> {};

// The lot ended after 8 chips (by a signal, a kill, or Stop and Exit with either answer to
// "Task might not be finished"); the next start's set-up window and what the operator does there
// first; then "continue last Lot": the lot goes on with the chips the start found, never asks for
// new chips, and ends with 30 chips done, every chip taken out of a socket counted once in the
// counter file. Before, any save on the set-up window's new deck (a signal there, the run window's
// Exit, a station cycle's note in the Mark Test, the tray-geometry save) wrote it as the lot's
// state: the trays empty, the continued lot asked at once for new chips.
TEST_P(KeptLotBeforeContinueTest, TheContinuedLotGoesOnWithItsOwnChips) {
    const auto& [c, end] = GetParam();
    for (const auto& [key, value] : c.settings) profile::write(dir / "winorvel.ini", "Orvel", key, value);
    if (c.marking) {
        delivery_checks::set_package_marking(dir / "package" / "044PLCC.txt", true);
        fs::create_directories(dir / "lot");
        write_file(dir / "lot" / "DEMO4711.LOT",
                   std::string("[Settings]\r\nR069=1\r\n") + (c.tape ? "useTapeout=True\r\n" : ""));
    }
    if (c.tray4) {
        use_tray4_for_failed_chips();
    }
    restart();
    SimulatedProgrammerHost host(
        pump, [this] { return m().M_Pexo.host_places(); }, host_options(c.tray4));

    first_lot(end, c.tray4);
    if (HasFailure()) return;
    op.shown.clear();

    switch (c.before) {
        case Before::sigterm_at_once:
        case Before::sigterm_after_a_while:
            start_to_setup([&](SetupWindow&) {
                if (c.before == Before::sigterm_after_a_while) wait_ms(10000);
                m().start_and_shut_down.on_termination_signal(SIGTERM);
            });
            end_program();
            EXPECT_EQ(lot_file("LastDone"), kept_done) << "the lot file the signal kept";
            EXPECT_EQ(lot_file("LastFail"), kept_failed);
            {
                const Chips first_kept = kept;
                start_to_setup([&](SetupWindow& s) { continue_to_end(s); });
                EXPECT_EQ(kept, first_kept) << "the start after the signal on the set-up window";
                kept = first_kept;
            }
            break;
        case Before::run_window_exit:
            // The package question of the killed start's Run was never saved with the job's settings.
            if (end == End::kill) op.expect("You have loaded a different Package File.", 2);
            start_to_setup([&](SetupWindow& s) {
                run_window_then_exit(s);
                continue_to_end(s);
            });
            break;
        case Before::mark_test:
            start_to_setup([&](SetupWindow& s) {
                // The set-up window shows the kept lot: with a chip of it in a shuttle cup the test
                // is refused, told (a lot with marking on keeps one there as it runs).
                if (Machine& mm = m(); mm.shuttle_cups_area && (mm.shuttle_cups_area->Getstatus(1) != EMPTY ||
                                                                mm.shuttle_cups_area->Getstatus(2) != EMPTY))
                    op.expect("The shuttle holds a chip of the lot", 1);
                in_the_teach_window(s, [&](GantryTeach& teach) { mark_test(teach); });
                continue_to_end(s);
            });
            break;
        case Before::tray_geometry_save:
            start_to_setup([&](SetupWindow& s) {
                in_the_teach_window(s, [&](GantryTeach& teach) { tray_geometry_save(teach); });
                continue_to_end(s);
            });
            break;
    }

    ASSERT_TRUE(continued) << "the lot was not continued";
    EXPECT_EQ(at_continue.on_input, kept.on_input) << "untested chips on the input";
    EXPECT_EQ(at_continue.passed, kept.passed);
    EXPECT_EQ(at_continue.failed, kept.failed);
    EXPECT_EQ(at_continue.at_stations, kept.at_stations) << "chips on the label station, the shuttle, the precisor";
    // After a kill the continued lot takes the sockets as the programmers hold them.
    if (end != End::kill) {
        EXPECT_EQ(at_continue.in_sockets, kept.in_sockets);
    }
    EXPECT_GT(kept.on_input, 0);
    expect_the_lot_ended_with_its_chips();
}

INSTANTIATE_TEST_SUITE_P(
    Starts, KeptLotBeforeContinueTest,
    ::testing::Combine(
        ::testing::Values(
            KeptCase{"SetupSigtermAtOnce", {}, false, false, Before::sigterm_at_once},
            KeptCase{"SetupSigtermAfterAWhile", {}, false, false, Before::sigterm_after_a_while},
            KeptCase{"RunWindowExitWithoutARun", {}, false, false, Before::run_window_exit},
            KeptCase{"MarkTestOnTheLabelStation",
                     {{"MarkerSystem", "ETMA"}, {"InkMarkerInstalled", "TRUE"}},
                     true,
                     false,
                     Before::mark_test},
            KeptCase{"MarkTestOnTheShuttle", {{"MarkerSystem", "PRO_AUTOMATION"}}, true, false, Before::mark_test},
            // The test's chip, marked, is handed on to the tape.
            KeptCase{"MarkTestOnTheShuttleToTheTape",
                     {{"MarkerSystem", "PRO_AUTOMATION"}, {"TapeOutputInstalled", "TRUE"}},
                     true,
                     false,
                     Before::mark_test,
                     true},
            KeptCase{"TrayGeometrySave", {}, false, true, Before::tray_geometry_save}),
        ::testing::Values(End::sigterm, End::kill, End::stop_exit_cancel_task, End::stop_exit_task_done)),
    [](const ::testing::TestParamInfo<std::tuple<KeptCase, End>>& i) {
        return std::string(std::get<0>(i.param).name) + "_" + end_name(std::get<1>(i.param));
    });

using NewDeckTest = KeptLotProgram;

// No lot is kept: the bundled image is of a deck without tray 4, which the settings now have, so
// the start sets it aside (told). The run window's Exit writes the set-up window's new deck, so
// that the next start loads it without a word.
TEST_F(NewDeckTest, WithNoLotKeptTheNewDeckIsSavedForTheNextStart) {
    set_package_record(dir / "package" / "044PLCC.txt", rec::tray4_used, "1");
    profile::write(dir / "winorvel.ini", "Orvel", "UseTray4", "TRUE");
    restart();
    start = std::make_unique<StartWindow>(m());
    start->load(place);
    start->title_double_click();
    m().show_start_window = [] {};
    m().show_setup_window = [this] {
        setup = std::make_unique<SetupWindow>(m());
        SetupWindow& s = *setup;
        s.place = &place;
        s.load();
        s.activate();
        op.expect("You have loaded a different Package File.", 2);
        run_window_then_exit(s);
        op.expect("Task is not done.", 1);
        op.expect("Task might not be finished.", 1);
        s.SSCommand1_Click(0);  // Exit
    };
    op.expect("does not hold the work areas as they are.", 1);
    start->start();
    ASSERT_TRUE(op.script.empty());
    setup.reset();
    start.reset();
    restart();
    op.shown.clear();

    start = std::make_unique<StartWindow>(m());
    start->load(place);
    m().show_setup_window = [] {};
    start->start();
    for (const Prompt& p : op.shown) ADD_FAILURE() << p.text;
    EXPECT_EQ(m().trays[4]->TotalDevice(), 48);
}

// A new lot started over the lot kept from before the signal: from its start it is the lot's
// state, counted and saved, and the next start finds its counts.
TEST_F(NewDeckTest, ANewLotOverAKeptLotIsTheLotFromItsStart) {
    SimulatedProgrammerHost host(pump, [this] { return m().M_Pexo.host_places(); }, {});
    first_lot(End::sigterm, false);
    ASSERT_FALSE(HasFailure());
    op.shown.clear();
    const int32_t removed_before = delivery_checks::removed_chips(read_file(dir / "share" / "STAT" / "044P.sts"));
    op.expect("NO, continue last Lot.", 1);  // YES, new Lot
    start_and_run([](ProductionLoop&) { return false; }, [](SetupWindow&, ProductionLoop&) {}, plain());
    EXPECT_FALSE(watchdog_fired);
    ASSERT_TRUE(lot_ended()) << "done " << m().lot.chips_done;
    const int32_t done = m().lot.chips_done, failed = m().lot.chips_failed;
    EXPECT_EQ(done, 30);
    EXPECT_EQ(delivery_checks::removed_chips(delivery_checks::counter_file(m())) - removed_before, done + failed);

    // Killed at the lot's end: the next start loads the new lot's counts.
    setup.reset();
    start.reset();
    restart();
    op.shown.clear();
    start = std::make_unique<StartWindow>(m());
    start->load(place);
    m().show_setup_window = [] {};
    op.expect("System was not shut down properly. Restart Programmers?", 2);
    start->start();
    EXPECT_EQ(m().lot.chips_done, done);
    EXPECT_EQ(m().lot.chips_failed, failed);
}

// The lot ran to its end and a signal came before the set-up window's Exit; the next start's
// set-up window closes the job at its Exit. The state holds the job closed, whatever the deck:
// the start after that finds no lot of it under way, its Exit closes nothing a second time, and
// the period totals count the job once.
TEST_F(NewDeckTest, AJobClosedOnTheNewDeckStaysClosed) {
    SimulatedProgrammerHost host(pump, [this] { return m().M_Pexo.host_places(); }, {});
    const DateTime began = clock.now();
    op.expect("You have loaded a different Package File.", 2);
    op.expect("At least 1 PASS and 1 FAIL Tray needed.", 1);
    start_and_run([](ProductionLoop&) { return false; },
                  [&](SetupWindow&, ProductionLoop&) {
                      ASSERT_TRUE(lot_ended());
                      m().start_and_shut_down.on_termination_signal(SIGTERM);
                  },
                  plain());
    const fs::path day_total = native(m().CStdJob->PGMRSTATUSPATH() + "\\" + m().CStdJob->Pexo_DevCode().substr(0, 6) +
                                      "." + jobs::period_endings(began)[0]);
    end_program();
    for (const bool closed : {false, true}) {
        if (closed) {
            op.expect("Task is not done.", 1);
            op.expect("Task might not be finished.", 2);
        }
        start_to_setup([](SetupWindow& s) { s.SSCommand1_Click(0); });  // Exit; the first closes the job
        ASSERT_TRUE(setup && setup->unload_requested);
        EXPECT_TRUE(op.script.empty());
        setup.reset();
        start.reset();
        restart();
    }
    const std::string bytes = read_file(day_total);
    ASSERT_EQ(bytes.size(), JobStatRecord::kSize);
    JobStatRecord totals;
    std::copy(bytes.begin(), bytes.end(), totals.bytes.begin());
    int32_t passed = 0;
    for (int socket = 1; socket <= 4; ++socket) passed += totals.counter(socket, ResultClass::Pass, 0);
    EXPECT_EQ(passed, 30) << "the day's total";
}

// A teach-window function on the set-up window after a Stop, with the lot's deck as the run left
// it (no restart in between).
enum class Teach { trays_geometry_save, tray4_geometry_save, mark_test };

// When the Stop comes, as the marker shuttle stands.
enum class StopWhen {
    shuttle_at_rest,     // its cycle at rest and no marked chip alone in cup 2
    in_shuttles_cycle,   // its cycle under way: the Stop's wind-up finishes it
    marked_chip_in_cup2  // the lot's marked chip alone in cup 2, for the gantry to take
};

struct AfterAStop {
    const char* name;
    std::vector<std::pair<const char*, const char*>> settings;  // winorvel.ini's
    bool marking = false, tray4 = false, tape = false;
    Teach teach = Teach::mark_test;
    StopWhen stop = StopWhen::shuttle_at_rest;
    // The shuttle still holds chips of the lot once the run window is left: the Mark Test is
    // refused, told.
    bool lot_on_shuttle = false;
};

void PrintTo(const AfterAStop& c, std::ostream* out) { *out << c.name; }

class StoppedLotTest : public KeptLotProgram, public ::testing::WithParamInterface<AfterAStop> {
protected:
    // Trays 1 to 3's geometry taught anew from their first and last chip, as they are.
    void trays_geometry_save(GantryTeach& teach) {
        teach.Label1_MouseDown(teach::kTray1Label, 1);
        teach.SSCommand4_Click();
        ASSERT_TRUE(teach.SSCommand8.enabled);
        op.expect("Previous Values will be overwritten.", 1);
        teach.SSCommand8_Click();
    }
};

// The lot stopped after 8 chips, the run window's Exit, and on the set-up window a teach-window
// function: a geometry save, or the Mark Test. The next Run goes on with the lot as the Stop left
// it: the same chips where they were, the test's chip no chip of the lot, and the lot ends with 30
// chips done, each taken out of a socket counted once. Before, the trays' geometry save dropped
// every chip of the deck (its rebuild made the deck anew and nothing loaded it back), tray 4's
// emptied tray 4 as its counts were set, and the Mark Test's chip stayed on the deck, noted as the
// lot's: the run took it to an output and counted it.
TEST_P(StoppedLotTest, TheNextRunGoesOnWithTheLotsOwnChips) {
    const AfterAStop& c = GetParam();
    for (const auto& [key, value] : c.settings) profile::write(dir / "winorvel.ini", "Orvel", key, value);
    if (c.marking) {
        delivery_checks::set_package_marking(dir / "package" / "044PLCC.txt", true);
        fs::create_directories(dir / "lot");
        write_file(dir / "lot" / "DEMO4711.LOT",
                   std::string("[Settings]\r\nR069=1\r\n") + (c.tape ? "useTapeout=True\r\n" : ""));
    }
    if (c.tray4) {
        use_tray4_for_failed_chips();
        op.expect("does not hold the work areas as they are.", 1);
    }
    restart();
    SimulatedProgrammerHost host(
        pump, [this] { return m().M_Pexo.host_places(); }, host_options(c.tray4));
    op.expect("You have loaded a different Package File.", 2);
    op.expect("At least 1 PASS and 1 FAIL Tray needed.", 1);
    bool stopped = false;
    start_and_run(
        [&](ProductionLoop& loop) {
            Machine& mm = m();
            const bool alone_in_cup_2 = mm.shuttle_cups_area && mm.shuttle_cups_area->Getstatus(1) == EMPTY &&
                                        mm.shuttle_cups_area->Getstatus(2) != EMPTY;
            // The shuttle at rest: a cycle the Stop leaves unfinished is the run's to finish.
            const bool shuttle_busy = mm.run.shuttle_cycle_state != number(ShuttleState::Idle);
            const bool shuttle_as_asked = c.stop == StopWhen::shuttle_at_rest     ? !alone_in_cup_2 && !shuttle_busy
                                          : c.stop == StopWhen::in_shuttles_cycle ? shuttle_busy && !alone_in_cup_2
                                                                                  : alone_in_cup_2 && !shuttle_busy;
            if (mm.lot.chips_done < 8 || (c.tray4 && mm.lot.chips_failed == 0) ||
                mm.Mrunning.chip_transfer.chip_in_hand() || !shuttle_as_asked)
                return false;
            loop.SSCommand2_Click();  // Stop
            stopped = true;
            return true;
        },
        [&](SetupWindow& s, ProductionLoop& loop) {
            ASSERT_TRUE(loop.SSCommand1_Click());  // the run window's Exit
            kept = chips();
            kept_done = m().lot.chips_done;
            kept_failed = m().lot.chips_failed;
            if (Machine& mm = m(); mm.shuttle_cups_area) {
                const bool on_shuttle = mm.shuttle_cups_area->Getstatus(1) != EMPTY ||
                                        mm.shuttle_cups_area->Getstatus(2) != EMPTY ||
                                        mm.run.shuttle_cycle_state != number(ShuttleState::Idle);
                ASSERT_EQ(on_shuttle, c.lot_on_shuttle) << "chips of the lot on the shuttle after the Stop";
                if (on_shuttle) op.expect("The shuttle holds a chip of the lot", 1);
            }
            in_the_teach_window(s, [&](GantryTeach& teach) {
                switch (c.teach) {
                    case Teach::trays_geometry_save: trays_geometry_save(teach); break;
                    case Teach::tray4_geometry_save: tray_geometry_save(teach); break;
                    case Teach::mark_test: mark_test(teach); break;
                }
            });
            run_to_end(s);
        },
        plain());
    ASSERT_TRUE(stopped) << "the lot ended before 8 chips";
    ASSERT_TRUE(continued) << "the lot did not go on";
    EXPECT_EQ(at_continue.on_input, kept.on_input) << "untested chips on the input";
    EXPECT_EQ(at_continue.passed, kept.passed);
    EXPECT_EQ(at_continue.failed, kept.failed);
    EXPECT_EQ(at_continue.at_stations, kept.at_stations) << "chips on the label station, the shuttle, the precisor";
    EXPECT_EQ(at_continue.in_sockets, kept.in_sockets);
    expect_the_lot_ended_with_its_chips();
}

INSTANTIATE_TEST_SUITE_P(
    TeachFunctions, StoppedLotTest,
    ::testing::Values(AfterAStop{"TraysGeometrySave", {}, false, false, false, Teach::trays_geometry_save},
                      AfterAStop{"Tray4GeometrySave", {}, false, true, false, Teach::tray4_geometry_save},
                      AfterAStop{"MarkTestOnTheLabelStation",
                                 {{"MarkerSystem", "ETMA"}, {"InkMarkerInstalled", "TRUE"}},
                                 true,
                                 false,
                                 false,
                                 Teach::mark_test},
                      AfterAStop{"MarkTestOnTheShuttleToTheTape",
                                 {{"MarkerSystem", "PRO_AUTOMATION"}, {"TapeOutputInstalled", "TRUE"}},
                                 true,
                                 false,
                                 true,
                                 Teach::mark_test},
                      // The wind-up leaves a chip to be marked in cup 1 and a marked one in cup 2.
                      AfterAStop{"MarkTestAfterAStopInTheShuttlesCycle",
                                 {{"MarkerSystem", "PRO_AUTOMATION"}},
                                 true,
                                 false,
                                 false,
                                 Teach::mark_test,
                                 StopWhen::in_shuttles_cycle,
                                 true},
                      // The wind-up hands the marked chip to the tape: the shuttle is empty.
                      AfterAStop{"MarkTestAfterAStopInTheShuttlesCycleToTheTape",
                                 {{"MarkerSystem", "PRO_AUTOMATION"}, {"TapeOutputInstalled", "TRUE"}},
                                 true,
                                 false,
                                 true,
                                 Teach::mark_test,
                                 StopWhen::in_shuttles_cycle,
                                 false},
                      AfterAStop{"MarkTestWithTheLotsMarkedChipInCup2",
                                 {{"MarkerSystem", "PRO_AUTOMATION"}},
                                 true,
                                 false,
                                 false,
                                 Teach::mark_test,
                                 StopWhen::marked_chip_in_cup2,
                                 true}),
    [](const ::testing::TestParamInfo<AfterAStop>& i) { return std::string(i.param.name); });

// Another package chosen on the set-up window after a Stop: its deck holds none of the lot's chips,
// so the next Run starts with the lot start's question, and the lot it starts is counted and runs
// to its end. Before, the run went on with the new, empty deck as the lot's.
TEST_F(NewDeckTest, APackageChosenAfterAStopStartsWithTheLotStart) {
    write_file(dir / "package" / "044PLC2.txt", read_file(dir / "package" / "044PLCC.txt"));
    op.expect("You have loaded a different Package File.", 2);
    op.expect("At least 1 PASS and 1 FAIL Tray needed.", 1);
    bool stopped = false;
    start_and_run(
        [&](ProductionLoop& loop) {
            if (m().lot.chips_done < 3 || m().Mrunning.chip_transfer.chip_in_hand()) return false;
            loop.SSCommand2_Click();  // Stop
            stopped = true;
            return true;
        },
        [&](SetupWindow& s, ProductionLoop& loop) {
            ASSERT_TRUE(loop.SSCommand1_Click());  // the run window's Exit
            kept_done = m().lot.chips_done;
            kept_failed = m().lot.chips_failed;
            op.expect("When you load a new Package File", 1);
            s.File1_Click("044PLC2.txt");
            // The question said that the kept lot ends with the package.
            kept_done = kept_failed = 0;
            op.expect("At least 1 PASS and 1 FAIL Tray needed.", 1);  // a new lot of the job
            run_to_end(s);
        });
    ASSERT_TRUE(stopped);
    EXPECT_TRUE(op.script.empty()) << "the lot start was not asked";
    EXPECT_FALSE(watchdog_fired);
    EXPECT_TRUE(lot_ended()) << "done " << m().lot.chips_done;
}

// No lot is kept (the job was closed), and the Mark Test's marked chip goes on to the tape from
// the set-up window's new deck: it is no chip of the job, so the signal after it keeps no count in
// the lot file, and the next Run begins a new lot without offering to continue one.
TEST_F(NewDeckTest, AMarkTestChipOnTheDeckOfAClosedJobCountsForNoLot) {
    profile::write(dir / "winorvel.ini", "Orvel", "MarkerSystem", "PRO_AUTOMATION");
    profile::write(dir / "winorvel.ini", "Orvel", "TapeOutputInstalled", "TRUE");
    delivery_checks::set_package_marking(dir / "package" / "044PLCC.txt", true);
    fs::create_directories(dir / "lot");
    write_file(dir / "lot" / "DEMO4711.LOT", "[Settings]\r\nR069=1\r\nuseTapeout=True\r\n");
    restart();
    SimulatedProgrammerHost host(pump, [this] { return m().M_Pexo.host_places(); }, {});
    op.expect("You have loaded a different Package File.", 2);
    op.expect("At least 1 PASS and 1 FAIL Tray needed.", 1);
    // The lot to its end, and the set-up window's Exit closes the job.
    start_and_run([](ProductionLoop&) { return false; },
                  [&](SetupWindow& s, ProductionLoop& loop) {
                      ASSERT_TRUE(lot_ended());
                      ASSERT_TRUE(loop.SSCommand1_Click());
                      s.SSCommand1_Click(0);
                  },
                  plain());
    ASSERT_TRUE(op.script.empty());
    setup.reset();
    start.reset();
    restart();

    start_to_setup([&](SetupWindow& s) {
        in_the_teach_window(s, [&](GantryTeach& teach) { mark_test(teach); });
        m().start_and_shut_down.on_termination_signal(SIGTERM);
    });
    end_program();
    EXPECT_EQ(lot_file("LastDone"), 0) << "the lot file the signal kept";

    op.shown.clear();
    op.expect("At least 1 PASS and 1 FAIL Tray needed.", 1);  // a new lot, nothing to continue
    start_and_run([](ProductionLoop&) { return false; }, [](SetupWindow&, ProductionLoop&) {}, plain());
    ASSERT_FALSE(op.shown.empty());
    EXPECT_EQ(op.shown.front().text.find("continue last Lot"), std::string::npos) << op.shown.front().text;
    EXPECT_TRUE(lot_ended());
}

// The run window's Clear on the set-up window's new deck, before "continue last Lot", then a signal
// (service mode: the programmers simulated, as the start left them): Clear puts the kept lot back
// first, so the chips it takes out of the sockets lie on the lot's fail places and count in the lot
// once. The signal keeps the lot so: the lot file has their counts, and the next start finds the
// sockets empty. Before, Clear counted them in no lot and the signal kept the sockets full.
TEST_F(NewDeckTest, AClearOnTheNewDeckCountsItsChipsInTheKeptLot) {
    op.expect("You have loaded a different Package File.", 2);
    op.expect("At least 1 PASS and 1 FAIL Tray needed.", 1);
    start_and_run(
        [&](ProductionLoop&) {
            if (m().lot.chips_done < 3 || m().Mrunning.chip_transfer.chip_in_hand()) return false;
            m().start_and_shut_down.on_termination_signal(SIGTERM);
            return true;
        },
        [](SetupWindow&, ProductionLoop&) {});
    end_program();
    int kept_out = 0, cleared = 0;  // chips on the outputs as the lot was kept, and those Clear added
    LotCounters after_clear;
    start = std::make_unique<StartWindow>(m());
    start->load(place);
    start->title_double_click();
    m().show_start_window = [] {};
    m().show_setup_window = [&] {
        kept_done = m().lot.chips_done;
        kept_failed = m().lot.chips_failed;
        kept_out = chips().passed + chips().failed;
        setup = std::make_unique<SetupWindow>(m());
        SetupWindow& s = *setup;
        s.place = &place;
        s.load();
        s.activate();
        m().show_run_window = [&] {
            NullCanvas picture;
            RunPictureLease lease(m(), picture);
            ProductionLoop& loop = m().Frunning;
            loop.load(picture);
            loop.activate();
            op.expect("Clear only when you have Problems", 1);
            loop.Clear_Click();
            cleared = chips().passed + chips().failed - kept_out;
            EXPECT_EQ(chips().in_sockets, 0);
            after_clear = m().lot;
            EXPECT_TRUE(loop.SSCommand1_Click());  // Exit
        };
        s.SSCommand1_Click(3);  // Run
        m().start_and_shut_down.on_termination_signal(SIGTERM);
    };
    start->start();
    ASSERT_GT(cleared, 0) << "the Clear took no chip out of a socket";
    EXPECT_EQ(after_clear.chips_done + after_clear.chips_failed, kept_done + kept_failed + cleared);
    end_program();
    EXPECT_EQ(lot_file("LastDone"), after_clear.chips_done);
    EXPECT_EQ(lot_file("LastFail"), after_clear.chips_failed);

    start = std::make_unique<StartWindow>(m());
    start->load(place);
    m().show_setup_window = [this] { kept = chips(); };
    start->start();
    EXPECT_EQ(kept.in_sockets, 0) << "the sockets as the next start finds them";
    EXPECT_EQ(kept.passed + kept.failed, kept_out + cleared);
    EXPECT_EQ(m().lot.chips_done, after_clear.chips_done);
    EXPECT_EQ(m().lot.chips_failed, after_clear.chips_failed);
}

// The lot ended with chips in the sockets; on the next start, before "continue last Lot", the run
// window's Clear, which empties the sockets into fail places. The machine as it stands after the
// Clear is what the continued lot goes on with: the sockets Clear emptied are empty, the chips it
// put down lie where the lot's deck shows them, on places the lot left free, counted once; the lot
// then runs to its end. Before, Clear worked on the set-up window's new deck, empty: it laid the
// chips on fail places the kept lot may fill, and the continued lot, put back as it was kept, took
// chips out of the sockets Clear had emptied.
class ClearBeforeContinueTest : public KeptLotProgram, public ::testing::WithParamInterface<End> {};

TEST_P(ClearBeforeContinueTest, TheContinuedLotGoesOnFromTheClearedMachine) {
    const End end = GetParam();
    // One chip in four fails its programming: the fail tray holds chips of the lot.
    SimulatedProgrammerHost host(
        pump, [this] { return m().M_Pexo.host_places(); }, host_options(true));
    first_lot(end, false, true);
    if (HasFailure()) return;
    op.shown.clear();
    // The package question of the killed start's Run was never saved with the job's settings.
    if (end == End::kill) op.expect("You have loaded a different Package File.", 2);
    // The machine's places: where the gantry takes a chip from holds one, where it puts one down
    // is free.
    Places machine;
    int cleared = 0;
    const auto watch_the_cup = [&](ProductionLoop& loop) {
        machine = kept_places;
        int16_t held = EMPTY;
        MachineTimer hand;
        hand.interval = 1;
        hand.handler = [&] {
            const int16_t now = m().gantry->cup_status(1);
            const RunState& r = m().run;
            if (held == EMPTY && now != EMPTY) {
                const std::pair<int, int> from{r.from_area, r.from_pos};
                EXPECT_TRUE(machine[from]) << "a chip taken from an empty place " << from.first << "/" << from.second;
                machine[from] = false;
            } else if (held != EMPTY && now == EMPTY) {
                const std::pair<int, int> to{r.goto_area, r.goto_pos};
                EXPECT_FALSE(machine[to]) << "a chip put down on a chip, " << to.first << "/" << to.second;
                machine[to] = true;
                ++cleared;
            }
            held = now;
        };
        pump.add(hand);
        pump.enable(hand, true);
        op.expect("Clear only when you have Problems", 1);
        loop.Clear_Click();
        pump.remove(hand);
    };
    start_to_setup([&](SetupWindow& s) { continue_to_end(s, watch_the_cup); });

    ASSERT_GT(kept.failed, 0) << "no chip of the lot on the fail tray";
    ASSERT_GT(cleared, 0) << "the Clear took no chip out of a socket";
    ASSERT_TRUE(continued) << "the lot was not continued";
    for (const auto& [place, full] : machine)
        EXPECT_EQ(deck_at_continue[place], full)
            << "the continued lot's deck at " << place.first << "/" << place.second;
    expect_the_lot_ended_with_its_chips();
}

INSTANTIATE_TEST_SUITE_P(Ends, ClearBeforeContinueTest,
                         ::testing::Values(End::sigterm, End::kill, End::stop_exit_cancel_task),
                         [](const ::testing::TestParamInfo<End>& i) { return std::string(end_name(i.param)); });

// A kept lot is the lot in every window: the set-up window puts it back onto the deck it makes, so
// whatever the operator opens before "continue last Lot" sees the lot's own chips and counts.
using KeptLotInEveryWindowTest = KeptLotProgram;

// The run window's Statistics before "continue last Lot": every socket's counters reset and saved,
// the run window's Exit, a signal on the set-up window. The next start finds the counter file as
// it was saved, and the continued lot counts on from it. Before, the save wrote no journal record
// (the set-up window's deck was not the lot's), and the next start brought back the counts the
// lot's newest record held.
TEST_F(KeptLotInEveryWindowTest, ASocketCounterResetBeforeContinueStaysSaved) {
    SimulatedProgrammerHost host(pump, [this] { return m().M_Pexo.host_places(); }, {});
    first_lot(End::sigterm, false);
    ASSERT_FALSE(HasFailure());
    op.shown.clear();
    std::string saved;
    start_to_setup([&](SetupWindow& s) {
        ASSERT_GT(delivery_checks::removed_chips(delivery_checks::counter_file(m())), 0);
        // The statistics window: every socket's reset (column 9) and Save, as its buttons do.
        m().show_statistics_window = [&] {
            StatisticsView view(m());
            view.load();
            ASSERT_EQ(view.file_entry, 0);
            for (int row = 1; row < static_cast<int>(view.grid.size()); ++row) view.click_cell(row, 9);
            view.save();
            m().durable_lot.job_files_rewritten();
            saved = delivery_checks::counter_file(m());
        };
        run_window_then_exit(s, [](ProductionLoop& loop) { loop.SSCommand4_Click(); });  // Statistics
        m().start_and_shut_down.on_termination_signal(SIGTERM);
    });
    end_program();
    ASSERT_EQ(delivery_checks::removed_chips(saved), 0) << "the reset was not saved";

    start_to_setup([&](SetupWindow& s) {
        EXPECT_EQ(delivery_checks::counter_file(m()), saved) << "the counter file as the next start finds it";
        run_to_end(s, [this](ProductionLoop&) { op.expect("NO, continue last Lot.", 2); });
    });
    ASSERT_TRUE(lot_ended()) << "done " << m().lot.chips_done;
    EXPECT_EQ(m().lot.chips_done, 30);
    // Counted from the reset on: the chips the continued lot took out of the sockets.
    EXPECT_EQ(delivery_checks::removed_chips(delivery_checks::counter_file(m())),
              m().lot.chips_done + m().lot.chips_failed - kept_done - kept_failed);
}

// Where the lot's chip lies on the marking station as the program ends.
struct StationChip {
    const char* name;
    std::vector<std::pair<const char*, const char*>> settings;  // winorvel.ini's
    End end;
    const char* refused;  // what the Mark Test tells
};

void PrintTo(const StationChip& c, std::ostream* out) { *out << c.name; }

class MarkTestOverAKeptLotTest : public KeptLotProgram, public ::testing::WithParamInterface<StationChip> {};

// The program ends with a chip of the lot on the marking station: a marked chip alone in the
// shuttle's second cup (a signal), a labelled chip on the label station (a kill). On the next
// start's teach window the Mark Test is refused, told why, and the chip stays where it is: the
// continued lot takes it on to its output and ends with every chip counted once. Before, the test
// looked at the set-up window's new deck, found the station empty, ran its cycle over the lot's
// chip and marked or labelled it again.
TEST_P(MarkTestOverAKeptLotTest, TheTestIsRefusedAndTheLotKeepsItsChip) {
    const StationChip& c = GetParam();
    for (const auto& [key, value] : c.settings) profile::write(dir / "winorvel.ini", "Orvel", key, value);
    delivery_checks::set_package_marking(dir / "package" / "044PLCC.txt", true);
    fs::create_directories(dir / "lot");
    write_file(dir / "lot" / "DEMO4711.LOT", "[Settings]\r\nR069=1\r\n");
    restart();
    SimulatedProgrammerHost host(pump, [this] { return m().M_Pexo.host_places(); }, {});
    first_lot(c.end, false, false, [this] {
        Machine& mm = m();
        if (mm.lot.chips_done < 4 || mm.Mrunning.chip_transfer.chip_in_hand()) return false;
        if (mm.settings.InkMarkerInstalled)
            return mm.gantry->cup_status(1) == EMPTY && mm.label_area->Getstatus(1) == PASS;
        return mm.shuttle_cups_area->Getstatus(1) == EMPTY && mm.shuttle_cups_area->Getstatus(2) != EMPTY &&
               mm.run.shuttle_cycle_state == number(ShuttleState::Idle);
    });
    if (HasFailure()) return;
    op.shown.clear();
    start_to_setup([&](SetupWindow& s) {
        ASSERT_EQ(kept.at_stations, 1) << "the lot's chip on the station as the start found it";
        op.expect(c.refused, 1);
        in_the_teach_window(s, [&](GantryTeach& teach) { mark_test(teach); });
        EXPECT_TRUE(op.script.empty()) << "the Mark Test was not refused";
        continue_to_end(s);
    });
    ASSERT_TRUE(continued) << "the lot was not continued";
    EXPECT_EQ(at_continue.at_stations, 1) << "the lot's chip on the station as the lot went on";
    expect_the_lot_ended_with_its_chips();
    // Every chip the lot took from its input is on an output, once.
    EXPECT_EQ(delivery_checks::taken_from_input(m()), m().lot.chips_done + m().lot.chips_failed);
}

INSTANTIATE_TEST_SUITE_P(Stations, MarkTestOverAKeptLotTest,
                         ::testing::Values(StationChip{"MarkedChipInCup2",
                                                       {{"MarkerSystem", "PRO_AUTOMATION"}},
                                                       End::sigterm,
                                                       "The shuttle holds a chip of the lot"},
                                           StationChip{"LabelledChipOnTheLabelStation",
                                                       {{"MarkerSystem", "ETMA"}, {"InkMarkerInstalled", "TRUE"}},
                                                       End::kill,
                                                       "The label station holds a chip of the lot"}),
                         [](const ::testing::TestParamInfo<StationChip>& i) { return std::string(i.param.name); });

// Another package chosen on the set-up window in service mode while the lot is kept (a copy of the
// same package, or one whose trays have 10 rows instead of 12): the question says first that the
// kept lot ends with it. On No nothing changes, and after the teach window's tray-geometry save and
// a signal the lot goes on to its end with its chips. On Yes the lot ends there: right after the
// answer the new package's deck holds nothing of it and nothing is told as damaged or set aside;
// the next Run, in the same session or after a signal and a start, begins a new lot with its
// checklist (no "continue last Lot"), and no chip of the old lot is counted in it. A start after
// the signal finds the job on its own package (the choice lasts the session), no lot kept, and the
// image of the chosen package's deck not loaded, without a word. Before, Yes put the ended lot back
// onto the new deck (or told its whole image as damaged and set it aside), and "continue last Lot"
// went on with its chips counted from zero.
struct PackageChoice {
    const char* name;
    bool yes;
    bool other_size = false;  // the chosen package's trays have 10 rows
    bool run_now = false;     // the set-up window's Run right after the answer
};

void PrintTo(const PackageChoice& c, std::ostream* out) { *out << c.name; }

class PackageChoiceOverAKeptLotTest : public KeptLotProgram, public ::testing::WithParamInterface<PackageChoice> {};

TEST_P(PackageChoiceOverAKeptLotTest, TheQuestionSaysTheLotEndsAndTheAnswerHolds) {
    const PackageChoice& c = GetParam();
    write_file(dir / "package" / "044PLC2.txt", read_file(dir / "package" / "044PLCC.txt"));
    if (c.other_size) set_package_record(dir / "package" / "044PLC2.txt", rec::tray_rows, "10");
    SimulatedProgrammerHost host(pump, [this] { return m().M_Pexo.host_places(); }, {});
    first_lot(End::sigterm, false);
    ASSERT_FALSE(HasFailure());
    op.shown.clear();
    // Service mode: the package list takes a click.
    start = std::make_unique<StartWindow>(m());
    start->load(place);
    start->title_double_click();
    m().show_start_window = [] {};
    Chips before;
    int32_t removed_before = 0;
    m().show_setup_window = [&] {
        before = chips();
        setup = std::make_unique<SetupWindow>(m());
        SetupWindow& s = *setup;
        s.place = &place;
        s.load();
        s.activate();
        op.expect("ends with it.", c.yes ? 1 : 2);
        s.File1_Click("044PLC2.txt");
        EXPECT_TRUE(op.script.empty()) << "the question did not say that the lot ends";
        removed_before = delivery_checks::removed_chips(delivery_checks::counter_file(m()));
        if (c.yes) {
            const Chips now = chips();
            EXPECT_EQ(now.on_input + now.passed + now.failed + now.in_sockets + now.at_stations, 0)
                << "chips of the ended lot on the new package's deck";
            EXPECT_EQ(m().lot.chips_done + m().lot.chips_failed, 0) << "the ended lot's counts";
            for (const Prompt& p : op.shown)
                EXPECT_EQ(p.text.find("does not hold the work areas"), std::string::npos) << p.text;
            EXPECT_FALSE(fs::exists(dir / "machstat.img.damaged")) << "a whole image set aside";
            EXPECT_EQ(m().trays[1]->TotalDevice(), c.other_size ? 40 : 48);
        }
        if (c.run_now) {
            kept_done = kept_failed = 0;
            // A new lot's checklist: there is no lot to continue.
            run_to_end(s, [this](ProductionLoop&) { op.expect("At least 1 PASS and 1 FAIL Tray needed.", 1); });
            return;
        }
        in_the_teach_window(s, [&](GantryTeach& teach) {
            teach.Label1_MouseDown(teach::kTray1Label, 1);
            teach.SSCommand4_Click();
            op.expect("Previous Values will be overwritten.", 1);
            teach.SSCommand8_Click();
        });
        m().start_and_shut_down.on_termination_signal(SIGTERM);
    };
    start->start();
    if (c.run_now) {
        EXPECT_FALSE(watchdog_fired);
        ASSERT_TRUE(lot_ended()) << "done " << m().lot.chips_done;
        for (const Prompt& p : op.shown) EXPECT_EQ(p.text.find("NO, continue last Lot"), std::string::npos) << p.text;
        EXPECT_EQ(delivery_checks::removed_chips(delivery_checks::counter_file(m())) - removed_before,
                  m().lot.chips_done + m().lot.chips_failed)
            << "chips counted out of the sockets by the new lot";
        return;
    }
    end_program();
    op.shown.clear();
    if (!c.yes) {
        start_to_setup([&](SetupWindow& s) {
            EXPECT_EQ(kept, before) << "the lot as the start found it";
            run_to_end(s, [this](ProductionLoop&) { op.expect("NO, continue last Lot.", 2); });
        });
        expect_the_lot_ended_with_its_chips();
        return;
    }
    EXPECT_EQ(lot_file("LastDone"), 0) << "the lot file the signal kept: the lot ended with the package";
    EXPECT_EQ(lot_file("LastFail"), 0);
    start_to_setup([&](SetupWindow& s) {
        for (const Prompt& p : op.shown) ADD_FAILURE() << "told at the start: " << p.text;
        EXPECT_EQ(m().CStdJob->Package(), "044PLCC.txt") << "the job's own package";
        EXPECT_FALSE(m().durable_lot.kept_lot_of_job()) << "a lot kept after the package ended it";
        removed_before = delivery_checks::removed_chips(delivery_checks::counter_file(m()));
        EXPECT_EQ(m().lot.chips_done, 0) << "the counts of the lot given up";
        EXPECT_EQ(kept.passed + kept.failed + kept.in_sockets, 0) << "chips of the lot given up on the deck";
        kept_done = kept_failed = 0;
        // A new lot's checklist: there is no lot to continue.
        run_to_end(s, [this](ProductionLoop&) { op.expect("At least 1 PASS and 1 FAIL Tray needed.", 1); });
    });
    EXPECT_FALSE(watchdog_fired);
    ASSERT_TRUE(lot_ended()) << "done " << m().lot.chips_done;
    EXPECT_EQ(delivery_checks::removed_chips(delivery_checks::counter_file(m())) - removed_before,
              m().lot.chips_done + m().lot.chips_failed)
        << "chips counted out of the sockets by the new lot";
}

INSTANTIATE_TEST_SUITE_P(Answers, PackageChoiceOverAKeptLotTest,
                         ::testing::Values(PackageChoice{"No", false}, PackageChoice{"Yes", true},
                                           PackageChoice{"YesThenRun", true, false, true},
                                           PackageChoice{"YesTraysOfAnotherSizeThenRun", true, true, true},
                                           PackageChoice{"YesTraysOfAnotherSize", true, true}),
                         [](const ::testing::TestParamInfo<PackageChoice>& i) { return std::string(i.param.name); });

// No lot kept (the bundled image is of a deck without tray 4, set aside at the start): the run
// window's Exit twice in one set-up session, each save writing the deck as it stands, and no save
// refused as if a lot were kept off the deck. Before, the first save marked a lot on the disk while
// the deck stayed "made anew": the second was refused, and Clear took the empty deck for a kept lot.
TEST_F(KeptLotInEveryWindowTest, TwoExitsWithNoLotKeptBothSaveTheDeck) {
    set_package_record(dir / "package" / "044PLCC.txt", rec::tray4_used, "1");
    profile::write(dir / "winorvel.ini", "Orvel", "UseTray4", "TRUE");
    restart();
    op.expect("does not hold the work areas as they are.", 1);
    start_to_setup([&](SetupWindow& s) {
        op.expect("You have loaded a different Package File.", 2);
        run_window_then_exit(s);
        EXPECT_FALSE(m().durable_lot.lot_kept_off_deck()) << "after the first Exit";
        run_window_then_exit(s);
        EXPECT_FALSE(m().durable_lot.lot_kept_off_deck()) << "after the second Exit";
    });
    for (const auto& [event, comment] : event_log_rows(dir.path()))
        EXPECT_EQ(event.find("Machine-Image not saved"), std::string::npos) << event;
}

// Load Task on the start window after the lot was kept: another job of the same package starts,
// runs a lot of its own to its end, and the kept lot's job, loaded again, goes on with its own
// chips to its end. The other job's set-up window never takes the kept lot for its own: it puts
// nothing of it on its deck and tells nothing of it.
TEST_F(KeptLotInEveryWindowTest, AnotherJobLoadedOverAKeptLotLeavesItForItsJob) {
    SimulatedProgrammerHost host(pump, [this] { return m().M_Pexo.host_places(); }, {});
    first_lot(End::sigterm, false);
    ASSERT_FALSE(HasFailure());
    // A second job of the lot's package: copies of the lot's job and its settings.
    for (const char* ending : {".job", ".ini"})
        fs::copy_file(native("M:\\JOB\\DEMO4711" + std::string(ending)),
                      native("M:\\JOB\\OTHER" + std::string(ending)));
    op.shown.clear();
    // The start tells that the journal's state is the kept lot's job's.
    op.expect("belongs to another Task", 1);
    const auto load_task = [this](const char* job) {
        start = std::make_unique<StartWindow>(m());
        start->load(place);
        start->show_job_dialog = [this, job] { m().CStdJob->LoadJob(job); };
        start->load_task();
    };
    load_task("M:\\JOB\\OTHER.job");
    m().show_start_window = [] {};
    Chips other_deck;
    m().show_setup_window = [&] {
        setup = std::make_unique<SetupWindow>(m());
        SetupWindow& s = *setup;
        s.place = &place;
        s.load();
        s.activate();
        other_deck = chips();
        m().show_run_window = [this] {
            NullCanvas picture;
            RunPictureLease lease(m(), picture);
            ProductionLoop& loop = m().Frunning;
            loop.load(picture);
            loop.activate();
            run_until_ended(loop, picture, [](ProductionLoop&) { return false; });
            EXPECT_TRUE(loop.SSCommand1_Click());  // Exit
        };
        op.expect("You have loaded a different Package File.", 2);
        op.expect("At least 1 PASS and 1 FAIL Tray needed.", 1);  // the other job's new lot
        s.SSCommand1_Click(3);                                    // Run
        EXPECT_TRUE(lot_ended()) << "the other job's lot";
        s.SSCommand1_Click(0);  // Exit: the other job is done
    };
    start->start();
    EXPECT_EQ(other_deck.passed + other_deck.failed + other_deck.in_sockets, 0)
        << "the kept lot on the other job's deck";
    // Nothing but the start's word speaks of the kept lot's job.
    int told = 0;
    for (const Prompt& p : op.shown) told += p.text.find("DEMO4711") != std::string::npos ? 1 : 0;
    EXPECT_EQ(told, 1);
    setup.reset();
    start.reset();
    restart();
    op.shown.clear();

    const int32_t first_done = lot_file("LastDone"), first_failed = lot_file("LastFail");
    ASSERT_GE(first_done, 8);
    load_task("M:\\JOB\\DEMO4711.job");
    m().show_start_window = [] {};
    m().show_setup_window = [this] {
        kept_done = m().lot.chips_done;
        kept_failed = m().lot.chips_failed;
        setup = std::make_unique<SetupWindow>(m());
        SetupWindow& s = *setup;
        s.place = &place;
        s.load();
        s.activate();
        run_to_end(s, [this](ProductionLoop&) { op.expect("NO, continue last Lot.", 2); });
    };
    start->start();
    ASSERT_TRUE(continued) << "the kept lot did not go on";
    EXPECT_EQ(at_continue.passed + at_continue.failed, first_done + first_failed) << "the kept lot's outputs";
    EXPECT_GT(at_continue.on_input, 0);
    ASSERT_TRUE(lot_ended()) << "done " << m().lot.chips_done;
    EXPECT_EQ(m().lot.chips_done, 30);
}

// A session in another language (LangId of winorvel.ini) shows the program's own messages in that
// language, whole: the teach window's Mark Test refused because the package has marking off, and
// the set-up window's question about another package while a lot is kept. Before, their sentences
// were English literals of the code: the refusal was all English, and the German question ended in
// English.
struct SessionLanguage {
    const char* name;
    const char* lang_id;
    const char* attention;  // the messages' title, text 1
    const char* marking_refused;
    const char* package_question;
};

void PrintTo(const SessionLanguage& l, std::ostream* out) { *out << l.name; }

class SessionLanguageTest : public KeptLotProgram, public ::testing::WithParamInterface<SessionLanguage> {
protected:
    // The one prompt shown whose text begins so, as it was shown.
    Prompt shown(const std::string& beginning) {
        std::vector<Prompt> found;
        for (const Prompt& p : op.shown)
            if (p.text.starts_with(beginning)) found.push_back(p);
        EXPECT_EQ(found.size(), 1u) << beginning;
        return found.empty() ? Prompt{} : found.front();
    }
    std::string first_line(const char* text) {
        const std::string t(text);
        return t.substr(0, t.find_first_of("\r\n"));
    }
};

TEST_P(SessionLanguageTest, TheMarkingTestSaysWhyItDoesNotStartInTheSessionsLanguage) {
    const SessionLanguage& l = GetParam();
    profile::write(dir / "winorvel.ini", "Orvel", "LangId", l.lang_id);
    profile::write(dir / "winorvel.ini", "Orvel", "MarkerSystem", "PRO_AUTOMATION");
    // Marking off: the package has it off, and the job says so (the demo job asks for it).
    profile::write(native("M:\\JOB\\DEMO4711.ini"), "Job", "UseMarker", "0");
    restart();
    start_to_setup([&](SetupWindow& s) {
        op.expect(first_line(l.marking_refused), 1);
        in_the_teach_window(s, [&](GantryTeach& teach) { mark_test(teach); });
        m().start_and_shut_down.on_termination_signal(SIGTERM);
    });
    EXPECT_TRUE(op.script.empty()) << "the Mark Test was not refused in the session's language";
    const Prompt refusal = shown(first_line(l.marking_refused));
    EXPECT_EQ(refusal.text, l.marking_refused);
    EXPECT_EQ(refusal.title(), l.attention);
    end_program();
}

TEST_P(SessionLanguageTest, ThePackageQuestionOverAKeptLotIsWhollyInTheSessionsLanguage) {
    const SessionLanguage& l = GetParam();
    write_file(dir / "package" / "044PLC2.txt", read_file(dir / "package" / "044PLCC.txt"));
    SimulatedProgrammerHost host(pump, [this] { return m().M_Pexo.host_places(); }, {});
    first_lot(End::sigterm, false);
    ASSERT_FALSE(HasFailure());
    op.shown.clear();
    // The next session in the other language, in service mode: the package list takes a click.
    profile::write(dir / "winorvel.ini", "Orvel", "LangId", l.lang_id);
    restart();
    start = std::make_unique<StartWindow>(m());
    start->load(place);
    start->title_double_click();
    m().show_start_window = [] {};
    m().show_setup_window = [&] {
        setup = std::make_unique<SetupWindow>(m());
        SetupWindow& s = *setup;
        s.place = &place;
        s.load();
        s.activate();
        op.expect(first_line(l.package_question), 2);  // No
        s.File1_Click("044PLC2.txt");
        m().start_and_shut_down.on_termination_signal(SIGTERM);
    };
    start->start();
    EXPECT_TRUE(op.script.empty()) << "the question was not asked in the session's language";
    const Prompt question = shown(first_line(l.package_question));
    EXPECT_EQ(question.text, l.package_question);
    EXPECT_EQ(question.title(), l.attention);
    end_program();
}

INSTANTIATE_TEST_SUITE_P(
    Languages, SessionLanguageTest,
    ::testing::Values(
        SessionLanguage{"German", "0", "Achtung",
                        "Das Markieren ist für das Package dieses Auftrags ausgeschaltet: Schalten Sie es im "
                        "Einrichtfenster ein.\rDer Markiertest startet nicht.",
                        "Wenn Sie eine neue Package-Datei laden, \nmüssen alle Positionen geprüft werden.\n Wollen Sie "
                        "wirklich wechseln? \nDas für \"letztes Los fortsetzen\" aufbewahrte Los endet mit diesem "
                        "Wechsel."},
        SessionLanguage{"French", "2000", "Attention",
                        "Le marquage est désactivé pour le boîtier de cette tâche : activez-le dans la fenêtre de "
                        "réglage.\rLe test de marquage ne démarre pas.",
                        "Si vous chargez un nouveau fichier de boîtier, \ntoutes les positions doivent être "
                        "vérifiées.\n Voulez-vous vraiment changer ? \nLe lot conservé pour \"continuer le dernier "
                        "lot\" prend fin avec ce changement."}),
    [](const ::testing::TestParamInfo<SessionLanguage>& i) { return std::string(i.param.name); });

}  // namespace
