#include "platform/ProfileFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <unordered_set>

#include "platform/AtomicFile.h"
#include "platform/LegacyValues.h"

namespace fs = std::filesystem;

namespace profile {
namespace {

// One line of the file: [begin, end) is its text without the line break, next the start of the
// following line (end of file when there is none).
struct Line {
    size_t begin, end, next;
};

// Length of the line break that starts at pos: 2 for CR LF and LF CR, else 1.
size_t break_length(std::string_view b, size_t pos) {
    if (pos + 1 < b.size() && (b[pos + 1] == '\r' || b[pos + 1] == '\n') && b[pos + 1] != b[pos]) return 2;
    return 1;
}

// Walks the lines of a file's bytes, after a UTF-8 byte-order mark if there is one.
class Lines {
public:
    explicit Lines(std::string_view bytes) : b_(bytes) {
        if (b_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
    }
    // A line ends at CR, LF, CR LF or LF CR, as the files' writers on either system end them.
    bool next(Line& l) {
        if (pos_ >= b_.size()) return false;
        const size_t brk = b_.find_first_of("\r\n", pos_);
        l.begin = pos_;
        l.end = brk == std::string_view::npos ? b_.size() : brk;
        l.next = brk == std::string_view::npos ? b_.size() : brk + break_length(b_, brk);
        pos_ = l.next;
        return true;
    }
    std::string_view text(const Line& l) const { return b_.substr(l.begin, l.end - l.begin); }

private:
    std::string_view b_;
    size_t pos_ = 0;
};

// A section header's name, or nothing when the line is not a header.
std::optional<std::string_view> header_name(std::string_view line) {
    line = trim_blanks(line);
    if (line.empty() || line[0] != '[') return std::nullopt;
    line.remove_prefix(1);
    size_t close = line.find(']');
    return trim_blanks(line.substr(0, close));
}

struct KeyLine {
    std::string_view key;
    std::string_view value;
};

KeyLine split_key(std::string_view line) {
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) return {trim_blanks(line), {}};
    return {trim_blanks(line.substr(0, eq)), trim_blanks(line.substr(eq + 1))};
}

std::string clean_value(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    // The value is handed on as a C string would be: it ends at a NUL byte.
    size_t nul = v.find('\0');
    if (nul != std::string_view::npos) v = v.substr(0, nul);
    return std::string(v);
}

std::string cut(std::string s, int size) {
    if (size <= 0) return {};
    if (s.size() > static_cast<size_t>(size - 1)) s.resize(static_cast<size_t>(size - 1));
    return s;
}

bool has_line_break(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// Hands each line of the first section of that name to on_line(line, text) until on_line
// returns true or the next section begins. The result is the section's header line, nothing
// when the file has no such section.
template <class OnLine>
std::optional<Line> walk_section(std::string_view bytes, std::string_view section, OnLine on_line) {
    Lines lines(bytes);
    Line l;
    while (lines.next(l)) {
        const auto name = header_name(lines.text(l));
        if (!name || !equal_no_case(*name, section)) continue;
        const Line header = l;
        while (lines.next(l)) {
            const std::string_view text = lines.text(l);
            if (header_name(text) || on_line(l, text)) break;
        }
        return header;
    }
    return std::nullopt;
}

}  // namespace

namespace {
std::string trim_default(std::string_view def) { return std::string(def.substr(0, def.find_last_not_of(" \t") + 1)); }
}  // namespace

std::string value(const std::vector<std::pair<std::string, std::string>>& section, std::string_view key,
                  std::string_view def, int size) {
    const std::string_view want_key = trim_blanks(key);
    for (const auto& [k, v] : section)
        if (equal_no_case(k, want_key)) return cut(v, size);
    return cut(trim_default(def), size);
}

int read_file(const fs::path& file, std::string& bytes) {
    bytes.clear();
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return errno;
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (!S_ISREG(st.st_mode)) return EINVAL;  // a pipe would block the read
    return read_whole_file(file, bytes, kFileLimit);
}

namespace {
// The whole file, when it is a regular file within the limit.
std::optional<std::string> file_bytes(const fs::path& file) {
    std::string bytes;
    if (read_file(file, bytes) != 0) return std::nullopt;
    return bytes;
}
}  // namespace

std::string read(const fs::path& file, std::string_view section, std::string_view key, std::string_view def, int size) {
    std::string def_trimmed = trim_default(def);

    auto bytes = file_bytes(file);
    if (!bytes) return cut(std::move(def_trimmed), size);
    const std::string_view want_key = trim_blanks(key);
    std::optional<std::string> found;
    walk_section(*bytes, trim_blanks(section), [&](const Line&, std::string_view text) {
        const KeyLine kl = split_key(text);
        if (kl.key.empty() || !equal_no_case(kl.key, want_key)) return false;
        found = clean_value(kl.value);
        return true;
    });
    return cut(found ? std::move(*found) : std::move(def_trimmed), size);
}

std::optional<std::vector<std::pair<std::string, std::string>>> section_of(std::string_view bytes,
                                                                           std::string_view section) {
    std::vector<std::pair<std::string, std::string>> out;
    // The keys met so far, upper-cased: a file of many keys is read in one pass over it.
    std::unordered_set<std::string> seen;
    const auto header = walk_section(bytes, trim_blanks(section), [&](const Line&, std::string_view text) {
        const KeyLine kl = split_key(text);
        if (kl.key.empty() || kl.key[0] == ';') return false;
        if (seen.insert(upper_case(kl.key)).second) out.emplace_back(std::string(kl.key), clean_value(kl.value));
        return false;
    });
    if (!header) return std::nullopt;
    return out;
}

std::vector<std::pair<std::string, std::string>> read_section(const fs::path& file, std::string_view section) {
    auto bytes = file_bytes(file);
    if (!bytes) return {};
    return section_of(*bytes, section).value_or(std::vector<std::pair<std::string, std::string>>{});
}

namespace {

// The line break the file uses: that of its first line; CR LF for a file without one.
std::string line_break_of(std::string_view b) {
    const size_t p = b.find_first_of("\r\n");
    return p == std::string_view::npos ? std::string("\r\n") : std::string(b.substr(p, break_length(b, p)));
}

// The break to put before rest: a single CR or LF followed by the other one would read as one
// break, and the blank line that follows would be lost.
std::string break_before(const std::string& nl, std::string_view rest) {
    if (nl.size() == 1 && !rest.empty() && (rest[0] == '\r' || rest[0] == '\n') && rest[0] != nl[0]) return "\r\n";
    return nl;
}

bool valid_entry(const Entry& e) {
    const std::string_view section = trim_blanks(e.section), key = trim_blanks(e.key);
    if (section.empty() || has_line_break(section) || section.find(']') != std::string_view::npos) return false;
    if (key.empty() || has_line_break(key) || key.find('=') != std::string_view::npos || key[0] == '[' || key[0] == ';')
        return false;
    return !has_line_break(e.value) && e.value.find('\0') == std::string_view::npos;
}

// The file's bytes with one key written.
std::string with_entry(const std::string& bytes, const Entry& e) {
    const std::string_view want_section = trim_blanks(e.section), want_key = trim_blanks(e.key);
    const std::string nl = line_break_of(bytes);
    const std::string entry = std::string(want_key) + "=" + std::string(e.value);

    std::optional<Line> last_line;  // last non-blank line of the matching section
    std::optional<Line> key_line;
    std::string stored_key;
    const std::optional<Line> header = walk_section(bytes, want_section, [&](const Line& l, std::string_view text) {
        if (!trim_blanks(text).empty()) last_line = l;
        const KeyLine kl = split_key(text);
        if (kl.key.empty() || !equal_no_case(kl.key, want_key)) return false;
        key_line = l;
        stored_key = std::string(kl.key);
        return true;
    });

    if (key_line)
        return bytes.substr(0, key_line->begin) + stored_key + "=" + std::string(e.value) + bytes.substr(key_line->end);
    if (header) {
        const Line& after = last_line ? *last_line : *header;
        if (after.next == after.end)  // the section's last line ends the file without a line break
            return bytes + nl + entry + nl;
        const std::string_view rest = std::string_view(bytes).substr(after.next);
        return bytes.substr(0, after.next) + entry + break_before(nl, rest) + std::string(rest);
    }
    std::string out = bytes;
    if (!out.empty()) {
        if (out.back() != '\n' && out.back() != '\r') out += nl;
        // One blank line between the last section and the new one.
        Lines lines(out);
        Line l{}, last{};
        bool any = false;
        while (lines.next(l)) {
            last = l;
            any = true;
        }
        if (any && last.end > last.begin) out += nl;
    }
    return out + "[" + std::string(want_section) + "]" + nl + entry + nl;
}

}  // namespace

bool write(const fs::path& file, std::string_view section, std::string_view key, std::string_view value) {
    return write(file, {Entry{section, key, value}});
}

bool write(const fs::path& file, const std::vector<Entry>& entries) { return write_entries(file, entries).error == 0; }

namespace {

// Where a symbolic link in the file's place leads, when it leads out of the folder it lies in;
// nothing for a name that is no link, or one whose file lies beside it (then in file).
std::optional<fs::path> link_out_of_folder(const fs::path& name, fs::path& file) {
    struct stat st {};
    if (::lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return std::nullopt;
    // Followed link by link, so that one that leads nowhere is placed where it leads too.
    std::error_code ec;
    fs::path at = name;
    bool resolved = false;
    for (int hops = 0; hops < 40 && !ec; ++hops) {
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            resolved = true;
            break;
        }
        const fs::path next = fs::read_symlink(at, ec);
        at = next.is_absolute() ? next : at.parent_path() / next;
    }
    const fs::path target = resolved ? fs::weakly_canonical(at, ec) : fs::path();
    std::error_code dir_ec;
    const fs::path folder = fs::canonical(name.has_parent_path() ? name.parent_path() : fs::path("."), dir_ec);
    if (resolved && !ec && !dir_ec && target.parent_path() == folder) {
        file = target;
        return std::nullopt;
    }
    if (!resolved || ec) return fs::read_symlink(name, ec);
    return target;
}

}  // namespace

Written write_entries(const fs::path& name, const std::vector<Entry>& entries) {
    Written w;
    for (const Entry& e : entries)
        if (!valid_entry(e)) {
            w.error = EILSEQ;
            return w;
        }

    // A link to a file beside it is written through, so the link stays a link. One that leads
    // out of its folder is never written through: the file takes the link's place, with what
    // the link led to as far as that was a file the profile reader reads, and what the link
    // led to is left as it was.
    fs::path file = name;
    std::string bytes;
    std::optional<std::string> existing;
    if (const std::optional<fs::path> target = link_out_of_folder(name, file)) {
        std::string led_to;
        const int err = read_file(name, led_to);
        if (err != 0 && err != ENOENT && err != EISDIR && err != EINVAL && err != ELOOP) {
            w.error = err;
            return w;
        }
        bytes = std::move(led_to);
        w.link_replaced = true;
        w.link_target = *target;
    } else {
        struct stat st {};
        if (::stat(file.c_str(), &st) == 0) {
            if (!S_ISREG(st.st_mode)) {
                w.error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
                return w;
            }
            // A file without any write permission is read-only for everybody, root included.
            if ((st.st_mode & 0222) == 0 || access(file.c_str(), W_OK) != 0) {
                w.error = EACCES;
                return w;
            }
            if (const int err = read_file(file, bytes)) {
                w.error = err;
                return w;
            }
            existing = bytes;
        } else if (errno != ENOENT) {
            w.error = errno;
            return w;
        }
    }
    for (const Entry& e : entries) bytes = with_entry(bytes, e);
    // A write that changes nothing leaves the file alone: no replace, no flush.
    if (existing && bytes == *existing) return w;
    // Grown past what the reader takes, the file would give every key its default: it stays as
    // it was.
    w.too_large = bytes.size() > kFileLimit;
    w.error = w.too_large ? EFBIG : write_file_atomically(w.link_replaced ? name : file, bytes);
    if (w.error != 0) w.link_replaced = false;
    return w;
}

}  // namespace profile
