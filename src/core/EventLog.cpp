// The event log: one database per weekday in the log directory, emptied on its weekday of a
// later week, repaired from the template log.BAK.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cctype>
#include <filesystem>
#include <optional>
#include <random>

#include "core/Machine.h"
#include "core/Morvel.h"
#include "platform/Database.h"

namespace mod {

namespace {

constexpr int32_t kMaxRecords = 600;
constexpr int16_t kStyleOk = 1;

bool iequals(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// The file of that name in dir, its name compared without regard to case; dir/name when none
// exists.
std::filesystem::path existing_ignoring_case(const std::filesystem::path& dir, const std::string& name) {
    std::error_code ec;
    if (std::filesystem::exists(dir / name, ec)) return dir / name;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (iequals(it->path().filename().string(), name)) return it->path();
    return dir / name;
}

std::filesystem::path log_dir(const Machine& m) { return m.program_dir / "log"; }
std::filesystem::path template_file(const Machine& m) { return existing_ignoring_case(log_dir(m), "log.BAK"); }

// A carriage return, "E#" and the number, a carriage return and the description.
std::string error_part(int number, const std::string& description) {
    return "\rE#" + std::to_string(number) + "\r" + description;
}

std::error_code last_error() { return {errno, std::generic_category()}; }

// Copies from over to through a temporary file in to's directory, so that to is either the
// old file or a whole copy. The journal of the old file goes with it: the engine would roll
// it back into the copy.
std::error_code copy_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::string data;
    {
        const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0) return last_error();
        char buf[16384];
        ssize_t n;
        while ((n = ::read(in, buf, sizeof buf)) != 0) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                const std::error_code ec = last_error();
                ::close(in);
                return ec;
            }
            data.append(buf, static_cast<size_t>(n));
        }
        ::close(in);
    }

    std::random_device rd;
    std::string tmp;
    int fd = -1;
    for (int tries = 0; fd < 0 && tries < 10; ++tries) {
        tmp = to.string() + ".tmp" + std::to_string(rd());
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return last_error();
    }
    if (fd < 0) return last_error();
    std::error_code ec;
    for (size_t done = 0; done < data.size() && !ec;) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno != EINTR) ec = last_error();
        if (n > 0) done += static_cast<size_t>(n);
    }
    if (!ec && ::fsync(fd) != 0) ec = last_error();
    if (::close(fd) != 0 && !ec) ec = last_error();
    if (!ec) {
        std::error_code ignored;
        std::filesystem::remove(to.string() + "-journal", ignored);
        if (::rename(tmp.c_str(), to.c_str()) != 0) ec = last_error();
    }
    if (ec) ::unlink(tmp.c_str());
    return ec;
}

}  // namespace

vbool Morvel::check_log_backup() {
    const std::filesystem::path test = log_dir(m) / "test.bak";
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
    const std::string day_file =
        existing_ignoring_case(log_dir(m), "log" + std::to_string(today.weekday()) + ".MDB").string();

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
        table->set_field("event", db::right_chars(event, static_cast<size_t>(table->field_size("event"))));
    });
    step([&] { table->set_field("Comments", comment); });
    step([&] { table->update(); });

    step([&] { table->close(); });
    step([&] { database->close(); });
}

}  // namespace mod
