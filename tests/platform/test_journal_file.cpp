#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TempFiles.h"
#include "platform/JournalFile.h"

namespace {

using Records = std::vector<std::string>;

// A journal cut at any byte, as a kill during a write leaves it, gives the records written
// whole before the cut and never a part of the one it cut; a damaged byte ends the reading.
TEST(JournalFileTest, ACutOrDamagedRecordIsIgnoredWithEverythingAfterIt) {
    TempDir dir;
    JournalFile journal(dir / "machstat.jnl");
    ASSERT_EQ(journal.restart("image one"), 0);
    ASSERT_EQ(journal.append("state 1"), 0);
    ASSERT_EQ(journal.append(std::string(300, 'x')), 0);
    EXPECT_EQ(journal.read(), (Records{"image one", "state 1", std::string(300, 'x')}));

    const std::string whole = read_file(dir / "machstat.jnl");
    const size_t first = journal::frame("image one").size();
    const size_t second = first + journal::frame("state 1").size();
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        const Records got = journal::records(std::string_view(whole).substr(0, cut));
        const size_t expected = cut >= second ? 2 : cut >= first ? 1 : 0;
        ASSERT_EQ(got.size(), expected);
    }
    std::string damaged = whole;
    damaged[first + 14] ^= 0x01;
    EXPECT_EQ(journal::records(damaged), (Records{"image one"}));
}

TEST(JournalFileTest, ARestartLeavesOnlyItsFirstRecordAndAMissingFileHasNone) {
    TempDir dir;
    EXPECT_TRUE(JournalFile(dir / "none.jnl").read().empty());
    JournalFile journal(dir / "machstat.jnl");
    ASSERT_EQ(journal.restart("image one"), 0);
    ASSERT_EQ(journal.append("state 1"), 0);
    ASSERT_EQ(journal.restart("image two"), 0);
    ASSERT_EQ(journal.append("state 2"), 0);
    EXPECT_EQ(journal.read(), (Records{"image two", "state 2"}));
}

}  // namespace
