/*
 * Turns paths with drive letters, backslashes or relative names into native paths, and native ones
 * back into a setting's spelling. The constructor fixes the program directory before it loads the
 * drive table, because the settings file and relative mappings lie under it. Both conversions to
 * native form share one function that picks a base directory from the start of the path and
 * appends the remaining names one by one, matching letter case on request. A changed mapping
 * raises a counter.
 */
#include "platform/PathMap.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "platform/FileCalls.h"
#include "platform/LegacyValues.h"
#include "platform/ProfileFile.h"

namespace fs = std::filesystem;

namespace {

int drive_index(char letter) {
    if (letter >= 'a' && letter <= 'z') return letter - 'a';
    if (letter >= 'A' && letter <= 'Z') return letter - 'A';
    return -1;
}

// The entry of dir whose name equals name without regard to case, or name itself.
std::string existing_name(const fs::path& dir, const std::string& name, bool& dir_exists) {
    if (file_calls::link_exists(dir / name)) return name;
    const auto names = file_calls::names(dir);
    if (!names) {
        // Once a directory cannot be listed, the caller takes the remaining names as written
        // instead of looking each one up.
        dir_exists = false;
        return name;
    }
    for (const std::string& candidate : *names)
        if (equal_no_case(candidate, name)) return candidate;
    return name;
}

// A name that would lead out of the directory it is looked up in: "..", or a drive ("X:...")
// that starts a drive-letter path afresh.
bool leads_elsewhere(std::string_view name) {
    return name == ".." || (name.size() >= 2 && name[1] == ':' && drive_index(name[0]) >= 0);
}

}  // namespace

// Normal form, so that a program directory given as "../demo" carries no ".." into its paths.
PathMap::PathMap(const fs::path& program_dir) : program_dir_(fs::absolute(program_dir).lexically_normal()) {
    // A directory given as "demo/" keeps its trailing slash in normal form and so has an empty
    // last name; taking the parent path drops the slash. The root "/" has no relative part and
    // stays.
    if (program_dir_.has_relative_path() && program_dir_.filename().empty()) program_dir_ = program_dir_.parent_path();
    load_drives();
}

void PathMap::map_drive(char letter, const fs::path& dir) {
    int i = drive_index(letter);
    if (i < 0) return;
    drives_[static_cast<size_t>(i)] = dir.is_absolute() ? dir : program_dir_ / dir;
    ++generation_;
}

// The settings path is absolute, so mapping it needs no drive and works while the table is still
// empty.
void PathMap::load_drives() {
    // The settings file is found whatever the case of its name, as the settings readers find it.
    map_drives(profile::read_section(map((program_dir_ / kSettingsFile).string(), true), "Drives"));
}

void PathMap::load_drives(std::string_view settings_file) {
    map_drives(
        profile::section_of(settings_file, "Drives").value_or(std::vector<std::pair<std::string, std::string>>{}));
}

void PathMap::map_drives(const std::vector<std::pair<std::string, std::string>>& section) {
    drives_.fill({});
    // Raised here too, since a section without usable entries still takes away the old mappings.
    ++generation_;
    for (const auto& [key, value] : section)
        if (key.size() == 1 && drive_index(key[0]) >= 0 && !value.empty()) map_drive(key[0], value);
}

fs::path PathMap::drive_root(char letter) const {
    int i = drive_index(letter);
    if (i < 0) return program_dir_;
    const fs::path& mapped = drives_[static_cast<size_t>(i)];
    if (!mapped.empty()) return mapped;
    return program_dir_ / "drives" / std::string(1, static_cast<char>('A' + i));
}

std::vector<fs::path> PathMap::drive_roots_of(const std::vector<std::string_view>& paths) const {
    std::vector<fs::path> roots;
    for (std::string_view path : paths) {
        if (path.size() < 2 || path[1] != ':' || !std::isalpha(static_cast<unsigned char>(path[0]))) continue;
        fs::path root = drive_root(path[0]);
        if (std::find(roots.begin(), roots.end(), root) == roots.end()) roots.push_back(std::move(root));
    }
    return roots;
}

std::string PathMap::to_drive_path(std::string_view native, const std::string& dir) const {
    const std::string base = to_native_matching_case(dir).string();
    // The check for a slash keeps "/srv/JOB2/A" from counting as lying under "/srv/JOB".
    if (dir.empty() || native.size() <= base.size() || native.compare(0, base.size(), base) != 0 ||
        native[base.size()] != '/')
        return std::string(native);
    std::string rest(native.substr(base.size() + 1));
    std::replace(rest.begin(), rest.end(), '/', '\\');
    return dir + "\\" + rest;
}

fs::path PathMap::to_native(std::string_view path) const { return map(path, false); }
fs::path PathMap::to_native_matching_case(std::string_view path) const { return map(path, true); }

fs::path PathMap::map(std::string_view path, bool match_case) const {
    std::string s(path);
    // Noted before the separators are unified: afterwards "\STAT", on the current drive, and
    // "/STAT", a native path, would look alike.
    const bool drive_rooted = !s.empty() && s[0] == '\\';
    for (char& c : s)
        if (c == '\\') c = '/';

    fs::path base;
    std::string_view rest(s);
    if (rest.substr(0, 2) == "//") {
        base = program_dir_ / "unc";
        rest.remove_prefix(2);
    } else if (rest.size() >= 2 && rest[1] == ':' && drive_index(rest[0]) >= 0) {
        base = drive_root(rest[0]);
        rest.remove_prefix(2);
    } else if (!rest.empty() && rest[0] == '/') {
        base = drive_rooted ? drive_root(kCurrentDrive) : fs::path("/");
        rest.remove_prefix(1);
    } else {
        base = program_dir_;
    }

    fs::path out = base;
    bool dir_exists = match_case;
    // With M mapped to /srv/share, "M:\JOB\A.JOB" has the base /srv/share and the rest
    // "/JOB/A.JOB": the empty name before the first slash is skipped, then JOB and A.JOB are
    // appended.
    while (!rest.empty()) {
        size_t slash = rest.find('/');
        std::string name(rest.substr(0, slash));
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        if (name.empty()) continue;
        if (leads_elsewhere(name)) return {};
        if (dir_exists) name = existing_name(out, name, dir_exists);
        out /= name;
    }
    return out;
}
