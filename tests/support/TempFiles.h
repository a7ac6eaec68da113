#pragma once
#include <filesystem>
#include <functional>
#include <string>

// Temporary program directories and whole-file helpers, shared by the tests and the benchmarks.

// A fresh directory under the system's temporary directory, removed afterwards.
class TempDir {
public:
    TempDir();
    // Under parent instead (the system's temporary directory when it is empty).
    explicit TempDir(const std::filesystem::path& parent);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// A directory in memory for temporary directories, where the system has one (flushes there cost
// nothing); else the system's temporary directory.
std::filesystem::path memory_temp_directory();

// Reads a whole file as bytes; empty when it does not exist.
std::string read_file(const std::filesystem::path& p);
void write_file(const std::filesystem::path& p, const std::string& bytes);
// Writes the bytes under another name beside p and renames them into place, so that a process
// that finds p (a test waiting on its child's marker, while the child runs or after a kill) finds
// all of it: the file it replaces or the new one, never one opened and not yet written.
void write_file_whole(const std::filesystem::path& p, const std::string& bytes);

// Makes a named pipe at p and runs f, which reads it, on a thread of its own: whether f waited
// on the pipe. A call that has not returned after 20 s counts as waiting; a writer then opens the
// pipe, writes 2 KiB into it and closes it, which lets any read of it end, and f is waited for.
bool waits_on_pipe(const std::filesystem::path& p, const std::function<void()>& f);

// Makes a socket at p: bound and closed again, its name stays, and no open of it succeeds.
void make_socket(const std::filesystem::path& p);

// How often the file at p (a pipe, say; a link to it is followed) is opened while f runs, by
// this process or any other, found without opening it: from the system's note of every open
// (inotify). A look at what a name is that opens nothing (O_PATH) is no open. Where the system
// notes such looks as opens too, p must be a pipe, and a writer waiting on it tells whether
// f opened it.
int opens_while(const std::filesystem::path& p, const std::function<void()>& f);

// Makes a directory below base whose path, as it is when its directories are resolved, is
// length bytes long; its path.
std::filesystem::path directory_of_length(const std::filesystem::path& base, size_t length);

// The source tree, for fixtures and the demo directory.
std::filesystem::path source_dir();

// Empty event-log day files and backup (the demo's template) in the program directory's "log".
void install_event_log(const std::filesystem::path& program_dir);

// While it lives, nothing in the directory tree can be written by this thread, root included:
// every directory and file loses its write permission, and a root process takes the file-system
// identity of an unprivileged user (setfsuid), which no permission lets past. Reading stays.
class UnwritableTree {
public:
    explicit UnwritableTree(const std::filesystem::path& root);
    ~UnwritableTree();
    UnwritableTree(const UnwritableTree&) = delete;
    UnwritableTree& operator=(const UnwritableTree&) = delete;

private:
    std::filesystem::path root_;
    bool fsuid_changed_ = false;
};
