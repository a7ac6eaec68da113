/*
 * Lists the event log's day files and reads one of them into rows of text for display. A read
 * passes from the path check to the database, its table and then the records. A failure in the
 * first three steps shows the operator a message and returns nothing, while a later database error
 * is swallowed and the rows obtained so far are returned.
 */
#include "core/LogFileView.h"

#include <algorithm>
#include <system_error>

#include "core/MachineCore.h"
#include "platform/Database.h"
#include "platform/LegacyValues.h"

namespace fs = std::filesystem;

namespace {

// The order is that of the cells in Row and of the texts in header().
constexpr std::array<const char*, 4> kFields{"Date And Time", "messageID", "event", "Comments"};

bool is_database_name(const std::string& name) {
    // The length test keeps the subtraction from wrapping around and refuses a bare ".mdb".
    return name.size() > 4 && equal_no_case(std::string_view(name).substr(name.size() - 4), ".mdb");
}

}  // namespace

fs::path LogFileView::log_directory() const { return m.paths.to_native_matching_case("log"); }

std::vector<std::string> LogFileView::day_files() const {
    std::vector<std::string> names;
    std::error_code ec;
    // Errors go to ec instead of being thrown: a missing directory gives an empty list, and a
    // failure midway keeps the names already found.
    for (fs::directory_iterator it(log_directory(), ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code kind;
        if (!it->is_regular_file(kind)) continue;
        std::string name = it->path().filename().string();
        if (is_database_name(name)) names.push_back(std::move(name));
    }
    // Names that differ only in case are ordered by their bytes, so the result does not depend on
    // the directory's own order.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const std::string ua = upper_case(a), ub = upper_case(b);
        return ua != ub ? ua < ub : a < b;
    });
    return names;
}

std::string LogFileView::todays_file() const { return "log" + std::to_string(m.clock.now().weekday()) + ".MDB"; }

LogFileView::Row LogFileView::header() const {
    return {m.MWzAdds.res_text(338), m.MWzAdds.res_text(339), m.MWzAdds.res_text(340), m.MWzAdds.res_text(341)};
}

bool LogFileView::inside_log_directory(const fs::path& file) const {
    std::error_code ec1, ec2;
    // Links are followed, so that a link in the directory cannot lead out of it.
    const fs::path where = fs::weakly_canonical(file, ec1);
    const fs::path dir = fs::weakly_canonical(log_directory(), ec2);
    // The parent must equal the log directory itself, so a file in a subdirectory is refused too.
    return !ec1 && !ec2 && !where.filename().empty() && where.parent_path() == dir;
}

std::optional<std::vector<LogFileView::Row>> LogFileView::read(const fs::path& file) {
    auto say = [&](int16_t text) {
        m.MWzAdds.message_box(m.MWzAdds.res_text(text), MB_STYLE_OK, m.MWzAdds.res_text(1));
    };
    if (!inside_log_directory(file)) {
        say(103);
        return std::nullopt;
    }
    std::optional<db::Database> database;
    try {
        database.emplace(file);
    } catch (const db::Error&) {
        say(103);
        return std::nullopt;
    }
    auto quietly = [](auto&& step) {
        try {
            step();
            return true;
        } catch (const db::Error&) {
            return false;
        }
    };
    std::optional<db::Table> table;
    try {
        table.emplace(database->open_table("history"));
    } catch (const db::Error&) {
        say(104);
        quietly([&] { database->close(); });
        return std::nullopt;
    }

    std::vector<Row> rows;
    // One reading of the whole table; a record that cannot be reached ends it.
    std::vector<std::vector<db::Value>> records;
    // If this throws, records stays empty and the caller gets an empty list of rows, not nullopt.
    quietly([&] { records = table->records({kFields.begin(), kFields.end()}); });
    rows.reserve(records.size());
    for (const auto& record : records) {
        Row& row = rows.emplace_back();
        for (size_t i = 0; i < kFields.size(); ++i)
            if (auto text = db::as_text(record[i])) row[i] = std::move(*text);
    }
    quietly([&] { table->close(); });
    quietly([&] { database->close(); });
    return rows;
}
