/*
 * Checks the view that lists the day files of the log directory and reads their records as rows of
 * text. The fixture copies the template database into a temporary log directory and fills it
 * through SQLite directly, then the view reads it and the prompts it raised are compared. A read
 * gives rows, possibly none, or std::nullopt together with one prompt. The later tests check that
 * reading leaves the files unchanged and stays inside the log directory.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <vector>

#include "TestMachine.h"
#include "core/LogFileView.h"

namespace {

namespace fs = std::filesystem;

// Runs SQL on a connection of its own and closes it, so the view later opens a file that this
// helper no longer holds. A missing file is created, which is how other.MDB comes about. A failed
// ASSERT leaves only this function; the calling test goes on.
void exec(const fs::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "") << " in " << sql;
    sqlite3_free(err);
    sqlite3_close_v2(db);
}

// Gives each test a machine, an existing log directory and a view on that machine. The view is
// built with the fixture, before SetUp() runs, so the language offset and the directory come after
// it.
class LogFileViewTest : public MachineTest {
protected:
    void SetUp() override {
        m().settings.language_offset = 1000;
        fs::create_directories(log_dir());
    }
    fs::path log_dir() { return dir / "log"; }
    // A day file made from the shipped template, holding these records.
    fs::path day_file(const std::string& name, const std::string& values = "") {
        // An existing file of this name is overwritten, so a day file holds just the records
        // passed in. These are one or more bracketed SQL rows, joined by commas.
        const fs::path p = log_dir() / name;
        fs::copy_file(source_dir() / "demo" / "log" / "log.BAK", p, fs::copy_options::overwrite_existing);
        if (!values.empty()) exec(p, "INSERT INTO history VALUES " + values);
        return p;
    }
    // Every prompt shown as "[caption] text"; clears the record.
    std::vector<std::string> prompts() {
        std::vector<std::string> out;
        for (const Prompt& p : op.shown) {
            EXPECT_EQ(p.style, 1);
            out.push_back("[" + p.caption + "] " + p.text);
        }
        // Emptying the record lets a test call prompts() after each read and see only what that
        // read raised.
        op.shown.clear();
        return out;
    }
    LogFileView view{m()};
};

using Rows = std::vector<LogFileView::Row>;

TEST_F(LogFileViewTest, ListsTheDatabaseFilesOfTheLogDirectoryOnly) {
    // The files are empty, so only their names can pick them out: the ending counts in either
    // case, and x.MDB.txt fails because .MDB is not at its end. They are made out of order, yet
    // the list must come back sorted.
    for (const char* name : {"log2.MDB", "log1.MDB", "old.mdb", "log.BAK", "test.bak", "notes.txt", "x.MDB.txt"})
        write_file(log_dir() / name, "");
    // A directory stays out of the list even when its name has the right ending.
    fs::create_directory(log_dir() / "sub.mdb");
    write_file(dir / "elsewhere.MDB", "");
    const std::vector<std::string> expected{"log1.MDB", "log2.MDB", "old.mdb"};
    EXPECT_EQ(view.day_files(), expected);
    const LogFileView::Row header{"Date,   Time", "M-ID", "Event", "Comment"};
    EXPECT_EQ(view.header(), header);

    // A log directory that is gone gives an empty list, not an exception.
    fs::remove_all(log_dir());
    EXPECT_TRUE(view.day_files().empty());
}

TEST_F(LogFileViewTest, ShowsEveryRecordOldestFirstAsText) {
    const fs::path p = day_file("log2.MDB",
                                "('2026-01-05 08:00:00', 7, 'Run started ', 'Normal'),"
                                "('2026-01-05 08:00:05', -1, 'Package saved', 'OK'),"
                                "('2026-01-05 23:59:59', 2147483647, 'Shut down', 'Error')");
    const Rows expected{
        {"2026-01-05 08:00:00", "7", "Run started ", "Normal"},
        {"2026-01-05 08:00:05", "-1", "Package saved", "OK"},
        {"2026-01-05 23:59:59", "2147483647", "Shut down", "Error"},
    };
    EXPECT_EQ(view.read(p), expected);
    // A day file without records gives an empty list of rows, which is not the std::nullopt of a
    // failed read.
    EXPECT_EQ(view.read(day_file("log3.MDB")), Rows{});
    EXPECT_TRUE(prompts().empty());

    // What the log itself wrote reads back the same way.
    clock.set_date({2026, 1, 5, 9, 30, 0});
    // The new record must land in the file already read, so p goes from three rows to four, with
    // the new one last.
    m().core.run_number = 12;
    m().event_log.log_event(clock.now(), m().core.run_number, "Lot ended", "OK");
    const auto rows = view.read(p);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 4u);
    const LogFileView::Row last{"2026-01-05 09:30:00", "12", "Lot ended", "OK"};
    EXPECT_EQ(rows->back(), last);
}

// A value that cannot be shown costs only its own cell, never the row: 'not a date' leaves the
// first cell empty while 3, the event and the comment still appear. No prompt is raised for it.
TEST_F(LogFileViewTest, ValuesThatCannotBeShownLeaveTheirCellEmpty) {
    const fs::path p = day_file("log4.MDB",
                                "(NULL, NULL, 'only the event', NULL),"
                                "('not a date', 3, 'bad date', 'OK'),"
                                "('2026-01-07 10:00:00', 4, 'fine', 'OK')");
    const Rows expected{
        {"", "", "only the event", ""},
        {"", "3", "bad date", "OK"},
        {"2026-01-07 10:00:00", "4", "fine", "OK"},
    };
    EXPECT_EQ(view.read(p), expected);
    EXPECT_TRUE(prompts().empty());
}

TEST_F(LogFileViewTest, FilesThatCannotBeOpenedAreReportedOnce) {
    op.default_button = 1;
    const std::string no_file = "[Attention] Cannot open LogFile (log<x>.?db).";
    const std::string no_table = "[Attention] Cannot open HistoryTable.";
    write_file(log_dir() / "damaged.MDB", std::string(4096, 'x'));
    // SQLite by itself takes a file of zero bytes for a valid empty database. The view must still
    // report it as a file that cannot be opened, not as one lacking its table.
    write_file(log_dir() / "empty.MDB", "");
    const fs::path other = log_dir() / "other.MDB";
    // A sound database without the history table, so the read gets past opening and ends at the
    // second message.
    exec(other, "CREATE TABLE events (a INTEGER)");
    const struct {
        fs::path file;
        std::string message;
    } cases[] = {
        {log_dir() / "damaged.MDB", no_file},
        {log_dir() / "empty.MDB", no_file},
        {log_dir() / "missing.MDB", no_file},
        {other, no_table},
    };
    for (const auto& tc : cases) {
        EXPECT_EQ(view.read(tc.file), std::nullopt) << tc.file;
        EXPECT_EQ(prompts(), std::vector<std::string>{tc.message}) << tc.file;
    }
    // The failed reads left the files as they were.
    EXPECT_EQ(read_file(log_dir() / "damaged.MDB"), std::string(4096, 'x'));
    EXPECT_EQ(read_file(log_dir() / "empty.MDB"), "");
    // SQLite can create a missing file on opening, so a read that allowed this would leave one
    // here.
    EXPECT_FALSE(fs::exists(log_dir() / "missing.MDB"));
}

// Reading changes no day file: one in the write-ahead log (as the log leaves its files) leaves
// nothing beside it, and one with the older rollback journal is not switched.
TEST_F(LogFileViewTest, ReadingLeavesTheDayFilesAsTheyWere) {
    const fs::path rollback = day_file("log2.MDB", "('2026-01-05 08:00:00', 1, 'rollback', 'OK')");
    const fs::path ahead = day_file("log3.MDB", "('2026-01-06 08:00:00', 2, 'write-ahead', 'OK')");
    // The journal mode is stored in the database file and outlasts the connection. When exec()
    // closes, being the last connection, SQLite folds the log back in and removes the side files,
    // so the directory holds only the two databases before the reads.
    exec(ahead, "PRAGMA journal_mode=WAL");
    for (const fs::path& p : {rollback, ahead}) {
        const std::string before = read_file(p);
        const auto rows = view.read(p);
        ASSERT_TRUE(rows) << p;
        EXPECT_EQ(rows->size(), 1u) << p;
        // Compared inside EXPECT_TRUE, so a failure prints the path and not the bytes of two whole
        // databases.
        EXPECT_TRUE(read_file(p) == before) << p << " changed";
    }
    // Opening a write-ahead database in the usual way puts -wal and -shm files beside it; any left
    // behind would show up in this list.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(log_dir())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"log2.MDB", "log3.MDB"}));
    EXPECT_TRUE(prompts().empty());
}

TEST_F(LogFileViewTest, NoFileOutsideTheLogDirectoryIsRead) {
    op.default_button = 1;
    // Good databases, each reachable by a path that leads out of the log directory.
    fs::create_directories(dir / "elsewhere");
    // The files outside are copies of this one, which the end of the test reads without trouble,
    // so only the path can be the cause of a refusal.
    const fs::path good = day_file("log5.MDB", "('2026-01-08 10:00:00', 1, 'secret', 'OK')");
    fs::copy_file(good, dir / "elsewhere" / "log5.MDB");
    fs::copy_file(good, dir / "outside.MDB");
    // The link, and the linked directory after it, have paths that begin in the log directory
    // while the file itself lies elsewhere. Comparing the path's text alone would let both
    // through.
    fs::create_symlink(dir / "elsewhere" / "log5.MDB", log_dir() / "link.MDB");
    fs::create_directory_symlink(dir / "elsewhere", log_dir() / "sub");
    for (const fs::path& p : {log_dir() / ".." / "outside.MDB", dir / "outside.MDB", log_dir() / "link.MDB",
                              log_dir() / "sub" / "log5.MDB", fs::path("outside.MDB"), log_dir()}) {
        EXPECT_EQ(view.read(p), std::nullopt) << p;
        EXPECT_EQ(prompts(), std::vector<std::string>{"[Attention] Cannot open LogFile (log<x>.?db)."}) << p;
    }
    // The directory's own files are read however the path is written.
    for (const fs::path& p :
         {log_dir() / "log5.MDB", log_dir() / "." / "log5.MDB", dir / "log" / ".." / "log" / "log5.MDB"})
        EXPECT_TRUE(view.read(p)) << p;
    EXPECT_TRUE(prompts().empty());
}

}  // namespace
