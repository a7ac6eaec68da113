/*
 * Checks the lock file that keeps a directory to one running copy of the program. Two lock objects
 * in this one process play the two copies, so a lock must also hold between objects of the same
 * process. The file's text names its owner, and a later lock object reports it as the previous
 * owner when it is refused or takes over.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "TestMachine.h"
#include "platform/DirectoryLock.h"

namespace {

namespace fs = std::filesystem;

TEST(DirectoryLock, ASecondCopyIsRefusedUntilTheFirstReleases) {
    TempDir dir;
    DirectoryLock first, second;
    ASSERT_EQ(first.lock(dir.path()), DirectoryLock::Result::Locked);
    EXPECT_TRUE(fs::exists(dir / DirectoryLock::kFileName));

    EXPECT_EQ(second.lock(dir.path()), DirectoryLock::Result::HeldByOther);
    // rfind from position 0 tests only the start of the text, since what follows "on" depends on
    // the machine.
    EXPECT_EQ(second.previous_owner().rfind("pid " + std::to_string(::getpid()) + " on ", 0), 0u)
        << second.previous_owner();
    EXPECT_FALSE(second.held());

    first.release();
    EXPECT_FALSE(fs::exists(dir / DirectoryLock::kFileName));
    // The release removed the file, so this is a plain Locked, and the owner's name from the
    // refused try is cleared.
    EXPECT_EQ(second.lock(dir.path()), DirectoryLock::Result::Locked);
    EXPECT_TRUE(second.previous_owner().empty());
}

TEST(DirectoryLock, TheLockOfACrashedRunIsTakenOverAndNamed) {
    TempDir dir;
    // A run that crashed leaves its note behind, but no one holds the lock any more.
    write_file(dir / DirectoryLock::kFileName, "pid 4242 on press\n");
    DirectoryLock lock;
    // A note that nobody locks gives TookOver, not Locked, and its text comes back without the
    // line feed.
    EXPECT_EQ(lock.lock(dir.path()), DirectoryLock::Result::TookOver);
    EXPECT_EQ(lock.previous_owner(), "pid 4242 on press");
    EXPECT_EQ(read_file(dir / DirectoryLock::kFileName).rfind("pid " + std::to_string(::getpid()), 0), 0u);
}

// A lock file that is a link to a file elsewhere, or to none: the link is replaced by the lock
// file, and what it named is neither written nor made.
TEST(DirectoryLock, ALinkInTheLockFilesPlaceIsReplacedNeverWrittenThrough) {
    TempDir dir;
    fs::create_directories(dir / "program");
    write_file(dir / "precious.db", "a database of another program\n");
    for (const fs::path& target : {dir / "precious.db", dir / "nothing.db"}) {
        SCOPED_TRACE(target);
        const fs::path file = dir / "program" / DirectoryLock::kFileName;
        fs::create_symlink(target, file);
        DirectoryLock lock, second;
        // Locked, not TookOver: the text behind the link is not taken for an owner's note.
        EXPECT_EQ(lock.lock(dir / "program"), DirectoryLock::Result::Locked);
        EXPECT_TRUE(lock.previous_owner().empty());
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
        EXPECT_EQ(read_file(file).rfind("pid " + std::to_string(::getpid()) + " on ", 0), 0u);
        EXPECT_EQ(second.lock(dir / "program"), DirectoryLock::Result::HeldByOther);
        lock.release();
        // symlink_status does not follow links, so even a dangling one would be seen. The name
        // must be free for the next round's link.
        EXPECT_FALSE(fs::exists(fs::symlink_status(file)));
    }
    EXPECT_EQ(read_file(dir / "precious.db"), "a database of another program\n");
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "nothing.db")));
}

TEST(DirectoryLock, ADirectoryThatCannotHoldTheLockIsReported) {
    TempDir dir;
    DirectoryLock lock;
    EXPECT_EQ(lock.lock(dir / "no-such-directory"), DirectoryLock::Result::Failed);
    EXPECT_FALSE(lock.error().empty());
    EXPECT_FALSE(lock.held());
}

}  // namespace
