#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct MachineJobs;

// File access of the job subsystem. Paths are kept as the texts the settings and job files give
// (backslashes, drive letters) and mapped to native paths only here, at the moment of use.
namespace share {

// The native path of a path text; existing names are matched without regard to case.
std::filesystem::path native(MachineJobs& m, const std::string& text);

// Files the share hands over are read only up to a limit: no record, report or job file of
// the share comes near it, and a file that does is not read at all.
constexpr size_t kReadLimit = 64 * 1024;
// The order report grows by the programmers' reports over a whole order.
constexpr size_t kOrderReportLimit = 16 * 1024 * 1024;
// A job file is the programmers' data and may be large; the limit only keeps a wrong file
// (a device, a disk image) from being read into memory.
constexpr size_t kJobFileLimit = 256 * 1024 * 1024;

// Reads a whole file of the share of at most limit bytes, without ever blocking on a pipe.
// 0, or an errno value: EFBIG when the file is larger, and then, when tell is set, the
// diagnostics say "<what> is too large (over <limit>) and is not read".
int read_limited(MachineJobs& m, const std::filesystem::path& p, std::string& out, size_t limit,
                 const std::string& what, bool tell = true);
// The same, named by its path; nothing when the file cannot be read or is too large. The
// errno value, EFBIG for a file that is too large, goes to error when it is given.
std::optional<std::string> read_bytes(MachineJobs& m, const std::filesystem::path& p, size_t limit = kReadLimit,
                                      int* error = nullptr);
// Tells a file that is there and was not read, err being what its read gave: by name and with what
// is wrong with it, as "<what>: <path>: <fault>", what saying what the program does without it.
// A missing file (ENOENT) is no fault, and a file too large was told by its read.
void tell_not_read(MachineJobs& m, int err, const std::filesystem::path& p, size_t limit, const std::string& what);
// Writes the whole file through a temporary file in the same directory and a rename, so a
// reader (or a crash) never sees a torn file. False on any failure; the old file then stays.
bool write_atomic(const std::filesystem::path& p, const std::string& bytes);
// The lot's image copy and the image it is made of: far beyond any image, as the image's own
// reader takes it.
constexpr size_t kImageCopyLimit = 16u << 20;
// Removes a file; a missing file counts as removed.
bool remove_file(const std::filesystem::path& p);

// The lines of a text, split at CR LF, LF or CR; a last line without an end counts.
std::vector<std::string> split_lines(const std::string& text);
// First line of a file; nullopt when the file cannot be read or is empty, and when no line
// break comes within kReadLimit bytes (told through the diagnostics). The errno value of a read
// that failed goes to error when it is given.
std::optional<std::string> first_line(MachineJobs& m, const std::filesystem::path& p, int* error = nullptr);

}  // namespace share

namespace share {
// Writes one key of a profile (ini) file, as the platform's profile writer does: the file and
// the section are created when missing, every other line stays as it was, the file is replaced
// whole. False when the file could not be written, and why in error when it is given (an errno
// value as profile::write_entries gives it). A symbolic link in the file's place that leads out
// of its folder is never written through: the file replaces it, which is told by name.
bool write_profile(MachineJobs& m, const std::string& section, const std::string& key, const std::string& value,
                   const std::string& file_text, int* error = nullptr);
// Several keys of one section written in one replace of the file: all of them or none.
bool write_profile(MachineJobs& m, const std::string& section,
                   const std::vector<std::pair<std::string, std::string>>& keys, const std::string& file_text,
                   int* error = nullptr);
}  // namespace share
