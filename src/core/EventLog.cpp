// The event log: one database per weekday in the log directory, emptied on its weekday of a
// later week, repaired from the template log.BAK.
#include <filesystem>
#include <optional>

#include "core/Machine.h"
#include "core/Morvel.h"
#include "platform/AtomicFile.h"
#include "platform/Database.h"
#include "platform/Utf8.h"

namespace mod {

namespace {

constexpr int32_t kMaxRecords = 600;
constexpr int16_t kStyleOk = 1;

// The log directory's file of that name, found without regard to letter case.
std::filesystem::path log_file(const Machine& m, const std::string& name) {
    return m.paths.to_native_matching_case("log\\" + name);
}
std::filesystem::path template_file(const Machine& m) { return log_file(m, "log.BAK"); }

// A carriage return, "E#" and the number, a carriage return and the description.
std::string error_part(int number, const std::string& description) {
    return "\rE#" + std::to_string(number) + "\r" + description;
}

std::error_code file_error(int err) { return {err, std::generic_category()}; }

// Replaces to with a whole copy of from. The journal of the old file goes first: the engine
// would roll it back into the copy.
std::error_code copy_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::string data;
    if (int err = read_whole_file(from, data)) return file_error(err);
    std::error_code ignored;
    std::filesystem::remove(to.string() + "-journal", ignored);
    if (int err = write_file_atomically(to, data)) return file_error(err);
    return {};
}

}  // namespace

vbool Morvel::check_log_backup() {
    const std::filesystem::path test = log_file(m, "test.bak");
    std::error_code ec;
    bool ok = std::filesystem::copy_file(template_file(m), test, std::filesystem::copy_options::overwrite_existing, ec);
    ok = ok && !ec && std::filesystem::remove(test, ec) && !ec;
    if (ok) return VB_TRUE;
    m.MWzAdds.message_box(m.MWzAdds.res_text(924), kStyleOk, m.MWzAdds.res_text(913));
    return VB_FALSE;
}

vbool Morvel::restore_log_from_backup(const std::string& day_file) {
    const std::error_code ec = copy_replacing(template_file(m), day_file);
    if (!ec) return VB_TRUE;
    m.MWzAdds.message_box(m.MWzAdds.res_text(103) + error_part(ec.value(), ec.message()), kStyleOk,
                          m.MWzAdds.res_text(913));
    return VB_FALSE;
}

void Morvel::log_event(DateTime date_time, int32_t message_id, std::string event, std::string comment) {
    MWzAdds& w = m.MWzAdds;
    // res_text: 1 94 103 104 900
    auto show = [&](int16_t text, const db::Error& e, int16_t title) {
        w.message_box(w.res_text(text) + error_part(e.number, e.what()), kStyleOk, w.res_text(title));
    };
    auto show_repair_template = [&] { w.message_box(w.res_text(925), kStyleOk, w.res_text(900)); };

    // The file of today's weekday, whatever the date stamp says.
    const DateTime today = m.clock.now();
    const std::string day_file = log_file(m, "log" + std::to_string(today.weekday()) + ".MDB").string();

    // At most one repair per call. The template is copied only if the file still fails after
    // the operator has seen the message: a timer may have logged, and repaired, meanwhile.
    enum class Repair { NotTried, Announced, Done } repair = Repair::NotTried;
    std::optional<db::Database> database;
    while (!database) {
        try {
            database.emplace(day_file);
        } catch (const db::Error& e) {
            // A file held by someone else is intact: it is never replaced.
            if (e.busy()) {
                show(103, e, 900);
                return;
            }
            if (repair == Repair::Announced) {
                if (!restore_log_from_backup(day_file)) show_repair_template();
                repair = Repair::Done;
                continue;
            }
            if (check_log_backup() && repair == Repair::NotTried) {
                show(103, e, 1);
                repair = Repair::Announced;
                continue;
            }
            show(103, e, 900);
            show_repair_template();
            return;
        }
    }

    // Any later step that fails is reported and skipped; the call goes on with the next one.
    auto step = [&](auto&& action) {
        try {
            action();
        } catch (const db::Error& e) {
            show(94, e, 900);
        }
    };

    std::optional<db::Table> table;
    try {
        table.emplace(database->open_table("history"));
    } catch (const db::Error& e) {
        show(104, e, 900);
        step([&] { database->close(); });
        return;
    }

    // Weekly wipe: a first record of another date means the file holds an earlier week.
    step([&] {
        if (table->eof()) return;
        if (!db::as_date(table->field("Date And Time")).same_date(today)) table->delete_all();
    });

    // Limit: the two oldest records make room.
    int32_t count = 0;
    step([&] { count = table->record_count(); });
    if (count > kMaxRecords) {
        step([&] { table->move_first(); });
        step([&] { table->delete_current(); });
        step([&] { table->move_next(); });
        step([&] { table->delete_current(); });
    }

    step([&] { table->add_new(); });
    step([&] { table->set_field("Date And Time", date_time); });
    step([&] { table->set_field("messageID", message_id); });
    step([&] {
        if (event.empty()) event = "?";
        table->set_field("event", utf8_right(event, static_cast<size_t>(table->field_size("event"))));
    });
    step([&] { table->set_field("Comments", comment); });
    step([&] { table->update(); });

    step([&] { table->close(); });
    step([&] { database->close(); });
}

}  // namespace mod
