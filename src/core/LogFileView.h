#pragma once
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct MachineCore;

// The event-log viewer's logic: the day files it offers and the rows of one of them.
class LogFileView {
public:
    explicit LogFileView(MachineCore& m) : m(m) {}

    static constexpr int32_t kHelpTopic = 110;
    // Date and time, run number, event, comment.
    using Row = std::array<std::string, 4>;

    // The log directory of the program directory.
    std::filesystem::path log_directory() const;
    // The names of the database files ("*.mdb", any case) in the log directory, sorted.
    std::vector<std::string> day_files() const;
    // The header row's texts.
    Row header() const;
    // The name of the day file the event log writes today ("log<weekday>.MDB", Sunday 1).
    std::string todays_file() const;

    // The records of the table "history" of a database in the log directory, oldest first. A
    // value that cannot be shown leaves its cell empty. None when the file or its table
    // cannot be opened, or the file lies outside the log directory (the operator has been
    // told).
    std::optional<std::vector<Row>> read(const std::filesystem::path& file);

private:
    bool inside_log_directory(const std::filesystem::path& file) const;

    MachineCore& m;
};
