// Restarts after a power loss. A lot runs with its file operations recorded; from them every state
// that a power loss may leave is built (FileOpLog), and the program's own start sequence restarts
// each one: every delivery that a completed flush acknowledged is known, no chip is counted twice,
// a chip on the cup is known as the chip in hand, and every file is read whole. A few of the states
// then run on to the lot's end. The lots: one with a Stop (the gantry holding a chip), a Clear and
// an autosave in it; the same with machstat.jnl that cannot be written; one begun from the set-up
// window with machstat.jnl unwritable from the program's start; one whose machstat.jnl fails
// in the middle and comes back, torn once or whole for some chips; one in which neither journal can
// be written for some chips; the second of two lots, the first killed, with the journals failing or
// not at the second's start; one ended by a signal while the gantry carries a chip, and the close
// of its job after the restart; two whose autosave comes while a chip that failed its contact check
// is lifted to be seated again (the lot's first, and a later one through the label station).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "DeliveryChecks.h"
#include "FixedPlace.h"
#include "JournalFaults.h"
#include "PowerLoss.h"
#include "areas/CArray.h"
#include "devices/Cgantry.h"
#include "devices/LotJournal.h"
#include "devices/MachineImage.h"
#include "jobs/JobHelpers.h"
#include "jobs/StatRecords.h"
#include "setup/SetupWindow.h"

namespace {

namespace fs = std::filesystem;
using namespace delivery_checks;

// What the operator is told when the image is not whole and a journal holds its state.
constexpr const char* kLoadedFromJournal = "machstat.img is not whole: the state is loaded as machstat.jn";
// And when a chip was on the gantry's cup.
constexpr const char* kChipInHand = "A Chip was on the Gantry's Cup when the Program ended.";

// Whether the image's bytes are what the load takes as they stand: the items of the deck as it
// stands, and nothing after them or the state a save without a journal leaves there.
bool loads_whole(Machine& m, const std::string& bytes) {
    try {
        const std::optional<machine_image::Header> h = machine_image::read_header(m, bytes, nullptr);
        return h && (h->end == bytes.size() || lot_journal::read_image_end(std::string_view(bytes).substr(h->end)));
    } catch (const RunError&) {
        return false;
    }
}

// The chips in the marker shuttle's cups, marked or not.
int chips_in_cups(const Machine& m) {
    if (!m.shuttle_cups_area) return 0;
    int n = 0;
    for (int16_t cup : {1, 2}) n += m.shuttle_cups_area->Getstatus(cup) != EMPTY ? 1 : 0;
    return n;
}

// A slice of a walk's states as its test is named: the test command finds by these names a walk
// that misses a slice (scripts/check_test_entries.cmake).
std::string slice_name(size_t slice, size_t slices) {
    return "Slice" + std::to_string(slice + 1) + "of" + std::to_string(slices);
}

// The three properties, checked on a restart from a state that a power loss left.
class PowerLossTest : public ::testing::Test {
protected:
    void check_restart(WholeLot& lot, const FileOpLog::State& s, int32_t removed_before, size_t prompts_before,
                       int32_t removed_as_left = -1, bool image_whole = true) {
        SCOPED_TRACE(s.what);
        Machine& m = lot.m();
        const LotCounters& r = m.lot;
        const int32_t delivered = r.chips_done + r.chips_failed;
        // A chip that was on the cup is told, and counts as known; one taken out of a socket was
        // counted out of it.
        const std::optional<lot_journal::ChipInHand>& hand = m.durable_lot.chip_told();
        const int in_hand = hand ? 1 : 0;
        // A chip on the label station or in a shuttle cup, taken on by the restart, came out of a
        // socket too, and so did one in hand that the gantry took up there.
        const int on_station = (m.label_area && m.label_area->Getstatus(1) != EMPTY ? 1 : 0) + chips_in_cups(m);
        const bool hand_from_a_socket = hand && (hand->area >= 17 || hand->area == MARKER_1 || hand->area == MARKER_2);
        const int out_of_a_socket = (hand_from_a_socket ? 1 : 0) + on_station;
        // Read whole: the start sequence loads the image without another message; an image that
        // the power loss cut is told, once, as loaded from the journal that holds its state.
        // The chip told is noted gone at once: a journal that cannot take that note is told then.
        size_t told_from_journal = 0, told_in_hand = 0, told_unwritable = 0;
        for (size_t i = prompts_before; i < lot.op.shown.size(); ++i) {
            const std::string& text = lot.op.shown[i].text;
            if (text.find(kLoadedFromJournal) != std::string::npos) {
                ++told_from_journal;
            } else if (told_in_hand < static_cast<size_t>(in_hand) && text.find(kChipInHand) != std::string::npos) {
                ++told_in_hand;
            } else if (told_in_hand > 0 && told_unwritable == 0 &&
                       text.find("machstat.jnl cannot be written") != std::string::npos) {
                ++told_unwritable;
            } else {
                ADD_FAILURE() << "prompt at the restart: " << text;
            }
        }
        EXPECT_EQ(told_from_journal, image_whole ? 0u : 1u) << "the load from a journal in place of the image told";
        EXPECT_GE(delivered, s.acknowledged) << "an acknowledged delivery not known";
        // (Clear counts a PASS chip it puts on the fail tray as done.)
        EXPECT_EQ(lot.delivered(true) + lot.delivered(false), delivered) << "chips counted and on the outputs";
        const auto d = deck_of(m);
        if (d.not_tested + delivered + d.in_sockets > 0) {
            const int taken = d.input_places - d.not_tested;
            EXPECT_LE(delivered + d.in_sockets + in_hand + on_station, taken) << "a chip counted twice";
            EXPECT_LE(taken - (delivered + d.in_sockets + in_hand + on_station), 0)
                << "a chip taken from the input unknown";
        }
        EXPECT_EQ(counter_file(m).size(), SocketStatRecord::kSize) << "the counter file left empty or cut";
        const int32_t removed = removed_chips(counter_file(m)) - baseline(m, s, removed_before);
        EXPECT_GE(removed, delivered + out_of_a_socket) << "the counter file misses delivered chips";
        EXPECT_LE(removed, delivered + out_of_a_socket) << "the counter file counts a chip twice";
        // The counter file, which others read on the share, never ran ahead of the state the
        // restart takes: it is written after that state is on the disk, never before.
        if (removed_as_left >= 0) {
            EXPECT_LE(removed_as_left - baseline(m, s, removed_before), delivered + out_of_a_socket)
                << "the counter file as the power loss left it counts chips the restart does not know";
        }
        if (const std::string stx = lot.job_status_file(); !stx.empty()) {
            EXPECT_EQ(stx.size(), JobStatRecord::kSize) << "the job status file";
        }
    }

    // Every state the recording leaves is restarted and checked (with walked, those it takes), of
    // this test's slice those whose place among them is the slice's; a few run on to the lot's
    // end, and those whose restart run_on picks.
    void restart_every_state(WholeLot& lot, FileOpLog& log, int32_t removed_before,
                             const std::function<bool(const FileOpLog::State&)>& walked = nullptr,
                             const std::function<bool(Machine&)>& run_on = nullptr) {
        // The slice walked is the one the test's name says.
        if (slices > 1) {
            const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
            ASSERT_TRUE(name.ends_with(slice_name(slice, slices))) << name << " walks " << slice_name(slice, slices);
        }
        const auto began = std::chrono::steady_clock::now();
        std::vector<FileOpLog::State> states = log.states();
        if (walked) std::erase_if(states, [&](const FileOpLog::State& s) { return !walked(s); });
        size_t finished = 0, in_hand = 0, restarted = 0;
        for (size_t i = slice; i < states.size(); i += slices) {
            const FileOpLog::State& s = states[i];
            ++restarted;
            const size_t prompts = lot.op.shown.size();
            const std::map<std::string, std::string> left = log.files_of(s);
            const auto counters = left.find(fs::path(share::native(lot.m(), lot.m().CStdJob->Statistic.socket_file()))
                                                .lexically_relative(lot.dir.path())
                                                .string());
            const int32_t removed_as_left = counters == left.end() ? -1 : removed_chips(counters->second);
            lot.restart([&] { log.lay_out(s, lot.dir.path()); });
            // Judged on the deck as the restart made it.
            const auto image = left.find("machstat.img");
            const bool image_whole = image != left.end() && loads_whole(lot.m(), image->second);
            check_restart(lot, s, removed_before, prompts, removed_as_left, image_whole);
            if (HasFailure()) return;
            in_hand += lot.m().durable_lot.chip_told() ? 1 : 0;
            const int16_t station = lot.m().label_area ? lot.m().label_area->Getstatus(1) : int16_t{EMPTY};
            on_label_station += station != EMPTY ? 1 : 0;
            labelled_on_station += station == PASS ? 1 : 0;
            const int32_t base = baseline(lot.m(), s, removed_before);
            if (i % 97 != 0 && !(run_on && run_on(lot.m()))) continue;
            // On to the end: every chip of the lot delivered once, and counted once. The chips the
            // restart told (the continued lot's load tells none again).
            const int told =
                (lot.m().durable_lot.chip_told() ? 1 : 0) + (lot.m().durable_lot.label_station_told() ? 1 : 0);
            SCOPED_TRACE(s.what + ", run to the end");
            lot.op.expect("NO, continue last Lot.", 2);
            lot.runs = 0;
            ASSERT_TRUE(run_lot_unless_stalled(lot, 6));
            const LotCounters& r = lot.m().lot;
            EXPECT_EQ(lot.delivered(true) + lot.delivered(false), r.chips_done + r.chips_failed);
            // Every chip counted out of its socket once, and delivered (or told as lying nowhere).
            const int32_t removed = removed_chips(counter_file(lot.m())) - base;
            EXPECT_GE(removed, r.chips_done + r.chips_failed);
            EXPECT_LE(removed, r.chips_done + r.chips_failed + told);
            // Every chip taken from the input is on an output, or the one told.
            EXPECT_EQ(taken_from_input(lot.m()), r.chips_done + r.chips_failed + told);
            ++finished;
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        RecordProperty("states", static_cast<int>(restarted));
        std::printf(
            "%zu operations, %zu flushes, %zu states, %zu of them restarted here (%zu run to the end, %zu with a chip "
            "in hand), %.1f s\n",
            log.ops().size(), log.flushes(), states.size(), restarted, finished, in_hand, seconds);
    }
    // The slice of the states this test restarts: every slices-th from the slice-th on.
    size_t slice = 0, slices = 1;

    // The counter file's count before the lot that a restart shows: an earlier lot's when it shows
    // that lot's last state, which it may only until the recorded lot's start is on the disk.
    int32_t baseline(const Machine& m, const FileOpLog::State& s, int32_t removed_before) const {
        const bool earlier = s.point <= earlier_until && m.lot.chips_done + m.lot.chips_failed == earlier_delivered;
        return earlier ? earlier_removed_before : removed_before;
    }
    int32_t earlier_delivered = -1, earlier_removed_before = 0;
    size_t on_label_station = 0;     // restarts that found a chip on the label station
    size_t labelled_on_station = 0;  // of them, a labelled one
    size_t earlier_until = 0;

    // What the program went on from, for a lot whose chip may be saved with several flushes (a
    // journal started anew, the image): the chips counted as the loop's timers run, between two of
    // its steps and never inside a delivery, where only a prompt lets them run. A chip whose
    // delivery is being saved is the chip in flight.
    void acknowledge_between_steps(WholeLot& lot, FileOpLog& log) {
        answered = 0;
        between_steps.interval = 1;
        between_steps.handler = [&] {
            if (!lot.op.is_open()) answered = int64_t{lot.m().lot.chips_done} + lot.m().lot.chips_failed;
        };
        lot.pump.add(between_steps);
        lot.pump.enable(between_steps, true);
        log.acknowledged = [this] { return answered; };
    }
    MachineTimer between_steps;
    int64_t answered = 0;

    // What the program holds durably, for a lot whose chips may be saved by several flushes: the
    // chips counted once a file that a restart takes holds them, at the flush of an append to a
    // journal or of the directory once a journal or the image was renamed into place. Every other
    // flush (a temporary file's, the directory's before a journal is started anew) acknowledges
    // what the last one did.
    void acknowledge_when_held(WholeLot& lot, FileOpLog& log) {
        held = 0;
        const auto carries = [](const std::string& name) {
            return name == "machstat.jnl" || name == "machstat.jn2" || name == "machstat.img";
        };
        log.acknowledged_at = [&lot, &log, carries, this](const FileOpLog::Op& flush) {
            const std::vector<FileOpLog::Op>& ops = log.ops();
            const bool holds = flush.kind == FileOpLog::Op::flush
                                   ? carries(log.name_of(flush.node))
                                   : !ops.empty() && ops.back().kind == FileOpLog::Op::rename && carries(ops.back().to);
            if (holds) held = int64_t{lot.m().lot.chips_done} + lot.m().lot.chips_failed;
            return held;
        };
    }
    int64_t held = 0;

    // A Stop while the gantry holds a chip, Clear, and the rest of the lot, recorded.
    void stop_clear_and_run(WholeLot& lot, FileOpLog& log) {
        log.acknowledged = [&] { return int64_t{lot.m().lot.chips_done} + lot.m().lot.chips_failed; };
        ASSERT_GT(run_until_stop(lot, 75000, true), 0) << "no chip put down after the Stop";
        ASSERT_FALSE(lot.lot_ended());
        lot.op.expect("Clear only when you have Problems", 1);
        lot.m().Frunning.Clear_Click();
        ASSERT_TRUE(lot.run_lot(6));
        log.stop();
    }
};

WholeLot& ready(WholeLot& lot) {
    lot.m().programmers.random.seed(5);
    // The package as the lot has it is on the disk before the recording begins.
    lot.m().package_files.write_package_file(lot.m().CStdJob->Package());
    return lot;
}

// A long walk's states are split among this many tests, each recording the same lot and
// restarting every fourth of its states: the suite's shards run the slices side by side, and
// together they restart every state.
constexpr size_t kWalkSlices = 4;

class PowerLossSliceTest : public PowerLossTest, public ::testing::WithParamInterface<size_t> {
protected:
    PowerLossSliceTest() {
        slice = GetParam();
        slices = kWalkSlices;
    }
};

TEST_P(PowerLossSliceTest, EveryStateAPowerLossMayLeaveRestartsWithEveryAcknowledgedDeliveryKnown) {
    WholeLot lot(short_lot());
    ready(lot);
    const int32_t removed_before = removed_chips(counter_file(lot.m()));
    ASSERT_GE(removed_before, 0);
    FileOpLog log(lot.dir.path());
    stop_clear_and_run(lot, log);
    ASSERT_GT(log.flushes(), 30u);
    restart_every_state(lot, log, removed_before);
}

// The same lot while machstat.jnl cannot be written (a directory stands in its place): the journal
// is kept in machstat.jn2, and every state restarts with the counter file as the image counts.
// Before, each chip's image was saved with the counter file made durable first: a power loss
// between the two left the counter file a chip ahead of the image, and the continued lot counted
// that chip twice.
TEST_P(PowerLossSliceTest, WithTheJournalUnwritableEveryStateRestartsWithTheCounterFileAsTheImageCounts) {
    WholeLot lot(short_lot());
    ready(lot);
    const int32_t removed_before = removed_chips(counter_file(lot.m()));
    ASSERT_GE(removed_before, 0);
    fs::remove_all(lot.dir / "machstat.jnl");
    fs::create_directory(lot.dir / "machstat.jnl");
    lot.op.expect("machstat.jnl cannot be written", 1);
    FileOpLog log(lot.dir.path());
    stop_clear_and_run(lot, log);
    restart_every_state(lot, log, removed_before);
}

// The states a power loss leaves among count operations of the recording from `first` on are
// walked whole, of the others those at every nineteenth operation: the walk stays short where the
// lot runs as every other lot does.
std::function<bool(const FileOpLog::State&)> around(size_t first, size_t count) {
    return [first, count](const FileOpLog::State& s) {
        return (s.point >= first && s.point < first + count) || s.point % 19 == 0;
    };
}

// machstat.jnl cannot be written from the program's start (a directory stands in its place), and
// the counter file holds the counts of the package's earlier lots. The set-up window's Run notes
// the job loaded in it, and the run's start writes the counter file before any journal holds a
// copy of it: every state a power loss may leave restarts with the counter file whole, the earlier
// lots' counts in it. Before, that write was not flushed: a power loss that kept its new name and
// not its bytes left the file empty, and the restart counted on from zero without a word.
TEST_F(PowerLossTest, WithTheJournalUnwritableFromTheStartTheRunsStartKeepsTheEarlierLotsCounts) {
    WholeLot lot(short_lot());
    ready(lot);
    SocketStatRecord earlier;
    for (int socket = 1; socket <= 4; ++socket) {
        earlier.set_counter(socket, ResultClass::Pass, 0, 1000 + socket);
        earlier.set_counter(socket, ResultClass::Program, 0, 20 + socket);
    }
    const fs::path counters = share::native(lot.m(), lot.m().CStdJob->Statistic.socket_file());
    lot.restart([&] {
        fs::remove_all(lot.dir / "machstat.jnl");
        fs::create_directory(lot.dir / "machstat.jnl");
        write_file(counters, std::string(earlier.bytes.begin(), earlier.bytes.end()));
    });
    const int32_t removed_before = removed_chips(counter_file(lot.m()));
    ASSERT_EQ(removed_before, 4 * 1000 + 10 + 4 * 20 + 10);
    // The job's package differs from the one the set-up window last had: the opener stays as it is.
    lot.op.expect("You have loaded a different Package File", 2);
    lot.op.expect("NO, continue last Lot.", 1);  // a new lot
    lot.op.expect("machstat.jnl cannot be written", 1);
    FileOpLog log(lot.dir.path());
    log.acknowledged = [&] { return int64_t{lot.m().lot.chips_done} + lot.m().lot.chips_failed; };
    // The set-up window's Run opens the run window, whose Run starts the lot; Stop after a while.
    bool ran = false;
    lot.m().show_run_window = [&] { ran = run_until_stop(lot, 75000) >= 0; };
    lot.m().core.travel_time_file = lot.m().CStdJob->PGMRSTATUSPATH() + "\\runtime.dta";
    {
        FixedPlace place;
        SetupWindow setup(lot.m());
        setup.place = &place;
        setup.load();
        setup.activate();
        // The programmers as the lot simulates them.
        lot.m().core.programmer_simulation = VB_TRUE;
        setup.SSCommand1_Click(3);
    }
    log.stop();
    ASSERT_TRUE(ran);
    ASSERT_GT(lot.m().lot.chips_done + lot.m().lot.chips_failed, 0);
    EXPECT_TRUE(lot.op.script.empty());
    EXPECT_TRUE(lot.diags.empty()) << lot.diags.front();
    restart_every_state(lot, log, removed_before, around(0, 60));
}

// machstat.jnl fails in the middle of the lot (a record torn that cannot be cut off again) and comes
// back: the state is noted in a journal started anew before the image changes, then the image and
// the counter file follow, and every state restarts with every acknowledged chip and the counter
// file as the image counts. Before, the image was made durable first and the counter file last: a
// power loss between them left the counter file behind, at the last save point or empty.
TEST_F(PowerLossTest, AJournalThatFailsInTheMiddleOfTheLotAndComesBackLeavesEveryChipKnown) {
    WholeLot lot(short_lot());
    ready(lot);
    const int32_t removed_before = removed_chips(counter_file(lot.m()));
    ASSERT_GE(removed_before, 0);
    FileOpLog log(lot.dir.path());
    acknowledge_between_steps(lot, log);
    std::unique_ptr<TornOnce> faults;
    size_t failed_at = SIZE_MAX;
    MachineTimer watch;
    watch.interval = 1;
    watch.handler = [&] {
        if (faults || lot.m().lot.chips_done + lot.m().lot.chips_failed < 10) return;
        faults = std::make_unique<TornOnce>(lot.dir / "machstat.jnl");
        failed_at = log.ops().size();
    };
    lot.pump.add(watch);
    lot.pump.enable(watch, true);
    lot.op.expect("machstat.jnl cannot be written (Disk full)", 1);
    ASSERT_TRUE(lot.run_lot(6));
    lot.pump.remove(watch);
    lot.pump.remove(between_steps);
    log.stop();
    ASSERT_TRUE(faults && faults->torn) << "the journal never failed";
    faults.reset();
    restart_every_state(lot, log, removed_before, around(failed_at, 40));
}

// machstat.jnl fails whole from the lot's eighth chip to its twelfth (its append and its start
// anew): the eighth chip's state goes to machstat.jn2, which first names the image on the disk,
// while machstat.jnl keeps the seventh's after that same image. Every state restarts with every
// chip that a journal or the image held durably. Before, a power loss (or a kill) after
// machstat.jn2 was written and before the new image was in place restarted from machstat.jnl, which
// follows the image on the disk with more records: the eighth chip lay on its tray uncounted.
TEST_F(PowerLossTest, AJournalStartedAnewAfterAFailureWinsOverTheOldOneAndNoHeldChipIsForgotten) {
    WholeLot lot(short_lot());
    ready(lot);
    const int32_t removed_before = removed_chips(counter_file(lot.m()));
    ASSERT_GE(removed_before, 0);
    FileOpLog log(lot.dir.path());
    acknowledge_when_held(lot, log);
    NamedFaults faults({"machstat.jnl"});
    faults.on = false;
    std::vector<size_t> switched;
    MachineTimer watch;
    watch.interval = 1;
    watch.handler = [&] {
        constexpr int32_t kSwitchAt[] = {7, 12};
        const int32_t delivered = lot.m().lot.chips_done + lot.m().lot.chips_failed;
        if (switched.size() == 2 || delivered < kSwitchAt[switched.size()]) return;
        faults.on = !faults.on;
        switched.push_back(log.ops().size());
    };
    lot.pump.add(watch);
    lot.pump.enable(watch, true);
    ASSERT_TRUE(lot.run_lot(6));
    lot.pump.remove(watch);
    log.stop();
    ASSERT_EQ(switched.size(), 2u) << "the journal did not fail and come back";
    bool second_started = false;
    for (const FileOpLog::Op& op : log.ops())
        second_started = second_started || (op.kind == FileOpLog::Op::rename && op.to == "machstat.jn2");
    ASSERT_TRUE(second_started) << "the state never went to machstat.jn2";
    restart_every_state(lot, log, removed_before, around(switched[0], 40));
}

// Neither machstat.jnl nor machstat.jn2 can be written for some chips, at the lot's start and again
// in its middle: each such chip stops the run, its state saved in the image, which carries it
// whole with the job's files; then the journal comes back. Every state restarts with every chip
// the program went on from, and the counter file counts what the image counts. Before, a crash
// between the image and the counter file left the counter file a chip behind, or empty, at ten
// chips in the image.
TEST_P(PowerLossSliceTest, WhenNeitherJournalCanBeWrittenForSomeChipsEveryStateRestartsWithTheCounterFileAsTheImage) {
    WholeLot lot(short_lot());
    ready(lot);
    const int32_t removed_before = removed_chips(counter_file(lot.m()));
    ASSERT_GE(removed_before, 0);
    FileOpLog log(lot.dir.path());
    acknowledge_between_steps(lot, log);
    // From the lot's start to its second chip, and from its eighth to its tenth.
    NamedFaults faults({"machstat.jnl", "machstat.jn2"});
    std::vector<size_t> switched{0};
    MachineTimer watch;
    watch.interval = 1;
    watch.handler = [&] {
        constexpr int32_t kSwitchAt[] = {2, 8, 10};
        const int32_t delivered = lot.m().lot.chips_done + lot.m().lot.chips_failed;
        if (switched.size() == 4 || delivered < kSwitchAt[switched.size() - 1]) return;
        faults.on = !faults.on;
        switched.push_back(log.ops().size());
    };
    lot.pump.add(watch);
    lot.pump.enable(watch, true);
    ASSERT_TRUE(lot.run_lot(12));
    lot.pump.remove(watch);
    lot.pump.remove(between_steps);
    log.stop();
    ASSERT_EQ(switched.size(), 4u) << "the journals did not fail twice and come back";
    size_t told = 0;
    for (const Prompt& p : lot.op.shown)
        told += p.text.find("machstat.jnl and machstat.jn2 cannot be written (Disk full)") != std::string::npos ? 1 : 0;
    EXPECT_EQ(told, 2u) << "told once each time";
    EXPECT_GE(lot.runs, 5) << "each chip without a journal stops the run";
    const auto first = around(switched[0], switched[1] - switched[0] + 30);
    const auto second = around(switched[2], switched[3] - switched[2] + 30);
    restart_every_state(lot, log, removed_before, [&](const FileOpLog::State& s) { return first(s) || second(s); });
}

INSTANTIATE_TEST_SUITE_P(States, PowerLossSliceTest, ::testing::Range<size_t>(0, kWalkSlices),
                         [](const ::testing::TestParamInfo<size_t>& i) { return slice_name(i.param, kWalkSlices); });

// Two lots of the job, the first killed, and the second's start image byte for byte the first's,
// which machstat.jnl still holds with the first lot's chips after it: every state of the second lot
// restarts with its own chips, never the first lot's. The first lot is killed at its tenth chip and
// the second begun while machstat.jnl cannot be written (its journal in machstat.jn2); or the first
// killed before its first autosave and the second begun with the journal writable; or neither
// journal can be written while the second begins (its state at the image's end), the first killed
// at its third or its tenth chip, or at its tenth with machstat.jnl failing through it (its states
// in machstat.jn2). The second is stopped at its eighth chip. Where the second begins with no
// journal, its start on the disk, the image then damaged, brings back nothing of the first lot: no
// journal of the first lot is left to stand in for it. Before, machstat.jnl won every restart of the
// second lot in the first case.
// The first lot's end and how the journals fare, for the second lot.
struct SecondLotCase {
    const char* name;
    const char* what;
    int32_t killed_at;                            // the first lot's chips at its kill
    std::vector<std::string> failing;             // the journals that cannot be written
    bool only_at_start;                           // only while the second lot begins
    std::vector<std::string> first_failing = {};  // those that cannot be written through the first lot
};

void PrintTo(const SecondLotCase& c, std::ostream* out) { *out << c.what; }

const SecondLotCase kSecondLotCases[] = {
    {"JournalFailingThroughTheSecondLot", "machstat.jnl failing through the second lot", 10, {"machstat.jnl"}, false},
    {"FirstKilledBeforeItsFirstAutosave", "the first lot killed before its first autosave", 3, {}, false},
    {"BothFailingAtTheStartFirstKilledAt3",
     "both journals failing at the second lot's start, the first killed at 3",
     3,
     {"machstat.jnl", "machstat.jn2"},
     true},
    {"BothFailingAtTheStartFirstKilledAt10",
     "both journals failing at the second lot's start, the first killed at 10",
     10,
     {"machstat.jnl", "machstat.jn2"},
     true},
    {"BothFailingAtTheStartJournalFailingThroughTheFirst",
     "both journals failing at the second lot's start, machstat.jnl failing through the first",
     10,
     {"machstat.jnl", "machstat.jn2"},
     true,
     {"machstat.jnl"}},
};

class SecondLotPowerLossTest : public PowerLossTest, public ::testing::WithParamInterface<SecondLotCase> {};

TEST_P(SecondLotPowerLossTest, ASecondLotNeverRestartsWithTheFirstLotsChips) {
    const SecondLotCase& c = GetParam();
    SCOPED_TRACE(c.what);
    WholeLot lot(short_lot());
    ready(lot);
    const int32_t first_removed_before = removed_chips(counter_file(lot.m()));
    TempDir kept;
    std::optional<NamedFaults> first_faults;
    if (!c.first_failing.empty()) {
        first_faults.emplace(c.first_failing);
        lot.op.expect("machstat.jnl cannot be written (Disk full)", 1);
    }
    const std::optional<LotCounters> killed = lot.run_until_copied(
        kept.path(), [&] { return lot.m().lot.chips_done + lot.m().lot.chips_failed >= c.killed_at; });
    first_faults.reset();
    ASSERT_TRUE(killed);
    if (!c.first_failing.empty()) {
        // The first lot's states lie in machstat.jn2 alone.
        ASSERT_FALSE(fs::exists(kept / "machstat.jnl"));
        const std::vector<std::string> payloads = journal::records(read_file(kept / "machstat.jn2"));
        const std::vector<lot_journal::Record> records = lot_journal::read_records(payloads);
        const lot_journal::Record* newest = lot_journal::newest_state(records, 0);
        ASSERT_TRUE(newest);
        const std::optional<machine_image::Header> h =
            machine_image::read_header(lot.m(), std::string(newest->body), nullptr);
        ASSERT_TRUE(h);
        ASSERT_EQ(h->counters[1] + h->counters[2], killed->chips_done + killed->chips_failed);
    }
    if (c.killed_at < 10) {
        // No autosave yet: the image on the disk is the lot's start, the journal's first state.
        const std::vector<std::string> payloads = journal::records(read_file(kept / "machstat.jnl"));
        const std::vector<lot_journal::Record> records = lot_journal::read_records(payloads);
        ASSERT_FALSE(records.empty());
        ASSERT_TRUE(records.front().body == read_file(kept / "machstat.img"));
    }
    lot.restart([&] {
        for (const fs::directory_entry& e : fs::directory_iterator(lot.dir.path())) fs::remove_all(e.path());
        fs::copy(kept.path(), lot.dir.path(), fs::copy_options::recursive);
    });
    // A restart before the second lot's start is on the disk shows the first lot as it was killed.
    earlier_delivered = killed->chips_done + killed->chips_failed;
    earlier_removed_before = first_removed_before;
    const int32_t removed_before = removed_chips(counter_file(lot.m()));
    ASSERT_GE(removed_before, 0);
    NamedFaults faults(c.failing);
    FileOpLog log(lot.dir.path());
    if (c.only_at_start)
        acknowledge_when_held(lot, log);
    else
        log.acknowledged = [&] { return int64_t{lot.m().lot.chips_done} + lot.m().lot.chips_failed; };
    lot.op.expect("NO, continue last Lot.", 1);  // a new lot
    if (c.failing.size() == 1) lot.op.expect("machstat.jnl cannot be written (Disk full)", 1);
    // Stopped at its eighth chip, once it has begun; the journals come back once it goes on.
    // The disk as the second lot's start left it, before any journal holds a state again.
    TempDir started;
    bool begun = false;
    MachineTimer stop;
    stop.interval = 1;
    stop.handler = [&] {
        begun = begun || lot.m().lot.chips_done + lot.m().lot.chips_failed == 0;
        if (begun && c.only_at_start && !lot.op.is_open() && faults.on) {
            fs::copy(lot.dir.path(), started.path(), fs::copy_options::recursive);
            faults.on = false;
        }
        if (!begun || lot.m().lot.chips_done + lot.m().lot.chips_failed < 8) return;
        lot.pump.enable(stop, false);
        lot.m().Frunning.SSCommand2_Click();
    };
    lot.pump.add(stop);
    lot.pump.enable(stop, true);
    lot.runs = 1;
    lot.m().Frunning.SSCommand3_Click(lot.picture);
    lot.pump.remove(stop);
    log.stop();
    ASSERT_NE(lot.m().lot.chips_done + lot.m().lot.chips_failed, earlier_delivered);
    EXPECT_EQ(fs::exists(lot.dir / "machstat.jn2"), c.failing.size() == 1);
    // The second lot's start is on the disk once its image is: renamed into place, and the
    // directory flushed.
    const std::vector<FileOpLog::Op>& ops = log.ops();
    bool renamed = false;
    for (earlier_until = 0; earlier_until < ops.size(); ++earlier_until) {
        const FileOpLog::Op& op = ops[earlier_until];
        renamed = renamed || (op.kind == FileOpLog::Op::rename && op.to == "machstat.img");
        if (renamed && op.kind == FileOpLog::Op::flush_dir && op.path == ".") break;
    }
    ASSERT_LT(earlier_until, ops.size());
    restart_every_state(lot, log, removed_before, around(0, 40));
    if (HasFailure()) return;
    if (!c.only_at_start) return;

    // The second lot's start as it lay on the disk, its image then damaged: set aside and told,
    // and nothing of the first lot comes back, neither its counts nor its deck.
    const std::string image = read_file(started / "machstat.img");
    ASSERT_TRUE(loads_whole(lot.m(), image));
    const size_t end = machine_image::read_header(lot.m(), image, nullptr)->end;
    ASSERT_TRUE(lot_journal::read_image_end(std::string_view(image).substr(end))) << "no state at its end";
    lot.op.expect("set aside as machstat.img.damaged", 1);
    lot.restart([&] {
        for (const fs::directory_entry& e : fs::directory_iterator(lot.dir.path())) fs::remove_all(e.path());
        fs::copy(started.path(), lot.dir.path(), fs::copy_options::recursive);
        write_file(lot.dir / "machstat.img", image.substr(0, end / 2));
    });
    EXPECT_TRUE(lot.op.script.empty()) << "the damaged image told: " << lot.op.shown.back().text;
    EXPECT_EQ(lot.m().lot.chips_done + lot.m().lot.chips_failed, 0) << "the first lot's counts";
    EXPECT_EQ(lot.delivered(true) + lot.delivered(false), 0) << "the first lot's deck";
}

INSTANTIATE_TEST_SUITE_P(Ends, SecondLotPowerLossTest, ::testing::ValuesIn(kSecondLotCases),
                         [](const ::testing::TestParamInfo<SecondLotCase>& i) { return std::string(i.param.name); });

// A lot ended by SIGTERM while the gantry carries a chip out of a socket: the orderly end puts the
// chip down, saves the state and keeps the lot. Every state of that end restarts with every chip
// known; and once the restart has come, the job's close by the set-up window's Exit (its quantity
// reached) adds it to the period totals once, whatever a power loss kept of the close.
TEST_F(PowerLossTest, ASignalWithAChipInHandAndTheCloseAfterItLeaveEveryChipKnownAndTheTotalsOnce) {
    LotOptions o = short_lot();
    o.chips = 8;
    WholeLot lot(o);
    ready(lot);
    const int32_t removed_before = removed_chips(counter_file(lot.m()));
    ASSERT_GE(removed_before, 0);
    const DateTime began = lot.clock.now();

    // The signal once the gantry holds a chip out of a socket, in the last chips of the lot.
    FileOpLog log(lot.dir.path());
    log.acknowledged = [&] { return int64_t{lot.m().lot.chips_done} + lot.m().lot.chips_failed; };
    MachineTimer watch;
    watch.interval = 1;
    bool signalled = false;
    watch.handler = [&] {
        const RunState& r = lot.m().run;
        if (signalled || lot.m().lot.chips_done < o.chips - 2 || lot.m().gantry->cup_status(1) == EMPTY ||
            r.from_area < 17 || r.goto_area >= 17)
            return;
        signalled = true;
        lot.m().start_and_shut_down.on_termination_signal(SIGTERM);
    };
    lot.pump.add(watch);
    lot.pump.enable(watch, true);
    // Started as the start window starts it: the end saves the state and keeps the lot.
    lot.m().core.initialised = VB_TRUE;
    ++lot.runs;
    lot.m().Frunning.SSCommand3_Click(lot.picture);
    lot.pump.remove(watch);
    ASSERT_TRUE(signalled);
    ASSERT_TRUE(lot.m().start_and_shut_down.run_requested_shut_down());
    lot.m().start_and_shut_down.end_program();
    log.stop();
    EXPECT_TRUE(!lot.m().gantry || lot.m().gantry->cup_status(1) == EMPTY) << "the chip was not put down";
    restart_every_state(lot, log, removed_before);
    if (HasFailure()) return;

    // The program after the orderly end runs the lot to its quantity; another signal ends it, and
    // the set-up window's Exit after the next start closes the job, with a power loss anywhere in
    // that close: every state restarts as above, and the next Exit leaves the job in the period
    // totals once.
    const FileOpLog::State last = log.states().back();
    lot.restart([&] { log.lay_out(last, lot.dir.path()); });
    lot.op.expect("NO, continue last Lot.", 2);
    lot.runs = 0;
    ASSERT_TRUE(lot.run_lot(6));
    const int32_t passed = lot.m().lot.chips_done;
    lot.m().core.initialised = VB_TRUE;
    lot.m().start_and_shut_down.on_termination_signal(SIGTERM);
    ASSERT_TRUE(lot.m().start_and_shut_down.run_requested_shut_down());
    lot.m().start_and_shut_down.end_program();
    // The next start finds the job as its lot file says: its lot has reached the quantity.
    const auto as_loaded = [](Machine& m) { m.CStdJob->ReadActJobFile(); };
    lot.restart([] {}, as_loaded);
    const std::string device = lot.m().CStdJob->Pexo_DevCode().substr(0, 6);
    const std::string statistics = lot.m().CStdJob->PGMRSTATUSPATH();
    const auto period_passed = [&] {
        std::vector<int32_t> out;
        for (const std::string& ending : jobs::period_endings(began)) {
            const std::string bytes = read_file(share::native(lot.m(), statistics + "\\" + device + "." + ending));
            JobStatRecord t;
            if (bytes.size() == JobStatRecord::kSize) std::copy(bytes.begin(), bytes.end(), t.bytes.begin());
            int32_t n = 0;
            for (int socket = 1; socket <= 4; ++socket) n += t.counter(socket, ResultClass::Pass, 0);
            out.push_back(n);
        }
        return out;
    };
    // The programmers here are simulated in the program, which reports no results: the job status
    // file is given the lot's passes as the programmers' reports would give them.
    ::CStdJob& job = *lot.m().CStdJob;
    for (int32_t chip = 0; chip < passed; ++chip) {
        job.Statistic.set_response(0, 1);
        job.Statistic.set_response(1, 1);
        job.Statistic.UpdateJobStatistic(1, 1);
    }
    lot.m().Morvel.save_machine_image();
    const std::vector<int32_t> before_close = period_passed();
    FixedPlace place;
    const auto exit_setup_window = [&] {
        SetupWindow setup(lot.m());
        setup.place = &place;
        setup.load();
        setup.activate();
        setup.SSCommand1_Click(0);  // Exit: no question, the quantity is reached
        EXPECT_TRUE(setup.unload_requested);
    };
    const int32_t close_removed_before = removed_chips(counter_file(lot.m()));
    FileOpLog close(lot.dir.path());
    close.acknowledged = [&] { return int64_t{passed}; };
    exit_setup_window();
    close.stop();
    std::vector<int32_t> closed = before_close;
    for (int32_t& n : closed) n += passed;
    EXPECT_EQ(period_passed(), closed) << "the Exit closed the job into the totals";
    lot.runs = 1;  // the lot has run: its end is known by its counts
    for (const FileOpLog::State& s : close.states()) {
        SCOPED_TRACE(s.what);
        const size_t prompts = lot.op.shown.size();
        lot.restart([&] { close.lay_out(s, lot.dir.path()); }, as_loaded);
        EXPECT_EQ(lot.op.shown.size(), prompts) << lot.op.shown.back().text;
        EXPECT_EQ(removed_chips(counter_file(lot.m())), close_removed_before);
        exit_setup_window();
        EXPECT_EQ(period_passed(), closed) << "the job not in the period totals once";
        if (HasFailure()) return;
    }
}

// Which chip lifted to be seated again the autosave comes for, and when.
struct LiftedChip {
    const char* name;
    bool label_station;  // the lot runs through the deck's label station, marking on
    int ordinal;         // the lot's first reseat, or a later one
    bool late;           // once the gantry is over the socket again, not as the chip is lifted
};

void PrintTo(const LiftedChip& c, std::ostream* out) { *out << c.name; }

class LiftedChipPowerLossTest : public PowerLossTest, public ::testing::WithParamInterface<LiftedChip> {};

// A lot in which chips fail their contact check: the gantry lifts such a chip out of its socket to
// seat it again and, by design, does not tell the programmer interface that it left; the minute's
// autosave comes while it is lifted: the lot's first, as the chip is lifted; a later one in a lot
// through the label station, once the gantry is over the socket again, after the run's display
// has drawn the socket with the contact fail the programmer interface still holds. Every state a
// power loss may leave restarts with the chip in one place: in its socket, or told as on the cup
// (the image's socket empty), counted out of that socket once, as a contact fail of that socket;
// and the first states whose restart told it run on to the lot's end, where every chip taken from
// the input is on an output or was told. Before, the autosave's record held the chip on the cup
// while its image kept it in the socket with its contact fail (for the later reseat, even after
// the last issue's mend): the restart told it and kept it both, and the continued lot seated it
// again, programmed it and counted it.
TEST_P(LiftedChipPowerLossTest, AChipLiftedToBeSeatedAgainIsInOnePlaceInEveryState) {
    const LiftedChip c = GetParam();
    LotOptions o = c.label_station ? label_station_lot() : short_lot();
    // Chips fail often enough for the label station's short lot to seat a second one again.
    if (c.label_station) o.pass_percent = 60;
    WholeLot lot(o);
    if (c.label_station) label_station_in_settings(lot.dir.path());
    ready(lot);
    const int32_t removed_before = removed_chips(counter_file(lot.m()));
    ASSERT_GE(removed_before, 0);
    FileOpLog log(lot.dir.path());
    log.acknowledged = [&] { return int64_t{lot.m().lot.chips_done} + lot.m().lot.chips_failed; };
    size_t lifted_at = SIZE_MAX;
    int lifts = 0;
    bool was_lifted = false;
    SocketCounts at_lift;  // the counter file while the chip is lifted, as the journal holds it
    MachineTimer watch;
    watch.interval = 1;
    watch.handler = [&] {
        const bool lifted = lifted_to_be_seated_again(lot.m());
        lifts += lifted && !was_lifted ? 1 : 0;
        was_lifted = lifted;
        if (lifted_at != SIZE_MAX || !lifted || lifts != c.ordinal) return;
        if (c.late && lot.m().gantry->place_state() < Cgantry::PlaceState::PlaceReady) return;
        lifted_at = log.ops().size();
        at_lift = socket_counts(counter_file(lot.m()));
        lot.m().durable_lot.autosave();
    };
    lot.pump.add(watch);
    lot.pump.enable(watch, true);
    ASSERT_TRUE(lot.run_lot(6));
    lot.pump.remove(watch);
    log.stop();
    ASSERT_NE(lifted_at, SIZE_MAX) << "the lot seated " << lifts << " chips again, not " << c.ordinal;
    size_t told = 0;
    const auto lifted_chip_told = [&](Machine& m) {
        const std::optional<lot_journal::ChipInHand>& hand = m.durable_lot.chip_told();
        if (!hand || !areas::is_site(hand->area)) return false;
        EXPECT_EQ(m.sites[static_cast<size_t>(hand->area)]->Getstatus(hand->position), EMPTY)
            << "the chip told kept in its socket";
        if (hand->status != NOT_TESTED) return false;
        // Not programmed: the chip lifted to be seated again, counted out of the socket it left.
        const SocketCounts out_of_its_socket{{{areas::programmer_of(hand->area), hand->position}, 1}};
        EXPECT_EQ(counted_since(at_lift, socket_counts(counter_file(m))), out_of_its_socket)
            << "the restart's contact fail, socket by socket";
        return ++told <= 3;
    };
    restart_every_state(lot, log, removed_before, around(lifted_at - std::min<size_t>(lifted_at, 20), 60),
                        lifted_chip_told);
    EXPECT_GT(told, 0u) << "no restart found the chip lifted to be seated again";
}

INSTANTIATE_TEST_SUITE_P(Reseats, LiftedChipPowerLossTest,
                         ::testing::Values(LiftedChip{"FirstAsItIsLifted", false, 1, false},
                                           LiftedChip{"LaterWithTheLabelStationOverItsSocketAgain", true, 2, true}),
                         [](const ::testing::TestParamInfo<LiftedChip>& i) { return std::string(i.param.name); });

// How the journals fare while a lot runs through the label station.
enum class Journals { whole, primary_unwritable, neither_for_some_chips };

std::string journals_name(Journals j) {
    switch (j) {
        case Journals::whole: return "JournalWhole";
        case Journals::primary_unwritable: return "PrimaryJournalUnwritable";
        case Journals::neither_for_some_chips: break;
    }
    return "NeitherJournalForSomeChips";
}

// The journals, and the slice of the walk's states (of slices) that a test restarts.
struct LabelStationWalk {
    Journals journals;
    size_t slice = 0, slices = 1;
};

std::string walk_name(const LabelStationWalk& w) {
    return journals_name(w.journals) + (w.slices > 1 ? "_" + slice_name(w.slice, w.slices) : "");
}

void PrintTo(const LabelStationWalk& w, std::ostream* out) { *out << walk_name(w); }

// The walks of some hundred states in slices; the one of a hundred whole.
std::vector<LabelStationWalk> label_station_walks() {
    std::vector<LabelStationWalk> walks;
    for (Journals j : {Journals::whole, Journals::primary_unwritable})
        for (size_t slice = 0; slice < kWalkSlices; ++slice) walks.push_back({j, slice, kWalkSlices});
    walks.push_back({Journals::neither_for_some_chips});
    return walks;
}

class LabelStationPowerLossTest : public PowerLossTest, public ::testing::WithParamInterface<LabelStationWalk> {
protected:
    LabelStationPowerLossTest() {
        slice = GetParam().slice;
        slices = GetParam().slices;
    }
};

// A lot through the deck's label station, marking on: every passed chip is set down there, labelled
// and taken on to its output. Every state a power loss may leave restarts with each chip known,
// the one on the label station on it as the state holds it (some waiting for their label, some
// labelled), and some run on to the lot's end; each slice of the states finds both;
// so with machstat.jnl that cannot be written (the journal kept in machstat.jn2), and while neither
// journal can be written for some chips (the image carries the state). Before, neither the image
// nor the journal held the label station: a chip there was in no place once a record after its
// put-down was the newest, and the continued lot ended with one chip fewer on the trays than the
// counter file had taken out of the sockets.
TEST_P(LabelStationPowerLossTest, EveryStateRestartsWithTheChipOnTheLabelStation) {
    WholeLot lot(label_station_lot());
    label_station_in_settings(lot.dir.path());
    ready(lot);
    ASSERT_TRUE(lot.m().setup.cached_options.ink_marker_on);
    const int32_t removed_before = removed_chips(counter_file(lot.m()));
    ASSERT_GE(removed_before, 0);
    if (GetParam().journals == Journals::primary_unwritable) {
        fs::remove_all(lot.dir / "machstat.jnl");
        fs::create_directory(lot.dir / "machstat.jnl");
        lot.op.expect("machstat.jnl cannot be written", 1);
    }
    FileOpLog log(lot.dir.path());
    std::unique_ptr<NamedFaults> faults;
    std::vector<size_t> switched;
    MachineTimer watch;
    if (GetParam().journals == Journals::neither_for_some_chips) {
        // From the third chip to the sixth.
        acknowledge_between_steps(lot, log);
        faults = std::make_unique<NamedFaults>(std::vector<std::string>{"machstat.jnl", "machstat.jn2"});
        faults->on = false;
        watch.interval = 1;
        watch.handler = [&] {
            const int32_t delivered = lot.m().lot.chips_done + lot.m().lot.chips_failed;
            if (switched.size() == 2 || delivered < (switched.empty() ? 2 : 5)) return;
            faults->on = !faults->on;
            switched.push_back(log.ops().size());
        };
        lot.pump.add(watch);
        lot.pump.enable(watch, true);
    } else {
        log.acknowledged = [&] { return int64_t{lot.m().lot.chips_done} + lot.m().lot.chips_failed; };
    }
    ASSERT_TRUE(lot.run_lot(40));
    if (faults) {
        lot.pump.remove(watch);
        lot.pump.remove(between_steps);
        faults.reset();
        ASSERT_EQ(switched.size(), 2u) << "the journals did not fail and come back";
    }
    log.stop();
    if (switched.empty()) {
        restart_every_state(lot, log, removed_before);
    } else {
        const auto failing = around(switched[0], switched[1] - switched[0] + 30);
        restart_every_state(lot, log, removed_before, failing);
    }
    // Both taken on: a chip waiting for its label, and one labelled.
    EXPECT_GT(labelled_on_station, 0u) << "no restart found a labelled chip on the label station";
    EXPECT_GT(on_label_station, labelled_on_station) << "no restart found a chip waiting for its label";
    if (HasFailure() || slice != 0) return;

    // (Of the first slice.) A state whose restart finds the chip on the station still waiting for
    // its label, the lot continued with marking off in its package: the chip goes on unlabelled, as the lot's other
    // chips do, and the lot ends with every chip on an output. Where the restart had no such
    // chip, none could wait there for a label that never comes.
    for (const FileOpLog::State& s : log.states()) {
        lot.restart([&] {
            log.lay_out(s, lot.dir.path());
            set_package_marking(lot.dir / "package" / "044PLCC.txt", false);
        });
        if (lot.m().label_area->Getstatus(1) != NOT_TESTED) continue;
        SCOPED_TRACE(s.what + ", marking off, run to the end");
        ASSERT_FALSE(lot.m().setup.cached_options.ink_marker_on);
        lot.op.expect("NO, continue last Lot.", 2);
        lot.runs = 0;
        // A lot that has not ended after hours of machine time waits for that label: Stop.
        MachineTimer stalled;
        stalled.interval = 4 * 3600 * 1000;
        stalled.handler = [&] {
            for (int i = 0; i < 7; ++i) lot.m().Frunning.SSCommand2_Click();
        };
        lot.pump.add(stalled);
        lot.pump.enable(stalled, true);
        const bool ended = lot.run_lot(6);
        lot.pump.remove(stalled);
        ASSERT_TRUE(ended) << "the lot did not end: the chip on the label station waits for its label";
        const LotCounters& r = lot.m().lot;
        EXPECT_EQ(lot.delivered(true) + lot.delivered(false), r.chips_done + r.chips_failed);
        EXPECT_EQ(removed_chips(counter_file(lot.m())) - removed_before, r.chips_done + r.chips_failed);
        return;
    }
    ADD_FAILURE() << "no restart found a chip on the label station waiting for its label";
}

INSTANTIATE_TEST_SUITE_P(Journals, LabelStationPowerLossTest, ::testing::ValuesIn(label_station_walks()),
                         [](const ::testing::TestParamInfo<LabelStationWalk>& i) { return walk_name(i.param); });

// A lot through the marker shuttle, the serial laser marking on: every passed chip is set down in a
// shuttle cup, marked there and taken out to its output by the gantry. Every state a power loss may
// leave restarts with each chip in one place, those in the cups as the state holds them, marked or
// not; the lot continued from the first states of each combination of cups the restarts find (a
// chip in either cup or in both) ends with every chip on an output, counted once. Before, a restart
// that found a marked chip alone in a cup, the other empty, never moved again: the shuttle stood at
// neither of its get-chip positions, the gantry waited for ever to set its next chip down in the
// empty cup, and the marked chip was never taken out.
TEST_F(PowerLossTest, EveryStateOfAMarkerShuttleLotRestartsWithTheChipsInTheCupsAndGoesOnToItsEnd) {
    WholeLot lot(marker_shuttle_lot());
    marker_shuttle_in_settings(lot.dir.path());
    ready(lot);
    ASSERT_TRUE(lot.m().setup.cached_options.laser_marking_on);
    const int32_t removed_before = removed_chips(counter_file(lot.m()));
    ASSERT_GE(removed_before, 0);
    FileOpLog log(lot.dir.path());
    log.acknowledged = [&] { return int64_t{lot.m().lot.chips_done} + lot.m().lot.chips_failed; };
    ASSERT_TRUE(lot.run_lot(6));
    log.stop();
    using Cups = std::pair<int16_t, int16_t>;
    std::map<Cups, int> found;
    restart_every_state(lot, log, removed_before, nullptr, [&](const Machine& m) {
        const Cups cups{m.shuttle_cups_area->Getstatus(1), m.shuttle_cups_area->Getstatus(2)};
        // A marked chip alone in a cup: the first few; of every other combination the first.
        const bool lone_marked = cups == Cups{EMPTY, PASS} || cups == Cups{PASS, EMPTY};
        return ++found[cups] <= (lone_marked ? 3 : 1);
    });
    if (HasFailure()) return;
    for (const Cups& cups : {Cups{EMPTY, NOT_TESTED}, Cups{EMPTY, PASS}, Cups{PASS, EMPTY}, Cups{NOT_TESTED, PASS},
                             Cups{PASS, NOT_TESTED}})
        EXPECT_GT(found[cups], 0) << "no restart found cup 1 " << cups.first << ", cup 2 " << cups.second;
    for (const auto& [cups, n] : found) std::printf("cups %d, %d: %d states\n", cups.first, cups.second, n);
}

}  // namespace
