/*
 * Collects the inotify events of one directory without blocking and counts them by file name.
 */
#include "DirWatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

DirWatch::DirWatch(const std::filesystem::path& dir) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ < 0 || inotify_add_watch(fd_, dir.c_str(), IN_CREATE | IN_MOVED_TO) < 0)
        throw std::runtime_error("cannot watch " + dir.string());
}

DirWatch::~DirWatch() {
    if (fd_ >= 0) close(fd_);
}

std::vector<DirWatch::Event> DirWatch::take() {
    std::vector<Event> out;
    alignas(inotify_event) char buf[8192];
    for (;;) {
        const ssize_t n = read(fd_, buf, sizeof buf);
        // The descriptor is non-blocking, so an empty queue makes read return -1 and ends the loop
        // instead of waiting.
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
            if (e->len > 0) out.push_back({(e->mask & IN_MOVED_TO) != 0, std::string(e->name)});
            // Records vary in size, as the padded name follows the fixed part.
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
    }
    return out;
}

DirWatch::Counts DirWatch::take(const std::string& name) {
    Counts c;
    // This drains the events of other names too, so counting a second file afterwards misses them.
    for (const Event& e : take())
        if (e.name == name) ++(e.renamed_in ? c.replaced : c.created);
    return c;
}
