#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "EventLogRows.h"
#include "FileKinds.h"
#include "TestMachine.h"
#include "core/RunError.h"
#include "platform/AtomicFile.h"
#include "platform/Utf8.h"

namespace {

constexpr int kOld = 111;  // what every element holds before a load

std::string lines(const std::vector<std::string>& items, const char* end = "\r\n") {
    std::string out;
    for (const auto& s : items) out += s + end;
    return out;
}

// Line (a - 1) * 40 + b of the file, counted from 1.
int line_of(int a, int b) { return (a - 1) * 40 + b; }

}  // namespace

class TravelTimesTest : public MachineTest {
protected:
    // The caller gives the path as the job names it: the statistics directory on drive M:.
    const std::string path = "M:\\STAT\\runtime.dta";
    std::filesystem::path file() const { return dir / "drives" / "M" / "STAT" / "runtime.dta"; }

    void SetUp() override {
        std::filesystem::create_directories(file().parent_path());
        m().settings.language_offset = 1000;  // the messages in English
    }

    void fill_table(const std::function<int32_t(int, int)>& value) {
        for (int a = 0; a <= areas::kLastArea; ++a)
            for (int b = 0; b <= areas::kLastArea; ++b) m().core.set_travel_time(a, b, value(a, b));
    }
};

TEST_F(TravelTimesTest, SaveWritesOneNumberPerLineAndLoadRestoresEveryElement) {
    // Elements from -32768 to 32767, each one different.
    auto value = [](int a, int b) { return static_cast<int32_t>(-32768 + ((a - 1) * 40 + (b - 1)) * 41); };
    fill_table([&](int a, int b) { return a >= 1 && b >= 1 ? value(a, b) : 0; });
    m().core.set_travel_time(40, 40, 32767);
    write_file(file(), std::string(40000, 'x'));  // an old, longer file is replaced whole
    EXPECT_TRUE(m().MWzAdds.save_travel_times(path));

    std::vector<std::string> want;
    for (int a = 1; a <= areas::kLastArea; ++a)
        for (int b = 1; b <= areas::kLastArea; ++b)
            want.push_back(std::to_string(a == areas::kLastArea && b == areas::kLastArea ? 32767 : value(a, b)));
    const std::string text = read_file(file());
    EXPECT_EQ(text, lines(want));
    EXPECT_EQ(text.substr(0, 16), "-32768\r\n-32727\r\n");  // (1, 1), then (1, 2): b runs fastest

    restart();
    fill_table([](int, int) { return kOld; });
    m().MWzAdds.load_travel_times(path);
    for (int a = 1; a <= areas::kLastArea; ++a)
        for (int b = 1; b <= areas::kLastArea; ++b)
            ASSERT_EQ(m().core.travel_time(a, b), a == areas::kLastArea && b == areas::kLastArea ? 32767 : value(a, b))
                << a << "," << b;
    // Row and column 0 are not in the file.
    EXPECT_EQ(m().core.travel_time(0, 5), kOld);
    EXPECT_EQ(m().core.travel_time(5, 0), kOld);
}

TEST_F(TravelTimesTest, EachLineIsReadAsA16BitNumberOrLeavesItsElement) {
    struct Case {
        const char* line;
        int32_t value;  // kOld: the element keeps its value
    } cases[] = {
        {"850", 850},       {"-32768", -32768},   {"32767", 32767}, {"  42\t", 42},   {"+7", 7},
        {"12.5", 12},       {"13.5", 14},         {"-0.5", 0},      {"1e2", 100},     {"2D1", 20},
        {"32767.4", 32767}, {"-32768.5", -32768}, {"32768", kOld},  {"-32769", kOld}, {"32767.5", kOld},
        {"", kOld},         {"abc", kOld},        {"12abc", kOld},  {"1 2", kOld},    {".", kOld},
        {"1e", kOld},       {"--1", kOld},        {"&H10", kOld},   {"1e400", kOld},
    };
    std::vector<std::string> items(1600, "5");
    for (size_t k = 0; k < std::size(cases); ++k) items[k] = cases[k].line;
    write_file(file(), lines(items));
    fill_table([](int, int) { return kOld; });
    m().MWzAdds.load_travel_times(path);
    for (size_t k = 0; k < std::size(cases); ++k)
        EXPECT_EQ(m().core.travel_time(1, static_cast<int>(k) + 1), cases[k].value) << '"' << cases[k].line << '"';
    // A line that is no number still uses up its line: the next element reads the next line.
    EXPECT_EQ(m().core.travel_time(40, 40), 5);
}

TEST_F(TravelTimesTest, BadFilesLeaveWhatTheyDoNotHold) {
    const std::string all_5 = lines(std::vector<std::string>(1600, "5"));
    struct Case {
        const char* what;
        std::function<void()> make;
        // Elements on lines 1 .. this hold 5, the rest keep their values; -1: all but line 1
        // hold 5; -2: anything, as long as the load returns; -3: the file is told as not read
        // and every element is 0.
        int last_line_read;
    } cases[] = {
        {"missing", [] {}, 0},
        {"empty", [&] { write_file(file(), ""); }, 0},
        {"a directory",
         [&] {
             std::filesystem::create_directory(file());
             op.expect("is not read", 1);
         },
         -3},
        {"1599 lines", [&] { write_file(file(), lines(std::vector<std::string>(1599, "5"))); }, 1599},
        {"last line without its end", [&] { write_file(file(), all_5.substr(0, all_5.size() - 2)); }, 1600},
        {"lines ended by LF", [&] { write_file(file(), lines(std::vector<std::string>(1600, "5"), "\n")); }, 1600},
        {"lines ended by CR", [&] { write_file(file(), lines(std::vector<std::string>(1600, "5"), "\r")); }, 1600},
        {"more than 1600 lines",
         [&] {
             write_file(file(), all_5 + lines({"9", "9"}));
         },
         1600},
        {"one huge line first", [&] { write_file(file(), std::string(200'000, '7') + "\r\n" + all_5); }, -1},
        {"binary",
         [&] {
             std::string junk;
             for (int i = 0; i < 70000; ++i) junk += static_cast<char>((i * 7919) % 256);
             write_file(file(), junk);
         },
         -2},
    };
    install_event_log(dir.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(file());
        c.make();
        fill_table([](int, int) { return kOld; });
        m().MWzAdds.load_travel_times(path);
        if (c.last_line_read == -2) continue;  // whatever it reads, it returns
        for (int a = 1; a <= areas::kLastArea; ++a)
            for (int b = 1; b <= areas::kLastArea; ++b) {
                int32_t want = line_of(a, b) <= c.last_line_read ? 5 : kOld;
                if (c.last_line_read == -1) want = line_of(a, b) == 1 ? kOld : 5;  // the huge line is no number
                if (c.last_line_read == -3) want = 0;
                ASSERT_EQ(m().core.travel_time(a, b), want) << a << "," << b;
            }
    }
}

// A travel-time file that is there and is not read: something else than a file in its place, a
// file larger than any table (a sparse one of 200 GB without a line break among them), one that
// cannot be read. Each is told by name, with what is wrong with it, to the operator and the event
// log, and every travel time is then 0, as without the file. Before, the load took what was no
// regular file for a missing file and said nothing, and read a large file to its end on the
// window thread: the 200 GB file held the program for minutes, and SIGTERM with it.
TEST_F(TravelTimesTest, AFileThatIsThereButIsNotReadIsToldAndEveryTimeIsZero) {
    install_event_log(dir.path());
    constexpr size_t kLimit = mod::MWzAdds::kTravelTimesLimit;
    const std::string table = lines(std::vector<std::string>(1600, "5"));
    ASSERT_LT(table.size(), kLimit);
    struct Case {
        std::string what;
        std::function<bool()> make;  // false: not made here (a device without root)
    };
    std::vector<Case> cases;
    for (const NotAFile kind : every_kind_of_not_a_file())
        cases.push_back({name_of(kind), [this, kind] { return make_not_a_file(kind, file()); }});
    cases.push_back({"a table, then bytes up to one past the bound", [&] {
                         write_file(file(), table + std::string(kLimit + 1 - table.size(), ' '));
                         return true;
                     }});
    cases.push_back({"200 GB without a line break", [&] {
                         write_file(file(), "");
                         return ::truncate(file().c_str(), 200LL << 30) == 0;
                     }});
    cases.push_back({"a file that cannot be read", [&] {
                         write_file(file(), table);
                         std::filesystem::permissions(file(), std::filesystem::perms::none);
                         return ::geteuid() != 0;  // root reads it all the same
                     }});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(file());
        if (!c.make()) continue;
        // What the one reader of such files finds, and how every reader tells it.
        std::string bytes;
        const int err = read_whole_file(file(), bytes, kLimit);
        ASSERT_NE(err, 0);
        const std::string fault = file_error(err, file(), kLimit).description;
        const std::string name = printable_bytes(file().string());
        op.shown.clear();
        op.expect("The travel-time file " + name + " is not read: " + fault + ".\rEvery travel time is 0", 1);
        const size_t rows = event_log_rows(dir.path()).size();
        fill_table([](int, int) { return kOld; });
        m().MWzAdds.load_travel_times(path);
        EXPECT_EQ(op.shown.size(), 1u);
        int not_zero = 0;
        for (int a = 1; a <= areas::kLastArea; ++a)
            for (int b = 1; b <= areas::kLastArea; ++b) not_zero += m().core.travel_time(a, b) != 0 ? 1 : 0;
        EXPECT_EQ(not_zero, 0);
        EXPECT_EQ(m().core.travel_time(0, 5), kOld) << "row 0 is not in the file";
        const auto logged = event_log_rows(dir.path());
        EXPECT_EQ(logged.size(), rows + 1);
        if (logged.size() > rows) {
            // The event's field keeps the end of a longer text.
            const auto& [event, comment] = logged.back();
            EXPECT_TRUE(("Travel-time file " + name + " not read: " + fault).ends_with(event)) << event;
            EXPECT_NE(event.find("runtime.dta not read: "), std::string::npos) << event;
            EXPECT_EQ(comment, "Error");
        }
    }

    // A file of the bound is read; a missing one is no fault.
    std::filesystem::remove_all(file());
    write_file(file(), table + std::string(kLimit - table.size(), ' '));
    fill_table([](int, int) { return kOld; });
    m().MWzAdds.load_travel_times(path);
    EXPECT_EQ(m().core.travel_time(40, 40), 5);
    std::filesystem::remove(file());
    m().MWzAdds.load_travel_times(path);
    EXPECT_EQ(m().core.travel_time(40, 40), 5);
}

TEST_F(TravelTimesTest, ASaveThatFailsLeavesTheOldFile) {
    install_event_log(dir.path());  // the faults met here go to the event log
    claim_diag("travel times not saved to");
    fill_table([](int, int) { return 9; });
    EXPECT_FALSE(m().MWzAdds.save_travel_times("M:\\NOWHERE\\runtime.dta"));  // no such directory
    EXPECT_FALSE(std::filesystem::exists(dir / "drives" / "M" / "NOWHERE"));

    write_file(file(), "old");
    std::filesystem::permissions(file().parent_path(),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const bool saved = m().MWzAdds.save_travel_times(path);
    std::filesystem::permissions(file().parent_path(), std::filesystem::perms::owner_all);
    if (::geteuid() != 0) {
        EXPECT_FALSE(saved);
        EXPECT_EQ(read_file(file()), "old");  // root writes anyway
    }
    // No temporary file is left behind.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(file().parent_path()))
        names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"runtime.dta"});
}

// A failure that the program gets past reaches the event log, not the diagnostics alone. The
// same failure again within a minute is not written again, so that a failure met over and over
// cannot push the day's history out of the log.
TEST_F(TravelTimesTest, AFailedSaveIsWrittenToTheEventLogAtMostOnceAMinute) {
    install_event_log(dir.path());
    claim_diag("travel times not saved to");
    const auto logged = [&] {
        int n = 0;
        for (const auto& [event, comment] : event_log_rows(dir.path()))
            n += event.find("NOWHERE/runtime.dta") != std::string::npos && comment == "Error" ? 1 : 0;
        return n;
    };
    const struct {
        int32_t after_ms;
        int logged;
    } saves[] = {{0, 1}, {30000, 1}, {29000, 1}, {2000, 2}, {1000, 2}};
    for (const auto& save : saves) {
        clock.advance(save.after_ms);
        EXPECT_FALSE(m().MWzAdds.save_travel_times("M:\\NOWHERE\\runtime.dta"));
        EXPECT_EQ(logged(), save.logged) << "after " << save.after_ms << " ms";
    }
    EXPECT_EQ(diags.size(), 5u) << "the diagnostics keep every one";
}
