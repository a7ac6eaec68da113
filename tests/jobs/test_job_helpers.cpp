/*
 * Pins the small rules the job code builds on: date texts in three languages, day numbers and
 * their way back, which names count as plain, and when a path lies in a directory. Each test runs
 * a table of inputs against pure functions, so it needs no machine and no files.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "jobs/JobHelpers.h"

namespace {

// The same letters mean different things by place: mm after hh is minutes, elsewhere the month. A
// dot after the month comes from the pattern in "Jan.5" but belongs to the French abbreviation in
// "févr.". A two-digit year drops the century, so 1899 gives 99.
TEST(JobHelpers, DatesInTheTextPatterns) {
    struct Case {
        DateTime when;
        const char* pattern;
        int language;
        const char* text;
    };
    const Case cases[] = {
        {{2026, 1, 5, 8, 7, 0}, "mmm.d, yyyy  hh:mm", 1000, "Jan.5, 2026  08:07"},
        {{2026, 3, 15, 14, 30, 0}, "d. mmm yyyy  hh:mm", 0, "15. Mrz 2026  14:30"},
        {{2026, 2, 1, 0, 5, 0}, "d mmm yyyy  hh:mm", 2000, "1 févr. 2026  00:05"},
        {{2025, 12, 9, 0, 0, 0}, "mm/dd/yy", 1000, "12/09/25"},
        {{1899, 12, 30, 0, 0, 0}, "mm/dd/yy", 1000, "12/30/99"},
        {{2026, 12, 31, 23, 59, 58}, "dd.mm.yy hh:nn:ss", 0, "31.12.26 23:59:58"},
    };
    for (const Case& c : cases) EXPECT_EQ(jobs::format_date(c.when, c.pattern, c.language), c.text) << c.pattern;
}

// The time of day does not count, so 23:59:59 still belongs to day 46027. The last loop takes the
// ends of the 32-bit range, where subtracting 25569, the day number of 1970, no longer fits 32
// bits: INT32_MIN + 25568 is the highest day for which that happens.
TEST(JobHelpers, DayNumbersCountFromThe30thOfDecember1899) {
    const std::pair<DateTime, int32_t> cases[] = {
        {{1899, 12, 30}, 0}, {{1900, 1, 1}, 2}, {{1970, 1, 1}, 25569}, {{2026, 1, 5, 23, 59, 59}, 46027}};
    for (auto [date, day] : cases) {
        EXPECT_EQ(jobs::day_number(date), day);
        DateTime back = jobs::date_of_day_number(day);
        EXPECT_TRUE(back.same_date(date)) << day;
    }
    // Worked out: 46027 - 25569 is 20458 days of 86400 seconds, and 8 hours add 28800.
    EXPECT_EQ((DateTime{2026, 1, 5, 8, 0, 0}.epoch_seconds()), 1767600000);
    // A reset date from a damaged counter file may hold any 32-bit day number.
    for (int32_t day : {INT32_MIN, INT32_MIN + 25568, -1, INT32_MAX})
        EXPECT_EQ(jobs::day_number(jobs::date_of_day_number(day)), day);
}

// An empty name passes, so callers that need a name must test for that themselves. Single dots
// inside a name are fine, but two in a row are refused anywhere, even in "a..b".
TEST(JobHelpers, PlainNames) {
    for (const char* ok : {"", "4711", "DEMO_PLCC44", "A.B", "order 7"}) EXPECT_TRUE(jobs::is_plain_name(ok)) << ok;
    for (const char* bad : {"..", "a\\b", "a/b", "C:x", "a..b", "tab\there", "."})
        EXPECT_FALSE(jobs::is_plain_name(bad)) << bad;
}

// An empty text is a plain name by itself, yet an empty part between two separators makes the
// whole path fail.
TEST(JobHelpers, APathLiesInADirectoryOnlyThroughPlainNames) {
    const struct {
        const char *path, *dir;
        bool inside;
    } cases[] = {
        {"M:\\JOB\\4711", "M:\\JOB", true},
        {"m:\\job\\4711", "M:\\JOB", true},  // the directory's case aside
        {"M:\\JOB\\sub\\4711", "M:\\JOB\\", true},
        {"M:/JOB/4711", "M:\\JOB", true},
        {"M:\\JOB", "M:\\JOB", false},  // the directory itself
        {"M:\\JOB\\", "M:\\JOB", false},
        {"M:\\JOBS\\4711", "M:\\JOB", false},
        {"M:\\JOB\\..\\PROG1\\default", "M:\\JOB", false},
        {"M:\\JOB\\a\\\\b", "M:\\JOB", false},  // an empty name
        {"M:\\JOB\\.\\4711", "M:\\JOB", false},
        {"M:\\JOB\\C:\\4711", "M:\\JOB", false},
        {"M:\\JOB\\47\x01"
         "11",
         "M:\\JOB", false},
        {"C:\\Windows\\4711", "M:\\JOB", false},
        {"/etc/passwd", "M:\\JOB", false},
        {"M:\\JOB\\4711", "", false},
        {"\\4711", "\\", false},  // a directory of separators only is none
    };
    for (const auto& c : cases) EXPECT_EQ(jobs::lies_in(c.path, c.dir), c.inside) << c.path << " in " << c.dir;
}

}  // namespace
