#pragma once
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "TempFiles.h"
#include "platform/Utf8.h"

struct EventLogRow {
    std::string event, comment;
    int message_id = 0;
};

// The rows of the event log's day file of a weekday (log1.MDB Sunday to log7.MDB Saturday) in
// the program directory, in the order written; none when the file is missing or unreadable, or
// no regular file (a pipe there would hold the reading).
inline std::vector<EventLogRow> event_log_day(const std::filesystem::path& program_dir, int weekday) {
    std::vector<EventLogRow> rows;
    const auto file = program_dir / "log" / ("log" + std::to_string(weekday) + ".MDB");
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT event, Comments, messageID FROM history ORDER BY rowid", -1, &st, nullptr) ==
            SQLITE_OK) {
            auto text = [&](int i) {
                const unsigned char* t = sqlite3_column_text(st, i);
                return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
            };
            while (sqlite3_step(st) == SQLITE_ROW) rows.push_back({text(0), text(1), sqlite3_column_int(st, 2)});
        }
        sqlite3_finalize(st);
    }
    sqlite3_close_v2(db);
    return rows;
}

// The same rows as "event | comment".
inline std::vector<std::string> event_log_entries(const std::filesystem::path& program_dir, int weekday) {
    std::vector<std::string> out;
    for (const EventLogRow& r : event_log_day(program_dir, weekday)) out.push_back(r.event + " | " + r.comment);
    return out;
}

// The events and comments of every event-log day file in the program directory, day files in
// order of their names and each in the order written.
inline std::vector<std::pair<std::string, std::string>> event_log_rows(const std::filesystem::path& program_dir) {
    std::vector<std::pair<std::string, std::string>> rows;
    for (int day = 1; day <= 7; ++day)
        for (EventLogRow& r : event_log_day(program_dir, day))
            rows.emplace_back(std::move(r.event), std::move(r.comment));
    return rows;
}

// An event as the event log keeps it: its last characters, as many as the field "event" of the
// shipped template takes. An event that names the program directory is compared so, whatever
// the length of the directory's path.
inline std::string as_logged(const std::string& event) {
    static const size_t size = [] {
        size_t declared = 0;
        sqlite3* db = nullptr;
        const auto file = source_dir() / "demo" / "log" / "log.BAK";
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT type FROM pragma_table_info('history') WHERE name = 'event'", -1, &st,
                                   nullptr) == SQLITE_OK &&
                sqlite3_step(st) == SQLITE_ROW) {
                const std::string type = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
                const size_t open = type.find('(');
                if (open != std::string::npos) declared = std::strtoul(type.c_str() + open + 1, nullptr, 10);
            }
            sqlite3_finalize(st);
        }
        sqlite3_close_v2(db);
        return declared;
    }();
    return size == 0 ? event : utf8_right(event, size);
}
