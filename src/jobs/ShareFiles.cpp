#include "jobs/ShareFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "core/Machine.h"
#include "platform/ProfileFile.h"

namespace fs = std::filesystem;

namespace share {

fs::path native(Machine& m, const std::string& text) { return m.paths.to_native_matching_case(text); }

std::optional<std::string> read_bytes(const fs::path& p) {
    std::error_code ec;
    if (!fs::is_regular_file(p, ec)) return std::nullopt;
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
    // The new file keeps the mode of the one it replaces.
    struct stat old {};
    ::fchmod(fd, ::stat(p.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644);
    size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += static_cast<size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(tmpl.c_str(), p.c_str()) == 0;
    if (!ok) {
        ::unlink(tmpl.c_str());
        return false;
    }
    // The rename itself reaches the disk with its directory.
    fs::path dir = p.parent_path().empty() ? fs::path(".") : p.parent_path();
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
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

bool write_profile(Machine& m, const std::string& section, const std::string& key, const std::string& value,
                   const std::string& file_text) {
    return profile::write(native(m, file_text), section, key, value);
}

}  // namespace share
