#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "FileFaults.h"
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

// A record whose write or flush failed may not be whole in the file; when it could not be cut
// off again, a record appended after it would never be read. So every append after it fails
// until a restart makes the file whole, and every append that succeeds is read back. Before, the
// journal was opened again at its torn end and later appends reported success.
TEST(JournalFileTest, NothingIsAppendedAfterARecordThatMayNotBeWhole) {
    struct Case {
        const char* what;
        int write, truncate, flush;
        size_t written;
        bool refuses;  // appends fail until the restart
    };
    const Case cases[] = {
        {"a write that fails and is cut off", ENOSPC, 0, 0, 5, false},
        {"a write that fails and cannot be cut off", ENOSPC, EIO, 0, 5, true},
        {"a write that fails at once and cannot be cut off", EIO, EIO, 0, 0, true},
        {"a flush that fails", 0, 0, EIO, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        JournalFile journal(dir / "machstat.jnl");
        ASSERT_EQ(journal.restart("image one"), 0);
        ASSERT_EQ(journal.append("state 1"), 0);
        Records acknowledged{"image one", "state 1"};
        {
            FileFaults faults(dir / "machstat.jnl");
            faults.write = c.write;
            faults.truncate = c.truncate;
            faults.flush = c.flush;
            faults.written = c.written;
            EXPECT_NE(journal.append("state 2"), 0);
        }
        for (const char* next : {"state 3", "state 4"}) {
            const int err = journal.append(next);
            EXPECT_EQ(err != 0, c.refuses) << next;
            if (err == 0) acknowledged.emplace_back(next);
        }
        const JournalFile::Contents got = journal.contents();
        // A record flushed with a later one's flush is in the file; every acknowledged one is.
        for (const std::string& record : acknowledged)
            EXPECT_NE(std::find(got.records.begin(), got.records.end(), record), got.records.end()) << record;
        if (!c.refuses) {
            EXPECT_TRUE(got.whole);
        }
        // A restart makes the file whole again and appends go on.
        ASSERT_EQ(journal.restart("image two"), 0);
        ASSERT_EQ(journal.append("state 5"), 0);
        EXPECT_EQ(journal.read(), (Records{"image two", "state 5"}));
    }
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

namespace {

// The checksum is CRC-32 of zip and PNG, whatever the length and alignment of the bytes: journals
// written before still read.
TEST(JournalChecksumTest, IsTheCrc32OfZipForEveryLengthAndAlignment) {
    EXPECT_EQ(journal::checksum("123456789"), 0xCBF43926u);
    EXPECT_EQ(journal::checksum(""), 0u);
    const auto bitwise = [](std::string_view b) {
        uint32_t c = 0xFFFFFFFFu;
        for (unsigned char ch : b) {
            c ^= ch;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        return c ^ 0xFFFFFFFFu;
    };
    std::string bytes;
    for (int i = 0; i < 100; ++i) bytes.push_back(static_cast<char>(i * 37 + 11));
    for (size_t from = 0; from < 9; ++from)
        for (size_t length = 0; from + length <= bytes.size(); ++length) {
            const std::string_view part = std::string_view(bytes).substr(from, length);
            ASSERT_EQ(journal::checksum(part), bitwise(part)) << from << " " << length;
        }
    // A record as earlier builds framed it, byte for byte, reads; one bit off in it does not.
    using namespace std::string_literals;
    const std::string earlier = "OJR1\x0b\0\0\0\x85\x11\x4a\x0dhello world"s;
    EXPECT_EQ(journal::frame("hello world"), earlier);
    EXPECT_EQ(journal::records(earlier), std::vector<std::string>{"hello world"});
    std::string flipped = earlier;
    flipped.back() ^= 1;
    EXPECT_TRUE(journal::records(flipped).empty());
}

}  // namespace
