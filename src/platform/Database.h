#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "platform/Clock.h"

struct sqlite3;

// The database engine behind the event log: one SQLite file per database, tables whose records
// stay in insertion order, reached through a cursor. Every change is committed by the end of
// the call that makes it, so no lock is held between two calls.
namespace db {

// A failure of the engine: its number and its description.
class Error : public std::runtime_error {
public:
    Error(int number, const std::string& description, bool lasting = false)
        : std::runtime_error(description), number(number), lasting(lasting) {}
    int number;
    // The file's name itself cannot be opened (a directory, a path longer than the engine
    // takes): no copy over it mends it.
    bool lasting;
    // Another user holds the file: it is intact and must be left alone.
    bool busy() const;
    // The disk is full or refuses the write (the engine then ends the change it was making).
    bool disk() const;
    bool disk_full() const;
};

enum class FieldKind { Integer, Date, Text };

// A field's value; a record that was never given one holds std::monostate.
using Value = std::variant<std::monostate, int32_t, std::string, DateTime>;

// The date a value holds; any other value is a type mismatch (Error).
DateTime as_date(const Value& v);
// The value as the engine shows it as text: a number in decimal, a date as
// "2026-01-05 08:00:00"; none for a value that was never given one.
std::optional<std::string> as_text(const Value& v);

class Table;
struct Connection;

// The path under which the engine opens a file: absolute, its directories resolved.
std::filesystem::path engine_path(const std::filesystem::path& file);
// The longest path of a file that the engine opens, in bytes.
size_t path_limit();

class Database {
public:
    // Opens an existing database file, shared, for reading and writing. A missing file, a file
    // that is not a database, a file another user holds exclusively, a name that is a symbolic
    // link (never followed: "<name> is a symbolic link"), a directory ("<name> is a directory"),
    // anything else that is no regular file ("<name> is not a regular file (a pipe)", as
    // not_regular words it; never opened, by this or by any later open of the engine) and a path
    // longer than path_limit() (told with both lengths) all throw Error; the last three are
    // lasting.
    explicit Database(const std::filesystem::path& file);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    Database(Database&&) noexcept = default;

    // Opens a table by name; the first record (if any) becomes the current one.
    Table open_table(const std::string& name);
    // Closes the file. The last user of a file with a write-ahead log writes the log into the
    // file and removes it and its index.
    void close();
    // Closes the file leaving its write-ahead log unwritten and in place: the log of a file that
    // was replaced behind this connection's back belongs to the file that was there before.
    void close_leaving_log();

    // From now on the file keeps its changes in a write-ahead log beside it (its name followed by
    // "-wal", with an index ending in "-shm"), for every later user too. A commit appends to
    // that log; the log is written into the file when it has grown, and when the last user
    // closes the file. False, and nothing changed, when the file cannot switch now (another
    // user is writing it, or no such log can be kept there): changes then go as before.
    bool write_ahead();
    // Whether a commit waits until its changes are on the disk before it returns (the engine's
    // default). Without, a commit in the write-ahead log flushes nothing: a power loss keeps the
    // file whole but may lose the latest commits. Set outside a change.
    void set_durable(bool durable);

    // Changes between begin and commit are written together, or not at all. Without begin every change is committed at
    // once.
    void begin();
    void commit();
    void rollback();
    // Whether a change begun with begin is still open: a failed write to the disk ends it.
    bool in_transaction() const;
    // Changes whenever another connection has changed the file since the last asking.
    int64_t data_version();

private:
    std::shared_ptr<Connection> conn_;
};

class Table {
public:
    Table(Table&&) noexcept = default;
    Table& operator=(Table&&) = delete;
    Table(const Table&) = delete;
    ~Table() = default;

    // True when there is no current record (empty table, or moved past the last record).
    bool eof() const { return !current_; }
    void move_first();
    void move_next();

    Value field(const std::string& name) const;
    // Declared size: the number of characters of a text field, the bytes of other fields.
    int field_size(const std::string& name) const;

    // Every record in order, with the named fields of each as field() gives them, in one
    // reading. A value field() would refuse (no such field, no date) is left without one; a
    // record that cannot be read ends the reading, the records before it are kept.
    std::vector<std::vector<Value>> records(const std::vector<std::string>& names) const;

    void delete_current();
    void delete_all();
    int32_t record_count() const;

    // A new record is built with add_new and set_field and written by update.
    void add_new();
    void set_field(const std::string& name, const Value& v);
    void update();
    void close();

private:
    friend class Database;
    struct Field {
        std::string name;
        FieldKind kind;
        int size;
    };

    Table(std::shared_ptr<Connection> conn, std::string quoted, std::vector<Field> fields);
    size_t index_of(const std::string& name) const;
    sqlite3* handle() const;

    std::shared_ptr<Connection> conn_;
    bool open_ = true;
    std::string quoted_;
    std::vector<Field> fields_;
    std::optional<int64_t> current_;  // rowid of the current record
    bool current_deleted_ = false;
    std::optional<std::vector<Value>> pending_;
};

}  // namespace db
