#include "programmers/HandshakeFiles.h"

#include "platform/LegacyValues.h"
#include "platform/PathMap.h"

namespace fs = std::filesystem;

namespace {

// The directory part of a path text (up to its last separator) and the name after it.
std::pair<std::string, std::string> split(const std::string& text) {
    const size_t sep = text.find_last_of("\\/");
    if (sep == std::string::npos) return {{}, text};
    return {text.substr(0, sep + 1), text.substr(sep + 1)};
}

}  // namespace

HandshakeFiles::Entry& HandshakeFiles::look_up(int n, const std::string& command_text, const std::string& report_text) {
    if (n < 0) n = 0;
    if (static_cast<size_t>(n) >= entries_.size()) entries_.resize(static_cast<size_t>(n) + 1);
    Entry& e = entries_[static_cast<size_t>(n)];
    const std::string* texts[2] = {&command_text, &report_text};
    if (e.texts[0] != command_text || e.texts[1] != report_text || e.generation != paths_.generation()) {
        e = Entry{};
        e.texts[0] = command_text;
        e.texts[1] = report_text;
        e.generation = paths_.generation();
    }

    // The directory mapped last, still there as the same directory: its names are listed again
    // only when they can have changed. Otherwise the path is mapped afresh.
    std::optional<file_calls::Status> same_dir;
    if (e.dir.directory) {
        const file_calls::Status now = file_calls::status(e.dir_path);
        if (now.directory && now.device == e.dir.device && now.inode == e.dir.inode) {
            if (e.valid && now.mtime_ns == e.dir.mtime_ns) return e;
            same_dir = now;
        }
    }
    e.valid = false;
    const auto [dir0, name0] = split(*texts[0]);
    const auto [dir1, name1] = split(*texts[1]);
    const std::string names[2] = {name0, name1};

    // Two files in different directories (not as the handshake makes them) are simply mapped
    // each time.
    if (dir0 != dir1 || names[0].empty() || names[1].empty()) {
        for (int w = 0; w < 2; ++w) {
            e.files[w] = paths_.to_native_matching_case(*texts[w]);
            e.listed[w] = true;  // unknown: ask for the file itself
        }
        e.dir = {};
        return e;
    }
    const fs::path dir = same_dir ? e.dir_path : paths_.to_native_matching_case(dir0);
    e.dir_path = dir;
    e.dir = same_dir ? *same_dir : file_calls::status(dir);
    const auto listing = e.dir.directory && !dir.empty() ? file_calls::names(dir) : std::nullopt;
    for (int w = 0; w < 2; ++w) {
        std::string name = names[w];
        bool found = false;
        if (listing) {
            // The name as written wins; otherwise the first that differs only in case.
            for (const std::string& candidate : *listing)
                if (candidate == names[w]) found = true;
            for (size_t i = 0; !found && i < listing->size(); ++i)
                if (equal_no_case((*listing)[i], names[w])) {
                    name = (*listing)[i];
                    found = true;
                }
        }
        e.files[w] = dir.empty() ? fs::path() : dir / name;
        e.listed[w] = found || !listing;
    }
    // A stamp as fresh as the listing could be kept by a change right after it.
    e.valid = listing.has_value() && file_calls::settled(e.dir);
    return e;
}

fs::path HandshakeFiles::path(int n, Which which, const std::string& command_text, const std::string& report_text) {
    return look_up(n, command_text, report_text).files[which];
}

HandshakeFiles::Both HandshakeFiles::both(int n, const std::string& command_text, const std::string& report_text) {
    const Entry& e = look_up(n, command_text, report_text);
    Both b;
    for (int w = 0; w < 2; ++w) {
        b.files[w] = &e.files[w];
        if (e.listed[w] && !e.files[w].empty()) b.status[w] = file_calls::status(e.files[w]);
    }
    return b;
}
