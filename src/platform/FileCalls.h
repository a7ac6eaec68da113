#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

// The few file-system calls of the paths that run all the time against the programmers' share,
// and the calls that write the program's own durable files. On a network drive every one is a
// round trip on the thread that runs the machine, so each is one system call, and they are
// counted: a benchmark can tell how many a path makes.
namespace file_calls {

struct Status {
    bool exists = false;
    bool regular = false;
    bool directory = false;
    uint64_t size = 0;
    int64_t mtime_ns = 0;  // last change of the contents (of a directory: of its names)
    uint64_t device = 0, inode = 0;
};

// One stat: links followed.
Status status(const std::filesystem::path& p);

// One lstat: whether the name exists, a dangling link included.
bool link_exists(const std::filesystem::path& p);

// The names in a directory (without "." and ".."), in the order the file system lists them;
// nothing when it cannot be listed.
std::optional<std::vector<std::string>> names(const std::filesystem::path& dir);

// Opens a name for reading only once it is known to be a regular file, a link to one included:
// a pipe, a socket or a device, in the name's place or where a link leads, is never opened (an
// open would wake the writer waiting on a pipe, or do what a device does on its open), and the
// file opened is the one checked. 0 with the descriptor, which the caller closes, and the size;
// or an errno value: EISDIR for a directory, EINVAL for anything else that is no regular file,
// or why the name cannot be opened.
int open_regular(const std::filesystem::path& p, int& fd, uint64_t& size);
// The same for reading and writing, and a symbolic link is not followed (ELOOP).
int open_regular_to_update(const std::filesystem::path& p, int& fd);
// The same with the open's own flags (O_CREAT and O_EXCL aside); a symbolic link is followed only
// when follow is set, else ELOOP.
int open_regular_as(const std::filesystem::path& p, int flags, bool follow, int& fd);

// Reads a file whole, without ever blocking on a pipe. 0, or an errno value: EFBIG when it holds
// more than limit bytes, EISDIR for a directory, EINVAL for anything else that is no regular
// file (a pipe, a socket, a device), which is not opened.
int read(const std::filesystem::path& p, std::string& out, size_t limit);

// Reads a file from its start up to its first line break (CR or LF) or its end, without ever
// blocking on a pipe; the line without its break. 0, or an errno value: EFBIG when no break
// comes within limit bytes, so that a file without one is never read whole; EISDIR and EINVAL
// as read gives them.
int read_first_line(const std::filesystem::path& p, std::string& line, size_t limit);

// Whether nothing can change in a directory without changing its time stamp from the one
// given: the stamp lies well in the past, beyond the stamps' granularity and a share server's
// clock skew. A later change then always gives a new stamp.
bool settled(const Status& dir);

// The calls made so far by this process through this layer.
uint64_t made();

// ---- The program's own durable files -----------------------------------------------------
// The whole-file writes and the journal write, replace, remove and flush the program's own files
// through these calls, so that a test can record them in order and build from them the states a
// power loss may leave. Results are 0 or an errno value.

// A file opened for writing through this layer; closed when it goes.
class File {
public:
    File() = default;
    File(File&& other) noexcept { *this = std::move(other); }
    File& operator=(File&& other) noexcept;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    bool is_open() const { return fd_ >= 0; }
    int descriptor() const { return fd_; }

private:
    friend int create_temporary(std::string&, unsigned, File&);
    friend int open_existing(const std::filesystem::path&, bool, File&);
    friend int write(File&, std::string_view);
    friend int write_at(File&, std::string_view, uint64_t);
    friend int truncate(File&, uint64_t);
    friend int flush(File&);
    friend int flush_data(File&);
    friend int close(File&);
    int fd_ = -1;
    uint64_t id_ = 0;  // the recorder's name for the file
    uint64_t position_ = 0;
    bool append_ = false;
};

// Creates a new file from a name ending in "XXXXXX" (mkostemp), with that mode; the name made
// is left in name.
int create_temporary(std::string& name, unsigned mode, File& out);
// Opens an existing file for writing, at its end when append is set; a symbolic link is not
// followed (ELOOP), and a name that is no regular file is not opened (EISDIR, EINVAL).
int open_existing(const std::filesystem::path& p, bool append, File& out);
// Writes the bytes whole at the file's position (at its end when it was opened to append).
int write(File& f, std::string_view bytes);
// Writes the bytes whole at that offset.
int write_at(File& f, std::string_view bytes, uint64_t offset);
int truncate(File& f, uint64_t size);
// fsync and fdatasync: the file's bytes and size are on the disk once they return 0.
int flush(File& f);
int flush_data(File& f);
int close(File& f);
int rename(const std::filesystem::path& from, const std::filesystem::path& to);
// Removes a name; ENOENT when there is none.
int remove(const std::filesystem::path& p);
// Makes the names of a directory (files made, renamed or removed in it) durable.
int flush_directory(const std::filesystem::path& dir);

// What a test installs to see the calls above as they succeed, in the order they are made.
// Test plumbing: the program itself never installs one.
class Recorder {
public:
    virtual ~Recorder() = default;
    // A file opened for writing (made new, or existing); the recorder's name for it.
    virtual uint64_t opened(const std::filesystem::path& p, bool created) = 0;
    // Bytes written at an offset; at_end: at the end of the file as it then stood.
    virtual void wrote(uint64_t file, uint64_t offset, bool at_end, std::string_view bytes) = 0;
    virtual void truncated(uint64_t file, uint64_t size) = 0;
    virtual void flushed(uint64_t file) = 0;
    virtual void renamed(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    virtual void removed(const std::filesystem::path& p) = 0;
    virtual void directory_flushed(const std::filesystem::path& dir) = 0;
};
// Installs a recorder (nullptr removes it).
void record_into(Recorder* recorder);

// What a test installs to make the calls above fail as a full or failing disk does. Asked before
// each write, truncate and flush of a file with its descriptor: an errno value fails the call, 0
// lets it go ahead; a write that fails first writes the first `written` bytes (none unless set).
// Test plumbing: the program itself never installs one.
class Faults {
public:
    enum class Call { write, truncate, flush };
    virtual ~Faults() = default;
    virtual int fail(Call call, int descriptor, size_t& written) = 0;
};
// Installs the faults (nullptr removes them).
void inject_faults(Faults* faults);

}  // namespace file_calls
