#pragma once
#include <filesystem>
#include <string>

// One program per program directory: a lock file in the directory, held with an advisory lock
// for as long as the object lives. The system drops the advisory lock of a program that
// crashed, so the file it leaves behind is recognised as stale and taken over.
class DirectoryLock {
public:
    static constexpr const char* kFileName = "orvel.lock";

    enum class Result {
        Locked,       // the directory is ours
        TookOver,     // ours, after a run that ended without releasing it (see previous_owner)
        HeldByOther,  // another running program holds it (see previous_owner)
        Failed,       // the lock file could not be made (see error)
    };

    DirectoryLock() = default;
    ~DirectoryLock() { release(); }
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;

    Result lock(const std::filesystem::path& directory);
    // Removes the lock file and drops the lock; nothing when not held.
    void release();
    bool held() const { return fd_ >= 0; }

    // "pid 1234 on host" of the holder, or of the run whose stale lock was taken over.
    const std::string& previous_owner() const { return previous_owner_; }
    // Why it failed: the system's words, or for a name that is no regular file what it is
    // ("not a regular file (a socket)", as not_regular tells it).
    const std::string& error() const { return error_; }
    // The system's error number behind error(), 0 when there is none.
    int error_number() const { return error_number_; }
    const std::filesystem::path& file() const { return file_; }

private:
    int fd_ = -1;
    std::filesystem::path file_;
    std::string previous_owner_;
    std::string error_;
    int error_number_ = 0;
};
