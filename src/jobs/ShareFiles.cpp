#include "jobs/ShareFiles.h"

#include "core/Machine.h"
#include "platform/AtomicFile.h"
#include "platform/FileCalls.h"
#include "platform/ProfileFile.h"

namespace fs = std::filesystem;

namespace share {

fs::path native(Machine& m, const std::string& text) { return m.paths.to_native_matching_case(text); }

std::optional<std::string> read_bytes(const fs::path& p) { return read_regular_file(p); }

bool write_atomic(const fs::path& p, const std::string& bytes) { return write_file_atomically(p, bytes) == 0; }

bool copy_atomic(const fs::path& from, const fs::path& to) {
    auto bytes = read_regular_file(from);
    return bytes && write_atomic(to, *bytes);
}

bool remove_file(const fs::path& p) {
    std::error_code ec;
    fs::remove(p, ec);
    return !ec;
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string cur;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(cur);
            cur.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) lines.push_back(cur);
    return lines;
}

std::optional<std::string> first_line(const fs::path& p) {
    // Only as far as the first line break: a job file may be long.
    std::string line;
    if (file_calls::read_first_line(p, line) != 0) return std::nullopt;
    if (line.empty()) {
        // An empty first line of a file that is not empty is a line.
        const file_calls::Status s = file_calls::status(p);
        if (!s.regular || s.size == 0) return std::nullopt;
    }
    return line;
}

}  // namespace share

namespace share {

bool write_profile(Machine& m, const std::string& section, const std::string& key, const std::string& value,
                   const std::string& file_text) {
    return profile::write(native(m, file_text), section, key, value);
}

bool write_profile(Machine& m, const std::string& section,
                   const std::vector<std::pair<std::string, std::string>>& keys, const std::string& file_text) {
    std::vector<profile::Entry> entries;
    for (const auto& [key, value] : keys) entries.push_back({section, key, value});
    return profile::write(native(m, file_text), entries);
}

}  // namespace share
