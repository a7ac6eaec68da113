/*
 * Gives the job code its file access: path mapping, size-limited reads, whole-file writes,
 * removal, line splitting and profile entries. The functions keep no state of their own; those
 * that take the machine use it to map paths or to report faults. Failures come back as errno
 * values, an empty optional or false, and are reported here only in part, so a caller that wants
 * the rest told passes the errno value on to tell_not_read. The profile writers take path text and
 * map it themselves, while the other file functions expect a path already mapped by native.
 */
#include "jobs/ShareFiles.h"

#include <cerrno>

#include "core/RunError.h"
#include "jobs/MachineJobs.h"
#include "platform/AtomicFile.h"
#include "platform/FileCalls.h"
#include "platform/ProfileFile.h"
#include "platform/Utf8.h"

namespace fs = std::filesystem;

namespace share {

fs::path native(MachineJobs& m, const std::string& text) { return m.paths.to_native_matching_case(text); }

int read_limited(MachineJobs& m, const fs::path& p, std::string& out, size_t limit, const std::string& what,
                 bool tell) {
    const int err = file_calls::read(p, out, limit);
    // Only the size limit is reported here; other errors are left to the caller, which knows
    // whether a missing file matters.
    if (err == EFBIG && tell) m.report_fault(what + " is " + too_large(limit) + " and is not read");
    return err;
}

std::optional<std::string> read_bytes(MachineJobs& m, const fs::path& p, size_t limit, int* error) {
    std::string bytes;
    const int err = read_limited(m, p, bytes, limit, printable_bytes(p.string()));
    if (error) *error = err;
    if (err) return std::nullopt;
    return bytes;
}

void tell_not_read(MachineJobs& m, int err, const fs::path& p, size_t limit, const std::string& what) {
    // Skipping EFBIG keeps an oversized file from being reported twice when its read has already
    // told it.
    if (err == 0 || err == ENOENT || err == EFBIG) return;
    m.report_fault(what + ": " + printable_bytes(p.string()) + ": " + file_error(err, p, limit).description);
}

bool write_atomic(const fs::path& p, const std::string& bytes) { return write_file_atomically(p, bytes) == 0; }

bool remove_file(const fs::path& p) {
    const int err = file_calls::remove(p);
    return err == 0 || err == ENOENT;
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string cur;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(cur);
            cur.clear();
            // The LF of a CR LF pair is skipped, or each such ending would add an empty line:
            // "a\r\nb" gives "a" and "b", while "a\n\nb" keeps its empty middle line.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            cur += c;
        }
    }
    // Text that ends in a line break gets no extra empty line: "a\n" gives just "a".
    if (!cur.empty()) lines.push_back(cur);
    return lines;
}

std::optional<std::string> first_line(MachineJobs& m, const fs::path& p, int* error) {
    // Only as far as the first line break: a job file may be long.
    std::string line;
    const int err = file_calls::read_first_line(p, line, kReadLimit);
    if (error) *error = err;
    if (err) {
        if (err == EFBIG)
            m.report_fault(printable_bytes(p.string()) + " has no line break in its first " +
                           std::to_string(kReadLimit) + " bytes and is not read");
        return std::nullopt;
    }
    // An empty result is ambiguous, so the file's status decides between a blank first line and an
    // empty file. On that nullopt error stays 0, which tells it from a failed read.
    if (line.empty()) {
        // An empty first line of a file that is not empty is a line.
        const file_calls::Status s = file_calls::status(p);
        if (!s.regular || s.size == 0) return std::nullopt;
    }
    return line;
}

}  // namespace share

namespace share {

namespace {
// A link replaced is told by name; the result as the callers take it.
bool written(MachineJobs& m, const fs::path& file, const profile::Written& w, int* error) {
    // Reported before the error is looked at, so a replaced link is told whatever the outcome of
    // the write.
    if (w.link_replaced) m.report_fault(link_replaced(file, w.link_target));
    if (error) *error = w.error;
    return w.error == 0;
}
}  // namespace

bool write_profile(MachineJobs& m, const std::string& section, const std::string& key, const std::string& value,
                   const std::string& file_text, int* error) {
    const fs::path file = native(m, file_text);
    return written(m, file, profile::write_entries(file, {{section, key, value}}), error);
}

bool write_profile(MachineJobs& m, const std::string& section,
                   const std::vector<std::pair<std::string, std::string>>& keys, const std::string& file_text,
                   int* error) {
    std::vector<profile::Entry> entries;
    entries.reserve(keys.size());
    for (const auto& [key, value] : keys) entries.push_back({section, key, value});
    const fs::path file = native(m, file_text);
    return written(m, file, profile::write_entries(file, entries), error);
}

}  // namespace share
