#include "jobs/ShareFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <sstream>

#include "core/Machine.h"

namespace fs = std::filesystem;

namespace share {

namespace {

bool iequal(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Appends one name to a native directory path, taking an existing entry of the same name in
// another case when there is no exact one.
fs::path join_matching(const fs::path& dir, const std::string& name) {
    fs::path exact = dir / name;
    std::error_code ec;
    if (name == "." || name == ".." || fs::exists(exact, ec)) return exact;
    for (fs::directory_iterator it(dir.empty() ? fs::path(".") : dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string entry = it->path().filename().string();
        if (iequal(entry, name)) return dir / entry;
    }
    return exact;
}

}  // namespace

fs::path native(Machine& m, const std::string& text) {
    std::string t = text;
    for (char& c : t)
        if (c == '\\') c = '/';
    fs::path base;
    size_t pos = 0;
    if (t.size() >= 2 && t[1] == ':' && std::isalpha(static_cast<unsigned char>(t[0]))) {
        // A drive letter stands for a directory of its own under the program directory.
        char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(t[0])));
        base = m.program_dir / "drives" / std::string(1, letter);
        pos = 2;
    } else if (!t.empty() && t[0] == '/') {
        base = "/";
        pos = 1;
    } else {
        base = m.program_dir;
    }
    fs::path out = base;
    while (pos <= t.size()) {
        size_t next = t.find('/', pos);
        if (next == std::string::npos) next = t.size();
        std::string part = t.substr(pos, next - pos);
        if (!part.empty()) out = join_matching(out, part);
        pos = next + 1;
    }
    return out;
}

std::optional<std::string> read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return s.str();
}

bool write_atomic(const fs::path& p, const std::string& bytes) {
    std::string tmpl = p.string() + ".~XXXXXX";
    int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) return false;
    ::fchmod(fd, 0644);
    fs::path tmp = tmpl;
    size_t done = 0;
    bool ok = true;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (ok && ::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    std::error_code ec;
    if (ok) {
        fs::rename(tmp, p, ec);
        if (!ec) return true;
    }
    fs::remove(tmp, ec);
    return false;
}

bool copy_atomic(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    if (!fs::is_regular_file(from, ec)) return false;
    auto bytes = read_bytes(from);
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
    auto bytes = read_bytes(p);
    if (!bytes) return std::nullopt;
    auto lines = split_lines(*bytes);
    if (lines.empty()) return std::nullopt;
    return lines.front();
}

}  // namespace share

namespace share {

namespace {
std::string trim_blanks(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}
}  // namespace

bool write_profile(Machine& m, const std::string& section, const std::string& key, const std::string& value,
                   const std::string& file_text) {
    fs::path p = native(m, file_text);
    std::string text = read_bytes(p).value_or("");
    std::vector<std::string> lines = split_lines(text);
    const std::string entry = key + "=" + value;
    int section_line = -1;
    int insert_at = -1;
    bool done = false;
    for (size_t i = 0; i < lines.size() && !done; ++i) {
        std::string t = trim_blanks(lines[i]);
        if (!t.empty() && t[0] == '[') {
            if (section_line >= 0) {
                insert_at = static_cast<int>(i);
                break;
            }
            size_t close = t.find(']');
            if (iequal(trim_blanks(t.substr(1, close == std::string::npos ? std::string::npos : close - 1)), section))
                section_line = static_cast<int>(i);
            continue;
        }
        if (section_line < 0) continue;
        size_t eq = t.find('=');
        if (eq != std::string::npos && iequal(trim_blanks(t.substr(0, eq)), key)) {
            lines[i] = entry;
            done = true;
        }
    }
    if (!done) {
        if (section_line < 0) {
            lines.push_back("[" + section + "]");
            lines.push_back(entry);
        } else {
            // After the last non-empty line of the section.
            int end = insert_at >= 0 ? insert_at : static_cast<int>(lines.size());
            while (end > section_line + 1 && trim_blanks(lines[static_cast<size_t>(end - 1)]).empty()) --end;
            lines.insert(lines.begin() + end, entry);
        }
    }
    std::string out;
    for (const auto& l : lines) out += l + "\r\n";
    return write_atomic(p, out);
}

}  // namespace share
