#include "platform/AtomicFile.h"

#include "platform/FileCalls.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Removes the temporary files that writes of these files left when they were interrupted
// (".<name>.XXXXXX"); the program directory is locked to one program, so none is in use.
void remove_stale_temporaries(const std::filesystem::path& dir, const std::vector<std::string>& names) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    std::vector<std::string> stale_names;
    while (const dirent* e = ::readdir(d)) {
        const std::string_view entry(e->d_name);
        if (entry.size() < 8 || entry[0] != '.') continue;
        bool stale = false;
        for (const std::string& name : names)
            stale = stale || (entry.size() == name.size() + 8 && entry.substr(1, name.size()) == name &&
                              entry[name.size() + 1] == '.');
        if (!stale) continue;
        bool random_part = true;
        for (char c : entry.substr(entry.size() - 6))
            random_part = random_part && std::isalnum(static_cast<unsigned char>(c));
        if (random_part) stale_names.emplace_back(entry);
    }
    ::closedir(d);
    for (const std::string& name : stale_names) file_calls::remove(dir / name);
}

// Writes the bytes to a new temporary file beside path and, with flush, to the disk; its name in
// tmp. On a failure nothing is left behind.
int write_temporary(const std::filesystem::path& path, const std::filesystem::path& dir, std::string_view bytes,
                    std::string& tmp, bool flush = true) {
    tmp = (dir / ("." + path.filename().string() + ".XXXXXX")).string();
    // The new file keeps the permissions of the regular file it replaces, never what a link
    // names, and never set-user-ID, set-group-ID or sticky.
    struct stat old {};
    const mode_t mode = ::lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode) ? (old.st_mode & 0777) : 0644;
    file_calls::File f;
    int err = file_calls::create_temporary(tmp, mode, f);
    if (err != 0 && !f.is_open()) {
        tmp.clear();
        return err;
    }
    if (err == 0) err = file_calls::write(f, bytes);
    if (flush && err == 0) err = file_calls::flush(f);
    if (const int closed = file_calls::close(f); err == 0) err = closed;
    if (err != 0) {
        file_calls::remove(tmp);
        tmp.clear();
    }
    return err;
}

}  // namespace

int read_whole_file(const std::filesystem::path& path, std::string& out, size_t limit) {
    out.clear();
    // A pipe, a socket or a device in the file's place, or where a link leads, is never opened:
    // nothing waits on it, wakes its writer or does what a device does when it is opened.
    int descriptor = -1;
    uint64_t size = 0;
    if (const int err = file_calls::open_regular(path, descriptor, size)) return err;
    Fd fd(descriptor);
    if (size > limit) return EFBIG;
    out.reserve(static_cast<size_t>(size));
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) break;
        if (out.size() + static_cast<size_t>(n) > limit) return EFBIG;
        out.append(buf, static_cast<size_t>(n));
    }
    return 0;
}

std::string too_large(uintmax_t limit) {
    auto size = [](uintmax_t bytes) {
        if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
        if (bytes >= (1u << 10) && bytes % (1u << 10) == 0) return std::to_string(bytes >> 10) + " KiB";
        return std::to_string(bytes) + " bytes";
    };
    return limit > 0 ? "too large (over " + size(limit) + ")" : "too large";
}

std::string too_large_to_write(uintmax_t limit) { return "it would grow " + too_large(limit) + " for its reader"; }

std::optional<std::string> read_regular_file(const std::filesystem::path& path, size_t limit, int* error) {
    std::string bytes;
    const int err = read_whole_file(path, bytes, limit);
    if (error) *error = err;
    if (err != 0) return std::nullopt;
    return bytes;
}

std::optional<std::string> read_regular_file(const std::filesystem::path& path) {
    return read_regular_file(path, kRegularFileLimit);
}

std::string not_regular(const std::filesystem::path& path) {
    const auto kind = [](mode_t mode) -> const char* {
        if (S_ISDIR(mode)) return "a directory";
        if (S_ISFIFO(mode)) return "a pipe";
        if (S_ISSOCK(mode)) return "a socket";
        if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
        return nullptr;
    };
    // Told, never opened: what the name is, and where it is a link, what the link leads to.
    std::string what;
    struct stat st {};
    if (!path.empty() && ::lstat(path.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            if (S_ISDIR(st.st_mode)) return "a directory";
            if (const char* k = kind(st.st_mode)) what = k;
        } else if (::stat(path.c_str(), &st) != 0) {
            what = "a symbolic link that leads nowhere";
        } else if (const char* target = kind(st.st_mode)) {
            what = std::string("a symbolic link to ") + target;
        }
    }
    return "not a regular file (" + (what.empty() ? std::string("a pipe or a device, say") : what) + ")";
}

int write_file_atomically(const std::filesystem::path& path, std::string_view bytes) {
    return write_files_atomically({{path, bytes}}).front();
}

std::vector<int> write_files_atomically(const std::vector<FileWrite>& files) {
    std::vector<int> result(files.size(), 0);
    // The directories in first-seen order, and the names each one receives.
    std::vector<std::filesystem::path> dirs;
    std::vector<std::vector<std::string>> names;
    std::vector<size_t> dir_of(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        const std::filesystem::path& p = files[i].path;
        const std::filesystem::path dir = p.has_parent_path() ? p.parent_path() : std::filesystem::path(".");
        const auto it = std::find(dirs.begin(), dirs.end(), dir);
        dir_of[i] = static_cast<size_t>(it - dirs.begin());
        if (it == dirs.end()) {
            dirs.push_back(dir);
            names.emplace_back();
        }
        names[dir_of[i]].push_back(p.filename().string());
    }
    for (size_t d = 0; d < dirs.size(); ++d) remove_stale_temporaries(dirs[d], names[d]);

    // Every file's contents are on disk before any name changes: a crash leaves each file old or
    // new, never torn.
    std::vector<std::string> tmp(files.size());
    for (size_t i = 0; i < files.size(); ++i)
        result[i] = write_temporary(files[i].path, dirs[dir_of[i]], files[i].bytes, tmp[i]);
    std::vector<bool> renamed_into(dirs.size(), false);
    for (size_t i = 0; i < files.size(); ++i) {
        if (result[i] != 0) continue;
        if (int err = file_calls::rename(tmp[i], files[i].path)) {
            result[i] = err;
            file_calls::remove(tmp[i]);
            continue;
        }
        renamed_into[dir_of[i]] = true;
    }
    // Makes the renames themselves durable, once per directory; best effort.
    for (size_t d = 0; d < dirs.size(); ++d)
        if (renamed_into[d]) file_calls::flush_directory(dirs[d]);
    return result;
}

int replace_file(const std::filesystem::path& path, std::string_view bytes) {
    // A temporary left by a kill is removed by the next durable write of the file.
    const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    std::string tmp;
    if (int err = write_temporary(path, dir, bytes, tmp, false)) return err;
    if (int err = file_calls::rename(tmp, path)) {
        file_calls::remove(tmp);
        return err;
    }
    return 0;
}

int write_file_in_place(const std::filesystem::path& path, std::string_view bytes) {
    file_calls::File f;
    // A file made here would be seen empty or half written by a reader, or after a crash. A
    // symbolic link is replaced by the file, never written through.
    if (int err = file_calls::open_existing(path, false, f))
        return err == ENOENT || err == ELOOP ? write_file_atomically(path, bytes) : err;
    struct stat st {};
    if (::fstat(f.descriptor(), &st) != 0) return errno;
    if (!S_ISREG(st.st_mode)) return EINVAL;  // a pipe or device is no snapshot file
    if (int err = file_calls::write_at(f, bytes, 0)) return err;
    if (st.st_size > static_cast<off_t>(bytes.size()))
        if (int err = file_calls::truncate(f, bytes.size())) return err;
    return file_calls::close(f);
}

std::optional<std::filesystem::path> set_aside(const std::filesystem::path& file, const std::filesystem::path& base,
                                               std::string_view ending, int* err) {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (int n = 1; n < 1000; ++n) {
        fs::path aside = base;
        aside += std::string(ending) + (n == 1 ? std::string() : std::to_string(n));
        if (fs::exists(fs::symlink_status(aside, ec))) continue;
        if (const int e = file_calls::rename(file, aside)) {
            if (err) *err = e;
            return std::nullopt;
        }
        file_calls::flush_directory(file.has_parent_path() ? file.parent_path() : fs::path("."));
        return aside;
    }
    if (err) *err = EEXIST;
    return std::nullopt;
}
