#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "TestMachine.h"
#include "jobs/CStdJob.h"
#include "jobs/ShareFiles.h"
#include "platform/FileCalls.h"

// While it lives, every replace of the file fails as on a full disk: the writes of its temporary
// files (".<name>.XXXXXX" beside it) fail with ENOSPC, and the file keeps what it holds.
class ReplaceFails final : public file_calls::Faults {
public:
    explicit ReplaceFails(const std::filesystem::path& file)
        : prefix_((std::filesystem::weakly_canonical(file.parent_path()) / ("." + file.filename().string() + "."))
                      .string()) {
        file_calls::inject_faults(this);
    }
    ~ReplaceFails() override { file_calls::inject_faults(nullptr); }
    ReplaceFails(const ReplaceFails&) = delete;
    ReplaceFails& operator=(const ReplaceFails&) = delete;

    int fail(Call call, int descriptor, size_t&) override {
        char name[PATH_MAX];
        const std::string fd = "/proc/self/fd/" + std::to_string(descriptor);
        const ssize_t n = ::readlink(fd.c_str(), name, sizeof name);
        if (call != Call::write || n <= 0) return 0;
        return std::string(name, static_cast<size_t>(n)).starts_with(prefix_) ? ENOSPC : 0;
    }

private:
    std::string prefix_;
};

// A machine of the file-handshake make with its programmers' share in a temporary directory.
class JobTest : public MachineTest {
protected:
    JobTest() { configure(4, true); }

    // Sites, directory layout and the settings the job reads when it is created.
    void configure(int sites, bool netware, const std::string& ini_extra = "") {
        write_file(dir / "winorvel.ini", "[Orvel]\r\nProgrammerManufactury=Pexo\r\n" + ini_extra);
        m().settings.ProgrammerManufactury = "Pexo";
        m().settings.NetWorkDirectory = "M:";
        m().settings.last_area = static_cast<int16_t>(16 + sites);
        m().settings.NetIsNetware = vb(netware);
        m().settings.language_offset = 1000;
        m().new_job();
        std::filesystem::create_directories(native("M:\\STAT"));
        // The share as the programmers' host keeps it: a directory per programmer and the batch directory.
        std::filesystem::create_directories(native("M:\\BATCH"));
        if (netware)
            for (int n = 1; n <= sites; ++n)
                std::filesystem::create_directories(native("M:\\PROG" + std::to_string(n)));
    }

    CStdJob& job() { return *m().CStdJob; }
    std::filesystem::path native(const std::string& text) { return share::native(m(), text); }
    void put(const std::string& text_path, const std::string& bytes) { write_file(native(text_path), bytes); }
    std::string get(const std::string& text_path) { return read_file(native(text_path)); }
    bool exists(const std::string& text_path) { return std::filesystem::exists(native(text_path)); }

    static int32_t i32_at(const std::string& bytes, size_t off) {
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes.at(off + static_cast<size_t>(i)));
        return static_cast<int32_t>(v);
    }
    static int16_t i16_at(const std::string& bytes, size_t off) {
        return static_cast<int16_t>(static_cast<unsigned char>(bytes.at(off)) |
                                    static_cast<unsigned char>(bytes.at(off + 1)) << 8);
    }
};
