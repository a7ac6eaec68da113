#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <functional>
#include <string>

#include "TempFiles.h"
#include "app/DirectoryRefusal.h"
#include "platform/Database.h"

namespace {

namespace fs = std::filesystem;

// The program does not start on a program directory that it cannot lock, and says why; where
// the directory cannot be written, with what to do about it.
TEST(DirectoryRefusal, ADirectoryThatCannotBeWrittenIsRefusedWithWhatToDo) {
    TempDir dir;
    const std::string d = dir.path().string();
    {
        const UnwritableTree read_only(dir.path());
        DirectoryLock lock;
        const DirectoryLock::Result result = lock.lock(dir.path());
        ASSERT_EQ(result, DirectoryLock::Result::Failed);
        const std::string why = directory_refusal(lock, result, dir.path());
        EXPECT_EQ(why.rfind("The program directory " + d + " cannot be written (Permission denied)", 0), 0u) << why;
        for (const char* part :
             {"does not start on it", "Start the program on a program directory it may write", "README.md"})
            EXPECT_NE(why.find(part), std::string::npos) << part << " in " << why;
    }

    DirectoryLock first, second;
    ASSERT_EQ(first.lock(dir.path()), DirectoryLock::Result::Locked);
    EXPECT_EQ(directory_refusal(first, DirectoryLock::Result::Locked, dir.path()), "");
    const DirectoryLock::Result held = second.lock(dir.path());
    ASSERT_EQ(held, DirectoryLock::Result::HeldByOther);
    const std::string why = directory_refusal(second, held, dir.path());
    EXPECT_EQ(why.rfind("the program already runs on the program directory " + d + " (pid ", 0), 0u) << why;
}

// A lock file that is no file: before, a directory of its name was refused as "cannot lock the
// program directory ...: Is a directory", with nothing to do about it, and a pipe held the
// program at its start, before any window, reading its own pipe.
TEST(DirectoryRefusal, ALockFileThatIsNoFileIsRefusedByNameWithWhatToDo) {
    TempDir dir;
    const std::string lock_file = (dir / DirectoryLock::kFileName).string();
    fs::create_directory(dir / DirectoryLock::kFileName);
    DirectoryLock lock;
    DirectoryLock::Result result = lock.lock(dir.path());
    ASSERT_EQ(result, DirectoryLock::Result::Failed);
    EXPECT_EQ(directory_refusal(lock, result, dir.path()),
              "The lock file " + lock_file +
                  " is a directory: the program locks its program directory with a file of that name, and does not "
                  "start on it.\rRemove it (no program runs on the directory while it is there) and start the program "
                  "again.");

    fs::remove(dir / DirectoryLock::kFileName);
    EXPECT_FALSE(waits_on_pipe(dir / DirectoryLock::kFileName, [&] { result = lock.lock(dir.path()); }));
    ASSERT_EQ(result, DirectoryLock::Result::Failed);
    EXPECT_EQ(directory_refusal(lock, result, dir.path())
                  .rfind("The lock file " + lock_file + " is not a regular file (a pipe): ", 0),
              0u);
    EXPECT_FALSE(lock.held());
}

// A lock file that is a socket, a pipe or a device: before, a socket was refused as "cannot lock
// the program directory ...: No such device or address", naming neither the lock file nor what
// it is, and a pipe or a device was opened for reading and writing before it was refused.
TEST(DirectoryRefusal, ALockFileThatIsNoRegularFileIsToldByWhatItIsAndNeverOpened) {
    const struct {
        const char* what;
        std::function<bool(const fs::path&)> make;  // false: this system makes none
        bool counted;                               // its opens are counted
    } kinds[] = {
        {"a socket",
         [](const fs::path& p) {
             make_socket(p);
             return true;
         },
         false},
        {"a pipe", [](const fs::path& p) { return ::mkfifo(p.c_str(), 0644) == 0; }, true},
        {"a device", [](const fs::path& p) { return ::mknod(p.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0; }, true},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.what);
        TempDir dir;
        const fs::path lock_file = dir / DirectoryLock::kFileName;
        if (!k.make(lock_file)) continue;
        DirectoryLock lock;
        DirectoryLock::Result result = DirectoryLock::Result::Locked;
        const auto take = [&] { result = lock.lock(dir.path()); };
        if (k.counted) {
            EXPECT_EQ(opens_while(lock_file, take), 0);
        } else {
            take();
        }
        ASSERT_EQ(result, DirectoryLock::Result::Failed);
        EXPECT_EQ(directory_refusal(lock, result, dir.path()),
                  "The lock file " + lock_file.string() + " is not a regular file (" + k.what +
                      "): the program locks its program directory with a file of that name, and does not start on "
                      "it.\rRemove it (no program runs on the directory while it is there) and start the program "
                      "again.");
        EXPECT_FALSE(lock.held());
    }
}

// The event log's day files lie at a path the database engine takes, or the program does not
// start on the directory and names the limit. Before, the log was off for the whole run, and
// every event told the operator to repair the backup log file log.BAK, which was sound.
TEST(DirectoryRefusal, ADirectoryWhoseEventLogLiesAtTooLongAPathIsRefusedWithTheLimit) {
    TempDir dir;
    const size_t limit = db::path_limit();
    ASSERT_GT(limit, dir.path().native().size() + 100);
    const size_t day_file = std::string("/log/log1.MDB").size();
    for (const size_t length : {limit - day_file, limit - day_file + 1}) {
        SCOPED_TRACE(length);
        const fs::path program_dir = directory_of_length(dir / std::to_string(length), length);
        fs::create_directories(program_dir / "log");
        DirectoryLock lock;
        const DirectoryLock::Result result = lock.lock(program_dir);
        ASSERT_EQ(result, DirectoryLock::Result::Locked);
        const std::string why = directory_refusal(lock, result, program_dir);
        if (length + day_file <= limit) {
            EXPECT_EQ(why, "");
            continue;
        }
        EXPECT_EQ(why, "The program directory " + program_dir.string() +
                           " lies at too long a path for the event log: its day file log/log1.MDB would lie at a path "
                           "of " +
                           std::to_string(limit + 1) + " bytes, and the database engine takes paths of " +
                           std::to_string(limit) +
                           " bytes at most. The program does not start on it.\rStart the program on a program "
                           "directory of a shorter path: a copy of it, for instance (a symbolic link to it from a "
                           "shorter path does not help).");
    }
}

// The program directory's name is shown with its control characters escaped, as every other
// outside byte: before, an ESC in it reached the terminal raw.
TEST(DirectoryRefusal, TheDirectorysNameIsShownWithItsControlCharactersEscaped) {
    TempDir base;
    const fs::path dir = base / "dir\x1b[2J\a";
    fs::create_directory(dir);
    DirectoryLock first, second;
    ASSERT_EQ(first.lock(dir), DirectoryLock::Result::Locked);
    const DirectoryLock::Result held = second.lock(dir);
    ASSERT_EQ(held, DirectoryLock::Result::HeldByOther);
    const std::string why = directory_refusal(second, held, dir);
    EXPECT_EQ(
        why.rfind(
            "the program already runs on the program directory " + base.path().string() + "/dir\\x1b[2J\\x07 (pid ", 0),
        0u)
        << why;
}

}  // namespace
