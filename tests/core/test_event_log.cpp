#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <csignal>

#include <algorithm>
#include <climits>
#include <functional>
#include <optional>

#include "FlushCount.h"
#include "TestMachine.h"
#include "platform/Database.h"

namespace {

namespace fs = std::filesystem;

struct Row {
    std::string date;
    std::optional<int64_t> id;
    std::string event;
    std::optional<std::string> comment;
};

// A raw connection of the test's own, to look at and prepare files behind the log's back.
class RawDb {
public:
    explicit RawDb(const fs::path& p) {
        if (sqlite3_open_v2(p.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            ADD_FAILURE() << "cannot open " << p << ": " << sqlite3_errmsg(db_);
    }
    ~RawDb() { sqlite3_close_v2(db_); }
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;

    void exec(const std::string& sql) {
        char* err = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << (err ? err : "?");
            sqlite3_free(err);
        }
    }
    std::vector<Row> rows() {
        std::vector<Row> out;
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db_, "SELECT \"Date And Time\", messageID, event, Comments FROM history ORDER BY rowid", -1,
                           &st, nullptr);
        auto text = [&](int i) {
            const unsigned char* t = sqlite3_column_text(st, i);
            return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
        };
        while (sqlite3_step(st) == SQLITE_ROW) {
            Row r{text(0), std::nullopt, text(2), std::nullopt};
            if (sqlite3_column_type(st, 1) != SQLITE_NULL) r.id = sqlite3_column_int64(st, 1);
            if (sqlite3_column_type(st, 3) != SQLITE_NULL) r.comment = text(3);
            out.push_back(r);
        }
        sqlite3_finalize(st);
        return out;
    }

private:
    sqlite3* db_ = nullptr;
};

std::string stamp(const DateTime& d) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day, d.hour, d.minute, d.second);
    return buf;
}

fs::path shipped_template() { return source_dir() / "demo" / "log" / "log.BAK"; }

class EventLogTest : public MachineTest {
protected:
    fs::path log_dir() { return dir.path() / "log"; }
    fs::path day_file(int weekday) { return log_dir() / ("log" + std::to_string(weekday) + ".MDB"); }
    fs::path monday_file() { return day_file(2); }

    void install_template(const std::string& name = "log.BAK") {
        fs::create_directories(log_dir());
        fs::copy_file(shipped_template(), log_dir() / name, fs::copy_options::overwrite_existing);
    }
    // A day file made from the template, holding count records of that date with ids 1..count.
    // It is made while the program is not running: a file replaced under the running log would
    // meet the log's write-ahead log.
    void fill(const fs::path& p, int count, const DateTime& date) {
        restart();
        fs::create_directories(p.parent_path());
        fs::copy_file(shipped_template(), p, fs::copy_options::overwrite_existing);
        RawDb db(p);
        db.exec("BEGIN");
        for (int i = 1; i <= count; ++i)
            db.exec("INSERT INTO history VALUES ('" + stamp(date) + "', " + std::to_string(i) + ", 'old', 'OK')");
        db.exec("COMMIT");
    }
    std::vector<Row> rows(const fs::path& p) { return RawDb(p).rows(); }

    void log(const std::string& event = "Run started ", int32_t id = 9999, const std::string& comment = "Normal") {
        m().event_log.log_event(clock.now(), id, event, comment);
    }

    // Every prompt shown, as "text number/title number" when it starts with that text and
    // carries that title.
    std::vector<std::string> prompts(std::initializer_list<std::pair<int, int>> known) {
        std::vector<std::string> out;
        for (const Prompt& p : op.shown) {
            std::string name = "other: [" + p.caption + "] " + p.text;
            for (auto [text, title] : known)
                if (p.style == 1 && p.caption == m().MWzAdds.res_text(static_cast<int16_t>(title)) &&
                    p.text.rfind(m().MWzAdds.res_text(static_cast<int16_t>(text)), 0) == 0) {
                    name = std::to_string(text) + "/" + std::to_string(title);
                    break;
                }
            out.push_back(name);
        }
        return out;
    }
    void answer_ok(int times) {
        for (int i = 0; i < times; ++i) op.expect("", 1);
    }
};

// Every text number and title of the log's messages.
const std::initializer_list<std::pair<int, int>> kLogMessages = {{103, 1},  {103, 900}, {103, 913}, {104, 900},
                                                                 {94, 900}, {924, 913}, {925, 900}, {920, 913}};

TEST_F(EventLogTest, TheClockChoosesTheDayFileNotTheDateStamp) {
    install_template();
    const struct {
        DateTime today;
        int weekday;
    } cases[] = {
        {{2026, 1, 4, 10, 0, 0}, 1},    {{2026, 1, 5, 10, 0, 0}, 2}, {{2026, 1, 6, 10, 0, 0}, 3},
        {{2026, 1, 7, 10, 0, 0}, 4},    {{2026, 1, 8, 10, 0, 0}, 5}, {{2026, 1, 9, 10, 0, 0}, 6},
        {{2026, 1, 10, 23, 59, 59}, 7},
    };
    for (int wd = 1; wd <= 7; ++wd) fill(day_file(wd), 0, {});
    for (const auto& c : cases) {
        clock.set_date(c.today);
        // A stamp from another weekday does not move the event to that weekday's file.
        m().event_log.log_event({2025, 6, 11, 12, 0, 0}, c.weekday, "event", "OK");
        for (int wd = 1; wd <= 7; ++wd) {
            auto r = rows(day_file(wd));
            if (wd == c.weekday) {
                ASSERT_EQ(r.size(), 1u) << "weekday " << wd;
                EXPECT_EQ(r[0].id, c.weekday);
                EXPECT_EQ(r[0].date, "2025-06-11 12:00:00");
            } else {
                EXPECT_TRUE(r.empty()) << "weekday " << wd << " written on " << stamp(c.today);
            }
        }
        fill(day_file(c.weekday), 0, {});
    }
    EXPECT_TRUE(op.shown.empty());
}

TEST_F(EventLogTest, NamesAreMatchedWithoutRegardToCase) {
    // The template as log.bak and a day file as LOG2.mdb are found; nothing new is created.
    install_template("log.bak");
    fill(log_dir() / "LOG2.mdb", 3, clock.now());
    log("first");
    ASSERT_EQ(rows(log_dir() / "LOG2.mdb").size(), 4u);

    fs::remove(log_dir() / "LOG2.mdb");
    answer_ok(1);
    log("second");  // repaired from log.bak
    EXPECT_EQ(prompts(kLogMessages), (std::vector<std::string>{"103/1"}));
    auto names = [&] {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(log_dir())) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    };
    // While the program runs, the open day file has its write-ahead log beside it; the removed
    // file's log went with it.
    EXPECT_EQ(names(), (std::vector<std::string>{"log.bak", "log2.MDB", "log2.MDB-shm", "log2.MDB-wal"}));
    restart();
    EXPECT_EQ(names(), (std::vector<std::string>{"log.bak", "log2.MDB"}));
    ASSERT_EQ(rows(monday_file()).size(), 1u);
    EXPECT_EQ(rows(monday_file())[0].event, "second");
}

TEST_F(EventLogTest, TheTwoOldestRecordsGoAboveSixHundred) {
    install_template();
    const struct {
        int before, after, first_id;
    } cases[] = {
        {0, 1, 9999}, {1, 2, 1}, {599, 600, 1}, {600, 601, 1}, {601, 600, 3}, {700, 699, 3},
    };
    for (const auto& c : cases) {
        fill(monday_file(), c.before, clock.now());
        log("new", 9999);
        auto r = rows(monday_file());
        ASSERT_EQ(static_cast<int>(r.size()), c.after) << "from " << c.before;
        EXPECT_EQ(r.front().id, c.first_id) << "from " << c.before;
        EXPECT_EQ(r.back().id, 9999) << "from " << c.before;
        EXPECT_EQ(r.back().event, "new");
    }
    // A file settles at 600 or 601 records.
    fill(monday_file(), 600, clock.now());
    for (int i = 0; i < 5; ++i) {
        log("again", i);
        EXPECT_EQ(rows(monday_file()).size(), i % 2 == 0 ? 601u : 600u);
    }
    EXPECT_TRUE(op.shown.empty());
}

TEST_F(EventLogTest, AFileFromAnEarlierDateIsEmptiedFirst) {
    install_template();
    const DateTime today{2027, 3, 1, 9, 30, 0};  // a Monday
    const struct {
        DateTime first;
        bool emptied;
        const char* why;
    } cases[] = {
        {{2027, 3, 1, 0, 0, 1}, false, "earlier today"},
        {{2027, 2, 22, 9, 30, 0}, true, "a week ago"},
        {{2027, 2, 1, 9, 30, 0}, true, "four weeks ago, same day of the month"},
        {{2026, 3, 1, 9, 30, 0}, true, "a year ago, same day and month"},
        {{2027, 4, 1, 9, 30, 0}, true, "a later date (clock set back)"},
    };
    for (const auto& c : cases) {
        clock.set_date(today);
        fill(monday_file(), 5, c.first);
        // The stamp passed in does not decide: the first record is compared with today.
        m().event_log.log_event(c.first, 77, "new", "OK");
        auto r = rows(monday_file());
        ASSERT_EQ(r.size(), c.emptied ? 1u : 6u) << c.why;
        EXPECT_EQ(r.back().id, 77);
    }
    EXPECT_TRUE(op.shown.empty());
}

TEST_F(EventLogTest, StoresTheFieldsAndCutsTheEventFromTheLeft) {
    install_template();
    const std::string a100(100, 'a');
    std::string umlauts;
    for (int i = 0; i < 120; ++i) umlauts += i < 20 ? "\xc3\xb6" : "\xc3\xa4";  // 20 x o-umlaut, 100 x a-umlaut
    std::string a_umlauts;
    for (int i = 0; i < 100; ++i) a_umlauts += "\xc3\xa4";
    const struct {
        std::string event, stored;
    } cases[] = {
        {"", "?"},
        {"Run started ", "Run started "},
        {"Motion Error on SMAC Cup1 Z1 Axis.\r", "Motion Error on SMAC Cup1 Z1 Axis.\r"},
        {a100, a100},
        {"0123456789" + a100, a100},
        {umlauts, a_umlauts},
    };
    fill(monday_file(), 0, {});
    const DateTime when{2026, 1, 5, 7, 59, 58};
    for (const auto& c : cases) m().event_log.log_event(when, 5, c.event, "Normal");
    m().event_log.log_event(when, INT32_MIN, "low", "");
    m().event_log.log_event(when, INT32_MAX, "high", std::string(50, 'c'));

    auto r = rows(monday_file());
    ASSERT_EQ(r.size(), std::size(cases) + 2);
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(r[i].event, cases[i].stored) << "case " << i;
        EXPECT_EQ(r[i].date, "2026-01-05 07:59:58");
        EXPECT_EQ(r[i].id, 5);
        EXPECT_EQ(r[i].comment, "Normal");
    }
    EXPECT_EQ(r[std::size(cases)].id, INT32_MIN);
    EXPECT_EQ(r[std::size(cases)].comment, "");
    EXPECT_EQ(r.back().id, INT32_MAX);
    EXPECT_EQ(r.back().comment, std::string(50, 'c'));
    EXPECT_TRUE(op.shown.empty());
}

// A comment longer than its field keeps its last characters, as the event does. Before, the
// field refused it ("E#18 the field Comments is too small for the value") and the event was
// stored without its comment.
TEST_F(EventLogTest, ACommentLongerThanItsFieldIsCutFromTheLeftAsTheEventIs) {
    install_template();
    const std::string why = "/srv/orvel/winorvel.ini is not a regular file (a symbolic link to a device)";
    std::string umlauts;
    for (int i = 0; i < 60; ++i) umlauts += i < 10 ? "\xc3\xb6" : "\xc3\xa4";  // 10 x o-umlaut, 50 x a-umlaut
    std::string a_umlauts;
    for (int i = 0; i < 50; ++i) a_umlauts += "\xc3\xa4";
    const struct {
        std::string comment, stored;
    } cases[] = {
        {std::string(51, 'c'), std::string(50, 'c')},
        {"Failed: " + why, why.substr(why.size() - 50)},
        {umlauts, a_umlauts},
    };
    fill(monday_file(), 2, clock.now());
    for (const auto& c : cases) log("Reading IniFile, Lot File and Password: ", 12, c.comment);
    EXPECT_EQ(prompts(kLogMessages), std::vector<std::string>{});
    const auto r = rows(monday_file());
    ASSERT_EQ(r.size(), 2 + std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(r[2 + i].event, "Reading IniFile, Lot File and Password: ");
        EXPECT_EQ(r[2 + i].comment, cases[i].stored) << "case " << i;
    }
}

TEST_F(EventLogTest, AFieldThatCannotBeSetIsReportedAndTheRecordSavedWithoutIt) {
    install_template();
    fill(monday_file(), 2, clock.now());
    // A day file whose comment field takes numbers only.
    RawDb(monday_file())
        .exec(
            "ALTER TABLE history RENAME TO old; CREATE TABLE history (\"Date And Time\" DATETIME, messageID INTEGER, "
            "event VARCHAR(100), Comments INTEGER); INSERT INTO history SELECT * FROM old; DROP TABLE old");
    answer_ok(1);
    log("a comment the field does not take", 12, "Error");
    EXPECT_EQ(prompts(kLogMessages), (std::vector<std::string>{"94/900"}));
    ASSERT_EQ(op.shown.size(), 1u);
    EXPECT_NE(op.shown[0].text.find("\rE#20\r"), std::string::npos) << op.shown[0].text;
    auto r = rows(monday_file());
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r.back().event, "a comment the field does not take");
    EXPECT_EQ(r.back().id, 12);
    EXPECT_FALSE(r.back().comment.has_value());
}

TEST_F(EventLogTest, RepairsFromTheTemplateWithItsMessages) {
    enum Template { Usable, Missing, NotADatabase };
    const struct {
        const char* what;
        std::function<void(const fs::path&)> make_day_file;
        Template tmpl;
        std::vector<std::string> messages;
        const char* error;  // error part of the first message
        bool written;
    } cases[] = {
        {"missing day file", [](const fs::path&) {}, Usable, {"103/1"}, "\rE#14\r", true},
        {"not a database",
         [](const fs::path& p) { write_file(p, std::string(3000, 'x')); },
         Usable,
         {"103/1"},
         "\rE#26\r",
         true},
        {"empty file", [](const fs::path& p) { write_file(p, ""); }, Usable, {"103/1"}, "\rE#26\r", true},
        {"damaged table",
         [](const fs::path& p) {
             write_file(p, read_file(shipped_template()).substr(0, 4096) + std::string(4096, 'x'));
         },
         Usable,
         {"103/1"},
         "\rE#11\r",
         true},
        // A directory is told by name, as the day file's fault: no copy of the template mends it.
        {"day file a directory",
         [](const fs::path& p) { fs::create_directories(p / "sub"); },
         Usable,
         {"103/900"},
         "\rE#14\rlog2.MDB is a directory",
         false},
        {"missing day file and template",
         [](const fs::path&) {},
         Missing,
         {"924/913", "103/900", "925/900"},
         "",
         false},
        {"template no database either",
         [](const fs::path& p) { write_file(p, "junk"); },
         NotADatabase,
         {"920/913", "103/900", "925/900"},
         "\rE#26\r",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(log_dir());
        fs::create_directories(log_dir());
        if (c.tmpl == Usable) install_template();
        if (c.tmpl == NotADatabase) write_file(log_dir() / "log.BAK", "no database");
        c.make_day_file(monday_file());
        op.shown.clear();
        answer_ok(static_cast<int>(c.messages.size()));

        log("after repair", 31);

        EXPECT_EQ(prompts(kLogMessages), c.messages);
        if (!op.shown.empty() && *c.error) {
            EXPECT_NE(op.shown[0].text.find(c.error), std::string::npos) << op.shown[0].text;
        }
        if (c.written) {
            auto r = rows(monday_file());
            ASSERT_EQ(r.size(), 1u);
            EXPECT_EQ(r[0].event, "after repair");
        } else if (c.tmpl == Missing) {
            EXPECT_FALSE(fs::exists(monday_file()));
        } else if (c.tmpl == NotADatabase) {
            EXPECT_EQ(read_file(monday_file()), "junk") << "a broken template is never copied over the day file";
        }
        EXPECT_FALSE(fs::exists(log_dir() / "test.bak"));
    }
}

// Today's day file as a link to a database elsewhere: before, the events went into that database.
// The link is told as a day file that cannot be opened and replaced from the template; what it
// named is left as it was.
TEST_F(EventLogTest, ADayFileThatIsALinkIsReplacedNeverWrittenThrough) {
    install_template();
    fill(dir / "elsewhere.db", 3, clock.now());
    const std::string before = read_file(dir / "elsewhere.db");
    fs::create_symlink(dir / "elsewhere.db", monday_file());
    answer_ok(1);
    log("after the link", 31);
    EXPECT_EQ(prompts(kLogMessages), (std::vector<std::string>{"103/1"}));
    ASSERT_FALSE(op.shown.empty());
    EXPECT_NE(op.shown[0].text.find("\rE#14\rlog2.MDB is a symbolic link"), std::string::npos) << op.shown[0].text;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(monday_file())));
    const auto r = rows(monday_file());
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].event, "after the link");
    m().start_and_shut_down.end_program();
    EXPECT_EQ(read_file(dir / "elsewhere.db"), before);
    EXPECT_EQ(rows(dir / "elsewhere.db").size(), 3u);
    for (const char* side : {"-wal", "-shm", "-journal"})
        EXPECT_FALSE(fs::exists(dir / ("elsewhere.db" + std::string(side))));
}

// A template larger than any log is not read, and told as too large: before, a template of
// hundreds of megabytes was read whole and copied over the day file, holding the program up.
TEST_F(EventLogTest, ATemplateTooLargeIsToldAndNeverCopied) {
    install_template();
    std::string big = read_file(shipped_template());
    big.resize((1u << 20) + 1, '\0');
    write_file(log_dir() / "log.BAK", big);
    const std::string told = "\rE#75\rlog.BAK is too large (over 1 MiB)";
    answer_ok(1);
    EXPECT_EQ(m().event_log.check_log_backup(), VB_FALSE);
    answer_ok(3);
    log("no template", 1);
    EXPECT_EQ(prompts(kLogMessages), (std::vector<std::string>{"920/913", "920/913", "103/900", "925/900"}));
    ASSERT_GE(op.shown.size(), 2u);
    for (size_t i : {0u, 1u}) EXPECT_NE(op.shown[i].text.find(told), std::string::npos) << op.shown[i].text;
    EXPECT_FALSE(fs::exists(monday_file()));
    EXPECT_FALSE(fs::exists(log_dir() / "test.bak"));
    // At the limit it is a template as any other.
    big.resize(1u << 20);
    write_file(log_dir() / "log.BAK", big);
    op.shown.clear();
    answer_ok(1);
    log("from the template", 1);
    EXPECT_EQ(prompts(kLogMessages), (std::vector<std::string>{"103/1"}));
    ASSERT_EQ(rows(monday_file()).size(), 1u);
}

// A broken template: before, it was copied over the day file, and every event then opened two or
// three messages.
TEST_F(EventLogTest, ABrokenTemplateIsNeverCopiedAndABrokenLogIsToldOnce) {
    const struct {
        const char* what;
        std::function<void(const fs::path&)> make;
        const char* error;
    } templates[] = {
        {"no database", [](const fs::path& p) { write_file(p, std::string(5000, 't')); }, "\rE#26\r"},
        {"no table history",
         [&](const fs::path& p) {
             fs::copy_file(shipped_template(), p, fs::copy_options::overwrite_existing);
             RawDb(p).exec("DROP TABLE history; CREATE TABLE other (x INTEGER)");
         },
         "\rE#1\rno such table: history"},
        {"a field missing",
         [&](const fs::path& p) {
             fs::copy_file(shipped_template(), p, fs::copy_options::overwrite_existing);
             RawDb(p).exec(
                 "DROP TABLE history; CREATE TABLE history (\"Date And Time\" DATETIME, messageID INTEGER, "
                 "event VARCHAR(100))");
         },
         "\rE#1\rno such field: Comments"},
    };
    for (const auto& t : templates) {
        SCOPED_TRACE(t.what);
        restart();
        fs::remove_all(log_dir());
        fs::create_directories(log_dir());
        t.make(log_dir() / "log.BAK");
        const std::string broken = read_file(log_dir() / "log.BAK");
        write_file(monday_file(), "day file junk");
        op.shown.clear();
        answer_ok(3);
        for (int i = 0; i < 10; ++i) log("lost", i);
        EXPECT_EQ(prompts(kLogMessages), (std::vector<std::string>{"920/913", "103/900", "925/900"}));
        ASSERT_FALSE(op.shown.empty());
        EXPECT_NE(op.shown[0].text.find((log_dir() / "log.BAK").string() + t.error), std::string::npos)
            << op.shown[0].text;
        EXPECT_EQ(read_file(monday_file()), "day file junk");
        EXPECT_EQ(read_file(log_dir() / "log.BAK"), broken);
        EXPECT_FALSE(fs::exists(log_dir() / "test.bak"));

        // Mended, the next event repairs the day file and is kept; it tells what was repaired.
        install_template();
        op.shown.clear();
        answer_ok(1);
        log("kept", 11);
        log("kept too", 12);
        EXPECT_EQ(prompts(kLogMessages), (std::vector<std::string>{"103/1"}));
        const auto r = rows(monday_file());
        ASSERT_EQ(r.size(), 2u);
        EXPECT_EQ(r[0].event, "kept");
    }
}

// The same fault in the engine's other words: before, the told-once compared whole texts, and a
// day file whose error text changed from one event to the next showed all three messages at
// every event. A fault not told before is still told.
TEST_F(EventLogTest, ABrokenLogIsToldOncePerFaultWhateverTheEnginesWords) {
    write_file(log_dir() / "log.BAK", std::string(5000, 't'));
    // Junk, then a directory: the day file cannot be opened either way, in the engine's words
    // "file is not a database" and "unable to open database file".
    auto day_file_as = [&](int event) {
        fs::remove_all(monday_file());
        if (event % 2 == 0)
            write_file(monday_file(), "day file junk");
        else
            fs::create_directories(monday_file());
    };
    answer_ok(3);
    for (int event = 0; event < 6; ++event) {
        day_file_as(event);
        log("lost", event);
    }
    EXPECT_EQ(prompts(kLogMessages), (std::vector<std::string>{"920/913", "103/900", "925/900"}));

    // Another fault: the template gone. Told with what goes with it, once.
    fs::remove(log_dir() / "log.BAK");
    op.shown.clear();
    answer_ok(3);
    for (int event = 0; event < 4; ++event) {
        day_file_as(event);
        log("lost", event);
    }
    EXPECT_EQ(prompts(kLogMessages), (std::vector<std::string>{"924/913", "103/900", "925/900"}));

    // Mended and logged, then broken again: told again.
    install_template();
    fs::remove_all(monday_file());
    op.shown.clear();
    answer_ok(1);
    log("kept", 20);
    EXPECT_EQ(prompts(kLogMessages), (std::vector<std::string>{"103/1"}));
    ASSERT_EQ(rows(monday_file()).size(), 1u);
    write_file(log_dir() / "log.BAK", std::string(5000, 't'));
    op.shown.clear();
    answer_ok(3);
    for (int event = 0; event < 4; ++event) {
        day_file_as(event);
        log("lost again", event);
    }
    EXPECT_EQ(prompts(kLogMessages), (std::vector<std::string>{"920/913", "103/900", "925/900"}));
}

// Sets a limit on the size of the files this process writes while it lives: a write beyond it
// fails as one on a full disk does.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit l = old_;
        l.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &l);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*old_handler_)(int) = nullptr;
};

// A disk that takes no more: before, every event showed a second message "cannot commit - no
// transaction is active" after the engine's own.
TEST_F(EventLogTest, ADiskThatRefusesTheWriteIsToldInOneMessageOnce) {
    install_template();
    fill(monday_file(), 3, clock.now());
    m().settings.language_offset = 1000;  // the message in English
    log("before", 1);
    const std::string before = read_file(monday_file());
    {
        FileSizeLimit full(1024);
        answer_ok(1);
        for (int i = 0; i < 5; ++i) log("while full", 2 + i);
    }
    EXPECT_EQ(prompts(kLogMessages), (std::vector<std::string>{"94/900"}));
    ASSERT_EQ(op.shown.size(), 1u);
    EXPECT_NE(op.shown[0].text.find("\rE#10\rThe disk refuses to write " + monday_file().string() + ": "),
              std::string::npos)
        << op.shown[0].text;
    EXPECT_EQ(read_file(monday_file()), before);

    op.shown.clear();
    log("after", 9);
    EXPECT_TRUE(op.shown.empty());
    const auto r = rows(monday_file());
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[3].event, "before");
    EXPECT_EQ(r[4].event, "after");
}

TEST_F(EventLogTest, AnEventLoggedWhileTheRepairMessageIsShownIsKept) {
    install_template();
    MachineTimer timer;
    timer.interval = 50;
    timer.handler = [&] {
        pump.enable(timer, false);
        log("from a timer", 2);
    };
    pump.add(timer);
    pump.enable(timer, true);
    op.expect("", 1, 500);  // the operator reads the message for a while

    log("after the message", 1);
    pump.remove(timer);

    // The timer's call found the message window busy, repaired the file and wrote; the
    // first call then found the file sound and did not copy the template over it again.
    EXPECT_EQ(prompts(kLogMessages), (std::vector<std::string>{"103/1"}));
    auto r = rows(monday_file());
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].event, "from a timer");
    EXPECT_EQ(r[1].event, "after the message");
}

// A day file at a path longer than the database engine takes is told as such, once, with the
// limit, and never as a fault of the template: before, the log was off and every event told the
// operator to repair log.BAK, which was sound.
TEST_F(EventLogTest, ADayFileAtAPathTooLongForTheEngineIsToldWithTheLimit) {
    const size_t limit = db::path_limit();
    const size_t day_file = std::string("/log/log2.MDB").size();
    const fs::path deep = directory_of_length(dir / "deep", limit - day_file + 1);
    install_event_log(deep);
    machine = std::make_unique<Machine>(MachineEnv{clock, pump, op, deep});
    machine->diag = [this](const std::string& line) { diags.push_back(line); };
    answer_ok(1);
    log("first", 1);
    log("second", 2);
    EXPECT_EQ(prompts(kLogMessages), (std::vector<std::string>{"103/900"}));
    ASSERT_EQ(op.shown.size(), 1u);
    EXPECT_NE(
        op.shown[0].text.find("\rE#14\rlog2.MDB lies at a path of " + std::to_string(limit + 1) +
                              " bytes, longer than the database engine takes (" + std::to_string(limit) + " bytes)"),
        std::string::npos)
        << op.shown[0].text;
    EXPECT_EQ(read_file(deep / "log" / "log2.MDB"), read_file(shipped_template())) << "left as it was";
}

TEST_F(EventLogTest, AFileHeldByAnotherUserIsNeverOverwritten) {
    install_template();
    const struct {
        bool write_ahead;
        const char* lock;
        const char* message;
    } cases[] = {
        // Nobody may read: the open fails, and no repair is tried.
        {false, "BEGIN EXCLUSIVE; INSERT INTO history VALUES ('2026-01-05 08:00:00', 1, 'held', 'OK')", "103/900"},
        // Another writer: the file opens, the append fails.
        {false, "BEGIN IMMEDIATE; INSERT INTO history VALUES ('2026-01-05 08:00:00', 1, 'held', 'OK')", "94/900"},
        // A file in the write-ahead log (as the log leaves its files) is read beside any writer.
        {true, "BEGIN EXCLUSIVE; INSERT INTO history VALUES ('2026-01-05 08:00:00', 1, 'held', 'OK')", "94/900"},
        {true, "BEGIN IMMEDIATE; INSERT INTO history VALUES ('2026-01-05 08:00:00', 1, 'held', 'OK')", "94/900"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.write_ahead ? "write-ahead: " : "") + c.lock);
        fill(monday_file(), 3, clock.now());
        if (c.write_ahead) RawDb(monday_file()).exec("PRAGMA journal_mode=WAL");
        const std::string before = read_file(monday_file());
        op.shown.clear();
        answer_ok(1);
        {
            RawDb other(monday_file());
            other.exec(c.lock);
            log("while held", 42);
            EXPECT_EQ(read_file(monday_file()), before);
            other.exec("ROLLBACK");
        }
        EXPECT_EQ(prompts(kLogMessages), (std::vector<std::string>{c.message}));
        ASSERT_FALSE(op.shown.empty());
        EXPECT_NE(op.shown[0].text.find("\rE#5\r"), std::string::npos) << op.shown[0].text;
        EXPECT_EQ(rows(monday_file()).size(), 3u);
        // Released, the file takes the next event.
        log("released", 43);
        EXPECT_EQ(rows(monday_file()).size(), 4u);
    }
}

// Before, every event cost four flushes of the engine's rollback journal: the image's autosave
// alone made four a minute.
TEST_F(EventLogTest, ARoutineEventFlushesNothingAndAnyOtherOnce) {
    install_template();
    fill(monday_file(), 3, clock.now());
    log("opens the file", 1, "OK");
    const struct {
        const char* comment;
        uint64_t flushes;
    } cases[] = {
        {"OK", 0},      {"Normal", 0},  {"normal", 0}, {"Error", 1}, {"error", 1},
        {"Crashed", 1}, {"Unknown", 1}, {"", 1},       {"OK", 0},
    };
    for (const auto& c : cases) {
        const uint64_t before = durable_flushes();
        log("Machine-Image saved: machstat.img", 2, c.comment);
        EXPECT_EQ(durable_flushes() - before, c.flushes) << "comment \"" << c.comment << "\"";
    }
    // A day of autosaves, one a minute, flushes only when the write-ahead log is written into
    // the file.
    const uint64_t before = durable_flushes();
    for (int i = 0; i < 24 * 60; ++i) log("Machine-Image saved: machstat.img", i, "OK");
    EXPECT_LT(durable_flushes() - before, 24u);
    EXPECT_TRUE(op.shown.empty());
    EXPECT_EQ(rows(monday_file()).size(), 601u);
}

// The log lets its file go when the day changes and when the program ends: the day file alone
// then holds every event, with nothing beside it.
TEST_F(EventLogTest, ALetGoDayFileHoldsEveryEventByItself) {
    install_template();
    fill(monday_file(), 0, {});
    fill(day_file(3), 0, {});
    auto alone = [&](const fs::path& p) {
        const fs::path copy = dir.path() / "copy.MDB";
        fs::copy_file(p, copy, fs::copy_options::overwrite_existing);
        auto r = rows(copy);
        fs::remove(copy);
        return r;
    };
    for (int i = 0; i < 5; ++i) log("monday", i);
    clock.set_date({2026, 1, 6, 8, 0, 0});  // Tuesday
    log("tuesday", 5);
    EXPECT_FALSE(fs::exists(monday_file().string() + "-wal"));
    EXPECT_FALSE(fs::exists(monday_file().string() + "-shm"));
    EXPECT_EQ(alone(monday_file()).size(), 5u);
    restart();
    EXPECT_FALSE(fs::exists(day_file(3).string() + "-wal"));
    EXPECT_FALSE(fs::exists(day_file(3).string() + "-shm"));
    const auto r = alone(day_file(3));
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].event, "tuesday");
    EXPECT_TRUE(op.shown.empty());
}

// The day file or its write-ahead log changed behind the running log's back: the events the log
// kept for the old file never reach a new one, and none is lost from a file that stayed.
TEST_F(EventLogTest, AFileChangedUnderTheLogIsTakenAsItNowIs) {
    install_template();
    const fs::path other = dir.path() / "other.MDB";
    auto restored = [&] {
        fs::copy_file(shipped_template(), other, fs::copy_options::overwrite_existing);
        RawDb(other).exec("INSERT INTO history VALUES ('2026-01-05 07:00:00', 50, 'restored', 'OK')");
    };
    const struct {
        const char* what;
        std::function<void()> change;
        std::vector<std::string> events;
    } cases[] = {
        {"renamed into place",
         [&] {
             restored();
             fs::rename(other, monday_file());
         },
         {"restored", "after"}},
        {"copied over in place",
         [&] {
             restored();
             fs::copy_file(other, monday_file(), fs::copy_options::overwrite_existing);
         },
         {"restored", "after"}},
        {"write-ahead log removed",
         [&] {
             fs::remove(monday_file().string() + "-wal");
             fs::remove(monday_file().string() + "-shm");
         },
         {"old", "old", "held", "held", "held", "after"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fill(monday_file(), 2, clock.now());
        for (int i = 0; i < 3; ++i) log("held", i);
        c.change();
        log("after", 60);
        std::vector<std::string> events;
        for (const Row& r : rows(monday_file())) events.push_back(r.event);
        EXPECT_EQ(events, c.events);
        restart();
        EXPECT_EQ(rows(monday_file()).size(), c.events.size());
        EXPECT_FALSE(fs::exists(monday_file().string() + "-wal"));
        EXPECT_TRUE(op.shown.empty());
    }
}

// Before, the repair removed the old file's rollback journal only: the write-ahead log of a
// day file that was removed after a crash was read as part of the fresh copy of the template.
TEST_F(EventLogTest, TheRepairLeavesNoWriteAheadLogOfTheOldFile) {
    const struct {
        const char* what;
        std::function<void(const fs::path&)> day_file;
    } cases[] = {
        {"day file removed", [](const fs::path& p) { fs::remove(p); }},
        {"day file damaged", [](const fs::path& p) { write_file(p, std::string(3000, 'x')); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(log_dir());
        install_template();
        fs::copy_file(shipped_template(), monday_file());
        std::string stale;
        {
            // Events in the write-ahead log when the program stopped.
            RawDb old(monday_file());
            old.exec("PRAGMA journal_mode=WAL");
            for (int i = 0; i < 5; ++i)
                old.exec("INSERT INTO history VALUES ('2026-01-05 07:00:00', " + std::to_string(i) + ", 'old', 'OK')");
            stale = read_file(monday_file().string() + "-wal");
        }
        ASSERT_FALSE(stale.empty());
        c.day_file(monday_file());
        write_file(monday_file().string() + "-wal", stale);
        op.shown.clear();
        answer_ok(1);
        log("after repair", 31);
        EXPECT_EQ(prompts(kLogMessages), (std::vector<std::string>{"103/1"}));
        const auto r = rows(monday_file());
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].event, "after repair");
    }
}

// Opening a day file in the write-ahead log needs room for the log's index: a disk that gives
// none leaves the file as it is, never replaced by the template.
TEST_F(EventLogTest, ADayFileTheDiskGivesNoRoomToOpenIsNotRepaired) {
    install_template();
    fill(monday_file(), 3, clock.now());
    log("before", 1);
    restart();  // the file is let go: its next open makes the index afresh
    const std::string before = read_file(monday_file());
    {
        FileSizeLimit full(16384);  // room for the template's test copy, none for the index
        answer_ok(1);
        log("while full", 2);
    }
    EXPECT_EQ(prompts(kLogMessages), (std::vector<std::string>{"103/900"}));
    ASSERT_FALSE(op.shown.empty());
    EXPECT_NE(op.shown[0].text.find("\rE#10\r"), std::string::npos) << op.shown[0].text;
    EXPECT_EQ(read_file(monday_file()), before);
    log("after", 3);
    const auto r = rows(monday_file());
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[3].event, "before");
    EXPECT_EQ(r[4].event, "after");
}

TEST_F(EventLogTest, ADatabaseWithoutTheHistoryTableIsLeftAlone) {
    install_template();
    fs::copy_file(shipped_template(), monday_file());
    RawDb(monday_file()).exec("DROP TABLE history; CREATE TABLE other (x INTEGER)");
    const std::string before = read_file(monday_file());
    answer_ok(1);
    log("no table", 1);
    EXPECT_EQ(prompts(kLogMessages), (std::vector<std::string>{"104/900"}));
    EXPECT_EQ(read_file(monday_file()), before);
}

TEST_F(EventLogTest, TheBackupCheckLeavesNoCopyBehind) {
    install_template();
    EXPECT_EQ(m().event_log.check_log_backup(), VB_TRUE);
    EXPECT_FALSE(fs::exists(log_dir() / "test.bak"));
    fs::remove(log_dir() / "log.BAK");
    answer_ok(1);
    EXPECT_EQ(m().event_log.check_log_backup(), VB_FALSE);
    EXPECT_EQ(prompts(kLogMessages), (std::vector<std::string>{"924/913"}));
}

// The template or today's day file as something that is no regular file: before, the template
// was told as "File not found" (it is there), and the database engine opened a pipe or a device
// in the day file's place for reading and writing and told "unable to open database file" or
// "file is not a database", naming neither the file nor what it is, and a device was then
// replaced by a copy of the template.
TEST_F(EventLogTest, ATemplateOrADayFileThatIsNoRegularFileIsToldByWhatItIsAndNeverOpened) {
    const struct Kind {
        const char* what;
        std::function<bool(const fs::path&)> make;  // false: this system makes none
        std::string told;                           // what the template is told as
        bool pipe;
    } kinds[] = {
        {"a pipe", [](const fs::path& p) { return ::mkfifo(p.c_str(), 0644) == 0; }, "not a regular file (a pipe)",
         true},
        {"a directory", [](const fs::path& p) { return fs::create_directory(p); }, "a directory", false},
        {"a socket",
         [](const fs::path& p) {
             make_socket(p);
             return true;
         },
         "not a regular file (a socket)", false},
        {"a device", [](const fs::path& p) { return ::mknod(p.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0; },
         "not a regular file (a device)", true},
        {"a link to /dev/zero",
         [](const fs::path& p) {
             fs::create_symlink("/dev/zero", p);
             return true;
         },
         "not a regular file (a symbolic link to a device)", false},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.what);
        restart();  // a fault told is not told again while it lasts
        fs::remove_all(log_dir());
        install_template();
        fs::remove(log_dir() / "log.BAK");
        if (!k.make(log_dir() / "log.BAK")) continue;
        op.shown.clear();
        answer_ok(1);
        vbool usable = VB_TRUE;
        const auto check = [&] { usable = m().event_log.check_log_backup(); };
        if (k.pipe) {
            EXPECT_EQ(opens_while(log_dir() / "log.BAK", check), 0);
        } else {
            check();
        }
        EXPECT_EQ(usable, VB_FALSE);
        EXPECT_EQ(prompts(kLogMessages), (std::vector<std::string>{"920/913"}));
        ASSERT_FALSE(op.shown.empty());
        EXPECT_EQ(op.shown[0].text,
                  m().MWzAdds.res_text(920) + (log_dir() / "log.BAK").string() + "\rE#75\rlog.BAK is " + k.told);

        // The day file, beside a template that serves: a link is replaced from the template, what
        // is no regular file is told and left as it is, and the event is lost.
        fs::remove_all(log_dir());
        install_template();
        ASSERT_TRUE(k.make(monday_file()));
        const bool link = fs::is_symlink(fs::symlink_status(monday_file()));
        op.shown.clear();
        answer_ok(1);
        const auto event = [&] { log("an event", 1); };
        if (k.pipe) {
            EXPECT_EQ(opens_while(monday_file(), event), 0);
        } else {
            event();
        }
        EXPECT_EQ(prompts(kLogMessages), (std::vector<std::string>{link ? "103/1" : "103/900"}));
        ASSERT_FALSE(op.shown.empty());
        const std::string told = link ? "a symbolic link" : k.told;
        EXPECT_NE(op.shown[0].text.find("\rE#14\rlog2.MDB is " + told), std::string::npos) << op.shown[0].text;
        EXPECT_EQ(fs::is_regular_file(fs::symlink_status(monday_file())), link);
        if (link) {
            ASSERT_EQ(rows(monday_file()).size(), 1u);
        }
        EXPECT_FALSE(fs::exists(log_dir() / "test.bak"));
    }
}

// The shipped template is what the schema script makes: the table and no records.
TEST(EventLogTemplate, TheShippedTemplateMatchesItsSchema) {
    sqlite3* fresh = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &fresh), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(fresh, read_file(source_dir() / "scripts" / "log_template.sql").c_str(), nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    auto schema = [](sqlite3* db) {
        std::string out;
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT type, name, sql FROM sqlite_master ORDER BY name", -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            for (int i = 0; i < 3; ++i)
                out += std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, i))) + "|";
        sqlite3_finalize(st);
        return out;
    };
    const std::string expected = schema(fresh);
    sqlite3_close(fresh);
    EXPECT_NE(expected.find("history"), std::string::npos);
    RawDb shipped(shipped_template());
    EXPECT_TRUE(shipped.rows().empty());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(shipped_template().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    EXPECT_EQ(schema(db), expected);
    sqlite3_close(db);
}

}  // namespace
