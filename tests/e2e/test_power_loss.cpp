// Restarts after a power loss. A lot runs with its file operations recorded; from them every state
// that a power loss may leave is built (FileOpLog), and the program's own start sequence restarts
// each one: every delivery that a completed flush acknowledged is known, no chip is counted twice,
// a chip on the cup is known as the chip in hand, and every file is read whole. A few of the states
// then run on to the lot's end. The lots: one with a Stop (the gantry holding a chip), a Clear and
// an autosave in it; the same with machstat.jnl that cannot be written; one ended by a signal while
// the gantry carries a chip, and the close of its job after the restart.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "DeliveryChecks.h"
#include "FixedPlace.h"
#include "PowerLoss.h"
#include "jobs/JobHelpers.h"
#include "jobs/StatRecords.h"
#include "setup/SetupWindow.h"

namespace {

namespace fs = std::filesystem;
using namespace delivery_checks;

// The three properties, checked on a restart from a state that a power loss left.
class PowerLossTest : public ::testing::Test {
protected:
    void check_restart(WholeLot& lot, const FileOpLog::State& s, int32_t removed_before, size_t prompts_before) {
        SCOPED_TRACE(s.what);
        Machine& m = lot.m();
        const LotCounters& r = m.lot;
        const int32_t delivered = r.chips_done + r.chips_failed;
        // A chip that was on the cup is told, and counts as known; one taken out of a socket was
        // counted out of it.
        const std::optional<lot_journal::ChipInHand>& hand = m.durable_lot.chip_told();
        const int in_hand = hand ? 1 : 0;
        const int out_of_a_socket = hand && hand->area >= 17 ? 1 : 0;
        // Read whole: the start sequence loads the image without another message.
        for (size_t i = prompts_before + static_cast<size_t>(in_hand); i < lot.op.shown.size(); ++i)
            ADD_FAILURE() << "prompt at the restart: " << lot.op.shown[i].text;
        EXPECT_GE(delivered, s.acknowledged) << "an acknowledged delivery not known";
        // (Clear counts a PASS chip it puts on the fail tray as done.)
        EXPECT_EQ(lot.delivered(true) + lot.delivered(false), delivered) << "chips counted and on the outputs";
        const auto d = deck_of(m);
        if (d.not_tested + delivered + d.in_sockets > 0) {
            const int taken = d.input_places - d.not_tested;
            EXPECT_LE(delivered + d.in_sockets + in_hand, taken) << "a chip counted twice";
            EXPECT_LE(taken - (delivered + d.in_sockets + in_hand), 0) << "a chip taken from the input unknown";
        }
        const int32_t removed = removed_chips(counter_file(m)) - removed_before;
        EXPECT_GE(removed, delivered + out_of_a_socket) << "the counter file misses delivered chips";
        EXPECT_LE(removed, delivered + out_of_a_socket) << "the counter file counts a chip twice";
        if (const std::string stx = lot.job_status_file(); !stx.empty()) {
            EXPECT_EQ(stx.size(), JobStatRecord::kSize) << "the job status file";
        }
    }

    // Every state the recording leaves is restarted and checked; a few run on to the lot's end.
    void restart_every_state(WholeLot& lot, FileOpLog& log, int32_t removed_before) {
        const auto began = std::chrono::steady_clock::now();
        const std::vector<FileOpLog::State> states = log.states();
        size_t finished = 0, in_hand = 0;
        for (size_t i = 0; i < states.size(); ++i) {
            const FileOpLog::State& s = states[i];
            const size_t prompts = lot.op.shown.size();
            lot.restart([&] { log.lay_out(s, lot.dir.path()); });
            check_restart(lot, s, removed_before, prompts);
            if (HasFailure()) return;
            in_hand += lot.m().durable_lot.chip_told() ? 1 : 0;
            if (i % 97 != 0) continue;
            // On to the end: every chip of the lot delivered once, and counted once.
            SCOPED_TRACE(s.what + ", run to the end");
            lot.op.expect("NO, continue last Lot.", 2);
            lot.runs = 0;
            ASSERT_TRUE(lot.run_lot(6));
            const LotCounters& r = lot.m().lot;
            const int told = lot.m().durable_lot.chip_told() ? 1 : 0;
            EXPECT_EQ(lot.delivered(true) + lot.delivered(false), r.chips_done + r.chips_failed);
            // Every chip counted out of its socket once, and delivered (or told as lying nowhere).
            const int32_t removed = removed_chips(counter_file(lot.m())) - removed_before;
            EXPECT_GE(removed, r.chips_done + r.chips_failed);
            EXPECT_LE(removed, r.chips_done + r.chips_failed + told);
            ++finished;
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        RecordProperty("states", static_cast<int>(states.size()));
        std::printf("%zu operations, %zu flushes, %zu states (%zu run to the end, %zu with a chip in hand), %.1f s\n",
                    log.ops().size(), log.flushes(), states.size(), finished, in_hand, seconds);
    }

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
    lot.m().Morvel.write_package_file(lot.m().CStdJob->Package());
    return lot;
}

TEST_F(PowerLossTest, EveryStateAPowerLossMayLeaveRestartsWithEveryAcknowledgedDeliveryKnown) {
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
TEST_F(PowerLossTest, WithTheJournalUnwritableEveryStateRestartsWithTheCounterFileAsTheImageCounts) {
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
        lot.m().Morvel.on_termination_signal(SIGTERM);
    };
    lot.pump.add(watch);
    lot.pump.enable(watch, true);
    // Started as the start window starts it: the end saves the state and keeps the lot.
    lot.m().core.initialised = VB_TRUE;
    ++lot.runs;
    lot.m().Frunning.SSCommand3_Click(lot.picture);
    lot.pump.remove(watch);
    ASSERT_TRUE(signalled);
    ASSERT_TRUE(lot.m().Morvel.run_requested_shut_down());
    lot.m().Morvel.end_program();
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
    lot.m().Morvel.on_termination_signal(SIGTERM);
    ASSERT_TRUE(lot.m().Morvel.run_requested_shut_down());
    lot.m().Morvel.end_program();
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

}  // namespace
