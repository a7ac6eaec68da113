// Every delivery reaches the journal beside the image before it counts as done, however it
// happens.
#include <gtest/gtest.h>

#include <string>

#include "DeliveryChecks.h"

namespace {

using namespace delivery_checks;

// Stop with chips in the sockets, Clear, and a crash before anything else is saved: the restart
// finds the chips Clear delivered counted and on the fail tray, and their sockets empty.
TEST(DeliveriesTest, ACrashRightAfterClearKnowsEveryChipClearDelivered) {
    WholeLot lot(short_lot());
    lot.m().programmers.random.seed(11);
    run_until_stop(lot, 40000);
    ASSERT_FALSE(lot.lot_ended());
    ASSERT_GT(deck_of(lot.m()).in_sockets, 0) << "chips in the sockets at the Stop";
    lot.op.expect("Clear only when you have Problems", 1);
    lot.m().Frunning.Clear_Click();
    const RunState after_clear = lot.m().run;
    ASSERT_EQ(deck_of(lot.m()).in_sockets, 0);

    lot.restart();
    const RunState& r = lot.m().run;
    EXPECT_EQ(r.chips_done, after_clear.chips_done);
    EXPECT_EQ(r.chips_failed, after_clear.chips_failed);
    EXPECT_EQ(deck_of(lot.m()).in_sockets, 0) << "sockets that hold chips already delivered";
    // Clear counts a PASS chip it puts on the fail tray as done.
    EXPECT_EQ(lot.delivered(true) + lot.delivered(false), r.chips_done + r.chips_failed);
    EXPECT_EQ(removed_chips(counter_file(lot.m())), r.chips_done + r.chips_failed);
}

}  // namespace
