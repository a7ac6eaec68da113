#pragma once
// Faults of the journal's files as a full or failing disk makes them: every write of some files
// by name, or one write of one file that cannot be cut off again.
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/FileCalls.h"

// While on, every write of a file of one of these names, and of the temporary file of its replace,
// fails as a full disk makes it fail.
class NamedFaults final : public file_calls::Faults {
public:
    explicit NamedFaults(std::vector<std::string> names) : names_(std::move(names)) { file_calls::inject_faults(this); }
    ~NamedFaults() override { file_calls::inject_faults(nullptr); }
    NamedFaults(const NamedFaults&) = delete;
    NamedFaults& operator=(const NamedFaults&) = delete;
    bool on = true;

    int fail(Call call, int descriptor, size_t&) override {
        if (!on || call != Call::write) return 0;
        std::error_code ec;
        const std::string name =
            std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(descriptor), ec).filename().string();
        for (const std::string& n : names_)
            if (name == n || name.rfind("." + n + ".", 0) == 0) return ENOSPC;
        return 0;
    }

private:
    std::vector<std::string> names_;
};

// The file that stands at a path as these come fails its next write part-way and then the truncate
// that would cut the part off again; a file that takes its name later does not.
class TornOnce final : public file_calls::Faults {
public:
    explicit TornOnce(const std::filesystem::path& path) {
        struct stat st {};
        ::stat(path.c_str(), &st);
        dev_ = st.st_dev;
        ino_ = st.st_ino;
        file_calls::inject_faults(this);
    }
    ~TornOnce() override { file_calls::inject_faults(nullptr); }
    TornOnce(const TornOnce&) = delete;
    TornOnce& operator=(const TornOnce&) = delete;
    bool torn = false;

    int fail(Call call, int descriptor, size_t& written) override {
        struct stat st {};
        if (::fstat(descriptor, &st) != 0 || st.st_dev != dev_ || st.st_ino != ino_) return 0;
        if (call == Call::write && !torn) {
            torn = true;
            written = 7;
            return ENOSPC;
        }
        return call == Call::truncate ? EIO : 0;
    }

private:
    dev_t dev_ = 0;
    ino_t ino_ = 0;
};
