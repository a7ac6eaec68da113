// A kept lot stays its job's own until a step ends it: another job loaded, run and left in the
// same session never hides it, another package ends it as its question says, a tray keeps its
// size while chips lie on it, the job's own marking holds after a restart, and Clear counts every
// chip it takes out of a socket, whatever ended the lot before.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>

#include "DeliveryChecks.h"
#include "KeptLotProgram.h"
#include "WholeProgram.h"
#include "core/PackageRecords.h"
#include "jobs/StatisticsView.h"
#include "platform/LegacyValues.h"
#include "platform/ProfileFile.h"
#include "platform/SimulatedProgrammerHost.h"
#include "setup/GantryTeach.h"

namespace {

using namespace kept_lot;
namespace fs = std::filesystem;

class LotOfItsJob : public KeptLotProgram {
protected:
    // The start window's Load Task, the job chosen in its dialog.
    void load_task(const std::string& job) {
        start = std::make_unique<StartWindow>(m());
        start->load(place);
        start->show_job_dialog = [this, job] { m().CStdJob->LoadJob(job); };
        start->load_task();
    }

    // A second job of the lot's package: copies of the lot's job and its settings.
    void second_job(const std::string& name) {
        for (const char* ending : {".job", ".ini"})
            fs::copy_file(native("M:\\JOB\\DEMO4711" + std::string(ending)),
                          native("M:\\JOB\\" + name + std::string(ending)), fs::copy_options::overwrite_existing);
    }

    // The set-up window of the start that load_task or restart prepared, with what the operator
    // does there; the start window's own Start.
    void start_then(const std::function<void(SetupWindow&)>& there) {
        if (!start) {
            start = std::make_unique<StartWindow>(m());
            start->load(place);
        }
        m().show_start_window = [] {};
        m().show_setup_window = [this, there] {
            setup = std::make_unique<SetupWindow>(m());
            SetupWindow& s = *setup;
            s.place = &place;
            s.load();
            s.activate();
            there(s);
        };
        start->start();
        start.reset();
    }

    // The set-up window's Exit, answered: quit the task, Cancel Task.
    void exit_cancel_task(SetupWindow& s) {
        op.expect("Task is not done.", 1);
        op.expect("Task might not be finished.", 1);
        s.SSCommand1_Click(0);
    }

    // Runs the steps in a child that is killed (ends at once, nothing of its end run) when they
    // are done; the program then starts again from the disk.
    void killed_after(const std::function<void()>& steps) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            steps();
            _exit(::testing::Test::HasFailure() ? 3 : 0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the steps before the kill failed";
        op.script.clear();
        setup.reset();
        start.reset();
        restart();
        op.expect("System was not shut down properly. Restart Programmers?", 2);
    }
};

// ---- Clear after an orderly end ----------------------------------------------------------------

enum class OrderlyEnd { sigterm, stop_exit_cancel_task, kill };

struct ClearCase {
    const char* name;
    OrderlyEnd end;
    bool continue_after = false;  // Run, "continue last Lot" to the end; else a signal after the Clear
};

void PrintTo(const ClearCase& c, std::ostream* out) { *out << c.name; }

class ClearAfterAnEndTest : public LotOfItsJob, public ::testing::WithParamInterface<ClearCase> {};

// The lot ended 2 s after its fourth passed chip, with chips programming in the sockets; the next
// start's run window, Clear before any Run. Every chip Clear takes out of a socket is counted out
// of it once in the socket counter file, as every chip the lot delivers is: the lot file's counts
// after a signal, and the lot continued to its end, agree with the counter file. Before, after an
// orderly end a chip whose programming the end cut off left its socket counted in the lot and in
// no socket.
TEST_P(ClearAfterAnEndTest, EveryChipTakenOutIsCountedOnceAtItsSocket) {
    const ClearCase& c = GetParam();
    SimulatedProgrammerHost host(pump, [this] { return m().M_Pexo.host_places(); }, {});
    std::optional<int32_t> passed_at;
    first_lot(c.end == OrderlyEnd::sigterm ? End::sigterm
              : c.end == OrderlyEnd::kill  ? End::kill
                                           : End::stop_exit_cancel_task,
              false, false, [this, &passed_at] {
                  Machine& mm = m();
                  if (mm.lot.chips_done < 4) return false;
                  if (!passed_at) passed_at = mm.get_tick();
                  return Clock::elapsed(*passed_at, mm.get_tick()) >= 2000 &&
                         !mm.Mrunning.chip_transfer.chip_in_hand() && mm.gantry->cup_status(1) == EMPTY;
              });
    if (HasFailure()) return;
    op.shown.clear();
    if (c.end == OrderlyEnd::kill) op.expect("You have loaded a different Package File.", 2);
    int cleared = 0;
    start_to_setup([&](SetupWindow& s) {
        const auto clear = [&](ProductionLoop& loop) {
            const int32_t delivered = m().lot.chips_done + m().lot.chips_failed;
            op.expect("Clear only when you have Problems", 1);
            loop.Clear_Click();
            cleared = m().lot.chips_done + m().lot.chips_failed - delivered;
            EXPECT_EQ(chips().in_sockets, 0);
            EXPECT_EQ(delivery_checks::removed_chips(delivery_checks::counter_file(m())),
                      m().lot.chips_done + m().lot.chips_failed)
                << "chips counted out of the sockets right after the Clear";
        };
        if (c.continue_after) {
            continue_to_end(s, clear);
            return;
        }
        run_window_then_exit(s, clear);
        m().start_and_shut_down.on_termination_signal(SIGTERM);
    });
    ASSERT_GT(cleared, 0) << "the Clear took no chip out of a socket";
    if (c.continue_after) {
        expect_the_lot_ended_with_its_chips();
        return;
    }
    end_program();
    EXPECT_EQ(delivery_checks::removed_chips(read_file(dir / "share" / "STAT" / "044P.sts")),
              lot_file("LastDone") + lot_file("LastFail"))
        << "the counter file against the lot file the signal kept";
}

INSTANTIATE_TEST_SUITE_P(Ends, ClearAfterAnEndTest,
                         ::testing::Values(ClearCase{"SigtermThenSigterm", OrderlyEnd::sigterm},
                                           ClearCase{"SigtermThenContinue", OrderlyEnd::sigterm, true},
                                           ClearCase{"StopExitCancelTaskThenSigterm",
                                                     OrderlyEnd::stop_exit_cancel_task},
                                           ClearCase{"KillThenContinue", OrderlyEnd::kill, true}),
                         [](const ::testing::TestParamInfo<ClearCase>& i) { return std::string(i.param.name); });

// ---- Another job in the same session ------------------------------------------------------------

// What the operator does on the kept lot's set-up window once its job is loaded again.
enum class Door { sigterm, kill, statistics_save, clear, run_window_exit, mark_test };

struct DoorCase {
    const char* name;
    End end;  // how the lot was kept
    Door door;
    bool label_station = false;  // ETMA's label station, marking on
};

void PrintTo(const DoorCase& c, std::ostream* out) { *out << c.name; }

class AnotherJobInTheSessionTest : public LotOfItsJob, public ::testing::WithParamInterface<DoorCase> {};

// The lot of DEMO4711 kept after 8 chips; the next start's set-up window left with Cancel Task;
// Load Task of OTHER (a job of the same package), its set-up window's Run, the run window's Exit
// (which saves OTHER's deck), Cancel Task; Load Task of DEMO4711 and Start, all in one session.
// DEMO4711's set-up window shows its lot, and whatever the operator does there (a signal, a kill,
// the statistics reset, Clear, the run window's Exit, the marking test) leaves it its lot: the
// lot goes on to its end with its chips, each counted once. Before, the set-up window showed an
// empty machine, a save there wrote it as the lot's state and its image copy, and "continue last
// Lot" asked for new chips.
TEST_P(AnotherJobInTheSessionTest, LoadingTheJobAgainPutsItsOwnLotBack) {
    const DoorCase& c = GetParam();
    if (c.label_station) {
        profile::write(dir / "winorvel.ini", "Orvel", "MarkerSystem", "ETMA");
        profile::write(dir / "winorvel.ini", "Orvel", "InkMarkerInstalled", "TRUE");
        delivery_checks::set_package_marking(dir / "package" / "044PLCC.txt", true);
        fs::create_directories(dir / "lot");
        write_file(dir / "lot" / "DEMO4711.LOT", "[Settings]\r\nR069=1\r\n");
        restart();
    }
    SimulatedProgrammerHost host(pump, [this] { return m().M_Pexo.host_places(); }, {});
    first_lot(c.end, false);
    if (HasFailure()) return;
    second_job("OTHER");
    op.shown.clear();
    Chips first_kept;
    int32_t removed_at_reset = -1;
    start_to_setup([&](SetupWindow& s) { exit_cancel_task(s); });
    first_kept = kept;
    ASSERT_GT(first_kept.on_input, 0);
    const auto round_and_door = [&] {
        load_task("M:\\JOB\\OTHER.job");
        op.expect("belongs to another Task", 1);
        start_then([&](SetupWindow& s) {
            EXPECT_EQ(chips().passed + chips().failed + chips().in_sockets, 0) << "the kept lot on OTHER's deck";
            op.expect("You have loaded a different Package File.", 2);
            run_window_then_exit(s);
            exit_cancel_task(s);
        });
        load_task("M:\\JOB\\DEMO4711.job");
        start_then([&](SetupWindow& s) {
            const Chips shown = chips();
            EXPECT_EQ(shown.on_input, first_kept.on_input) << "DEMO4711's set-up window";
            EXPECT_EQ(shown.passed, first_kept.passed);
            EXPECT_EQ(shown.failed, first_kept.failed);
            EXPECT_EQ(m().lot.chips_done, kept_done);
            switch (c.door) {
                case Door::sigterm: m().start_and_shut_down.on_termination_signal(SIGTERM); break;
                case Door::kill: break;
                case Door::statistics_save:
                    m().show_statistics_window = [&] {
                        StatisticsView view(m());
                        view.load();
                        for (int row = 1; row < static_cast<int>(view.grid.size()); ++row) view.click_cell(row, 9);
                        view.save();
                        m().durable_lot.job_files_rewritten();
                        removed_at_reset = delivery_checks::removed_chips(delivery_checks::counter_file(m()));
                    };
                    run_window_then_exit(s, [](ProductionLoop& loop) { loop.SSCommand4_Click(); });
                    m().start_and_shut_down.on_termination_signal(SIGTERM);
                    break;
                case Door::clear:
                    run_window_then_exit(s, [&](ProductionLoop& loop) {
                        op.expect("Clear only when you have Problems", 1);
                        loop.Clear_Click();
                        EXPECT_EQ(chips().in_sockets, 0);
                        // The chips it took out are the lot's, on its fail places.
                        kept_done = m().lot.chips_done;
                        kept_failed = m().lot.chips_failed;
                        first_kept = chips();
                    });
                    continue_to_end(s);
                    break;
                case Door::run_window_exit:
                    run_window_then_exit(s);
                    continue_to_end(s);
                    break;
                case Door::mark_test:
                    in_the_teach_window(s, [&](GantryTeach& teach) { mark_test(teach); });
                    continue_to_end(s);
                    break;
            }
        });
    };
    if (c.door == Door::kill) {
        // The killed start's set-up window put the lot back before the kill: the next start finds it.
        killed_after(round_and_door);
    } else {
        round_and_door();
    }
    if (HasFailure()) return;
    if (c.door == Door::sigterm || c.door == Door::statistics_save) end_program();
    if (c.door == Door::sigterm || c.door == Door::statistics_save || c.door == Door::kill) {
        if (c.door == Door::statistics_save) {
            ASSERT_EQ(removed_at_reset, 0) << "the reset was not saved";
        }
        start_to_setup([&](SetupWindow& s) { continue_to_end(s); });
    }
    ASSERT_TRUE(continued) << "the kept lot did not go on";
    EXPECT_EQ(at_continue.on_input, first_kept.on_input) << "untested chips on the input";
    EXPECT_EQ(at_continue.passed, first_kept.passed);
    EXPECT_EQ(at_continue.failed, first_kept.failed);
    if (c.door == Door::statistics_save) {
        ASSERT_TRUE(lot_ended()) << "done " << m().lot.chips_done;
        EXPECT_EQ(m().lot.chips_done, 30);
        EXPECT_EQ(delivery_checks::removed_chips(delivery_checks::counter_file(m())),
                  m().lot.chips_done + m().lot.chips_failed - kept_done - kept_failed);
        return;
    }
    expect_the_lot_ended_with_its_chips();
}

INSTANTIATE_TEST_SUITE_P(Doors, AnotherJobInTheSessionTest,
                         ::testing::Values(DoorCase{"SigtermThenSignal", End::sigterm, Door::sigterm},
                                           DoorCase{"KillThenSignal", End::kill, Door::sigterm},
                                           DoorCase{"SigtermThenKill", End::sigterm, Door::kill},
                                           DoorCase{"SigtermThenStatisticsSave", End::sigterm, Door::statistics_save},
                                           DoorCase{"SigtermThenClear", End::sigterm, Door::clear},
                                           DoorCase{"KillThenRunWindowExit", End::kill, Door::run_window_exit},
                                           DoorCase{"SigtermThenMarkTest", End::sigterm, Door::mark_test, true}),
                         [](const ::testing::TestParamInfo<DoorCase>& i) { return std::string(i.param.name); });

// ---- The job's own marking ------------------------------------------------------------------------

class JobsOwnMarkingTest : public LotOfItsJob, public ::testing::WithParamInterface<End> {};

// The marker shuttle installed and the package's marking on, but the job's settings say no marking
// (UseMarker=0). Loaded by Load Task, its lot runs unmarked; killed or ended by a signal after 6
// chips, the next start restores the order from the disk, and the continued lot stays unmarked to
// its end: no chip ever goes to the marker. Before, the restored order took the package's marking.
TEST_P(JobsOwnMarkingTest, AJobThatSaysNoMarkingStaysUnmarked) {
    const End end = GetParam();
    profile::write(dir / "winorvel.ini", "Orvel", "MarkerSystem", "PRO_AUTOMATION");
    delivery_checks::set_package_marking(dir / "package" / "044PLCC.txt", true);
    profile::write(native("M:\\JOB\\DEMO4711.ini"), "Job", "UseMarker", "0");
    restart();
    SimulatedProgrammerHost host(pump, [this] { return m().M_Pexo.host_places(); }, {});
    bool marked = false;
    MachineTimer watch;
    watch.interval = 1;
    watch.handler = [&] {
        Machine& mm = m();
        if (mm.shuttle_cups_area &&
            (mm.shuttle_cups_area->Getstatus(1) != EMPTY || mm.shuttle_cups_area->Getstatus(2) != EMPTY))
            marked = true;
    };
    const auto first_six = [&] {
        pump.add(watch);
        pump.enable(watch, true);
        load_task("M:\\JOB\\DEMO4711.job");
        start_then([&](SetupWindow& s) {
            EXPECT_EQ(m().PackageTable[rec::marking_on], 0) << "marking as the loaded job says";
            op.expect("You have loaded a different Package File.", 2);
            op.expect("At least 1 PASS and 1 FAIL Tray needed.", 1);
            m().show_run_window = [&] {
                NullCanvas picture;
                RunPictureLease lease(m(), picture);
                ProductionLoop& loop = m().Frunning;
                loop.load(picture);
                loop.activate();
                run_until_ended(loop, picture, [&](ProductionLoop&) {
                    if (m().lot.chips_done < 6 || m().Mrunning.chip_transfer.chip_in_hand()) return false;
                    EXPECT_FALSE(marked) << "a chip of the loaded job went to the marker";
                    if (end == End::kill) _exit(::testing::Test::HasFailure() ? 3 : 0);
                    m().start_and_shut_down.on_termination_signal(SIGTERM);
                    return true;
                });
            };
            s.SSCommand1_Click(3);  // Run
        });
        pump.remove(watch);
    };
    if (end == End::kill) {
        killed_after(first_six);
        // The package question of the killed start's Run was never saved with the job's settings.
        op.expect("You have loaded a different Package File.", 2);
    } else {
        first_six();
        end_program();
    }
    if (HasFailure()) return;
    // The order is restored from the disk.
    pump.add(watch);
    pump.enable(watch, true);
    start_to_setup([&](SetupWindow& s) {
        EXPECT_EQ(m().PackageTable[rec::marking_on], 0) << "marking as the restored job says";
        run_to_end(s, [this](ProductionLoop&) { op.expect("NO, continue last Lot.", 2); });
    });
    pump.remove(watch);
    EXPECT_FALSE(marked) << "a chip of the continued lot went to the marker";
    ASSERT_TRUE(lot_ended()) << "done " << m().lot.chips_done;
    EXPECT_EQ(m().lot.chips_done, 30);
}

INSTANTIATE_TEST_SUITE_P(Ends, JobsOwnMarkingTest, ::testing::Values(End::sigterm, End::kill),
                         [](const ::testing::TestParamInfo<End>& i) { return std::string(end_name(i.param)); });

// ---- A tray of another size --------------------------------------------------------------------

struct TrayCase {
    const char* name;
    bool tray4;    // tray 4 typed 4 rows; else trays 1 to 3 typed 10 rows
    bool stopped;  // the lot stopped in the session; else kept by a signal
};

void PrintTo(const TrayCase& c, std::ostream* out) { *out << c.name; }

class TraySizeOverALotTest : public LotOfItsJob, public ::testing::WithParamInterface<TrayCase> {
protected:
    // The teach window: the tray chosen, another count of rows typed, "go to the last chip", and
    // Save after "go to the last chip" of the size it has: each refused, told why.
    void another_size(GantryTeach& teach, bool tray4) {
        const char* told = tray4 ? "Tray 4 holds chips" : "Tray 1 holds chips";
        teach.Label1_MouseDown(tray4 ? teach::kTray4Label : teach::kTray1Label, 1);
        controls::Field& rows = tray4 ? teach.Text8 : teach.Text6;
        const std::string as_it_is = rows.text;
        const int32_t record = m().PackageTable[tray4 ? rec::tray4_rows : rec::tray_rows];
        rows.text = tray4 ? "4" : "10";
        op.expect(told, 1);
        tray4 ? teach.SSCommand9_Click() : teach.SSCommand4_Click();
        EXPECT_TRUE(op.script.empty()) << "go to the last chip was not refused";
        rows.text = as_it_is;
        tray4 ? teach.SSCommand9_Click() : teach.SSCommand4_Click();
        ASSERT_TRUE(tray4 ? teach.SSCommand10.enabled : teach.SSCommand8.enabled);
        rows.text = tray4 ? "4" : "10";
        op.expect(told, 1);
        tray4 ? teach.SSCommand10_Click() : teach.SSCommand8_Click();
        EXPECT_TRUE(op.script.empty()) << "the save was not refused";
        EXPECT_EQ(m().PackageTable[tray4 ? rec::tray4_rows : rec::tray_rows], record) << "the package's rows";
    }
};

// The lot (failed chips on tray 4, one in four) kept by a signal with a failed chip on tray 4, or
// stopped in the session; on the set-up window the teach window gives a tray holding chips of the
// lot another count of rows: "go to the last chip" and Save are refused, told why, and nothing
// changes. The lot then goes on from its chips where they lay to its end. Before, "go to the last chip" emptied tray 4
// on the lot's deck, the save wrote that as the lot's state, and the continued lot set its first failed chip down on
// the kept one.
TEST_P(TraySizeOverALotTest, ASizeThatWouldDropChipsIsRefused) {
    const TrayCase& c = GetParam();
    use_tray4_for_failed_chips();
    restart();
    SimulatedProgrammerHost host(
        pump, [this] { return m().M_Pexo.host_places(); }, host_options(true));
    Places before;
    const auto refuse_then_go_on = [&](SetupWindow& s) {
        const int tray4_places = m().trays[4]->TotalDevice();
        before = places();
        in_the_teach_window(s, [&](GantryTeach& teach) { another_size(teach, c.tray4); });
        EXPECT_EQ(m().trays[4]->TotalDevice(), tray4_places);
        EXPECT_EQ(places(), before) << "the lot's chips after the refused sizes";
    };
    if (c.stopped) {
        // The bundled image is of a deck without tray 4.
        op.expect("does not hold the work areas as they are.", 1);
        op.expect("You have loaded a different Package File.", 2);
        op.expect("At least 1 PASS and 1 FAIL Tray needed.", 1);
        start_and_run(
            [&](ProductionLoop& loop) {
                if (m().lot.chips_done < 8 || m().lot.chips_failed == 0 || m().Mrunning.chip_transfer.chip_in_hand())
                    return false;
                loop.SSCommand2_Click();  // Stop
                return true;
            },
            [&](SetupWindow& s, ProductionLoop& loop) {
                ASSERT_TRUE(loop.SSCommand1_Click());
                kept_done = m().lot.chips_done;
                kept_failed = m().lot.chips_failed;
                refuse_then_go_on(s);
                run_to_end(s);
            },
            plain());
    } else {
        first_lot(End::sigterm, true);
        if (HasFailure()) return;
        op.shown.clear();
        start_to_setup([&](SetupWindow& s) {
            ASSERT_GT(kept.failed, 0) << "no failed chip on tray 4";
            refuse_then_go_on(s);
            continue_to_end(s);
        });
    }
    ASSERT_TRUE(continued) << "the lot did not go on";
    // The lot went on from its chips where they lay: every tray place as the teach window left it.
    for (const auto& [place, full] : before)
        if (areas::is_tray(place.first)) {
            EXPECT_EQ(deck_at_continue[place], full) << "tray " << place.first << " place " << place.second;
        }
    expect_the_lot_ended_with_its_chips();
}

INSTANTIATE_TEST_SUITE_P(Trays, TraySizeOverALotTest,
                         ::testing::Values(TrayCase{"Tray4KeptByASignal", true, false},
                                           TrayCase{"Trays1To3KeptByASignal", false, false},
                                           TrayCase{"Tray4AfterAStop", true, true}),
                         [](const ::testing::TestParamInfo<TrayCase>& i) { return std::string(i.param.name); });

// ---- A closed job keeps no lot -------------------------------------------------------------------

using ClosedJobTest = LotOfItsJob;

// The lot to its end and the set-up window's Exit, which closes the job; Start again in the same
// session, in service mode, and the run window's Exit without a Run, which saves the deck. The job
// keeps no lot: its set-up window shows none of the closed lot's chips, before the save or after,
// and another package's question does not say that a kept lot ends with it.
TEST_F(ClosedJobTest, TheNextSetupWindowShowsNoLotOfIt) {
    SimulatedProgrammerHost host(pump, [this] { return m().M_Pexo.host_places(); }, {});
    op.expect("You have loaded a different Package File.", 2);
    op.expect("At least 1 PASS and 1 FAIL Tray needed.", 1);
    start_and_run([](ProductionLoop&) { return false; },
                  [&](SetupWindow& s, ProductionLoop& loop) {
                      ASSERT_TRUE(lot_ended());
                      ASSERT_TRUE(loop.SSCommand1_Click());  // the run window's Exit
                      s.SSCommand1_Click(0);                 // the set-up window's Exit: the job is done
                  },
                  plain());
    ASSERT_TRUE(op.script.empty());
    setup.reset();
    op.shown.clear();
    write_file(dir / "package" / "044PLC2.txt", read_file(dir / "package" / "044PLCC.txt"));
    start = std::make_unique<StartWindow>(m());
    start->load(place);
    start->title_double_click();
    start_then([&](SetupWindow& s) {
        const Chips shown = chips();
        EXPECT_EQ(shown.passed + shown.failed + shown.in_sockets + shown.on_input, 0) << "the closed lot's chips";
        EXPECT_FALSE(m().durable_lot.kept_lot_of_job());
        run_window_then_exit(s);
        EXPECT_FALSE(m().durable_lot.kept_lot_of_job()) << "after the run window's Exit";
        op.expect("When you load a new Package File", 2);
        s.File1_Click("044PLC2.txt");
        ASSERT_FALSE(op.shown.empty());
        EXPECT_EQ(op.shown.back().text.find("ends with it"), std::string::npos) << op.shown.back().text;
    });
}

// ---- A kept lot the deck cannot take -------------------------------------------------------------

class LotOffTheDeckTest : public LotOfItsJob, public ::testing::WithParamInterface<End> {};

// The lot kept by a signal (in its image copy) or by Stop, Exit and "Set Task to DONE" (in the
// newest state alone); the job, loaded again, names another package file (the same package under
// another name), whose deck cannot take the lot. The start tells it, the set-up window shows none
// of the lot, and a signal there writes nothing over it: machstat.img, the lot's image copy and
// its lot file stay as the lot left them. With the job's own package named again, the lot goes on
// to its end with its chips. Before, the signal wrote the new package's empty deck over the lot
// (or the deck's counts, none, into its lot file), and the next Run began a new lot.
TEST_P(LotOffTheDeckTest, AKeptLotThatCannotBePutBackStaysKept) {
    const End end = GetParam();
    SimulatedProgrammerHost host(pump, [this] { return m().M_Pexo.host_places(); }, {});
    first_lot(end, false);
    if (HasFailure()) return;
    // The copy's name as the job that kept it spells it.
    const auto lot_copy = [this] {
        for (const fs::directory_entry& e : fs::directory_iterator(dir / "lot"))
            if (upper_case(e.path().filename().string()) == "DEMO4711.IMG") return read_file(e.path());
        return std::string();
    };
    const std::string kept_image = read_file(dir / "machstat.img"), kept_copy = lot_copy();
    const int32_t kept_count = lot_file("LastDone");
    ASSERT_GT(kept_count, 0);
    write_file(dir / "package" / "044PLC2.txt", read_file(dir / "package" / "044PLCC.txt"));
    const fs::path job_ini = native("M:\\JOB\\DEMO4711.ini");
    profile::write(job_ini, "Job", "Package", "044PLC2.txt");
    op.shown.clear();
    load_task("M:\\JOB\\DEMO4711.job");
    op.expect("this deck cannot take it", 1);
    start_then([&](SetupWindow&) {
        const Chips shown = chips();
        EXPECT_EQ(shown.on_input + shown.passed + shown.failed + shown.in_sockets, 0);
        EXPECT_TRUE(m().durable_lot.lot_kept_off_deck());
        m().start_and_shut_down.on_termination_signal(SIGTERM);
    });
    end_program();
    EXPECT_TRUE(read_file(dir / "machstat.img") == kept_image) << "machstat.img";
    EXPECT_TRUE(lot_copy() == kept_copy) << "the kept lot's image copy";
    EXPECT_EQ(lot_file("LastDone"), kept_count) << "the lot file";

    profile::write(job_ini, "Job", "Package", "044PLCC.txt");
    load_task("M:\\JOB\\DEMO4711.job");
    start_then([&](SetupWindow& s) {
        kept = chips();
        kept_done = m().lot.chips_done;
        kept_failed = m().lot.chips_failed;
        EXPECT_GT(kept.on_input, 0) << "the lot put back";
        run_to_end(s, [this](ProductionLoop&) { op.expect("NO, continue last Lot.", 2); });
    });
    ASSERT_TRUE(continued) << "the kept lot did not go on";
    EXPECT_EQ(at_continue.on_input, kept.on_input);
    expect_the_lot_ended_with_its_chips();
}

INSTANTIATE_TEST_SUITE_P(Ends, LotOffTheDeckTest, ::testing::Values(End::sigterm, End::stop_exit_task_done),
                         [](const ::testing::TestParamInfo<End>& i) { return std::string(end_name(i.param)); });

}  // namespace
