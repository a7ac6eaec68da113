// The program's own writes under the power-loss model: every call goes through the file-call
// layer, and the states a power loss may leave after them are what each write promises.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "PowerLoss.h"
#include "TempFiles.h"
#include "platform/AtomicFile.h"
#include "platform/JournalFile.h"

namespace {

namespace fs = std::filesystem;

// The contents a file takes in the states after the calls, and in those at or after the
// operation where the calls had returned.
struct Seen {
    std::set<std::string> any, after_return;
};

Seen contents_of(const std::string& name, const std::function<void(const fs::path&)>& before,
                 const std::function<void(const fs::path&)>& calls) {
    TempDir dir;
    before(dir.path());
    FileOpLog log(dir.path());
    calls(dir.path());
    log.stop();
    const size_t returned = log.ops().size();
    Seen seen;
    for (const FileOpLog::State& s : log.states()) {
        const std::map<std::string, std::string> files = log.files_of(s);
        const auto it = files.find(name);
        const std::string got = it == files.end() ? "<none>" : it->second;
        seen.any.insert(got);
        if (s.point == returned) seen.after_return.insert(got);
    }
    return seen;
}

using Set = std::set<std::string>;

TEST(DurableWritesTest, EachWriteLeavesWhatItPromisesWhateverAPowerLossKeeps) {
    const auto old_file = [](const fs::path& d) { write_file(d / "f", "old"); };
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> calls;
        Set any, after_return;
    };
    const std::vector<Case> cases{
        // Whole, old or new; once it returned, new.
        {"written atomically",
         [](const fs::path& d) { write_file_atomically(d / "f", "new"); },
         {"old", "new"},
         {"new"}},
        {"written atomically with another file",
         [](const fs::path& d) {
             write_files_atomically({{d / "f", "new"}, {d / "g", "other"}});
         },
         {"old", "new"},
         {"new"}},
        // Not flushed: old, new, or a name that reached the disk before the bytes.
        {"replaced", [](const fs::path& d) { replace_file(d / "f", "new"); }, {"old", "new", ""}, {"old", "new", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Seen seen = contents_of("f", old_file, c.calls);
        EXPECT_EQ(seen.any, c.any);
        EXPECT_EQ(seen.after_return, c.after_return);
    }
}

// A record appended with its flush is in every state once the append returned, and no state
// holds a record that was not written whole; a journal made by restart is there for good.
TEST(DurableWritesTest, AJournalKeepsEveryFlushedRecordAndNoPartOfAnother) {
    TempDir dir;
    write_file(dir / "j", journal::frame("older journal"));
    FileOpLog log(dir.path());
    std::vector<size_t> returned;  // operations made when each call returned
    JournalFile j(dir / "j");
    ASSERT_EQ(j.restart("first"), 0);
    returned.push_back(log.ops().size());
    ASSERT_EQ(j.append(std::string(6000, 'a'), false), 0);
    ASSERT_EQ(j.append(std::string(5000, 'b')), 0);
    returned.push_back(log.ops().size());
    ASSERT_EQ(j.append("c"), 0);
    returned.push_back(log.ops().size());
    log.stop();

    using Records = std::vector<std::string>;
    const Records all{"first", std::string(6000, 'a'), std::string(5000, 'b'), "c"};
    size_t states = 0;
    for (const FileOpLog::State& s : log.states()) {
        SCOPED_TRACE(s.what);
        const Records got = journal::records(log.files_of(s).at("j"));
        if (got == Records{"older journal"}) {
            EXPECT_LT(s.point, returned[0]);
            continue;
        }
        ASSERT_LE(got.size(), all.size());
        EXPECT_EQ(got, Records(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(got.size())));
        size_t durable = 0;
        for (size_t k = 0; k < returned.size(); ++k)
            if (s.point >= returned[k]) durable = k == 0 ? 1 : k + 2;
        EXPECT_GE(got.size(), durable);
        ++states;
    }
    EXPECT_GT(states, 5u);
}

}  // namespace
