#include "core/EventLog.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/MachineCore.h"
#include "core/RunError.h"
#include "platform/AtomicFile.h"
#include "platform/Database.h"
#include "platform/FileCalls.h"
#include "platform/LegacyValues.h"
#include "platform/Utf8.h"

namespace mod {

namespace {

constexpr int32_t kMaxRecords = 600;
// Far beyond any log: a day file of 601 events of the longest texts is under 400 KiB. A larger
// template is not read, so that no copy of it holds the program up.
constexpr size_t kTemplateLimit = 1u << 20;

// The log directory's file of that name, found without regard to letter case.
std::filesystem::path log_file(const MachineCore& m, const std::string& name) {
    return m.paths.to_native_matching_case("log\\" + name);
}
std::filesystem::path template_file(const MachineCore& m) { return log_file(m, "log.BAK"); }

// A carriage return, "E#" and the number, a carriage return and the description.
std::string error_part(int number, const std::string& description) {
    return "\rE#" + std::to_string(number) + "\r" + description;
}
// A message without the engine's error part: what it says and of which file.
std::string without_error_part(const std::string& text) { return text.substr(0, text.find("\rE#")); }

// The template's bytes; 0, or an errno value (EFBIG for a template too large, EISDIR and EINVAL
// for one that is no regular file, which is never opened).
int read_template(const std::filesystem::path& from, std::string& data) {
    return file_calls::read(from, data, kTemplateLimit);
}

// Whether the template is there but cannot serve by what it is: too large, or no regular file.
bool template_unfit(int err) { return err == EFBIG || err == EISDIR || err == EINVAL; }

// A failed copy's number and text: the system's, but for a template that is there and unfit,
// told by name with what is wrong with it.
RunError copy_error(int err, const std::filesystem::path& from) {
    if (template_unfit(err)) return file_error(err, from, kTemplateLimit);
    return {err, std::generic_category().message(err)};
}

// The engine's files beside a day file: its rollback journal, its write-ahead log and that
// log's index.
std::filesystem::path side_file(const std::string& day_file, const char* suffix) {
    return std::filesystem::path(day_file + suffix);
}

// Replaces to with a whole copy of from. The journal and the write-ahead log of the old file go
// first: the engine would roll the one back into the copy and read the other as part of it.
std::optional<RunError> copy_replacing(const std::filesystem::path& from, const std::filesystem::path& to,
                                       bool& of_template) {
    std::string data;
    of_template = true;
    if (int err = read_template(from, data)) return copy_error(err, from);
    of_template = false;
    std::error_code ignored;
    for (const char* side : {"-journal", "-wal", "-shm"})
        std::filesystem::remove(side_file(to.string(), side), ignored);
    if (int err = write_file_atomically(to, data)) return RunError{err, std::generic_category().message(err)};
    return std::nullopt;
}

}  // namespace

// The day file kept open between events: its connection and table, and what the last event
// left behind, so that the next one can tell whether anybody else changed the file.
struct EventLogFile {
    EventLogFile(std::string path, db::Database&& database, db::Table&& table)
        : path(std::move(path)), database(std::move(database)), table(std::move(table)) {}
    ~EventLogFile() { let_go(); }
    EventLogFile(const EventLogFile&) = delete;
    EventLogFile& operator=(const EventLogFile&) = delete;
    std::string path;
    file_calls::Status stamp;      // the file as the last commit left it
    file_calls::Status wal_stamp;  // and its write-ahead log
    bool write_ahead = false;      // changes go to the write-ahead log
    db::Database database;
    db::Table table;
    std::optional<int32_t> count;  // records in the table, while nobody else writes
    int64_t version = 0;           // the engine's change number for others' changes
    bool open = true;
    void take_stamps() {
        stamp = file_calls::status(path);
        wal_stamp = file_calls::status(side_file(path, "-wal"));
    }
    // Closes the file. As the last event left it, its write-ahead log is written into it and
    // removed, so that the folder holds the day files alone. Replaced or rewritten behind the
    // log's back, the write-ahead log belongs to the file that was there before: it is never
    // written into the new one, and it goes too when nobody has written to it since.
    void let_go();
};

namespace {

// Whether a file (or its absence) is as it was.
bool unchanged(const file_calls::Status& now, const file_calls::Status& was) {
    return now.exists == was.exists && now.regular == was.regular && now.device == was.device &&
           now.inode == was.inode && now.size == was.size && now.mtime_ns == was.mtime_ns;
}

// Lets the kept day file go now, whoever else still refers to it.
void let_go(std::shared_ptr<EventLogFile>& held) {
    if (held) held->let_go();
    held.reset();
}

}  // namespace

void EventLogFile::let_go() {
    if (!open) return;
    open = false;
    table.close();
    if (stamp.regular && unchanged(file_calls::status(path), stamp)) {
        try {
            database.close();
        } catch (const db::Error&) {
            // the log stays beside the file, and the next user reads it back
        }
        return;
    }
    database.close_leaving_log();
    const std::filesystem::path wal = side_file(path, "-wal");
    if (!write_ahead || !unchanged(file_calls::status(wal), wal_stamp)) return;
    std::error_code ignored;
    std::filesystem::remove(wal, ignored);
    std::filesystem::remove(side_file(path, "-shm"), ignored);
}

namespace {

// Events that tell nothing out of the ordinary; a power loss may take the latest of them.
bool routine(const std::string& comment) { return equal_no_case(comment, "OK") || equal_no_case(comment, "Normal"); }

}  // namespace

EventLog::EventLog(MachineCore& m) : m(m) {}

EventLog::~EventLog() = default;

std::optional<std::string> EventLog::log_template_fault() {
    MWzAdds& w = m.MWzAdds;
    const std::filesystem::path tmpl = template_file(m), test = log_file(m, "test.bak");
    std::string data;
    if (const int err = read_template(tmpl, data)) {
        if (!template_unfit(err)) return w.res_text(924) + printable_bytes(tmpl.string());
        const RunError e = copy_error(err, tmpl);
        return w.res_text(920) + printable_bytes(tmpl.string()) + error_part(e.number, e.description);
    }
    // The copy replaces whatever has the name, a link included: nothing is written through one.
    if (write_file_atomically(test, data) != 0) return w.res_text(924) + printable_bytes(tmpl.string());
    std::error_code ec;
    // Copied over a day file, it must be a log: the table with the fields every event fills.
    std::optional<std::string> fault;
    try {
        db::Database copy(test);
        db::Table table = copy.open_table("history");
        for (const char* field : {"Date And Time", "messageID", "event", "Comments"}) table.field_size(field);
        table.close();
        copy.close();
    } catch (const db::Error& e) {
        fault = w.res_text(920) + printable_bytes(tmpl.string()) + error_part(e.number, e.what());
    }
    if (!std::filesystem::remove(test, ec) || ec)
        return fault ? fault : w.res_text(924) + printable_bytes(tmpl.string());
    return fault;
}

vbool EventLog::check_log_backup() {
    const std::optional<std::string> fault = log_template_fault();
    if (!fault) return VB_TRUE;
    m.MWzAdds.message_box(*fault, MB_STYLE_OK, m.MWzAdds.res_text(913));
    return VB_FALSE;
}

namespace {
// Why a copy of the template over the day file failed: the message, and whether the template
// could not be read (else the day file could not be replaced).
struct CopyFault {
    std::string text;
    bool of_template;
};
// Copies the template over the day file; nothing when it was copied.
std::optional<CopyFault> copy_template_over(const MachineCore& m, const std::string& day_file) {
    bool of_template = false;
    const std::optional<RunError> e = copy_replacing(template_file(m), day_file, of_template);
    if (!e) return std::nullopt;
    return CopyFault{m.MWzAdds.res_text(103) + error_part(e->number, e->description), of_template};
}
}  // namespace

vbool EventLog::restore_log_from_backup(const std::string& day_file) {
    // A copy under the open file would meet its write-ahead log.
    if (file_) {
        const file_calls::Status s = file_calls::status(day_file);
        if (file_->path == day_file || (s.exists && s.device == file_->stamp.device && s.inode == file_->stamp.inode))
            let_go(file_);
    }
    const std::optional<CopyFault> fault = copy_template_over(m, day_file);
    if (!fault) return VB_TRUE;
    m.MWzAdds.message_box(fault->text, MB_STYLE_OK, m.MWzAdds.res_text(fault->of_template ? 913 : 900));
    return VB_FALSE;
}

void EventLog::log_error(const std::string& text) {
    m.diag(text);
    log_event(m.clock.now(), m.core.run_number, text, "Error");
}

// What one event tells the operator. A log that stays broken is told once: while the last event
// was lost, this event's messages are held back and shown at its end only when one tells of a
// fault not told since. A fault is its message and the file it concerns, never the engine's
// words, which may differ from one event to the next for the same fault.
class FaultTelling {
public:
    FaultTelling(MWzAdds& w, std::optional<std::set<std::string>>& told_before, const std::string& day_file)
        : w_(w), told_before_(told_before), day_file_(day_file), quiet_(told_before.has_value()) {}

    void tell(std::string text, const std::string& title, const std::string& fault) {
        if (!quiet_) w_.message_box(text, MB_STYLE_OK, title);
        told_.push_back({std::move(text), title, title + "\n" + fault});
    }
    // res_text: 1 94 103 104 900 913
    void show(int16_t text, const db::Error& e, int16_t title) {
        tell(w_.res_text(text) + error_part(e.number, e.what()), w_.res_text(title), w_.res_text(text) + day_file_);
    }
    void show_repair_template() { tell(w_.res_text(925), w_.res_text(900), w_.res_text(925)); }
    // The end of the event: written, it forgets the faults told; lost, it notes them.
    void finish(bool written) {
        if (quiet_ && (written || std::any_of(told_.begin(), told_.end(),
                                              [&](const Told& t) { return !told_before_->contains(t.fault); })))
            for (const Told& t : told_) w_.message_box(t.text, MB_STYLE_OK, t.title);
        if (written) {
            told_before_.reset();
            return;
        }
        if (!told_before_) told_before_.emplace();
        for (const Told& t : told_) told_before_->insert(t.fault);
    }

private:
    struct Told {
        std::string text, title, fault;
    };
    MWzAdds& w_;
    std::optional<std::set<std::string>>& told_before_;
    const std::string& day_file_;
    const bool quiet_;
    std::vector<Told> told_;
};

namespace {

// The steps of one change of the file. A step that fails is skipped and the change goes on
// with the next one; what failed is told once the file is free again, so that an event logged
// meanwhile finds no change half done.
struct Steps {
    std::vector<db::Error> failures;
    template <class Action>
    bool operator()(Action&& action) {
        try {
            action();
            return true;
        } catch (const db::Error& e) {
            failures.push_back(e);
            return false;
        }
    }
};

// The kept day file while it serves: today's, the same file, unchanged since, and so is its
// write-ahead log. Replaced, repaired or rewritten, it is let go, to be opened and checked afresh.
std::shared_ptr<EventLogFile> kept_file(std::shared_ptr<EventLogFile>& held, const std::string& day_file) {
    if (held &&
        (held->path != day_file || !held->stamp.regular || !unchanged(file_calls::status(day_file), held->stamp) ||
         !unchanged(file_calls::status(side_file(day_file, "-wal")), held->wal_stamp)))
        let_go(held);
    return held;
}

// Weekly wipe: a first record of another date means the file holds an earlier week. Then the
// limit: the two oldest records make room. Answers the records the table holds, when known.
std::optional<int32_t> make_room(EventLogFile& log, const DateTime& today, Steps& step) {
    db::Table& table = log.table;
    std::optional<int32_t> known = log.count;
    step([&] {
        if (log.database.data_version() != log.version) known.reset();
    });
    step([&] {
        if (table.eof()) return;
        if (!db::as_date(table.field("Date And Time")).same_date(today)) {
            table.delete_all();
            known = 0;
        }
    });
    int32_t count = 0;
    if (known)
        count = *known;
    else if (step([&] { count = table.record_count(); }))
        known = count;
    if (count > kMaxRecords) {
        step([&] { table.move_first(); });
        if (step([&] { table.delete_current(); }) && known) --*known;
        step([&] { table.move_next(); });
        if (step([&] { table.delete_current(); }) && known) --*known;
    }
    return known;
}

// One message about the disk says it all; else each failed step is told.
void tell_failures(const std::vector<db::Error>& failures, const std::string& day_file, MWzAdds& w,
                   FaultTelling& telling) {
    const auto disk = std::find_if(failures.begin(), failures.end(), [](const db::Error& e) { return e.disk(); });
    if (disk != failures.end())
        telling.tell(w.res_text(94) +
                         error_part(disk->number, disk->disk_full()
                                                      ? w.res_text(3001, {printable_bytes(day_file)})
                                                      : w.res_text(3002, {printable_bytes(day_file), disk->what()})),
                     w.res_text(900), w.res_text(94) + (disk->disk_full() ? " full " : " refused ") + day_file);
    else
        for (const db::Error& e : failures) telling.show(94, e, 900);
}

}  // namespace

std::shared_ptr<EventLogFile> EventLog::open_day_file(const std::string& day_file, FaultTelling& telling) {
    MWzAdds& w = m.MWzAdds;
    // At most one repair per event. The template is copied only if the file still fails after
    // the operator has seen the message: a timer may have logged, and repaired, meanwhile.
    enum class Repair { NotTried, Announced, Done } repair = Repair::NotTried;
    std::shared_ptr<EventLogFile> log = kept_file(file_, day_file);
    std::optional<db::Database> database;
    while (!log && !database) {
        try {
            database.emplace(day_file);
        } catch (const db::Error& e) {
            // A file held by someone else is intact, and so is one the disk gives no room to open
            // (its write-ahead log's index): neither is ever replaced. Nor is a name no copy can
            // mend (a directory, a path too long), which is no fault of the template.
            if (e.busy() || e.disk() || e.lasting) {
                telling.show(103, e, 900);
                return nullptr;
            }
            // A broken template is never copied over the day file.
            const std::optional<std::string> template_fault = log_template_fault();
            if (template_fault) telling.tell(*template_fault, w.res_text(913), without_error_part(*template_fault));
            if (!template_fault && repair == Repair::Announced) {
                if (const auto copy_fault = copy_template_over(m, day_file)) {
                    const std::string title = w.res_text(copy_fault->of_template ? 913 : 900);
                    telling.tell(copy_fault->text, title, without_error_part(copy_fault->text) + day_file);
                    if (copy_fault->of_template) telling.show_repair_template();
                }
                repair = Repair::Done;
            } else if (!template_fault && repair == Repair::NotTried) {
                telling.show(103, e, 1);
                repair = Repair::Announced;
            } else {
                telling.show(103, e, 900);
                telling.show_repair_template();
                return nullptr;
            }
            log = kept_file(file_, day_file);
        }
    }
    if (log) return log;
    try {
        db::Table table = database->open_table("history");
        log = std::make_shared<EventLogFile>(day_file, std::move(*database), std::move(table));
        log->take_stamps();
    } catch (const db::Error& e) {
        telling.show(104, e, 900);
        try {
            database->close();
        } catch (const db::Error& e2) {
            telling.show(94, e2, 900);
        }
        return nullptr;
    }
    file_ = log;
    return log;
}

bool EventLog::write_event(const std::shared_ptr<EventLogFile>& log, const DateTime& today, DateTime date_time,
                           int32_t message_id, std::string event, const std::string& comment, FaultTelling& telling) {
    db::Table& table = log->table;
    Steps step;
    // Events go to a write-ahead log beside the file: a commit then appends to it and flushes
    // nothing, unless the event is out of the ordinary. A file that cannot switch yet (another
    // user writes it) is written as before, every commit flushed, and asked again at the next
    // event.
    if (!log->write_ahead) log->write_ahead = log->database.write_ahead();
    step([&] { log->database.set_durable(!log->write_ahead || !routine(comment)); });
    const bool together = step([&] { log->database.begin(); });
    // The first reading of the file: failing, the file is as unusable as one that cannot be opened.
    try {
        table.move_first();
    } catch (const db::Error& e) {
        try {
            log->database.rollback();
        } catch (const db::Error&) {
        }
        if (file_ == log) let_go(file_);
        telling.show(e.busy() ? 103 : 104, e, 900);
        return false;
    }
    std::optional<int32_t> known = make_room(*log, today, step);

    step([&] { table.add_new(); });
    step([&] { table.set_field("Date And Time", date_time); });
    step([&] { table.set_field("messageID", message_id); });
    step([&] {
        if (event.empty()) event = "?";
        table.set_field("event", utf8_right(event, static_cast<size_t>(table.field_size("event"))));
    });
    // A comment longer than its field is cut as the event is: a failure's words are kept, never
    // the whole comment lost.
    step([&] { table.set_field("Comments", utf8_right(comment, static_cast<size_t>(table.field_size("Comments")))); });
    const bool saved = step([&] { table.update(); });
    if (saved && known) ++*known;

    // A write the disk refused has ended the change already: there is nothing left to commit.
    const bool ended = together && !log->database.in_transaction();
    bool committed = !ended && (!together || step([&] { log->database.commit(); }));
    if (committed) committed = step([&] { log->version = log->database.data_version(); });
    if (committed) {
        log->count = known;
        log->take_stamps();
    } else {
        try {
            log->database.rollback();
        } catch (const db::Error&) {
        }
        // Held by another user or refused by the disk, the change is undone and the file stays
        // open: opening it again could need room the disk does not give. After any other failure
        // the file is opened and checked afresh.
        if (std::all_of(step.failures.begin(), step.failures.end(),
                        [](const db::Error& e) { return e.busy() || e.disk(); })) {
            log->count.reset();
            log->take_stamps();
        } else if (file_ == log) {
            let_go(file_);
        }
    }
    tell_failures(step.failures, log->path, m.MWzAdds, telling);
    return committed && saved;
}

void EventLog::log_event(DateTime date_time, int32_t message_id, std::string event, const std::string& comment) {
    // The file of today's weekday, whatever the date stamp says.
    const DateTime today = m.clock.now();
    const std::string day_file = log_file(m, "log" + std::to_string(today.weekday()) + ".MDB").string();
    FaultTelling telling(m.MWzAdds, fault_told_, day_file);
    const std::shared_ptr<EventLogFile> log = open_day_file(day_file, telling);
    telling.finish(log && write_event(log, today, date_time, message_id, std::move(event), comment, telling));
}

}  // namespace mod
