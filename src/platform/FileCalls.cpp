#include "platform/FileCalls.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <span>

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

// Reads the file through buf into out: the whole file, or with first_line only up to its first
// line break. More than limit bytes is EFBIG; out is empty after any error.
int read_into(const std::filesystem::path& p, std::string& out, size_t limit, std::span<char> buf, bool first_line) {
    out.clear();
    count();
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return errno;
    int err = 0;
    for (;;) {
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

}  // namespace file_calls
