// How a record of the journal beside the machine image may name the job's files: by the job's
// own name for it, or in an older record by an absolute path that ends in it; nothing that
// leads to another file or another directory.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "devices/JournalNames.h"

namespace {

TEST(JournalNamesTest, ARecordNamesOnlyTheJobsOwnFilesAndNothingElsewhere) {
    const std::vector<std::string> own{"044P.sts", "DEMO4711.STX"};
    const std::vector<std::string> dotted{"044..sts", "100..sts", "A.B.STX"};
    struct Case {
        const char* what;
        std::string name;
        bool by_path;
        std::vector<std::string> own_names;
        std::optional<std::string> taken;
    };
    const std::vector<Case> cases{
        {"the counter file's own name", "044P.sts", false, own, "044P.sts"},
        {"the job status file's own name", "DEMO4711.STX", false, own, "DEMO4711.STX"},
        {"another case of the own name", "044p.STS", false, own, "044p.STS"},
        {"two dots where the package's letter stands", "044..sts", false, dotted, "044..sts"},
        {"two dots after three digits", "100..sts", false, dotted, "100..sts"},
        {"dots inside the job's name", "A.B.STX", false, dotted, "A.B.STX"},
        {"another counter file", "045P.sts", false, own, std::nullopt},
        {"the own name with more after it", "044P.sts.bak", false, own, std::nullopt},
        {"the own name cut short", "044P.st", false, own, std::nullopt},
        {"the own name after a prefix", "Z044P.sts", false, own, std::nullopt},
        {"empty", "", false, own, std::nullopt},
        {"no own names", "044P.sts", false, {}, std::nullopt},
        {"an empty own name", "", false, {""}, std::nullopt},
        {"up", "../044P.sts", false, own, std::nullopt},
        {"a directory", "STAT/044P.sts", false, own, std::nullopt},
        {"a directory by backslash", "STAT\\044P.sts", false, own, std::nullopt},
        {"an absolute path", "/tmp/044P.sts", false, own, std::nullopt},
        {"a drive", "M:044P.sts", false, own, std::nullopt},
        // The job's own names as the rule sees them: never one that leads elsewhere.
        {"an own name that is ..", "..", false, {".."}, std::nullopt},
        {"an own name that is .", ".", false, {"."}, std::nullopt},
        {"an own name with a slash", "a/b", false, {"a/b"}, std::nullopt},
        {"an own name with a backslash", "a\\b", false, {"a\\b"}, std::nullopt},
        {"an own name with a drive", "M:b", false, {"M:b"}, std::nullopt},
        {"an own name with a line break", "a\nb", false, {"a\nb"}, std::nullopt},
        {"an own name with a delete character", "a\x7f", false, {"a\x7f"}, std::nullopt},
        // Older records: an absolute path that ends in the own name, wherever it lies.
        {"an older record's path", "/old/place/STAT/044P.sts", true, own, "044P.sts"},
        {"an older record's path to a dotted name", "/old/STAT/044..sts", true, dotted, "044..sts"},
        {"an older record's path through a dotted directory", "/old/a..b/044P.sts", true, own, "044P.sts"},
        {"an older record's bare name", "044P.sts", true, own, std::nullopt},
        {"an older record's relative path", "STAT/044P.sts", true, own, std::nullopt},
        {"an older record's path that leads up", "/old/../044P.sts", true, own, std::nullopt},
        {"an older record's path through .", "/old/./044P.sts", true, own, std::nullopt},
        {"an older record's path that ends in ..", "/old/..", true, {".."}, std::nullopt},
        {"an older record's path to a directory", "/old/044P.sts/", true, own, std::nullopt},
        {"an older record's path to another file", "/old/evil.txt", true, own, std::nullopt},
        {"an older record's path ending in a backslashed name", "/old/STAT\\044P.sts", true, own, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(journal_names::own_name(c.name, c.by_path, c.own_names), c.taken);
    }
}

// A record of another job of the package names that job's status file ("<order>.STX") beside
// the counter file they share: the order it belongs to. Any other name is no job's.
TEST(JournalNamesTest, ARecordOfAnotherJobIsKnownByItsStatusFile) {
    const std::vector<std::string> own{"044P.sts", "DEMO4711.STX"};
    struct Case {
        const char* what;
        std::string name;
        bool by_path;
        std::optional<std::string> job;
    };
    const std::vector<Case> cases{
        {"another job's status file", "OTHER.STX", false, "OTHER"},
        {"in small letters", "other.stx", false, "other"},
        {"with dots in the order", "A..B.STX", false, "A..B"},
        {"an older record's path", "/old/STAT/OTHER.STX", true, "OTHER"},
        {"this job's status file", "DEMO4711.STX", false, std::nullopt},
        {"this job's, in another case", "demo4711.stx", false, std::nullopt},
        {"the counter file", "044P.sts", false, std::nullopt},
        {"another counter file", "045P.sts", false, std::nullopt},
        {"the ending alone", ".STX", false, std::nullopt},
        {"more after the ending", "OTHER.STX.bak", false, std::nullopt},
        {"another ending", "OTHER.txt", false, std::nullopt},
        {"empty", "", false, std::nullopt},
        {"up", "../OTHER.STX", false, std::nullopt},
        {"a directory", "STAT/OTHER.STX", false, std::nullopt},
        {"a directory by backslash", "STAT\\OTHER.STX", false, std::nullopt},
        {"a drive", "M:OTHER.STX", false, std::nullopt},
        {"an older record's relative path", "STAT/OTHER.STX", true, std::nullopt},
        {"an older record's path that leads up", "/old/../OTHER.STX", true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(journal_names::other_job(c.name, c.by_path, own), c.job);
    }
}

}  // namespace
