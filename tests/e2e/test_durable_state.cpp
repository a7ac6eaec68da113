// What a kill leaves on the disk holds the machine's state as the program last acknowledged it:
// every delivery, and the chips seated since, once the minute's autosave has passed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include "DeliveryChecks.h"
#include "EventLogRows.h"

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
    lot.m().Morvel.write_package_file(lot.m().CStdJob->Package());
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
    lot.m().Morvel.write_package_file(lot.m().CStdJob->Package());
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
