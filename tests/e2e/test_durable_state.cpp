// What a kill leaves on the disk holds the machine's state as the program last acknowledged it:
// every delivery, and the chips seated since, once the minute's autosave has passed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "DeliveryChecks.h"
#include "EventLogRows.h"
#include "FileFaults.h"

namespace {

namespace fs = std::filesystem;
using namespace delivery_checks;

// The program restarts on the directory as kept.
void restart_from(WholeLot& lot, const fs::path& kept) {
    lot.restart([&] {
        for (const fs::directory_entry& e : fs::directory_iterator(lot.dir.path())) fs::remove_all(e.path());
        fs::copy(kept, lot.dir.path(), fs::copy_options::recursive);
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
