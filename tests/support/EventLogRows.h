#pragma once
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

// The events and comments of every event-log day file in the program directory, day files in
// order of their names and each in the order written.
inline std::vector<std::pair<std::string, std::string>> event_log_rows(const std::filesystem::path& program_dir) {
    std::vector<std::pair<std::string, std::string>> rows;
    for (int day = 1; day <= 7; ++day) {
        const auto file = program_dir / "log" / ("log" + std::to_string(day) + ".MDB");
        if (!std::filesystem::exists(file)) continue;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT event, Comments FROM history ORDER BY rowid", -1, &st, nullptr) ==
                SQLITE_OK) {
                auto text = [&](int i) {
                    const unsigned char* t = sqlite3_column_text(st, i);
                    return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
                };
                while (sqlite3_step(st) == SQLITE_ROW) rows.emplace_back(text(0), text(1));
            }
            sqlite3_finalize(st);
        }
        sqlite3_close_v2(db);
    }
    return rows;
}
