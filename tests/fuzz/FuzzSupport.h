#pragma once
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

// What the harnesses share: the input as text, and a scratch directory of their own.
namespace fuzz {

inline std::string_view text(const uint8_t* data, size_t size) { return {reinterpret_cast<const char*>(data), size}; }

// The harness's scratch directory, made at its first use below $TMPDIR (or /dev/shm, or /tmp),
// goes with the process however it ends. An exit removes it at once; a fault found ends the
// process without running any exit handler (libFuzzer's crash, sanitizer and time-out paths call
// _Exit), so a helper started beside it waits until the harness is gone and then removes it.
class ScratchDir {
public:
    ScratchDir() {
        const char* tmp = std::getenv("TMPDIR");
        const std::string base = tmp != nullptr && *tmp != '\0'              ? std::string(tmp)
                                 : std::filesystem::is_directory("/dev/shm") ? std::string("/dev/shm")
                                                                             : std::string("/tmp");
        std::string pattern = base + "/orvel-fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror(("fuzz: cannot make a scratch directory in " + base).c_str());
            std::abort();
        }
        path_ = pattern;
        remove_when_gone();
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    // The helper reads its standard input, a pipe whose one writing end this process holds (kept
    // from the programs it starts), until the end that comes when the process is gone. It runs
    // in a session of its own, so that a signal to the harness's process group spares it.
    void remove_when_gone() const {
        int pipe_ends[2];
        if (pipe2(pipe_ends, O_CLOEXEC) != 0) {
            std::perror("fuzz: no helper to remove the scratch directory");
            return;
        }
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_adddup2(&files, pipe_ends[0], 0);
        posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
        std::string script = "read _; rm -rf -- \"$0\"", dir = path_.string();
        std::string sh = "sh", dash_c = "-c";
        char* const argv[] = {sh.data(), dash_c.data(), script.data(), dir.data(), nullptr};
        pid_t helper = 0;
        if (const int err = posix_spawn(&helper, "/bin/sh", &files, &attributes, argv, environ); err != 0)
            std::fprintf(stderr, "fuzz: no helper to remove the scratch directory: %s\n", std::strerror(err));
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&files);
        close(pipe_ends[0]);
    }

    std::filesystem::path path_;
};

inline const std::filesystem::path& scratch_dir() {
    static const ScratchDir dir;
    return dir.path();
}

inline void put(const std::filesystem::path& p, std::string_view bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The statistics files' integers: 32 bits, little-endian, at a byte offset of a record.
inline int32_t le32(std::string_view bytes, size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
    return static_cast<int32_t>(v);
}

inline void put_le32(std::string& bytes, size_t at, int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

// A finding: the harness stops the fuzzer with the input that broke the rule.
#define FUZZ_CHECK(cond)      \
    do {                      \
        if (!(cond)) abort(); \
    } while (0)

}  // namespace fuzz
