#include "platform/Database.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/AtomicFile.h"
#include "platform/FileCalls.h"
#include "platform/LegacyValues.h"
#include "platform/Utf8.h"

namespace db {

// The open file, shared by the database and its tables; a table used after its database was
// closed gets an error instead of a dangling handle.
struct Connection {
    sqlite3* db = nullptr;
    std::optional<bool> durable;  // as last set; the engine's default until then
    ~Connection() {
        if (db) sqlite3_close_v2(db);
    }
};

namespace {

// Every file the engine opens, the day file and the files it keeps beside it, is known to be a
// regular file before it is opened, and no symbolic link is followed: a pipe, a socket or a
// device in a file's place is never opened (its open would wake a writer or work a device), and
// no journal is written through a link into whatever it names. A directory is opened only to
// read it (the engine flushes the names of the day file's folder), and the randomness the engine
// asks for comes from its device as before.
int checked_open(const char* path, int flags, int mode) {
    if (std::strcmp(path, "/dev/urandom") == 0) return ::open(path, flags, mode);
    // A new file only: nothing that stands there is opened.
    if ((flags & O_CREAT) && (flags & O_EXCL)) return ::open(path, flags | O_NOFOLLOW, static_cast<mode_t>(mode));
    for (int attempt = 0; attempt < 8; ++attempt) {
        int fd = -1;
        int err = file_calls::open_regular_as(path, flags, false, fd);
        if (err == 0) return fd;
        if (err == ENOENT && (flags & O_CREAT)) {
            // Made new, never opened as it stands: something made meanwhile is looked at again.
            fd = ::open(path, flags | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
            if (fd >= 0 || errno != EEXIST) return fd;
            continue;
        }
        if (err == EISDIR && (flags & O_ACCMODE) == O_RDONLY)
            return ::open(path, (flags & ~(O_CREAT | O_EXCL)) | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        errno = err;
        return -1;
    }
    errno = EAGAIN;
    return -1;
}

// Installed once, before the first file is opened.
void use_checked_open() {
    static const bool installed = [] {
        sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
        return vfs && vfs->iVersion >= 3 && vfs->xSetSystemCall &&
               vfs->xSetSystemCall(vfs, "open", reinterpret_cast<sqlite3_syscall_ptr>(&checked_open)) == SQLITE_OK;
    }();
    (void)installed;
}

Error engine_error(sqlite3* db) { return Error(sqlite3_errcode(db), sqlite3_errmsg(db)); }
Error own_error(int code, const std::string& description, bool lasting = false) {
    return Error(code, description, lasting);
}

std::string quote(const std::string& name) {
    std::string q = "\"";
    for (char c : name) {
        if (c == '"') q += '"';
        q += c;
    }
    return q + '"';
}

// Dates are kept as text that sorts like the date: "2026-01-05 08:00:00".
std::string date_text(const DateTime& d) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day, d.hour, d.minute, d.second);
    return buf;
}

std::optional<DateTime> parse_date(const std::string& s) {
    if (s.size() != 19) return std::nullopt;
    DateTime d;
    char sep[5] = {};
    if (std::sscanf(s.c_str(), "%4d%c%2d%c%2d%c%2d%c%2d%c%2d", &d.year, &sep[0], &d.month, &sep[1], &d.day, &sep[2],
                    &d.hour, &sep[3], &d.minute, &sep[4], &d.second) != 11)
        return std::nullopt;
    if (sep[0] != '-' || sep[1] != '-' || sep[2] != ' ' || sep[3] != ':' || sep[4] != ':') return std::nullopt;
    if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31 || d.hour > 23 || d.minute > 59 || d.second > 59)
        return std::nullopt;
    return d;
}

// One prepared statement, finalized on every way out.
class Statement {
public:
    Statement(sqlite3* db, const std::string& sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st_, nullptr) != SQLITE_OK) throw engine_error(db);
    }
    ~Statement() { sqlite3_finalize(st_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bind(int i, int64_t v) { check(sqlite3_bind_int64(st_, i, v)); }
    void bind(int i, const std::string& v) {
        check(sqlite3_bind_text(st_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
    }
    void bind(int i, const Value& v) {
        if (auto p = std::get_if<int32_t>(&v))
            bind(i, static_cast<int64_t>(*p));
        else if (auto t = std::get_if<std::string>(&v))
            bind(i, *t);
        else if (auto d = std::get_if<DateTime>(&v))
            bind(i, date_text(*d));
        else
            check(sqlite3_bind_null(st_, i));
    }
    // True while a row is there.
    bool step() {
        int rc = sqlite3_step(st_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw engine_error(db_);
    }
    int64_t int_column(int i) { return sqlite3_column_int64(st_, i); }
    std::string text_column(int i) {
        const unsigned char* t = sqlite3_column_text(st_, i);
        return t ? std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(st_, i)))
                 : std::string();
    }
    bool null_column(int i) { return sqlite3_column_type(st_, i) == SQLITE_NULL; }

private:
    void check(int rc) {
        if (rc != SQLITE_OK) throw engine_error(db_);
    }
    sqlite3* db_;
    sqlite3_stmt* st_ = nullptr;
};

// The kind and size of a field from its declared type: "INTEGER", "DATETIME", "VARCHAR(100)".
std::pair<FieldKind, int> declared(const std::string& type) {
    const std::string t = upper_case(type);
    if (t.find("INT") != std::string::npos) return {FieldKind::Integer, 4};
    if (t.find("DATE") != std::string::npos || t.find("TIME") != std::string::npos) return {FieldKind::Date, 8};
    int size = 255;
    if (auto open = t.find('('); open != std::string::npos) {
        int n = std::atoi(t.c_str() + open + 1);
        if (n > 0) size = n;
    }
    return {FieldKind::Text, size};
}

}  // namespace

bool Error::busy() const { return number == SQLITE_BUSY || number == SQLITE_LOCKED; }
bool Error::disk() const { return disk_full() || number == SQLITE_IOERR; }
bool Error::disk_full() const { return number == SQLITE_FULL; }

DateTime as_date(const Value& v) {
    if (auto d = std::get_if<DateTime>(&v)) return *d;
    throw own_error(SQLITE_MISMATCH, "the value is no date");
}

std::optional<std::string> as_text(const Value& v) {
    if (auto n = std::get_if<int32_t>(&v)) return std::to_string(*n);
    if (auto t = std::get_if<std::string>(&v)) return *t;
    if (auto d = std::get_if<DateTime>(&v)) return date_text(*d);
    return std::nullopt;
}

std::filesystem::path engine_path(const std::filesystem::path& file) {
    // An absolute path is never taken for a URI. Its directories are resolved here, so that the
    // engine, which refuses a link anywhere in the name, refuses only a file that is one: it
    // would write through the link into whatever the link names.
    std::error_code ec;
    std::filesystem::path abs = std::filesystem::absolute(file, ec);
    if (ec) abs = file;
    if (const std::filesystem::path dir = std::filesystem::canonical(abs.parent_path(), ec); !ec)
        abs = dir / abs.filename();
    return abs;
}

size_t path_limit() {
    // The engine keeps a file's rollback journal beside it under the file's name and
    // "-journal", and refuses a file whose journal's path would not fit its paths' length.
    const sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    const int longest = vfs ? vfs->mxPathname - 8 : 0;
    return longest > 0 ? static_cast<size_t>(longest) : 0;
}

Database::Database(const std::filesystem::path& file) : conn_(std::make_shared<Connection>()) {
    const std::filesystem::path abs = engine_path(file);
    if (const size_t length = abs.native().size(); length > path_limit())
        throw own_error(SQLITE_CANTOPEN,
                        printable_bytes(file.filename().string()) + " lies at a path of " + std::to_string(length) +
                            " bytes, longer than the database engine takes (" + std::to_string(path_limit()) +
                            " bytes)",
                        true);
    // A name that is no regular file is told by what it is; no copy over it mends it.
    struct stat st {};
    if (::lstat(abs.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
        throw own_error(SQLITE_CANTOPEN, printable_bytes(file.filename().string()) + " is " + not_regular(abs), true);
    use_checked_open();
    int rc = sqlite3_open_v2(abs.c_str(), &conn_->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr);
    if (rc != SQLITE_OK) {
        if (conn_->db && sqlite3_extended_errcode(conn_->db) == SQLITE_CANTOPEN_SYMLINK)
            throw own_error(SQLITE_CANTOPEN, printable_bytes(file.filename().string()) + " is a symbolic link");
        Error e = conn_->db ? engine_error(conn_->db) : own_error(rc, sqlite3_errstr(rc));
        throw e;
    }
    // The engine reads the file only when asked: check it now, so that a damaged or held file
    // fails here and not halfway through a change. An empty file is a fresh database to the
    // engine, but it holds no table, so it is no database of ours either.
    Statement pages(conn_->db, "PRAGMA page_count");
    if (!pages.step() || pages.int_column(0) == 0) throw own_error(SQLITE_NOTADB, sqlite3_errstr(SQLITE_NOTADB));
    Statement check(conn_->db, "PRAGMA quick_check(1)");
    if (check.step() && check.text_column(0) != "ok") throw own_error(SQLITE_CORRUPT, check.text_column(0));
}

Database::~Database() = default;

Table Database::open_table(const std::string& name) {
    if (!conn_->db) throw own_error(SQLITE_MISUSE, "the database is closed");
    {
        Statement st(conn_->db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE");
        st.bind(1, name);
        if (!st.step()) throw own_error(SQLITE_ERROR, "no such table: " + name);
    }
    std::vector<Table::Field> fields;
    Statement info(conn_->db, "PRAGMA table_info(" + quote(name) + ")");
    while (info.step()) {
        auto [kind, size] = declared(info.text_column(2));
        fields.push_back({info.text_column(1), kind, size});
    }
    Table t(conn_, quote(name), std::move(fields));
    t.move_first();
    return t;
}

void Database::close() {
    if (!conn_->db) return;
    int rc = sqlite3_close_v2(conn_->db);
    if (rc != SQLITE_OK) throw engine_error(conn_->db);
    conn_->db = nullptr;
}

void Database::close_leaving_log() {
    if (!conn_->db) return;
    // Only the close is told to leave the log alone: the file's log stays in use until then.
    sqlite3_db_config(conn_->db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_close_v2(conn_->db);
    conn_->db = nullptr;
}

bool Database::write_ahead() {
    if (!conn_->db) throw own_error(SQLITE_MISUSE, "the database is closed");
    // The switch is itself a change of the file: another writer makes it busy, a full disk or a
    // file without the index beside it refuse it; the file then stays as it is.
    try {
        Statement st(conn_->db, "PRAGMA journal_mode=WAL");
        // The mode the file has now: the old one when it could not switch.
        return st.step() && equal_no_case(st.text_column(0), "wal");
    } catch (const Error&) {
        return false;
    }
}

void Database::set_durable(bool durable) {
    if (!conn_->db) throw own_error(SQLITE_MISUSE, "the database is closed");
    if (conn_->durable == durable) return;
    Statement(conn_->db, durable ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL").step();
    conn_->durable = durable;
}

void Database::begin() {
    if (!conn_->db) throw own_error(SQLITE_MISUSE, "the database is closed");
    Statement(conn_->db, "BEGIN").step();
}

void Database::commit() {
    if (!conn_->db) throw own_error(SQLITE_MISUSE, "the database is closed");
    Statement(conn_->db, "COMMIT").step();
}

bool Database::in_transaction() const { return conn_->db && !sqlite3_get_autocommit(conn_->db); }

void Database::rollback() {
    if (!conn_->db || sqlite3_get_autocommit(conn_->db)) return;
    Statement(conn_->db, "ROLLBACK").step();
}

int64_t Database::data_version() {
    if (!conn_->db) throw own_error(SQLITE_MISUSE, "the database is closed");
    Statement st(conn_->db, "PRAGMA data_version");
    st.step();
    return st.int_column(0);
}

Table::Table(std::shared_ptr<Connection> conn, std::string quoted, std::vector<Field> fields)
    : conn_(std::move(conn)), quoted_(std::move(quoted)), fields_(std::move(fields)) {}

sqlite3* Table::handle() const {
    if (!open_ || !conn_->db) throw own_error(SQLITE_MISUSE, "the table is closed");
    return conn_->db;
}

size_t Table::index_of(const std::string& name) const {
    for (size_t i = 0; i < fields_.size(); ++i)
        if (equal_no_case(fields_[i].name, name)) return i;
    throw own_error(SQLITE_ERROR, "no such field: " + name);
}

void Table::move_first() {
    Statement st(handle(), "SELECT rowid FROM " + quoted_ + " ORDER BY rowid LIMIT 1");
    current_ = st.step() ? std::optional<int64_t>(st.int_column(0)) : std::nullopt;
    current_deleted_ = false;
}

void Table::move_next() {
    if (!current_) throw own_error(SQLITE_ERROR, "no current record");
    Statement st(handle(), "SELECT rowid FROM " + quoted_ + " WHERE rowid > ?1 ORDER BY rowid LIMIT 1");
    st.bind(1, *current_);
    current_ = st.step() ? std::optional<int64_t>(st.int_column(0)) : std::nullopt;
    current_deleted_ = false;
}

namespace {

// Column i of the statement's row as a field of that kind; nothing for a date that is none.
std::optional<Value> column_value(Statement& st, int i, FieldKind kind) {
    if (st.null_column(i)) return Value{};
    switch (kind) {
        case FieldKind::Integer: return static_cast<int32_t>(st.int_column(i));
        case FieldKind::Date:
            if (auto d = parse_date(st.text_column(i))) return *d;
            return std::nullopt;
        case FieldKind::Text: break;
    }
    return st.text_column(i);
}

}  // namespace

Value Table::field(const std::string& name) const {
    const Field& f = fields_[index_of(name)];
    if (!current_ || current_deleted_) throw own_error(SQLITE_ERROR, "no current record");
    Statement st(handle(), "SELECT " + quote(f.name) + " FROM " + quoted_ + " WHERE rowid = ?1");
    st.bind(1, *current_);
    if (!st.step()) throw own_error(SQLITE_ERROR, "no current record");
    if (auto v = column_value(st, 0, f.kind)) return *v;
    throw own_error(SQLITE_MISMATCH, "the field " + f.name + " holds no date");
}

std::vector<std::vector<Value>> Table::records(const std::vector<std::string>& names) const {
    std::vector<const Field*> wanted;
    std::string columns;
    for (const std::string& name : names) {
        const Field* f = nullptr;
        for (const Field& candidate : fields_)
            if (!f && equal_no_case(candidate.name, name)) f = &candidate;
        wanted.push_back(f);
        columns += (columns.empty() ? "" : ", ") + (f ? quote(f->name) : std::string("NULL"));
    }
    std::vector<std::vector<Value>> out;
    Statement st(handle(), "SELECT " + columns + " FROM " + quoted_ + " ORDER BY rowid");
    try {
        while (st.step()) {
            std::vector<Value>& row = out.emplace_back(names.size());
            for (size_t i = 0; i < wanted.size(); ++i)
                if (wanted[i]) row[i] = column_value(st, static_cast<int>(i), wanted[i]->kind).value_or(Value{});
        }
    } catch (const Error&) {
        // what was read stays
    }
    return out;
}

int Table::field_size(const std::string& name) const { return fields_[index_of(name)].size; }

void Table::delete_current() {
    if (!current_ || current_deleted_) throw own_error(SQLITE_ERROR, "no current record");
    Statement st(handle(), "DELETE FROM " + quoted_ + " WHERE rowid = ?1");
    st.bind(1, *current_);
    st.step();
    current_deleted_ = true;
}

void Table::delete_all() {
    Statement st(handle(), "DELETE FROM " + quoted_);
    st.step();
    current_.reset();
    current_deleted_ = false;
}

int32_t Table::record_count() const {
    Statement st(handle(), "SELECT count(*) FROM " + quoted_);
    st.step();
    return static_cast<int32_t>(st.int_column(0));
}

void Table::add_new() {
    handle();
    pending_.emplace(fields_.size());
}

void Table::set_field(const std::string& name, const Value& v) {
    const size_t i = index_of(name);
    if (!pending_) throw own_error(SQLITE_MISUSE, "no record is being added");
    const Field& f = fields_[i];
    const bool fits = std::holds_alternative<std::monostate>(v) ||
                      (f.kind == FieldKind::Integer && std::holds_alternative<int32_t>(v)) ||
                      (f.kind == FieldKind::Date && std::holds_alternative<DateTime>(v)) ||
                      (f.kind == FieldKind::Text && std::holds_alternative<std::string>(v));
    if (!fits) throw own_error(SQLITE_MISMATCH, "data type mismatch in field " + f.name);
    if (auto t = std::get_if<std::string>(&v); t && utf8_length(*t) > static_cast<size_t>(f.size))
        throw own_error(SQLITE_TOOBIG, "the field " + f.name + " is too small for the value");
    (*pending_)[i] = v;
}

void Table::update() {
    if (!pending_) throw own_error(SQLITE_MISUSE, "no record is being added");
    std::string cols, marks;
    for (size_t i = 0; i < fields_.size(); ++i) {
        cols += (i ? ", " : "") + quote(fields_[i].name);
        marks += (i ? ", ?" : "?") + std::to_string(i + 1);
    }
    std::vector<Value> values = std::move(*pending_);
    pending_.reset();  // a failed save leaves the record unwritten
    Statement st(handle(), "INSERT INTO " + quoted_ + " (" + cols + ") VALUES (" + marks + ")");
    for (size_t i = 0; i < values.size(); ++i) st.bind(static_cast<int>(i + 1), values[i]);
    st.step();
}

void Table::close() {
    open_ = false;
    pending_.reset();
    current_.reset();
}

}  // namespace db
