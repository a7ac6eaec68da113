#pragma once
// What can stand where a reader or a writer expects a file and is none: each made at a path, for
// the tests of every file the program reads and writes.
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

#include "TempFiles.h"

enum class NotAFile {
    pipe,
    directory,
    socket,
    device,       // a character device (/dev/zero's numbers); only where the test may make one
    device_link,  // a symbolic link to /dev/zero
};

inline const char* name_of(NotAFile k) {
    switch (k) {
        case NotAFile::pipe: return "a pipe";
        case NotAFile::directory: return "a directory";
        case NotAFile::socket: return "a socket";
        case NotAFile::device: return "a device";
        case NotAFile::device_link: return "a link to /dev/zero";
    }
    return "?";
}

inline const std::vector<NotAFile>& every_kind_of_not_a_file() {
    static const std::vector<NotAFile> all{NotAFile::pipe, NotAFile::directory, NotAFile::socket, NotAFile::device,
                                           NotAFile::device_link};
    return all;
}

// Makes it at p, whose directory must exist; false only for a device where this process may
// make none (not root). Anything else that fails throws.
inline bool make_not_a_file(NotAFile k, const std::filesystem::path& p) {
    const auto fail = [&](const char* call) {
        throw std::filesystem::filesystem_error(call, p, std::error_code(errno, std::generic_category()));
    };
    switch (k) {
        case NotAFile::pipe:
            if (::mkfifo(p.c_str(), 0644) != 0) fail("mkfifo");
            return true;
        case NotAFile::directory: std::filesystem::create_directory(p); return true;
        case NotAFile::socket: make_socket(p); return true;
        case NotAFile::device:
            if (::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 5)) == 0) return true;
            if (errno == EPERM) return false;
            fail("mknod");
            return false;
        case NotAFile::device_link: std::filesystem::create_symlink("/dev/zero", p); return true;
    }
    return false;
}
