#include "platform/DirectoryLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/AtomicFile.h"
#include "platform/FileCalls.h"

namespace {

std::string owner_text(int fd) {
    std::string text;
    char buf[256];
    if (::lseek(fd, 0, SEEK_SET) != 0) return text;
    ssize_t n = 0;
    while ((n = ::read(fd, buf, sizeof buf)) > 0 && text.size() < 1024) text.append(buf, static_cast<size_t>(n));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    return text;
}

std::string own_owner_text() {
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0) std::strcpy(host, "?");
    return "pid " + std::to_string(::getpid()) + " on " + host;
}

// Removes the lock file's name when it is a symbolic link, never what the link names: 0, or an
// errno value. The directory is locked meanwhile, so that a second program replacing the same
// link never removes the lock file the first one has made in its place.
int remove_link(const std::filesystem::path& directory, const std::filesystem::path& file) {
    const int dir = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return errno;
    struct stat st {};
    const bool removed_if_link = ::flock(dir, LOCK_EX) == 0 && ::lstat(file.c_str(), &st) == 0 &&
                                 (!S_ISLNK(st.st_mode) || ::unlink(file.c_str()) == 0);
    const int err = removed_if_link ? 0 : errno;
    ::close(dir);
    // Gone meanwhile, or replaced by another program's lock file: the lock is tried again.
    return err == ENOENT ? 0 : err;
}

}  // namespace

DirectoryLock::Result DirectoryLock::lock(const std::filesystem::path& directory) {
    release();
    previous_owner_.clear();
    error_.clear();
    error_number_ = 0;
    file_ = directory / kFileName;
    // A holder that releases between our open and our lock removes the file we opened: such a
    // lock would guard nothing, so the lock is taken only on the file that is still in place.
    for (int attempt = 0; attempt < 8; ++attempt) {
        // A link in the lock file's place is replaced by the lock file, never written through. A
        // pipe, a socket, a device or a directory there is refused by what it is and never
        // opened: its read would hold the program, its open wake a writer or work a device.
        int fd = -1;
        int err = file_calls::open_regular_to_update(file_, fd);
        if (err == ENOENT) {
            fd = ::open(file_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0644);
            err = fd < 0 ? errno : 0;
            if (err == EEXIST) continue;  // made meanwhile: looked at again
        }
        if (err == EISDIR || err == EINVAL) {
            error_number_ = err;
            error_ = not_regular(file_);
            return Result::Failed;
        }
        if (fd < 0) {
            if (err == ELOOP && (err = remove_link(directory, file_)) == 0) continue;
            error_number_ = err;
            error_ = std::strerror(err);
            return Result::Failed;
        }
        struct stat opened {};
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            if (err == EWOULDBLOCK) {
                previous_owner_ = owner_text(fd);
            } else {
                error_number_ = err;
                error_ = std::strerror(err);
            }
            ::close(fd);
            return err == EWOULDBLOCK ? Result::HeldByOther : Result::Failed;
        }
        struct stat named {};
        if (::fstat(fd, &opened) != 0 || ::stat(file_.c_str(), &named) != 0 || opened.st_ino != named.st_ino ||
            opened.st_dev != named.st_dev) {
            ::close(fd);
            continue;
        }
        previous_owner_ = owner_text(fd);
        const std::string me = own_owner_text() + "\n";
        if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0 ||
            ::write(fd, me.data(), me.size()) != static_cast<ssize_t>(me.size())) {
            // The lock holds all the same; only the note of who holds it is missing.
            error_ = std::strerror(errno);
        }
        fd_ = fd;
        return previous_owner_.empty() ? Result::Locked : Result::TookOver;
    }
    error_ = "the lock file keeps being replaced";
    return Result::Failed;
}

void DirectoryLock::release() {
    if (fd_ < 0) return;
    ::unlink(file_.c_str());
    ::close(fd_);
    fd_ = -1;
}
