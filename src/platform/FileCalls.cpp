#include "platform/FileCalls.h"

#include <dirent.h>
#include <stdlib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <span>
#include <utility>

namespace file_calls {

namespace {

// A count of system calls, not machine state: only benchmarks read it.
std::atomic<uint64_t> calls{0};

void count(uint64_t n = 1) { calls.fetch_add(n, std::memory_order_relaxed); }

constexpr int64_t kSettleNs = 3'000'000'000;

}  // namespace

Status status(const std::filesystem::path& p) {
    count();
    struct stat st {};
    Status s;
    if (::stat(p.c_str(), &st) != 0) return s;
    s.exists = true;
    s.regular = S_ISREG(st.st_mode);
    s.directory = S_ISDIR(st.st_mode);
    s.size = static_cast<uint64_t>(st.st_size);
    s.mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    s.device = st.st_dev;
    s.inode = st.st_ino;
    return s;
}

std::optional<std::vector<std::string>> names(const std::filesystem::path& dir) {
    count();
    DIR* d = ::opendir(dir.c_str());
    if (!d) return std::nullopt;
    std::vector<std::string> out;
    while (const dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        out.emplace_back(e->d_name);
    }
    // A small directory: one read of its names, one that finds the end, and the close.
    count(3);
    ::closedir(d);
    return out;
}

namespace {

// Opens with flags the file that the descriptor of an O_PATH open holds: the very file that was
// checked, whatever the name leads to by now. Where /proc is not there, the name is opened again
// and must still be that file. The descriptor, or -1 with errno set.
int reopen(int at, const struct stat& checked, const std::filesystem::path& p, int flags, bool follow) {
    const std::string held = "/proc/self/fd/" + std::to_string(at);
    count();
    int fd = ::open(held.c_str(), flags);
    const int err = errno;
    if (fd >= 0 || err != ENOENT || ::access("/proc/self/fd", F_OK) == 0) {
        errno = err;
        return fd;
    }
    count();
    fd = ::open(p.c_str(), flags | O_NONBLOCK | O_NOCTTY | (follow ? 0 : O_NOFOLLOW));
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || st.st_dev != checked.st_dev || st.st_ino != checked.st_ino)) {
        ::close(fd);
        errno = EAGAIN;  // replaced meanwhile
        return -1;
    }
    return fd;
}

// Opens the name, once what it is (through a link when follow is set) is known to be a regular
// file: 0 and the descriptor, or an errno value. Nothing else is ever opened: the check is made
// on a descriptor that opens nothing (O_PATH), and the file opened is the one it holds.
int open_checked(const std::filesystem::path& p, int flags, bool follow, int& fd, uint64_t& size) {
    fd = -1;
    size = 0;
    count();
    const int at = ::open(p.c_str(), O_PATH | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
    if (at < 0) return errno;
    struct stat st {};
    count();
    int err = ::fstat(at, &st) != 0  ? errno
              : S_ISLNK(st.st_mode)  ? ELOOP
              : S_ISDIR(st.st_mode)  ? EISDIR
              : !S_ISREG(st.st_mode) ? EINVAL
                                     : 0;
    if (err == 0) {
        fd = reopen(at, st, p, flags | O_CLOEXEC, follow);
        if (fd < 0) err = errno;
        size = static_cast<uint64_t>(st.st_size);
    }
    count();
    ::close(at);
    return err;
}

}  // namespace

int open_regular(const std::filesystem::path& p, int& fd, uint64_t& size) {
    return open_checked(p, O_RDONLY | O_NOCTTY | O_NONBLOCK, true, fd, size);
}

int open_regular_to_update(const std::filesystem::path& p, int& fd) {
    uint64_t size = 0;
    return open_checked(p, O_RDWR | O_NOCTTY | O_NONBLOCK, false, fd, size);
}

int open_regular_as(const std::filesystem::path& p, int flags, bool follow, int& fd) {
    uint64_t size = 0;
    return open_checked(p, flags & ~(O_CREAT | O_EXCL | O_NOFOLLOW), follow, fd, size);
}

namespace {

// Reads the file through buf into out: the whole file, or with first_line only up to its first
// line break. More than limit bytes is EFBIG; out is empty after any error.
int read_into(const std::filesystem::path& p, std::string& out, size_t limit, std::span<char> buf, bool first_line) {
    out.clear();
    int fd = -1;
    uint64_t size = 0;
    // A pipe with no writer would read as an empty file, a device as one without end; neither
    // is opened.
    if (const int err = open_regular(p, fd, size)) return err;
    int err = !first_line && size > limit ? EFBIG : 0;
    while (err == 0) {
        count();
        const ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            break;
        }
        if (n == 0) break;
        const char* const begin = buf.data();
        const char* const end = begin + n;
        const char* const stop =
            first_line ? std::find_if(begin, end, [](char c) { return c == '\r' || c == '\n'; }) : end;
        if (out.size() + static_cast<size_t>(stop - begin) > limit) {
            err = EFBIG;
            break;
        }
        out.append(begin, static_cast<size_t>(stop - begin));
        if (stop != end) break;
    }
    count();
    ::close(fd);
    if (err) out.clear();
    return err;
}

}  // namespace

int read(const std::filesystem::path& p, std::string& out, size_t limit) {
    char buf[16384];
    return read_into(p, out, limit, buf, false);
}

int read_first_line(const std::filesystem::path& p, std::string& line, size_t limit) {
    char buf[4096];
    return read_into(p, line, limit, buf, true);
}

bool link_exists(const std::filesystem::path& p) {
    count();
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0;
}

bool settled(const Status& dir) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const int64_t now_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
    return dir.exists && dir.mtime_ns <= now_ns - kSettleNs;
}

uint64_t made() { return calls.load(std::memory_order_relaxed); }

namespace {

// Test plumbing: the calls of the program's own files are told to it as they succeed.
std::atomic<Recorder*> recorder{nullptr};

Recorder* watching() { return recorder.load(std::memory_order_relaxed); }

// Test plumbing: calls made to fail.
std::atomic<Faults*> faults{nullptr};

int injected(Faults::Call call, int fd, size_t& written) {
    Faults* f = faults.load(std::memory_order_relaxed);
    return f ? f->fail(call, fd, written) : 0;
}

int write_whole(int fd, std::string_view bytes, const uint64_t* offset) {
    uint64_t at = offset ? *offset : 0;
    while (!bytes.empty()) {
        count();
        const ssize_t n = offset ? ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at))
                                 : ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
        at += static_cast<uint64_t>(n);
    }
    return 0;
}

}  // namespace

void record_into(Recorder* r) { recorder.store(r, std::memory_order_relaxed); }

void inject_faults(Faults* f) { faults.store(f, std::memory_order_relaxed); }

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        close(*this);
        fd_ = std::exchange(other.fd_, -1);
        id_ = other.id_;
        position_ = other.position_;
        append_ = other.append_;
    }
    return *this;
}

File::~File() { close(*this); }

int create_temporary(std::string& name, unsigned mode, File& out) {
    close(out);
    count();
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return errno;
    out.fd_ = fd;
    out.position_ = 0;
    out.append_ = false;
    out.id_ = 0;
    if (Recorder* r = watching()) out.id_ = r->opened(name, true);
    count();
    if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) return errno;
    return 0;
}

int open_existing(const std::filesystem::path& p, bool append, File& out) {
    close(out);
    // Never opens a pipe or a device, never becomes the controlling terminal, never writes
    // through a symbolic link (ELOOP): the program's own files stay in its directory.
    int fd = -1;
    uint64_t size = 0;
    if (const int err = open_checked(p, O_WRONLY | O_NOCTTY | O_NONBLOCK | (append ? O_APPEND : 0), false, fd, size))
        return err;
    out.fd_ = fd;
    out.position_ = 0;
    out.append_ = append;
    out.id_ = 0;
    if (Recorder* r = watching()) out.id_ = r->opened(p, false);
    return 0;
}

int write(File& f, std::string_view bytes) {
    if (!f.is_open()) return EBADF;
    size_t part = 0;
    if (int err = injected(Faults::Call::write, f.fd_, part)) {
        bytes = bytes.substr(0, std::min(part, bytes.size()));
        if (write_whole(f.fd_, bytes, nullptr) == 0 && !bytes.empty())
            if (Recorder* r = watching()) r->wrote(f.id_, f.position_, f.append_, bytes);
        f.position_ += bytes.size();
        return err;
    }
    if (int err = write_whole(f.fd_, bytes, nullptr)) return err;
    if (Recorder* r = watching()) r->wrote(f.id_, f.position_, f.append_, bytes);
    f.position_ += bytes.size();
    return 0;
}

int write_at(File& f, std::string_view bytes, uint64_t offset) {
    if (!f.is_open()) return EBADF;
    size_t part = 0;
    if (int err = injected(Faults::Call::write, f.fd_, part)) {
        bytes = bytes.substr(0, std::min(part, bytes.size()));
        if (write_whole(f.fd_, bytes, &offset) == 0 && !bytes.empty())
            if (Recorder* r = watching()) r->wrote(f.id_, offset, false, bytes);
        return err;
    }
    if (int err = write_whole(f.fd_, bytes, &offset)) return err;
    if (Recorder* r = watching()) r->wrote(f.id_, offset, false, bytes);
    return 0;
}

int truncate(File& f, uint64_t size) {
    if (!f.is_open()) return EBADF;
    size_t none = 0;
    if (int err = injected(Faults::Call::truncate, f.fd_, none)) return err;
    count();
    if (::ftruncate(f.fd_, static_cast<off_t>(size)) != 0) return errno;
    if (Recorder* r = watching()) r->truncated(f.id_, size);
    return 0;
}

int flush(File& f) {
    if (!f.is_open()) return EBADF;
    size_t none = 0;
    if (int err = injected(Faults::Call::flush, f.fd_, none)) return err;
    count();
    if (::fsync(f.fd_) != 0) return errno;
    if (Recorder* r = watching()) r->flushed(f.id_);
    return 0;
}

int flush_data(File& f) {
    if (!f.is_open()) return EBADF;
    size_t none = 0;
    if (int err = injected(Faults::Call::flush, f.fd_, none)) return err;
    count();
    if (::fdatasync(f.fd_) != 0) return errno;
    if (Recorder* r = watching()) r->flushed(f.id_);
    return 0;
}

int close(File& f) {
    if (!f.is_open()) return 0;
    count();
    const int result = ::close(std::exchange(f.fd_, -1));
    return result == 0 ? 0 : errno;
}

int rename(const std::filesystem::path& from, const std::filesystem::path& to) {
    count();
    if (::rename(from.c_str(), to.c_str()) != 0) return errno;
    if (Recorder* r = watching()) r->renamed(from, to);
    return 0;
}

int remove(const std::filesystem::path& p) {
    count();
    if (::unlink(p.c_str()) != 0) return errno;
    if (Recorder* r = watching()) r->removed(p);
    return 0;
}

int flush_directory(const std::filesystem::path& dir) {
    count();
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    count(2);
    const int err = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    if (err == 0)
        if (Recorder* r = watching()) r->directory_flushed(dir.empty() ? std::filesystem::path(".") : dir);
    return err;
}

}  // namespace file_calls
