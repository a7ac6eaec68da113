#pragma once
#include <sys/stat.h>

#include <cstddef>
#include <filesystem>
#include <utility>

#include "platform/FileCalls.h"

// The writes, truncates and flushes of one file fail as a full or failing disk makes them fail,
// while the faults are installed; the file is known by its inode, so that the temporary file of
// a replace of it goes ahead.
class FileFaults final : public file_calls::Faults {
public:
    explicit FileFaults(std::filesystem::path path) : path_(std::move(path)) { file_calls::inject_faults(this); }
    ~FileFaults() override { file_calls::inject_faults(nullptr); }
    FileFaults(const FileFaults&) = delete;
    FileFaults& operator=(const FileFaults&) = delete;

    int write = 0, truncate = 0, flush = 0;  // the errno value each fails with; 0 goes ahead
    size_t written = 0;                      // the bytes a failing write writes first

    int fail(Call call, int descriptor, size_t& part) override {
        struct stat a {
        }, b{};
        if (::fstat(descriptor, &a) != 0 || ::stat(path_.c_str(), &b) != 0 || a.st_ino != b.st_ino ||
            a.st_dev != b.st_dev)
            return 0;
        switch (call) {
            case Call::write: part = written; return write;
            case Call::truncate: return truncate;
            case Call::flush: return flush;
        }
        return 0;
    }

private:
    std::filesystem::path path_;
};
