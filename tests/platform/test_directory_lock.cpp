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
    EXPECT_EQ(second.previous_owner().rfind("pid " + std::to_string(::getpid()) + " on ", 0), 0u)
        << second.previous_owner();
    EXPECT_FALSE(second.held());

    first.release();
    EXPECT_FALSE(fs::exists(dir / DirectoryLock::kFileName));
    EXPECT_EQ(second.lock(dir.path()), DirectoryLock::Result::Locked);
    EXPECT_TRUE(second.previous_owner().empty());
}

TEST(DirectoryLock, TheLockOfACrashedRunIsTakenOverAndNamed) {
    TempDir dir;
    // A run that crashed leaves its note behind, but no one holds the lock any more.
    write_file(dir / DirectoryLock::kFileName, "pid 4242 on press\n");
    DirectoryLock lock;
    EXPECT_EQ(lock.lock(dir.path()), DirectoryLock::Result::TookOver);
    EXPECT_EQ(lock.previous_owner(), "pid 4242 on press");
    EXPECT_EQ(read_file(dir / DirectoryLock::kFileName).rfind("pid " + std::to_string(::getpid()), 0), 0u);
}

TEST(DirectoryLock, ADirectoryThatCannotHoldTheLockIsReported) {
    TempDir dir;
    DirectoryLock lock;
    EXPECT_EQ(lock.lock(dir / "no-such-directory"), DirectoryLock::Result::Failed);
    EXPECT_FALSE(lock.error().empty());
    EXPECT_FALSE(lock.held());
}

}  // namespace
