#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Whole-file reads and crash-safe whole-file writes. Results are 0 or an errno value.

// Reads the whole file into out; EFBIG when it is larger than limit bytes, EISDIR for a
// directory and EINVAL for anything else that is no regular file (a pipe, a socket, a device),
// which is never opened, nor is what a link leads to before it is known to be a regular file.
int read_whole_file(const std::filesystem::path& path, std::string& out,
                    size_t limit = std::numeric_limits<size_t>::max());

// How every reader tells a file over its limit: "too large (over 64 KiB)", "too large (over 1000
// bytes)"; "too large" without a limit.
std::string too_large(uintmax_t limit);
// How every writer tells a write it did not make because its own reader would refuse the file:
// "it would grow too large (over 1 MiB) for its reader".
std::string too_large_to_write(uintmax_t limit);

// How every reader tells a name that is no regular file (EISDIR, EINVAL), by what it is: "a
// directory", "not a regular file (a pipe)", "(a socket)", "(a device)", "(a symbolic link to a
// directory)", "(a symbolic link to a pipe)", "(a symbolic link that leads nowhere)"; "(a pipe
// or a device, say)" when the name has changed since. Nothing is opened to find out.
std::string not_regular(const std::filesystem::path& path);

// The whole of a regular file of at most limit bytes; nothing when path names no regular file,
// it is larger or it cannot be read, and then why (an errno value as read_whole_file gives it)
// in error when it is given.
std::optional<std::string> read_regular_file(const std::filesystem::path& path, size_t limit, int* error = nullptr);
// The same within kRegularFileLimit.
inline constexpr size_t kRegularFileLimit = 16u << 20;
std::optional<std::string> read_regular_file(const std::filesystem::path& path);

// Writes the bytes to a temporary file in the same directory, flushes it to disk and renames it
// over path, so that a crash leaves either the old file or the new one, never a torn one. The new
// file has the permission bits of the regular file it replaces (0644 in place of anything else,
// a link included), never set-user-ID, set-group-ID or sticky; so have those of the writes
// below.
// Temporary files of earlier writes of the same file that were interrupted are removed.
int write_file_atomically(const std::filesystem::path& path, std::string_view bytes);

// Replaces the file as write_file_atomically does but flushes nothing: a killed program leaves
// the old file or the new one, whole; after a power loss the old one may come back. For files
// that a journal or a later durable write covers.
int replace_file(const std::filesystem::path& path, std::string_view bytes);

// Several files replaced as write_file_atomically replaces one, as a group: every file is
// written and flushed first, then all are renamed, then each directory is flushed once, so a
// crash leaves each file whole, and once this returns every file that was replaced stays so.
// A file that fails keeps its old contents and stops none of the others. The results in the
// order given: 0 or an errno value.
struct FileWrite {
    std::filesystem::path path;
    std::string_view bytes;
};
std::vector<int> write_files_atomically(const std::vector<FileWrite>& files);

// Moves a damaged file out of the way, durably, under the first name not taken of
// "<base><ending>", "<base><ending>2", ...: the name it now has, or nothing with err set.
std::optional<std::filesystem::path> set_aside(const std::filesystem::path& file, const std::filesystem::path& base,
                                               std::string_view ending, int* err = nullptr);

// Writes the bytes over the start of the file in one write, then cuts the file to their length.
// A reader that has the file open meanwhile never finds it empty. A missing file is written
// whole through a temporary file, as write_file_atomically does, and so is one whose name is a
// symbolic link: the link is replaced, never written through.
int write_file_in_place(const std::filesystem::path& path, std::string_view bytes);
