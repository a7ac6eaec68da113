/*
 * Sorts the file name found in a journal record into one of the running job's own files or another
 * job's status file. Both public functions cut the text down to a single file name first, then
 * compare it with own_names: own_name needs a match, other_job needs none.
 */
#include "devices/JournalNames.h"

#include <filesystem>

#include "platform/LegacyValues.h"

namespace journal_names {

namespace {

// One name inside a directory; ".." only as a whole name leads up.
bool names_one_file(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    // As plain signed chars, bytes from 0x80 up would be negative and refused as control
    // characters.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == ':') return false;
    return true;
}

// The name of one file that a record gives: the name itself, or the last part of an older
// record's absolute path.
std::optional<std::string_view> file_name(std::string_view name, bool by_path) {
    if (by_path) {
        const std::filesystem::path p{std::string(name)};
        if (!p.is_absolute()) return std::nullopt;
        // A path that ends in a slash yields an empty last part, so it is refused too.
        for (const std::filesystem::path& part : p.relative_path())
            if (part == "." || part == ".." || part.empty()) return std::nullopt;
        // Cut from the caller's text, not from p, because the returned view must outlive p.
        const size_t slash = name.find_last_of('/');
        name = name.substr(slash == std::string_view::npos ? 0 : slash + 1);
    }
    if (!names_one_file(name)) return std::nullopt;
    return name;
}

bool is_own(std::string_view name, const std::vector<std::string>& own_names) {
    for (const std::string& own : own_names)
        if (!own.empty() && equal_no_case(name, own)) return true;
    return false;
}

}  // namespace

std::optional<std::string> own_name(std::string_view name, bool by_path, const std::vector<std::string>& own_names) {
    const std::optional<std::string_view> file = file_name(name, by_path);
    if (!file || !is_own(*file, own_names)) return std::nullopt;
    return std::string(*file);
}

std::optional<std::string> other_job(std::string_view name, bool by_path, const std::vector<std::string>& own_names) {
    constexpr std::string_view kEnding = ".STX";
    const std::optional<std::string_view> file = file_name(name, by_path);
    // A bare ".STX" has no order and is refused, which also keeps the subtraction from wrapping;
    // "A17.STX" gives "A17".
    if (!file || is_own(*file, own_names) || file->size() <= kEnding.size() ||
        !equal_no_case(file->substr(file->size() - kEnding.size()), kEnding))
        return std::nullopt;
    return std::string(file->substr(0, file->size() - kEnding.size()));
}

}  // namespace journal_names
