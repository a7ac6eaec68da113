// What a kill leaves on the disk holds the machine's state as the program last acknowledged it:
// every delivery, and the chips seated since, once the minute's autosave has passed; a damaged image
// never brings an earlier lot back; and what the journal's messages say is on the disk when they
// say it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "DeliveryChecks.h"
#include "EventLogRows.h"
#include "FileFaults.h"
#include "JournalFaults.h"
#include "areas/CArray.h"
#include "core/PackageRecords.h"
#include "devices/Cgantry.h"
#include "devices/LotJournal.h"
#include "devices/MachineImage.h"
#include "jobs/CStatistic.h"
#include "platform/ProfileFile.h"
#include "platform/Utf8.h"
#include "run/RunState.h"
#include "stations/CLaserLoader.h"
#include "stations/ShuttleService.h"

namespace {

namespace fs = std::filesystem;
using namespace delivery_checks;

// The program restarts on the directory as kept (as it stands, with none), with the job given
// loaded by the start window's Load Task.
void restart_from(WholeLot& lot, const fs::path& kept, const char* job = nullptr) {
    lot.restart(
        [&] {
            if (kept.empty()) return;
            for (const fs::directory_entry& e : fs::directory_iterator(lot.dir.path())) fs::remove_all(e.path());
            fs::copy(kept, lot.dir.path(), fs::copy_options::recursive);
        },
        [&](Machine& m) {
            if (!job) return;
            m.CStdJob->LoadJob(job);
            m.CStdJob->set_NewJob(VB_FALSE);
        });
}

size_t mentions(const std::vector<Prompt>& prompts, const std::string& text) {
    return static_cast<size_t>(std::count_if(prompts.begin(), prompts.end(),
                                             [&](const Prompt& p) { return p.text.find(text) != std::string::npos; }));
}

// A journal that cannot be written (here a directory stands in its place) is told once, to the
// operator and in the event log, and every chip is saved another way: a kill then loses none.
// Before, nothing was told and a kill lost every chip counted since the last autosave.
TEST(DurableStateTest, AJournalThatCannotBeWrittenIsToldOnceAndNoDeliveryIsLost) {
    WholeLot lot(short_lot());
    lot.m().programmers.random.seed(5);
    lot.m().package_files.write_package_file(lot.m().CStdJob->Package());
    fs::remove_all(lot.dir / "machstat.jnl");
    fs::create_directory(lot.dir / "machstat.jnl");
    TempDir kept;
    lot.op.expect("machstat.jnl cannot be written", 1);
    const std::optional<LotCounters> k = lot.run_until_copied(
        kept.path(),
        [&] {
            const LotCounters& r = lot.m().lot;
            return r.chips_done + r.chips_failed >= 12;
        },
        1000);
    ASSERT_TRUE(k) << "twelve chips delivered";
    EXPECT_EQ(mentions(lot.op.shown, "machstat.jnl"), 1u) << "told once";
    size_t logged = 0;
    for (const auto& [event, comment] : event_log_rows(lot.dir.path()))
        logged += event.find("machstat.jnl cannot be written") != std::string::npos ? 1 : 0;
    EXPECT_EQ(logged, 1u) << "logged once";

    const size_t prompts = lot.op.shown.size();
    restart_from(lot, kept.path());
    EXPECT_EQ(lot.op.shown.size(), prompts) << "the restart loads the image without a message";
    EXPECT_EQ(lot.m().lot.chips_done, k->chips_done);
    EXPECT_EQ(lot.m().lot.chips_failed, k->chips_failed);
    EXPECT_EQ(lot.delivered(true) + lot.delivered(false), k->chips_done + k->chips_failed);
}

// Chips seated with no delivery for minutes (a long programming time) are on the disk once the
// minute's autosave has passed: a kill then finds them in their sockets and their input places
// empty. Before, the autosave waited for the next delivery and the restart showed the sockets
// empty and the input places full.
TEST(DurableStateTest, TheAutosaveKeepsTheChipsSeatedWithoutADelivery) {
    LotOptions o = short_lot();
    o.programming_s = 600;
    WholeLot lot(o);
    lot.m().programmers.random.seed(5);
    lot.m().package_files.write_package_file(lot.m().CStdJob->Package());
    TempDir kept;
    // Past two autosaves, the sockets loaded a good while before.
    delivery_checks::Deck seated;
    const std::optional<LotCounters> k = lot.run_until_copied(
        kept.path(),
        [&] {
            seated = deck_of(lot.m());
            return true;
        },
        150000);
    ASSERT_TRUE(k);
    ASSERT_EQ(k->chips_done + k->chips_failed, 0) << "no delivery";
    ASSERT_GT(seated.in_sockets, 0) << "chips seated";

    const size_t prompts = lot.op.shown.size();
    restart_from(lot, kept.path());
    EXPECT_EQ(lot.op.shown.size(), prompts) << "the restart loads the image without a message";
    const delivery_checks::Deck d = deck_of(lot.m());
    EXPECT_EQ(d.in_sockets, seated.in_sockets) << "the seated chips in their sockets";
    EXPECT_EQ(d.not_tested, seated.not_tested) << "their input places empty";
}

// A kill while the precisor aligns a chip that the cup has let go of, just after the minute's
// autosave noted that moment: the next start tells the chip as lying on the precisor, where it
// came from, not as on the cup, whose operator would find it empty; and only that start.
TEST(DurableStateTest, AChipLetGoOfOnThePrecisorAtAKillIsToldWhereItLies) {
    LotOptions o = short_lot();
    o.configure = [](Machine& m) { m.PackageTable.set(rec::precisor_use, 4); };
    WholeLot lot(o);
    lot.m().programmers.random.seed(5);
    lot.m().package_files.write_package_file(lot.m().CStdJob->Package());
    TempDir kept;
    const std::optional<LotCounters> k = lot.run_until_copied(kept.path(), [&] {
        if (lot.m().lot.chips_done < 1 || lot.m().gantry->precise_state() != Cgantry::PreciseState::Free) return false;
        lot.m().durable_lot.autosave();
        return true;
    });
    ASSERT_TRUE(k) << "no chip was ever let go of on the precisor";
    lot.op.expect("A Chip lay on the Precisor when the Program ended", 1);
    restart_from(lot, kept.path());
    EXPECT_TRUE(lot.op.script.empty()) << "the chip on the precisor was not told";
    ASSERT_TRUE(lot.m().durable_lot.chip_told());
    EXPECT_EQ(lot.m().durable_lot.chip_told()->lies_on, PRECISOR);
    EXPECT_TRUE(areas::is_tray(lot.m().durable_lot.chip_told()->area)) << "it came from the input";
    size_t logged = 0;
    for (const auto& [event, comment] : event_log_rows(lot.dir.path()))
        logged += event.rfind("Chip on the precisor when the program ended: Tray ", 0) == 0 ? 1 : 0;
    EXPECT_EQ(logged, 1u);

    // Told once: the next start finds it no more.
    const size_t prompts = lot.op.shown.size();
    restart_from(lot, {});
    for (size_t i = prompts; i < lot.op.shown.size(); ++i) ADD_FAILURE() << "told again: " << lot.op.shown[i].text;
    EXPECT_FALSE(lot.m().durable_lot.chip_told());
}

// How the program starts again after a kill with a chip on the cup.
enum class CupRestart {
    lot_continued,  // the lot continued at once
    started_again,  // another start before the lot is continued
    another_job,    // a start under another job of the package, then the crashed job again
};

struct CupCase {
    const char* name;
    CupRestart then;
};

void PrintTo(const CupCase& c, std::ostream* out) { *out << c.name; }

class LiftedChipKillTest : public ::testing::TestWithParam<CupCase> {};

// A kill while the gantry holds a chip that failed its contact check, lifted out of its socket to
// be seated again, just after the minute's autosave noted that moment: the next start tells the
// chip as on the cup, where it came from, and its socket is empty; the socket counter file counts
// it out of that socket once. Once told it is no chip of the lot: a later start tells it no more,
// nor does a start under another job bring it back to the crashed job. The continued lot fills the
// socket anew and ends with every chip taken from the input on an output or told. Before, the image
// kept the chip in its socket (the programmer interface, which is not told that it left, still held
// its contact fail) while the journal's record held it on the cup: told and kept both, the continued
// lot went to the socket, seated "it" again and counted a chip the operator had taken out. Under
// another job nothing was told of it.
TEST_P(LiftedChipKillTest, AChipLiftedToBeSeatedAgainAtAKillIsToldOnceAndNotKeptInItsSocket) {
    const CupCase c = GetParam();
    WholeLot lot(short_lot());
    lot.m().programmers.random.seed(5);
    other_job_beside(lot.m());
    const int32_t removed_before = removed_chips(counter_file(lot.m()));
    TempDir kept;
    int16_t area = 0, position = 0;
    SocketCounts at_kill;
    const std::optional<LotCounters> k = lot.run_until_copied(kept.path(), [&] {
        if (!lifted_to_be_seated_again(lot.m())) return false;
        area = lot.m().run.from_area;
        position = lot.m().run.from_pos;
        lot.m().durable_lot.autosave();
        at_kill = socket_counts(counter_file(lot.m()));
        return true;
    });
    ASSERT_TRUE(k) << "no chip was ever lifted to be seated again";
    if (c.then == CupRestart::another_job) lot.op.expect("belongs to another Task", 1);
    lot.op.expect("A Chip was on the Gantry's Cup when the Program ended.", 1);
    restart_from(lot, kept.path(), c.then == CupRestart::another_job ? "M:\\JOB\\OTHER.job" : nullptr);
    EXPECT_TRUE(lot.op.script.empty()) << "the chip on the cup was not told";
    ASSERT_TRUE(lot.m().durable_lot.chip_told());
    EXPECT_EQ(lot.m().durable_lot.chip_told()->area, area);
    EXPECT_EQ(lot.m().durable_lot.chip_told()->position, position);
    EXPECT_EQ(lot.m().sites[static_cast<size_t>(area)]->Getstatus(position), EMPTY)
        << "the told chip kept in its socket";
    // Counted out of the socket it left, as a contact fail there, in the crashed job's counter file.
    const SocketCounts out_of_its_socket{{{areas::programmer_of(area), position}, 1}};
    if (c.then != CupRestart::another_job) {
        EXPECT_EQ(counted_since(at_kill, socket_counts(counter_file(lot.m()))), out_of_its_socket);
    }
    if (c.then == CupRestart::lot_continued) {
        const int32_t delivered = lot.m().lot.chips_done + lot.m().lot.chips_failed;
        EXPECT_EQ(delivered + deck_of(lot.m()).in_sockets + 1, taken_from_input(lot.m())) << "each chip in one place";
        EXPECT_EQ(removed_chips(counter_file(lot.m())) - removed_before, delivered + 1);
    } else {
        const size_t prompts = lot.op.shown.size();
        restart_from(lot, {}, c.then == CupRestart::another_job ? "M:\\JOB\\DEMO4711.job" : nullptr);
        for (size_t i = prompts; i < lot.op.shown.size(); ++i) ADD_FAILURE() << "told: " << lot.op.shown[i].text;
        EXPECT_FALSE(lot.m().durable_lot.chip_told()) << "the chip told once told again";
        EXPECT_EQ(lot.m().sites[static_cast<size_t>(area)]->Getstatus(position), EMPTY);
        EXPECT_EQ(counted_since(at_kill, socket_counts(counter_file(lot.m()))), out_of_its_socket);
    }

    Machine& m = lot.m();
    lot.op.expect("NO, continue last Lot.", 2);
    lot.runs = 0;
    ASSERT_TRUE(lot.run_lot(6));
    const int32_t counted = m.lot.chips_done + m.lot.chips_failed;
    EXPECT_EQ(lot.delivered(true) + lot.delivered(false), counted);
    EXPECT_EQ(counted + 1, taken_from_input(m)) << "a chip counted that the operator took out";
    EXPECT_EQ(removed_chips(counter_file(m)) - removed_before, counted + 1);
}

INSTANTIATE_TEST_SUITE_P(Restarts, LiftedChipKillTest,
                         ::testing::Values(CupCase{"LotContinued", CupRestart::lot_continued},
                                           CupCase{"StartedAgain", CupRestart::started_again},
                                           CupCase{"AnotherJob", CupRestart::another_job}),
                         [](const ::testing::TestParamInfo<CupCase>& i) { return std::string(i.param.name); });

// What the program finds after a kill with a chip on the deck's label station, and how the lot
// goes on.
enum class Then {
    lot_continued,           // the same deck, the lot continued
    station_gone,            // the settings no longer give the deck its label station
    station_gone_then_back,  // so at one start, and at the next the station is back
    new_lot,                 // "YES, new Lot." instead of continuing the last one
    another_job,             // a start under another job of the package, then the crashed job again
};

struct StationRestart {
    const char* name;
    Then then;
    const char* told;  // what the operator is told of the chip; nothing: it is taken on
};

void PrintTo(const StationRestart& c, std::ostream* out) { *out << c.name; }

class LabelStationKillTest : public ::testing::TestWithParam<StationRestart> {};

constexpr const char* kStationChipTold = "A Chip was on the Label Station when the Program ended.";

// A kill while a labelled chip lies on the label station, which the image does not hold: the
// restart takes it on as the journal holds it and the continued lot takes it to its output,
// counted once; where the lot cannot take it on
// (the deck no longer has the station, a new lot begins, another job is loaded) it is told by
// name, and the socket counter file counts it as the one chip that no output holds. Once told it
// is gone from the lot's state: no later start brings it back, nor tells it again. Before, the
// restart knew nothing of it: the continued lot ended with one chip fewer on the trays than the
// counter file had taken out of the sockets, untold. Then a chip told at a start without the
// station came back at the next start with the station, untold, and the lot labelled, delivered and
// counted it though the operator had taken it off; and a start under another job told only that
// the journal was that job's, while the station showed empty.
TEST_P(LabelStationKillTest, AChipOnTheLabelStationAtAKillIsTakenOnOrToldOnce) {
    const StationRestart c = GetParam();
    WholeLot lot(label_station_lot());
    label_station_in_settings(lot.dir.path());
    lot.m().programmers.random.seed(5);
    other_job_beside(lot.m());
    const int32_t removed_before = removed_chips(counter_file(lot.m()));
    // A labelled chip, the gantry's cup empty (in simulation the station labels a chip in the pass
    // that sets it down: a chip waiting for its label is the power-loss walk's).
    TempDir kept;
    const std::optional<LotCounters> k = lot.run_until_copied(kept.path(), [&] {
        return lot.m().lot.chips_done >= 2 && lot.m().label_area->Getstatus(1) == PASS &&
               !lot.m().Mrunning.chip_transfer.chip_in_hand();
    });
    ASSERT_TRUE(k) << "no labelled chip ever lay on the label station";
    const bool gone = c.then == Then::station_gone || c.then == Then::station_gone_then_back;
    if (gone) profile::write(kept.path() / "winorvel.ini", "Orvel", "InkMarkerInstalled", "FALSE");
    if (c.then == Then::another_job) lot.op.expect("belongs to another Task", 1);
    if (c.told && c.then != Then::new_lot) lot.op.expect(c.told, 1);
    restart_from(lot, kept.path(), c.then == Then::another_job ? "M:\\JOB\\OTHER.job" : nullptr);
    EXPECT_TRUE(lot.op.script.empty()) << "the chip on the label station was not told";
    EXPECT_EQ(lot.m().label_area->Getstatus(1), c.told && c.then != Then::new_lot ? EMPTY : PASS)
        << "the label station as the restart found it";
    EXPECT_EQ(lot.m().durable_lot.label_station_told(), c.told && c.then != Then::new_lot ? PASS : 0);

    // The start after it, where the station is back or the crashed job is loaded again: the chip
    // told is no chip of the lot any more.
    if (c.then == Then::station_gone_then_back || c.then == Then::another_job) {
        const size_t prompts = lot.op.shown.size();
        if (c.then == Then::station_gone_then_back)
            profile::write(lot.dir / "winorvel.ini", "Orvel", "InkMarkerInstalled", "TRUE");
        restart_from(lot, {}, c.then == Then::another_job ? "M:\\JOB\\DEMO4711.job" : nullptr);
        for (size_t i = prompts; i < lot.op.shown.size(); ++i) ADD_FAILURE() << "told: " << lot.op.shown[i].text;
        EXPECT_EQ(lot.m().label_area->Getstatus(1), EMPTY) << "the chip told back on the label station";
        EXPECT_EQ(lot.m().durable_lot.label_station_told(), 0);
    }

    Machine& m = lot.m();
    lot.op.expect("NO, continue last Lot.", c.then == Then::new_lot ? 1 : 2);
    if (c.then == Then::new_lot) lot.op.expect(c.told, 1);
    lot.runs = 0;
    ASSERT_TRUE(lot.run_lot(6));
    EXPECT_TRUE(lot.op.script.empty()) << "a prompt that should have come did not";
    EXPECT_EQ(m.label_area->Getstatus(1), EMPTY);
    const int32_t delivered = m.lot.chips_done + m.lot.chips_failed;
    EXPECT_EQ(lot.delivered(true) + lot.delivered(false), delivered) << "the chips on the outputs, each counted once";
    // Every chip counted out of a socket is on an output, or it is the one told.
    const int32_t earlier = c.then == Then::new_lot ? k->chips_done + k->chips_failed : 0;
    EXPECT_EQ(removed_chips(counter_file(m)) - removed_before, earlier + delivered + (c.told ? 1 : 0));
    if (c.then != Then::new_lot) {
        EXPECT_EQ(taken_from_input(m), delivered + (c.told ? 1 : 0)) << "a chip counted that the operator took off";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Restarts, LabelStationKillTest,
    ::testing::Values(StationRestart{"LotContinued", Then::lot_continued, nullptr},
                      StationRestart{"StationGoneFromTheDeck", Then::station_gone, kStationChipTold},
                      StationRestart{"StationGoneThenBack", Then::station_gone_then_back, kStationChipTold},
                      StationRestart{"NewLot", Then::new_lot, "A Chip of the last Lot lies on the Label Station."},
                      StationRestart{"AnotherJob", Then::another_job, kStationChipTold}),
    [](const ::testing::TestParamInfo<StationRestart>& i) { return std::string(i.param.name); });

// What a kill leaves in the marker shuttle's cups, and where the shuttle stands when the lot goes on.
struct CupsAtKill {
    const char* name;
    int16_t cup1, cup2;
    // Chips delivered before the kill (a chip alone in cup 2 unmarked, the gantry's hand empty, is
    // the lot's first).
    int32_t after = 3;
    // The gantry carries the chip it took out of the other cup, marked as the kill came: the
    // restart tells it.
    bool in_hand = false;
    // The operator brings cup 2 under the gantry in the shuttle's service window before the lot
    // goes on.
    bool cup2_brought = false;
};

void PrintTo(const CupsAtKill& c, std::ostream* out) { *out << c.name; }

class MarkerShuttleKillTest : public ::testing::TestWithParam<CupsAtKill> {};

// A kill while the shuttle's cups hold chips of a lot through the marker shuttle (the serial laser
// marking on), each combination a lot goes through: the restart finds every chip in its cup, marked
// or not, as it lay, and tells nothing; the continued lot marks the unmarked ones once, takes every
// chip out to its output and runs to its end, every chip counted once. A chip just set down in a
// cup is found there, not back in its socket: the gantry's put-down is noted as it is made. Before,
// a marked chip alone in a cup stopped the continued lot for good: the shuttle stood at neither of
// its get-chip positions (or presented the marked chip's cup), the gantry waited to set the next chip
// down in the empty cup, and the marked chip was never taken out.
TEST_P(MarkerShuttleKillTest, TheChipsInTheShuttlesCupsAtAKillAreKeptAndTheLotRunsToItsEnd) {
    const CupsAtKill c = GetParam();
    WholeLot lot(marker_shuttle_lot());
    marker_shuttle_in_settings(lot.dir.path());
    lot.m().programmers.random.seed(5);
    lot.m().package_files.write_package_file(lot.m().CStdJob->Package());
    ASSERT_TRUE(lot.m().setup.cached_options.shuttle_on);
    ASSERT_TRUE(lot.m().setup.cached_options.laser_marking_on);
    const int32_t removed_before = removed_chips(counter_file(lot.m()));
    const auto cups = [&lot] {
        CArray& a = *lot.m().shuttle_cups_area;
        return std::pair{a.Getstatus(1), a.Getstatus(2)};
    };
    TempDir kept;
    const std::optional<LotCounters> k = lot.run_until_copied(kept.path(), [&] {
        return lot.m().lot.chips_done + lot.m().lot.chips_failed >= c.after && cups() == std::pair{c.cup1, c.cup2} &&
               lot.m().Mrunning.chip_transfer.chip_in_hand() == c.in_hand &&
               (!c.in_hand || lot.m().run.from_area == MARKER_1);
    });
    ASSERT_TRUE(k) << "the cups never held these chips";
    const size_t prompts = lot.op.shown.size();
    if (c.in_hand) lot.op.expect("A Chip was on the Gantry's Cup when the Program ended.", 1);
    restart_from(lot, kept.path());
    Machine& m = lot.m();
    EXPECT_EQ(cups(), (std::pair{c.cup1, c.cup2})) << "the cups as the restart found them";
    EXPECT_EQ(lot.op.shown.size(), prompts + (c.in_hand ? 1 : 0))
        << "told at the restart: " << lot.op.shown.back().text;
    EXPECT_TRUE(lot.op.script.empty()) << "the chip in hand not told";
    EXPECT_EQ(m.lot.chips_done, k->chips_done);
    EXPECT_EQ(m.lot.chips_failed, k->chips_failed);
    const int marked_before = (c.cup1 == PASS ? 1 : 0) + (c.cup2 == PASS ? 1 : 0);
    if (c.cup2_brought) {
        ShuttleService service(m);
        service.load();
        service.Command1_Click(ShuttleService::kCup2GetChip);
        service.unload();
        ASSERT_TRUE(m.shuttle->IsAtCup2GetChipPosition());
    }

    // Each marking, as the shuttle's cycle goes from the marking to its end.
    int marks = 0;
    int16_t last = m.run.shuttle_cycle_state;
    lot.pump.gui_events = [&] {
        const int16_t now = m.run.shuttle_cycle_state;
        marks += last == number(ShuttleState::Marking) && now == number(ShuttleState::MarkDone) ? 1 : 0;
        last = now;
    };
    lot.op.expect("NO, continue last Lot.", 2);
    lot.runs = 0;
    const bool ended = run_lot_unless_stalled(lot, 6);
    lot.pump.gui_events = nullptr;
    ASSERT_TRUE(ended) << "the continued lot stalled: cups " << cups().first << ", " << cups().second << ", shuttle at "
                       << m.shuttle->LaserCurrentPosition() << ", delivered " << m.lot.chips_done + m.lot.chips_failed;
    EXPECT_EQ(cups(), (std::pair{int16_t{EMPTY}, int16_t{EMPTY}}));
    EXPECT_EQ(marks, m.lot.chips_done - k->chips_done - marked_before) << "every passed chip marked once";
    const int32_t delivered = m.lot.chips_done + m.lot.chips_failed;
    EXPECT_EQ(lot.delivered(true) + lot.delivered(false), delivered) << "the chips on the outputs, each counted once";
    EXPECT_EQ(removed_chips(counter_file(m)) - removed_before, delivered + (c.in_hand ? 1 : 0))
        << "every chip out of a socket delivered, or told";
}

INSTANTIATE_TEST_SUITE_P(Cups, MarkerShuttleKillTest,
                         ::testing::Values(CupsAtKill{"MarkedChipAloneInCup2", EMPTY, PASS},
                                           CupsAtKill{"MarkedChipAloneInCup1", PASS, EMPTY},
                                           CupsAtKill{"MarkedChipAloneInCup2BroughtUnderTheGantry", EMPTY, PASS, 3,
                                                      false, true},
                                           CupsAtKill{"MarkedChipAloneInCup2TheOtherInHand", EMPTY, PASS, 3, true},
                                           CupsAtKill{"UnmarkedChipAloneInCup2", EMPTY, NOT_TESTED, 0},
                                           CupsAtKill{"UnmarkedInCup1MarkedInCup2", NOT_TESTED, PASS},
                                           CupsAtKill{"MarkedInCup1UnmarkedInCup2", PASS, NOT_TESTED}),
                         [](const ::testing::TestParamInfo<CupsAtKill>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

// When a delivery can be written neither in the journal nor in the image, the run stops at once,
// told, rather than going on as if the chip were on the disk.
TEST(DurableStateTest, WhenNeitherTheJournalNorTheImageCanBeWrittenTheRunStops) {
    WholeLot lot(short_lot());
    lot.m().programmers.random.seed(5);
    std::unique_ptr<FileFaults> faults;
    MachineTimer watch;
    watch.interval = 1;
    int32_t at_fault = -1;
    watch.handler = [&] {
        const LotCounters& r = lot.m().lot;
        if (at_fault >= 0 || r.chips_done + r.chips_failed < 3) return;
        at_fault = r.chips_done + r.chips_failed;
        faults = std::make_unique<FileFaults>(lot.dir / "machstat.jnl");
        faults->write = ENOSPC;
        faults->truncate = EIO;
        fs::remove(lot.dir / "machstat.img");
        fs::create_directory(lot.dir / "machstat.img");
    };
    lot.pump.add(watch);
    lot.pump.enable(watch, true);
    lot.op.expect("machstat.jnl cannot be written (Disk full)", 1);
    lot.op.expect("Error # 75 was generated by Orvel\rmachstat.img is a directory", 1);
    ++lot.runs;
    lot.m().Frunning.SSCommand3_Click(lot.picture);
    lot.pump.remove(watch);
    faults.reset();
    ASSERT_GE(at_fault, 0);
    EXPECT_FALSE(lot.lot_ended()) << "the run went on";
    EXPECT_EQ(lot.m().lot.chips_done + lot.m().lot.chips_failed, at_fault + 1) << "the run stops at the first chip";
}

}  // namespace

namespace {

// The chips a state holds: those its image counts as done and failed.
int32_t chips_of(Machine& m, const std::string& image) {
    try {
        const std::optional<machine_image::Header> h = machine_image::read_header(m, image, nullptr);
        return h ? h->counters[1] + h->counters[2] : -1;
    } catch (const RunError&) {
        return -1;
    }
}

// The chips of the newest state a journal holds; -1 when it holds none.
int32_t journal_chips(Machine& m, const fs::path& path) {
    const std::vector<std::string> payloads = journal::records(read_file(path));
    const std::vector<lot_journal::Record> records = lot_journal::read_records(payloads);
    const lot_journal::Record* newest = lot_journal::newest_state(records, 0);
    return newest ? chips_of(m, std::string(newest->body)) : -1;
}

// The chips of the state the image carries at its end; -1 when it carries none.
int32_t carried_chips(Machine& m, const fs::path& path) {
    const std::string bytes = read_file(path);
    try {
        const std::optional<machine_image::Header> h = machine_image::read_header(m, bytes, nullptr);
        if (!h || !lot_journal::read_image_end(std::string_view(bytes).substr(h->end))) return -1;
        return h->counters[1] + h->counters[2];
    } catch (const RunError&) {
        return -1;
    }
}

WholeLot& ready(WholeLot& lot) {
    lot.m().programmers.random.seed(5);
    lot.m().package_files.write_package_file(lot.m().CStdJob->Package());
    return lot;
}

// Lot 1 leaves its states in machstat.jnl (killed at its tenth chip); lot 2 of the job begins while
// neither journal can be written, so its state rides at the image's end, and its first chip stops
// the run. An image that is then not whole is set aside and told by name, and the machine starts
// with its areas as they are: never with lot 1's counts, deck, counter file or status file. Before,
// the load took lot 1's newest journal state as the lot under way and told nothing: lot 1's counts
// and files came back, and the input places lot 1 had emptied were never picked again.
TEST(DurableStateTest, ADamagedImageBesideAnEarlierLotsJournalNeverBringsThatLotBack) {
    struct Case {
        const char* what;
        std::function<std::string(std::string, size_t)> damage;  // the image's bytes, where its items end
    } cases[] = {
        {"its end cut", [](std::string b, size_t) { return b.substr(0, b.size() - 9); }},
        {"a byte of its end changed",
         [](std::string b, size_t end) {
             b[end + (b.size() - end) / 2] ^= 0x20;
             return b;
         }},
        {"its items cut", [](std::string b, size_t end) { return b.substr(0, end / 2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WholeLot lot(short_lot());
        ready(lot);
        TempDir kept;
        const std::optional<LotCounters> first =
            lot.run_until_copied(kept.path(), [&] { return lot.m().lot.chips_done + lot.m().lot.chips_failed >= 10; });
        ASSERT_TRUE(first);
        restart_from(lot, kept.path());
        ASSERT_EQ(lot.m().lot.chips_done + lot.m().lot.chips_failed, first->chips_done + first->chips_failed);

        // Lot 2, neither journal writable: its first chip is saved in the image, and the run stops.
        {
            NamedFaults faults({"machstat.jnl", "machstat.jn2"});
            lot.op.expect("NO, continue last Lot.", 1);  // a new lot
            ++lot.runs;
            lot.m().Frunning.SSCommand3_Click(lot.picture);
        }
        ASSERT_EQ(lot.m().lot.chips_done + lot.m().lot.chips_failed, 1);
        const std::string image = read_file(lot.dir / "machstat.img");
        ASSERT_EQ(carried_chips(lot.m(), lot.dir / "machstat.img"), 1) << "the image carries lot 2's state";
        const size_t end = machine_image::read_header(lot.m(), image, nullptr)->end;
        const std::string counters = counter_file(lot.m());
        const std::string status = lot.job_status_file();
        ASSERT_FALSE(status.empty());

        const std::string damaged = c.damage(image, end);
        const size_t prompts = lot.op.shown.size();
        lot.op.expect("set aside as machstat.img.damaged", 1);
        lot.restart([&] { write_file(lot.dir / "machstat.img", damaged); });
        Machine& m = lot.m();
        EXPECT_EQ(lot.op.shown.size(), prompts + 1) << "the operator is told";
        if (lot.op.shown.size() > prompts) {
            EXPECT_NE(lot.op.shown.back().text.find("machstat.img does not hold the work areas as they are. It is "
                                                    "set aside as machstat.img.damaged."),
                      std::string::npos)
                << lot.op.shown.back().text;
            EXPECT_EQ(lot.op.shown.back().caption, "Machine Image File: machstat.img");
        }
        EXPECT_FALSE(fs::exists(lot.dir / "machstat.img"));
        EXPECT_TRUE(read_file(lot.dir / "machstat.img.damaged") == damaged);
        size_t logged = 0;
        for (const auto& [event, comment] : event_log_rows(lot.dir.path()))
            logged += event == "machstat.img set aside as machstat.img.damaged" ? 1 : 0;
        EXPECT_EQ(logged, 1u);
        EXPECT_EQ(m.lot.chips_done + m.lot.chips_failed, 0) << "lot 1's counts";
        // The areas as they are, not lot 1's deck: no chip on an output or in a socket, and no input
        // place shown emptied.
        EXPECT_EQ(lot.delivered(true) + lot.delivered(false), 0) << "lot 1's deck";
        EXPECT_EQ(deck_of(m).in_sockets, 0) << "lot 1's deck";
        EXPECT_TRUE(counter_file(m) == counters) << "lot 1's counter file";
        EXPECT_TRUE(lot.job_status_file() == status) << "lot 1's job status file";
    }
}

// What the journal's messages say has happened when they are shown, once: a new machstat.jnl, or
// machstat.jn2, or (neither writable) the image holds the state the message is about. Before, "the
// journal is kept in machstat.jn2" was told before machstat.jn2 was tried (the next message said
// neither could be written), and "the state is saved in machstat.img" before anything was saved,
// also when a restarted journal held it.
TEST(DurableStateTest, TheJournalsMessagesTellWhatHappenedOnceItHappened) {
    struct Case {
        const char* what;
        std::vector<std::string> failing;  // the journals that cannot be written; none: machstat.jnl torn once
        int32_t from;                      // the chips delivered when they begin to fail (0: at the lot's start)
        const char* told;
        const char* holder;  // the file that holds the state when it is told
    } cases[] = {
        {"machstat.jnl torn at a delivery",
         {},
         2,
         "machstat.jnl cannot be written (Disk full): the state is kept in a new machstat.jnl",
         "machstat.jnl"},
        {"machstat.jnl failing at a delivery",
         {"machstat.jnl"},
         2,
         "machstat.jnl cannot be written (Disk full): the journal is kept in machstat.jn2",
         "machstat.jn2"},
        {"machstat.jnl failing at the lot's start",
         {"machstat.jnl"},
         0,
         "machstat.jnl cannot be written (Disk full): the journal is kept in machstat.jn2",
         "machstat.jn2"},
        {"both failing at a delivery",
         {"machstat.jnl", "machstat.jn2"},
         2,
         "machstat.jnl and machstat.jn2 cannot be written (Disk full): the state is saved in machstat.img. Each "
         "chip stops the run until a journal can be written again.",
         "machstat.img"},
        {"both failing at the lot's start",
         {"machstat.jnl", "machstat.jn2"},
         0,
         "machstat.jnl and machstat.jn2 cannot be written (Disk full): the state is saved in machstat.img. Each "
         "chip stops the run until a journal can be written again.",
         "machstat.img"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WholeLot lot(short_lot());
        ready(lot);
        NamedFaults faults(c.failing);
        faults.on = c.from == 0;
        std::unique_ptr<TornOnce> torn;
        // Each message about the journals, with what its file held while it was shown.
        struct Told {
            std::string text, caption;
            int32_t delivered = 0, held = -1;
        };
        std::vector<Told> told;
        MachineTimer watch;
        watch.interval = 1;
        watch.handler = [&] {
            Machine& m = lot.m();
            const int32_t delivered = m.lot.chips_done + m.lot.chips_failed;
            if (!faults.on && !torn && c.from > 0 && delivered >= c.from) {
                if (c.failing.empty())
                    torn = std::make_unique<TornOnce>(lot.dir / "machstat.jnl");
                else
                    faults.on = true;
            }
            if (lot.op.is_open() && told.size() < lot.op.shown.size()) {
                const Prompt& p = lot.op.shown.back();
                if (p.text.find("machstat.jn") == std::string::npos) return;
                const fs::path holder = lot.dir / c.holder;
                const int32_t held =
                    std::string(c.holder) == "machstat.img" ? carried_chips(m, holder) : journal_chips(m, holder);
                told.resize(lot.op.shown.size());
                told.back() = {p.text, p.caption, delivered, held};
            }
            // Stopped after the next chip.
            if (delivered > c.from && !lot.op.is_open() && m.run.run_loop_active) m.Frunning.SSCommand2_Click();
        };
        lot.pump.add(watch);
        lot.pump.enable(watch, true);
        // Open for a few polls each: the watch looks at the disk meanwhile.
        lot.op.expect("machstat.jn", 1, 3);
        lot.op.expect("machstat.jn", 1, 3);
        ++lot.runs;
        lot.m().Frunning.SSCommand3_Click(lot.picture);
        lot.pump.remove(watch);
        std::erase_if(told, [](const Told& t) { return t.text.empty(); });
        ASSERT_EQ(told.size(), 1u) << "told once, " << (told.empty() ? "" : told.back().text);
        EXPECT_EQ(told[0].text, c.told);
        EXPECT_EQ(told[0].caption, "Machine Image File: machstat.jnl");
        EXPECT_EQ(told[0].held, told[0].delivered) << c.holder << " holds the state told of";
        EXPECT_EQ(told[0].delivered, c.from == 0 ? 0 : c.from + 1);
        size_t logged = 0;
        for (const auto& [event, comment] : event_log_rows(lot.dir.path()))
            logged += event.find("machstat.jn") != std::string::npos && comment == "Error" ? 1 : 0;
        EXPECT_EQ(logged, 1u) << "logged once";
    }
}

}  // namespace

namespace {

// The socket counter file cannot be written for some chips of a lot, and again when the restart
// after a kill brings the journal's copy of it back: each time it is told by name once, the
// counts are kept, and once the file can be written it holds all of them. Before, nothing was
// told, and the journal's copy that the file could not take at the restart was dropped: the lot
// counted on from what the file held before the kill.
TEST(DurableStateTest, ACounterFileThatCannotBeWrittenIsToldAndLosesNoCount) {
    WholeLot lot(short_lot());
    lot.m().programmers.random.seed(5);
    lot.m().package_files.write_package_file(lot.m().CStdJob->Package());
    const CStatistic& statistic = lot.m().CStdJob->Statistic;
    const fs::path file = share::native(lot.m(), statistic.socket_file());
    const auto held = [&] {
        const SocketStatRecord& r = lot.m().CStdJob->Statistic.socket_record();
        return std::string(r.bytes.begin(), r.bytes.end());
    };
    const std::string told = "Socket counter file not written, ";
    const auto times_told = [&](const std::string& what) {
        return std::count_if(lot.diags.begin(), lot.diags.end(),
                             [&](const std::string& d) { return d.starts_with(told + what); });
    };
    NamedFaults full({file.filename().string()});
    full.on = false;
    TempDir kept;
    std::string at_kill;
    const std::optional<LotCounters> k = lot.run_until_copied(kept.path(), [&] {
        const LotCounters& r = lot.m().lot;
        const int32_t delivered = r.chips_done + r.chips_failed;
        // Full for three chips, mended, then full again from the eighth chip to the kill.
        full.on = (delivered >= 2 && delivered < 5) || delivered >= 8;
        if (delivered < 10) return false;
        at_kill = held();
        return true;
    });
    ASSERT_TRUE(k) << "ten chips delivered";
    EXPECT_EQ(times_told("its counts are kept for its next write: " + printable_bytes(file.string())), 2)
        << "told once at each fault";
    ASSERT_FALSE(read_file(kept.path() / fs::relative(file, lot.dir.path())) == at_kill) << "the file lags at the kill";

    // The restart, with the file still unwritable: the journal's copy is kept and told.
    lot.diags.clear();
    restart_from(lot, kept.path());
    EXPECT_EQ(times_told("the lot's counts are kept for its next write: " + printable_bytes(file.string())), 1);
    EXPECT_TRUE(held() == at_kill) << "the counts the journal brought back";
    full.on = false;
    ASSERT_TRUE(lot.run_lot());
    EXPECT_TRUE(read_file(file) == held()) << "every count reached the file";
}

// A counter file that a power loss left empty, or cut, and that no journal brings back (machstat.jnl
// cannot be written, and there is no machstat.jn2): the restart tells it by name, once, and keeps it
// aside; the lot then counts into a whole file. Before, the restart read an empty file as no counts
// and told nothing, and a cut one was told only when the first chip counted into it.
TEST(DurableStateTest, ACounterFileThatDoesNotReadAtTheRestartIsToldByName) {
    const struct {
        const char* what;
        size_t size;
        const char* told;
    } cases[] = {
        {"empty", 0, "is empty and its counts cannot be taken"},
        {"cut", 700, "is cut short (700 of 1882 bytes) and its counts cannot be taken"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WholeLot lot(short_lot());
        lot.m().programmers.random.seed(5);
        lot.m().package_files.write_package_file(lot.m().CStdJob->Package());
        const fs::path file = share::native(lot.m(), lot.m().CStdJob->Statistic.socket_file());
        std::string left = read_file(file);
        ASSERT_EQ(left.size(), SocketStatRecord::kSize);
        left.resize(c.size, '\x05');
        const size_t prompts = lot.op.shown.size();
        lot.op.expect("The socket counter file " + printable_bytes(file.string()) + " " + c.told, 1);
        lot.restart([&] {
            fs::remove_all(lot.dir / "machstat.jnl");
            fs::create_directory(lot.dir / "machstat.jnl");
            write_file(file, left);
        });
        EXPECT_TRUE(lot.op.script.empty()) << "told at the restart";
        EXPECT_EQ(lot.op.shown.size(), prompts + 1);
        const std::string aside = file.filename().string() + ".damaged";
        EXPECT_TRUE(fs::exists(file.parent_path() / aside) && read_file(file.parent_path() / aside) == left);
        size_t logged = 0;
        for (const auto& [event, comment] : event_log_rows(lot.dir.path()))
            logged += event == "socket counter file " + std::string(c.size == 0 ? "empty" : "cut short") +
                                   ", set aside: " + aside
                          ? 1
                          : 0;
        EXPECT_EQ(logged, 1u);

        lot.op.expect("NO, continue last Lot.", 1);  // a new lot
        lot.op.expect("machstat.jnl cannot be written", 1);
        ASSERT_TRUE(lot.run_lot(6));
        EXPECT_TRUE(lot.op.script.empty());
        EXPECT_EQ(lot.op.shown.size(), prompts + 3) << lot.op.shown.back().text;
        EXPECT_EQ(removed_chips(counter_file(lot.m())), lot.m().lot.chips_done + lot.m().lot.chips_failed)
            << "every chip counted into a whole file";
    }
}

}  // namespace
