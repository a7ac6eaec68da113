// Restarts after a power loss. A lot with a Stop (the gantry holding a chip), a Clear and an
// autosave in it runs with its file operations recorded; from them every state that a power loss
// may leave is built (FileOpLog), and the program's own start sequence restarts each one: every
// delivery that a completed flush acknowledged is known, no chip is counted twice and every file
// is read whole. A few of the states then run on to the lot's end.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "DeliveryChecks.h"
#include "PowerLoss.h"

namespace {

using namespace delivery_checks;

// The three properties, checked on a restart from a state that a power loss left.
class PowerLossTest : public ::testing::Test {
protected:
    void check_restart(WholeLot& lot, const FileOpLog::State& s, int32_t removed_before, size_t prompts_before) {
        SCOPED_TRACE(s.what);
        Machine& m = lot.m();
        const LotCounters& r = m.lot;
        const int32_t delivered = r.chips_done + r.chips_failed;
        // Read whole: the start sequence loads the image without a message.
        for (size_t i = prompts_before; i < lot.op.shown.size(); ++i)
            ADD_FAILURE() << "prompt at the restart: " << lot.op.shown[i].text;
        EXPECT_GE(delivered, s.acknowledged) << "an acknowledged delivery not known";
        // (Clear counts a PASS chip it puts on the fail tray as done.)
        EXPECT_EQ(lot.delivered(true) + lot.delivered(false), delivered) << "chips counted and on the outputs";
        const auto d = deck_of(m);
        if (d.not_tested + delivered + d.in_sockets > 0) {
            const int taken = d.input_places - d.not_tested;
            EXPECT_LE(delivered + d.in_sockets, taken) << "a chip counted twice";
            EXPECT_LE(taken - (delivered + d.in_sockets), 0) << "a chip taken from the input unknown";
        }
        const int32_t removed = removed_chips(counter_file(m)) - removed_before;
        EXPECT_GE(removed, delivered) << "the counter file misses delivered chips";
        EXPECT_LE(removed, delivered) << "the counter file counts a chip twice";
        if (const std::string stx = lot.job_status_file(); !stx.empty()) {
            EXPECT_EQ(stx.size(), JobStatRecord::kSize) << "the job status file";
        }
    }
};

TEST_F(PowerLossTest, EveryStateAPowerLossMayLeaveRestartsWithEveryAcknowledgedDeliveryKnown) {
    const auto began = std::chrono::steady_clock::now();
    WholeLot lot(short_lot());
    lot.m().programmers.random.seed(5);
    // The package as the lot has it is on the disk before the recording begins.
    lot.m().Morvel.write_package_file(lot.m().CStdJob->Package());
    const int32_t removed_before = removed_chips(counter_file(lot.m()));
    ASSERT_GE(removed_before, 0);

    FileOpLog log(lot.dir.path());
    log.acknowledged = [&] { return int64_t{lot.m().lot.chips_done} + lot.m().lot.chips_failed; };
    // A Stop while the gantry holds a chip, Clear, and the rest of the lot.
    ASSERT_GT(run_until_stop(lot, 75000, true), 0) << "no chip put down after the Stop";
    ASSERT_FALSE(lot.lot_ended());
    lot.op.expect("Clear only when you have Problems", 1);
    lot.m().Frunning.Clear_Click();
    ASSERT_TRUE(lot.run_lot(6));
    log.stop();
    const int32_t lot_delivered = lot.m().lot.chips_done + lot.m().lot.chips_failed;

    const std::vector<FileOpLog::State> states = log.states();
    ASSERT_GT(log.flushes(), 30u);
    // Every state is restarted and checked; a few run on to the lot's end.
    size_t finished = 0;
    for (size_t i = 0; i < states.size(); ++i) {
        const FileOpLog::State& s = states[i];
        const size_t prompts = lot.op.shown.size();
        lot.restart([&] { log.lay_out(s, lot.dir.path()); });
        check_restart(lot, s, removed_before, prompts);
        if (HasFailure()) return;
        if (i % 97 != 0) continue;
        // On to the end: every chip of the lot delivered once, and counted once.
        SCOPED_TRACE(s.what + ", run to the end");
        lot.op.expect("NO, continue last Lot.", 2);
        lot.runs = 0;
        ASSERT_TRUE(lot.run_lot(6));
        const LotCounters& r = lot.m().lot;
        EXPECT_EQ(lot.delivered(true) + lot.delivered(false), r.chips_done + r.chips_failed);
        // Every chip counted out of its socket once, and delivered.
        const int32_t removed = removed_chips(counter_file(lot.m())) - removed_before;
        EXPECT_GE(removed, r.chips_done + r.chips_failed);
        EXPECT_LE(removed, r.chips_done + r.chips_failed);
        ++finished;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    RecordProperty("states", static_cast<int>(states.size()));
    std::printf("%zu operations, %zu flushes, %zu states (%zu run to the end), %d chips, %.1f s\n", log.ops().size(),
                log.flushes(), states.size(), finished, lot_delivered, seconds);
}

}  // namespace
