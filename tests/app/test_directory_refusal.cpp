#include <gtest/gtest.h>

#include <string>

#include "TempFiles.h"
#include "app/DirectoryRefusal.h"

namespace {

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

}  // namespace
