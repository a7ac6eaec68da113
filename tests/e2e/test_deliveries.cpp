// Every delivery reaches the journal beside the image before it counts as done, however it
// happens, and the journal names the job's files by their own names.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "DeliveryChecks.h"

namespace {

namespace fs = std::filesystem;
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

// The journal names the counter file by the job's own name: a program directory that is moved,
// or restored from a copy, brings its counters back where it now stands, and never writes to the
// place it came from.
TEST(JournalNamesTest, AMovedProgramDirectoryRestoresItsCountersWhereItNowStands) {
    WholeLot first(short_lot());
    first.m().programmers.random.seed(3);
    run_until_stop(first, 40000);
    const std::string counters = counter_file(first.m());
    ASSERT_GT(removed_chips(counters), 0);
    const fs::path first_counters = share::native(first.m(), first.m().CStdJob->Statistic.socket_file());
    const fs::path in_directory = first_counters.lexically_relative(first.dir.path());
    ASSERT_FALSE(in_directory.empty());

    WholeLot moved(short_lot());
    moved.restart([&] {
        for (const fs::directory_entry& e : fs::directory_iterator(moved.dir.path())) fs::remove_all(e.path());
        fs::copy(first.dir.path(), moved.dir.path(), fs::copy_options::recursive);
        // The copy's counter file as a power loss may leave it; the first place's as it now is.
        write_file(moved.dir.path() / in_directory, "");
        write_file(first_counters, "first place");
    });
    EXPECT_TRUE(counter_file(moved.m()) == counters)
        << "the copy's counter file holds " << counter_file(moved.m()).size() << " bytes";
    EXPECT_EQ(read_file(first_counters), "first place");
    EXPECT_EQ(moved.m().run.chips_done, first.m().run.chips_done);
}

}  // namespace
