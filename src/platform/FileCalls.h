#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The few file-system calls of the paths that run all the time against the programmers' share.
// On a network drive every one is a round trip on the thread that runs the machine, so each is
// one system call, and they are counted: a benchmark can tell how many a path makes.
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

// Reads a file whole, without ever blocking on a pipe. 0, or an errno value: EFBIG when it holds
// more than limit bytes.
int read(const std::filesystem::path& p, std::string& out, size_t limit);

// Reads a file from its start up to its first line break (CR or LF) or its end, without ever
// blocking on a pipe; the line without its break. 0, or an errno value: EFBIG when no break
// comes within limit bytes, so that a file without one is never read whole.
int read_first_line(const std::filesystem::path& p, std::string& line, size_t limit);

// Whether nothing can change in a directory without changing its time stamp from the one
// given: the stamp lies well in the past, beyond the stamps' granularity and a share server's
// clock skew. A later change then always gives a new stamp.
bool settled(const Status& dir);

// The calls made so far by this process through this layer.
uint64_t made();

}  // namespace file_calls
