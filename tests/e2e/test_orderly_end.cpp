// An orderly end of the program in the middle of a lot (a signal, or Stop and Exit) strands
// nothing: the chip on the gantry's cup is put down before the state is saved, a result a
// programmer reported is taken before the end (after a kill too, when the lot goes on), a socket
// whose programming the end cut off is programmed again after the restart, and a lot that reached
// its quantity, the order's or one typed for it, is closed into the period totals at the next Exit.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "DeliveryChecks.h"
#include "EventLogRows.h"
#include "WholeProgram.h"
#include "core/PackageRecords.h"
#include "devices/Cgantry.h"
#include "jobs/JobHelpers.h"
#include "jobs/StatRecords.h"
#include "platform/ProfileFile.h"
#include "platform/SimulatedProgrammerHost.h"
#include "programmers/CProgrammer.h"

namespace {

using whole_program::WholeProgramTest;

bool holds_chip(int16_t s) {
    return s == NOT_TESTED || s == PASS || s == FAIL || s == FAIL_4 || s == FAIL_CONTINUITY || s == FAIL_255 ||
           s == PROGRAMMING;
}

class OrderlyEndTest : public WholeProgramTest {
protected:
    // Every chip the machine knows of: in the places of the trays, the sockets and the single
    // places, on the gantry's cup, and one that the start told the operator of as lying nowhere.
    int chips_known() {
        Machine& mm = m();
        int n = 0;
        for (int t = 1; t <= mm.settings.tray_count; ++t) {
            CArray& tray = *mm.trays[static_cast<size_t>(t)];
            for (int k = 1; k <= tray.TotalDevice(); ++k) n += holds_chip(tray.Getstatus(k)) ? 1 : 0;
        }
        for (int area = PROGRAMMER_1; area <= mm.settings.last_area; ++area) {
            ProgrammerSite& site = *mm.sites[static_cast<size_t>(area)];
            for (int k = 1; k <= site.TotalDevice(); ++k) n += holds_chip(site.Getstatus(k)) ? 1 : 0;
        }
        for (const auto* area : {&mm.precisor_area, &mm.vision_area})
            if (*area) n += holds_chip((*area)->Getstatus(1)) ? 1 : 0;
        if (mm.gantry) n += mm.gantry->cup_status(1) != EMPTY ? 1 : 0;
        told = 0;
        for (const auto& [event, comment] : event_log_rows(dir.path()))
            told += event.rfind("Chip on the cup when the program ended", 0) == 0 ? 1 : 0;
        return n + told;
    }

    // The program ends after its event loop has returned, and starts again on the directory.
    void end_and_start_again() {
        EXPECT_TRUE(m().start_and_shut_down.run_requested_shut_down());
        m().start_and_shut_down.end_program();
        setup.reset();
        start.reset();
        restart();
        op.shown.clear();
    }

    int told = 0;
};

// Where the chip on the cup is when the signal comes.
struct Carry {
    const char* name;
    std::function<bool(Machine&)> at;
    int32_t precisor_use = 0, vision_use = 0;  // the package's alignment of chips to the sockets
};

void PrintTo(const Carry& c, std::ostream* out) { *out << c.name; }

bool is_tray(int16_t area) { return area >= TRAY_1 && area <= areas::kTrays; }
bool is_site(int16_t area) { return areas::is_site(area); }

// A chip of a lot under way (some delivered, so that the next start offers to continue it) in
// the transfer's step, with the pick's or the place's step in a range.
bool carrying(Machine& m, int16_t transfer, int16_t from, int16_t to) {
    const RunState& r = m.run;
    if (r.run_cycle() != RunCycleState::Move || r.ChipCycle != transfer || m.lot.chips_done < 1) return false;
    const int16_t step = transfer == 1 ? m.gantry->GetDeviceCycle() : m.gantry->PutDeviceCycle();
    return step >= from && step <= to;
}

// On the cup, with the place's step in a range: on its way to the place (up to 2) or at it.
bool placing(Machine& m, int16_t from, int16_t to) {
    return carrying(m, 5, from, to) && m.gantry->cup_status(1) != EMPTY;
}

class ChipOnTheCupTest : public OrderlyEndTest, public ::testing::WithParamInterface<Carry> {};

// A termination signal while the gantry carries a chip: the orderly end puts the chip down where
// its transfer takes it before the state is saved, so the next start knows every chip, and the lot
// then goes on to its end. Before, the end skipped the put-down, switched the vacuum off and saved
// the state without the chip: it was in no place and no count, and nobody was told.
TEST_P(ChipOnTheCupTest, ASignalPutsTheChipDownBeforeTheStateIsSaved) {
    const Carry carry = GetParam();
    int before = -1;
    RunSettings settings;
    settings.before_run = [&](Machine& mm) {
        if (carry.precisor_use) mm.PackageTable.set(rec::precisor_use, carry.precisor_use);
        if (carry.vision_use) mm.PackageTable.set(rec::vision_use, carry.vision_use);
    };
    op.expect("You have loaded a different Package File.", 2);
    op.expect("At least 1 PASS and 1 FAIL Tray needed.", 1);
    start_and_run(
        [&](ProductionLoop&) {
            if (!carry.at(m())) return false;
            before = chips_known();
            m().start_and_shut_down.on_termination_signal(SIGTERM);
            return true;
        },
        [](SetupWindow&, ProductionLoop&) {}, settings);
    ASSERT_GE(before, 0) << "the gantry never got there";
    EXPECT_EQ(m().gantry->cup_status(1), EMPTY) << "the chip was not put down";
    end_and_start_again();

    // The next start, and the lot goes on to its end with every chip once.
    int after = -1;
    op.expect("NO, continue last Lot.", 2);
    start_and_run(
        [&](ProductionLoop&) {
            // The first pass of the lot, before any chip has moved.
            if (after < 0 && m().run.RunCycle != 0) after = chips_known();
            return false;
        },
        [](SetupWindow&, ProductionLoop&) {}, settings);
    EXPECT_EQ(after, before) << "chips known before the signal and after the next start";
    EXPECT_EQ(told, 0) << "a chip that could be put down is told";
    EXPECT_TRUE(lot_ended()) << "done " << m().lot.chips_done;
    EXPECT_FALSE(watchdog_fired);
    EXPECT_EQ(chips_known(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Carries, ChipOnTheCupTest,
    ::testing::Values(
        Carry{"TakenFromTheInput", [](Machine& m) { return placing(m, 0, 2) && is_tray(m.run.from_area); }},
        Carry{"TakenFromASocket", [](Machine& m) { return placing(m, 0, 2) && is_site(m.run.from_area); }},
        Carry{"TowardASocket", [](Machine& m) { return placing(m, 3, 7) && is_site(m.run.goto_area); }},
        Carry{"TowardTheOutput",
              [](Machine& m) { return placing(m, 3, 7) && is_tray(m.run.goto_area) && is_site(m.run.from_area); }},
        Carry{"OnThePrecisor", [](Machine& m) { return carrying(m, 3, 3, 9) && m.run.precisor_pending != 0; }, 4, 0},
        Carry{"AtTheVisionStation", [](Machine& m) { return carrying(m, 3, 1, 9) && m.run.vision_pending != 0; }, 0,
              4}),
    [](const ::testing::TestParamInfo<Carry>& i) { return std::string(i.param.name); });

// A station of the deck that holds a chip on its way from a socket to the output, and the moment
// the signal comes: that chip at the station, with some chips of the lot delivered.
struct AtStation {
    const char* name;
    std::vector<std::pair<const char*, const char*>> settings;  // winorvel.ini's
    std::function<void(Machine&)> package;                      // the package's records
    std::function<bool(Machine&)> chip_there;
    // The job carries the station's use in its own files (its lot file's settings, its package
    // file), as an operator's job does, and the end takes the station's chip to its output: the
    // socket counter file then counts what the lot file does.
    bool job_files = false;
};

void PrintTo(const AtStation& s, std::ostream* out) { *out << s.name; }

// How the run that leaves a chip at a station ends before the program starts again.
enum class End { signal, stop_and_exit };

class ChipAtAStationTest : public OrderlyEndTest, public ::testing::WithParamInterface<std::tuple<AtStation, End>> {
protected:
    // Chips on the deck's places, wherever they are.
    struct Chips {
        int on_input = 0, passed = 0, failed = 0, elsewhere = 0;
    };
    Chips chips() {
        Machine& mm = m();
        Chips c;
        for (int t = 1; t <= mm.settings.tray_count; ++t) {
            CArray& tray = *mm.trays[static_cast<size_t>(t)];
            for (int k = 1; k <= tray.TotalDevice(); ++k) {
                const int16_t s = tray.Getstatus(k);
                if (tray.GetFunction() == TRAY_INPUT)
                    c.on_input += s == NOT_TESTED ? 1 : 0;
                else if (s == PASS)
                    ++c.passed;
                else if (s == FAIL || s == FAIL_CONTINUITY)
                    ++c.failed;
            }
        }
        for (int area = PROGRAMMER_1; area <= mm.settings.last_area; ++area) {
            ProgrammerSite& site = *mm.sites[static_cast<size_t>(area)];
            for (int k = 1; k <= site.TotalDevice(); ++k) c.elsewhere += holds_chip(site.Getstatus(k)) ? 1 : 0;
        }
        for (const auto* place : {&mm.precisor_area, &mm.vision_area, &mm.label_area})
            if (*place) c.elsewhere += (*place)->Getstatus(1) != EMPTY ? 1 : 0;
        if (mm.shuttle_cups_area)
            for (int cup : {1, 2}) c.elsewhere += mm.shuttle_cups_area->Getstatus(cup) != EMPTY ? 1 : 0;
        if (mm.gantry) c.elsewhere += mm.gantry->cup_status(1) != EMPTY ? 1 : 0;
        return c;
    }

    // Marking on for the job's lots: its lot file's settings and its package file say so.
    void marking_as_the_job_carries_it() {
        delivery_checks::set_package_marking(dir / "package" / "044PLCC.txt", true);
        std::filesystem::create_directories(dir / "lot");
        write_file(dir / "lot" / "DEMO4711.LOT", "[Settings]\r\nR069=1\r\n");
    }
    // What the files on the disk say: the chips counted out of the sockets, and the chips the
    // lot file counts as done and failed.
    int32_t removed_from_sockets() { return delivery_checks::removed_chips(read_file(socket_counter_file())); }
    int32_t lot_file_count() {
        const std::filesystem::path lot = dir / "lot" / "DEMO4711.LOT";
        return std::stoi(profile::read(lot, "LotInfo", "LastDone", "-1000", 10)) +
               std::stoi(profile::read(lot, "LotInfo", "LastFail", "-1000", 10));
    }
    std::filesystem::path socket_counter_file() { return dir / "share" / "STAT" / "044P.sts"; }
};

// A signal, or Stop with the run window's and the set-up window's Exit, while a chip waits at a
// station: the label station on the deck, a cup of the marker shuttle, or the precisor or the
// vision station as the gantry aligns it there. The next start continues the lot (a plain start:
// the programmers answer through their files) and it runs to its end, that chip delivered once:
// every chip that left the input lies on an output, counted once by the lot, its lot file and the
// socket counters. Before, the image, which keeps no label station, lost the labelled chip there,
// so the lot took one chip more from the input than it delivered; and with the hardware simulated
// a labelled chip was taken to the output trays only while the programmers were simulated too, so
// the continued lot stalled with its next chip at the station.
TEST_P(ChipAtAStationTest, TheContinuedLotDeliversTheChipOnceAndEnds) {
    const auto& [station, end] = GetParam();
    for (const auto& [key, value] : station.settings) profile::write(dir / "winorvel.ini", "Orvel", key, value);
    if (station.job_files) marking_as_the_job_carries_it();
    restart();
    SimulatedProgrammerHost host(pump, [this] { return m().M_Pexo.host_places(); }, {});
    RunSettings settings;
    settings.before_run = station.package;
    Chips at_signal;
    bool signalled = false;
    op.expect("You have loaded a different Package File.", 2);
    op.expect("At least 1 PASS and 1 FAIL Tray needed.", 1);
    start_and_run(
        [&](ProductionLoop& loop) {
            if (m().lot.chips_done < 1 || !station.chip_there(m())) return false;
            at_signal = chips();
            signalled = true;
            if (end == End::signal)
                m().start_and_shut_down.on_termination_signal(SIGTERM);
            else
                loop.SSCommand2_Click();
            return true;
        },
        [&](SetupWindow& s, ProductionLoop& loop) {
            if (end == End::signal) return;
            ASSERT_TRUE(loop.SSCommand1_Click());  // the run window's Exit
            op.expect("Task is not done.", 1);
            op.expect("Task might not be finished.", 1);
            s.SSCommand1_Click(0);  // the set-up window's Exit
        },
        settings);
    ASSERT_TRUE(signalled) << "no chip ever waited there";
    const int32_t done_at_end = m().lot.chips_done, failed_at_end = m().lot.chips_failed;
    if (end == End::signal) {
        end_and_start_again();
    } else {
        setup.reset();
        start.reset();
        restart();
        op.shown.clear();
    }
    // As the end left the files: every chip counted out of a socket is one the lot file counts.
    if (station.job_files) {
        EXPECT_EQ(removed_from_sockets(), lot_file_count()) << "the counter file against the lot file after the end";
    }

    // A plain start: no service mode, the programmers answer through their files. A lot in which
    // no chip has been delivered for five minutes of machine time has stalled: Stop ends its run.
    settings.service_mode = false;
    int32_t lot_file_done = -1, lot_file_failed = -1, delivered = -1, since = 0;
    bool stalled = false;
    op.expect("NO, continue last Lot.", 2);
    start_and_run(
        [&](ProductionLoop& loop) {
            Machine& mm = m();
            if (lot_file_done < 0 && mm.run.RunCycle != 0) {
                lot_file_done = mm.CStdJob->LastDone();
                lot_file_failed = mm.CStdJob->LastFail();
            }
            const int32_t now = mm.get_tick();
            if (mm.lot.chips_done + mm.lot.chips_failed != delivered) {
                delivered = mm.lot.chips_done + mm.lot.chips_failed;
                since = now;
                return false;
            }
            if (Clock::elapsed(since, now) < 5 * 60 * 1000) return false;
            stalled = true;
            for (int i = 0; i < 7; ++i) loop.SSCommand2_Click();
            return true;
        },
        [](SetupWindow&, ProductionLoop&) {}, settings);
    EXPECT_EQ(lot_file_done, done_at_end) << "the lot file";
    EXPECT_EQ(lot_file_failed, failed_at_end);
    EXPECT_FALSE(stalled) << "RunCycle " << m().run.RunCycle << ", done " << m().lot.chips_done;
    EXPECT_FALSE(watchdog_fired);
    ASSERT_TRUE(lot_ended()) << "done " << m().lot.chips_done;

    // Every chip in process at the signal, and every one taken from the input since, lies on an
    // output, counted once.
    const Chips last = chips();
    EXPECT_EQ(last.elsewhere, 0) << "chips left on the deck";
    EXPECT_EQ(last.passed + last.failed - at_signal.passed - at_signal.failed,
              at_signal.elsewhere + at_signal.on_input - last.on_input)
        << "chips delivered since the signal";
    EXPECT_EQ(last.passed, m().lot.chips_done);
    EXPECT_EQ(last.failed, m().lot.chips_failed);
    EXPECT_EQ(delivery_checks::removed_chips(delivery_checks::counter_file(m())),
              m().lot.chips_done + m().lot.chips_failed)
        << "chips counted out of the sockets";
}

// Where a chip lies at a station while the gantry aligns it: on the precisor, let go of, or under
// the camera.
bool on_the_precisor(Machine& m) {
    const Cgantry::PreciseState s = m.gantry->precise_state();
    return m.run.ChipCycle == number(TransferState::Align) && m.run.precisor_pending != 0 &&
           s >= Cgantry::PreciseState::Release && s <= Cgantry::PreciseState::WaitVacuum;
}
bool under_the_camera(Machine& m) {
    return m.run.ChipCycle == number(TransferState::Align) && m.run.vision_pending != 0 &&
           m.gantry->vision_state() == Cgantry::VisionState::Inspect;
}
bool in_a_shuttle_cup(Machine& m) {
    return m.shuttle_cups_area &&
           (m.shuttle_cups_area->Getstatus(1) != EMPTY || m.shuttle_cups_area->Getstatus(2) != EMPTY);
}

INSTANTIATE_TEST_SUITE_P(
    Stations, ChipAtAStationTest,
    ::testing::Combine(
        ::testing::Values(
            AtStation{"LabelStation",
                      {{"MarkerSystem", "ETMA"}, {"InkMarkerInstalled", "TRUE"}},
                      [](Machine& m) { m.PackageTable.set(rec::marking_on, 1); },
                      [](Machine& m) { return m.label_area && m.label_area->Getstatus(1) != EMPTY; }},
            AtStation{"LabelStationAsTheJobCarriesIt",
                      {{"MarkerSystem", "ETMA"}, {"InkMarkerInstalled", "TRUE"}},
                      nullptr,
                      [](Machine& m) { return m.label_area && m.label_area->Getstatus(1) != EMPTY; },
                      true},
            // The moment the gantry lets go of a chip on the station: the transfer that brought
            // it is not over yet.
            AtStation{"LabelStationAsItsChipIsPutThere",
                      {{"MarkerSystem", "ETMA"}, {"InkMarkerInstalled", "TRUE"}},
                      nullptr,
                      [](Machine& m) { return placing(m, 7, 14) && m.run.goto_area == MARKER_2; },
                      true},
            // A chip lies there while the gantry goes for another one, which it has not taken yet.
            AtStation{"LabelStationAsTheGantryGoesForAnotherChip",
                      {{"MarkerSystem", "ETMA"}, {"InkMarkerInstalled", "TRUE"}},
                      nullptr,
                      [](Machine& m) {
                          return m.label_area && m.label_area->Getstatus(1) != EMPTY && carrying(m, 1, 1, 3) &&
                                 m.gantry->cup_status(1) == EMPTY && m.run.from_area != MARKER_2;
                      },
                      true},
            AtStation{"MarkerShuttle",
                      {{"MarkerSystem", "PRO_AUTOMATION"}},
                      [](Machine& m) { m.PackageTable.set(rec::marking_on, 1); },
                      in_a_shuttle_cup},
            AtStation{"Precisor", {}, [](Machine& m) { m.PackageTable.set(rec::precisor_use, 4); }, on_the_precisor},
            AtStation{
                "VisionStation", {}, [](Machine& m) { m.PackageTable.set(rec::vision_use, 4); }, under_the_camera}),
        ::testing::Values(End::signal, End::stop_and_exit)),
    [](const ::testing::TestParamInfo<std::tuple<AtStation, End>>& i) {
        return std::string(std::get<0>(i.param).name) +
               (std::get<1>(i.param) == End::signal ? "_SIGTERM" : "_StopExitExit");
    });

// How the programming of a socket is cut off.
struct Cut {
    const char* name;
    int signal;  // SIGTERM; 0: Stop, then the run window's Exit and the set-up window's Exit
};

void PrintTo(const Cut& c, std::ostream* out) { *out << c.name; }

class CutProgrammingTest : public OrderlyEndTest, public ::testing::WithParamInterface<Cut> {};

// The demo lot with the programmers answering through their files: an end while a socket is
// being programmed sends QUIT in place of its command. After the restart and "NO, continue last
// Lot" the socket is programmed again and the lot runs to its end. Before, the socket stayed
// PROGRAMMING for good and the lot stopped short of its quantity without a word.
TEST_P(CutProgrammingTest, TheSocketIsProgrammedAgainAfterTheRestart) {
    const Cut cut = GetParam();
    SimulatedProgrammerHost host(pump, [this] { return m().M_Pexo.host_places(); }, {});
    RunSettings settings;
    settings.service_mode = false;
    bool ended = false;
    op.expect("You have loaded a different Package File.", 2);
    op.expect("At least 1 PASS and 1 FAIL Tray needed.", 1);
    start_and_run(
        [&](ProductionLoop& loop) {
            Machine& mm = m();
            bool programming = false;
            for (int16_t p = 1; p <= mm.programmers.programmer_count(); ++p)
                programming = programming || mm.programmers.status(p, 1) == PROGRAMMING;
            if (mm.lot.chips_done < 2 || !programming || mm.Mrunning.chip_transfer.chip_in_hand()) return false;
            ended = true;
            if (cut.signal != 0)
                mm.start_and_shut_down.on_termination_signal(cut.signal);
            else
                loop.SSCommand2_Click();
            return true;
        },
        [&](SetupWindow& s, ProductionLoop& loop) {
            if (cut.signal != 0) return;
            ASSERT_TRUE(loop.SSCommand1_Click());  // the run window's Exit
            op.expect("Task is not done.", 1);
            op.expect("Task might not be finished.", 1);
            s.SSCommand1_Click(0);  // the set-up window's Exit
        },
        settings);
    ASSERT_TRUE(ended) << "no socket was programming";
    const int32_t done_at_end = m().lot.chips_done;
    if (cut.signal != 0) {
        end_and_start_again();
    } else {
        setup.reset();
        start.reset();
        restart();
        op.shown.clear();
    }
    op.expect("NO, continue last Lot.", 2);
    start_and_run([](ProductionLoop&) { return false; }, [](SetupWindow&, ProductionLoop&) {}, settings);
    EXPECT_FALSE(watchdog_fired) << "the lot waited for a result no programmer sends";
    EXPECT_TRUE(lot_ended()) << "done " << m().lot.chips_done << " of " << m().CStdJob->TotalChipsToDo();
    EXPECT_GT(m().lot.chips_done, done_at_end);
}

INSTANTIATE_TEST_SUITE_P(Ends, CutProgrammingTest, ::testing::Values(Cut{"SIGTERM", SIGTERM}, Cut{"StopExitExit", 0}),
                         [](const ::testing::TestParamInfo<Cut>& i) { return std::string(i.param.name); });

// The quantity a lot runs to: the order's own, or one typed on the set-up window.
struct Quantity {
    const char* name;
    const char* typed;  // empty: the order's own, which the next start reads again
};

void PrintTo(const Quantity& q, std::ostream* out) { *out << q.name; }

class QuantityReachedTest : public OrderlyEndTest, public ::testing::WithParamInterface<Quantity> {};

// A lot that reached its quantity, then a signal before the set-up window's Exit: the next start's
// Exit closes the job into the period totals, once, as an Exit without the signal does. Before,
// the next start took the job as new, its Exit asked "Task is not done" and the period totals
// never took the job. With a quantity typed for the lot, the next start read the order's quantity
// from the active-job file, and the Exit asked "Task is not done" and whether to cancel the task.
TEST_P(QuantityReachedTest, AJobWhoseQuantityWasReachedBeforeASignalIsClosedByTheNextExit) {
    SimulatedProgrammerHost host(pump, [this] { return m().M_Pexo.host_places(); }, {});
    const DateTime began = clock.now();
    RunSettings settings;
    settings.service_mode = false;
    settings.quantity = GetParam().typed;
    op.expect("You have loaded a different Package File.", 2);
    op.expect("At least 1 PASS and 1 FAIL Tray needed.", 1);
    start_and_run([](ProductionLoop&) { return false; },
                  [&](SetupWindow&, ProductionLoop&) {
                      ASSERT_TRUE(lot_ended());
                      m().start_and_shut_down.on_termination_signal(SIGTERM);
                  },
                  settings);
    const int32_t quantity = m().CStdJob->TotalChipsToDo();
    ASSERT_EQ(m().lot.chips_done, quantity);
    const std::string device = m().CStdJob->Pexo_DevCode().substr(0, 6);
    const auto period_file = [&](const std::string& ending) {
        return native(m().CStdJob->PGMRSTATUSPATH() + "\\" + device + "." + ending);
    };
    end_and_start_again();

    start = std::make_unique<StartWindow>(m());
    start->load(place);
    m().show_setup_window = [this] {
        setup = std::make_unique<SetupWindow>(m());
        setup->place = &place;
        setup->load();
        setup->activate();
        setup->SSCommand1_Click(0);  // Exit: no question, the job is done
    };
    start->start();
    ASSERT_TRUE(setup);
    EXPECT_TRUE(setup->unload_requested);
    for (const std::string& ending : jobs::period_endings(began)) {
        SCOPED_TRACE(ending);
        const std::string bytes = read_file(period_file(ending));
        ASSERT_EQ(bytes.size(), JobStatRecord::kSize);
        JobStatRecord totals;
        std::copy(bytes.begin(), bytes.end(), totals.bytes.begin());
        int32_t passed = 0;
        for (int socket = 1; socket <= 4; ++socket) passed += totals.counter(socket, ResultClass::Pass, 0);
        EXPECT_EQ(passed, quantity);
    }
}

INSTANTIATE_TEST_SUITE_P(Quantities, QuantityReachedTest,
                         ::testing::Values(Quantity{"TheOrders", ""}, Quantity{"TypedForTheLot", "6"}),
                         [](const ::testing::TestParamInfo<Quantity>& i) { return std::string(i.param.name); });

// A signal while a programmer's result lies on the share and no poll has read it yet: the end takes
// it before the programmers are told to quit and saves it with the state, so after the restart
// and "NO, continue last Lot" the chip is delivered with that result and every chip of the lot is
// programmed once. Before, the end sent QUIT without reading it, the restart started the socket
// again ("Programmer n started again") and the chip was programmed a second time, which a
// one-time-programmable chip fails.
TEST_F(OrderlyEndTest, AResultOnTheShareAtASignalIsTakenAndTheChipIsNotProgrammedAgain) {
    SimulatedProgrammerHost::Options every_chip_passes;
    every_chip_passes.pass_percent = 100;
    every_chip_passes.contact_fail_percent = 0;
    SimulatedProgrammerHost host(
        pump, [this] { return m().M_Pexo.host_places(); }, every_chip_passes);
    RunSettings settings;
    settings.service_mode = false;
    int16_t waiting = 0;
    op.expect("You have loaded a different Package File.", 2);
    op.expect("At least 1 PASS and 1 FAIL Tray needed.", 1);
    start_and_run(
        [&](ProductionLoop&) {
            Machine& mm = m();
            if (mm.lot.chips_done < 1) return false;
            for (int16_t p = 1; p <= mm.programmers.programmer_count() && !waiting; ++p)
                if (mm.M_Pexo.handshake_state(p) == mod::HANDSHAKE_REPORT_ONLY &&
                    mm.programmers.status(p, 1) == PROGRAMMING)
                    waiting = p;
            if (!waiting) return false;
            mm.start_and_shut_down.on_termination_signal(SIGTERM);
            return true;
        },
        [](SetupWindow&, ProductionLoop&) {}, settings);
    ASSERT_NE(waiting, 0) << "no result ever waited on the share";
    end_and_start_again();
    op.expect("NO, continue last Lot.", 2);
    start_and_run([](ProductionLoop&) { return false; }, [](SetupWindow&, ProductionLoop&) {}, settings);
    EXPECT_FALSE(watchdog_fired);
    ASSERT_TRUE(lot_ended()) << "done " << m().lot.chips_done;
    size_t starts = 0;
    for (const std::vector<std::string>& commands : host.taken())
        for (const std::string& c : commands) starts += c.rfind("CONTINUE", 0) == 0 ? 1 : 0;
    EXPECT_EQ(starts, static_cast<size_t>(m().lot.chips_done + m().lot.chips_failed)) << "a chip programmed twice";
    for (const auto& [event, comment] : event_log_rows(dir.path()))
        EXPECT_EQ(event.find("started again"), std::string::npos) << event;
}

// A Stop while a socket is programming, its result reported after the run stopped and read by no
// poll, then a kill: the restart, told that the programmers keep their job, continues the lot and
// reads the report that holds the socket's result; only a socket whose result is not in would be
// started again, so every chip is programmed once. Before, the report was deleted unread and the
// socket started again.
TEST_F(OrderlyEndTest, AfterAKillAReportThatHoldsASocketsResultIsReadNotDeleted) {
    SimulatedProgrammerHost::Options every_chip_passes;
    every_chip_passes.pass_percent = 100;
    every_chip_passes.contact_fail_percent = 0;
    SimulatedProgrammerHost host(
        pump, [this] { return m().M_Pexo.host_places(); }, every_chip_passes);
    RunSettings settings;
    settings.service_mode = false;
    int16_t programming = 0;
    op.expect("You have loaded a different Package File.", 2);
    op.expect("At least 1 PASS and 1 FAIL Tray needed.", 1);
    start_and_run(
        [&](ProductionLoop& loop) {
            Machine& mm = m();
            if (mm.lot.chips_done < 1) return false;
            for (int16_t p = 1; p <= mm.programmers.programmer_count() && !programming; ++p)
                if (mm.programmers.status(p, 1) == PROGRAMMING &&
                    mm.M_Pexo.handshake_state(p) == mod::HANDSHAKE_COMMAND_ONLY)
                    programming = p;
            if (!programming) return false;
            loop.SSCommand2_Click();  // Stop
            return true;
        },
        [](SetupWindow&, ProductionLoop&) {}, settings);
    ASSERT_NE(programming, 0) << "no socket was programming";
    for (int i = 0; i < 100000 && m().M_Pexo.handshake_state(programming) != mod::HANDSHAKE_REPORT_ONLY; ++i)
        pump.process_pending();
    ASSERT_EQ(m().M_Pexo.handshake_state(programming), mod::HANDSHAKE_REPORT_ONLY);
    ASSERT_EQ(m().programmers.status(programming, 1), PROGRAMMING) << "a poll read the result";

    // Killed: the program starts again without its shutdown.
    setup.reset();
    start.reset();
    restart();
    op.shown.clear();
    op.expect("System was not shut down properly. Restart Programmers?", 2);
    op.expect("NO, continue last Lot.", 2);
    start_and_run([](ProductionLoop&) { return false; }, [](SetupWindow&, ProductionLoop&) {}, settings);
    EXPECT_FALSE(watchdog_fired);
    ASSERT_TRUE(lot_ended()) << "done " << m().lot.chips_done;
    size_t starts = 0;
    for (const std::vector<std::string>& commands : host.taken())
        for (const std::string& c : commands) starts += c.rfind("CONTINUE", 0) == 0 ? 1 : 0;
    EXPECT_EQ(starts, static_cast<size_t>(m().lot.chips_done + m().lot.chips_failed)) << "a chip programmed twice";
    for (const auto& [event, comment] : event_log_rows(dir.path()))
        EXPECT_EQ(event.find("started again"), std::string::npos) << event;
}

}  // namespace
