#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

#include "TempFiles.h"
#include "core/RunError.h"
#include "platform/AtomicFile.h"
#include "platform/Database.h"
#include "platform/DirectoryLock.h"
#include "platform/FileCalls.h"

namespace fs = std::filesystem;

namespace {

// What a name that is no regular file is, as every reader, the lock and the event log's engine
// tell it: before, a directory was "Path/File access error", a socket "No such device or
// address" from the lock and "unable to open database file" from the engine, naming nothing, and
// a pipe and a device alike "a pipe or a device, say".
TEST(FileKinds, ANameThatIsNoRegularFileIsToldByWhatItIs) {
    TempDir dir, elsewhere;
    ASSERT_EQ(::mkfifo((elsewhere / "pipe").c_str(), 0644), 0);
    fs::create_directory(elsewhere / "dir");
    const struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        int err;  // as the readers give it
        std::string told;
    } cases[] = {
        {"a directory", [](const fs::path& p) { fs::create_directory(p); }, EISDIR, "a directory"},
        {"a pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }, EINVAL,
         "not a regular file (a pipe)"},
        {"a socket", [](const fs::path& p) { make_socket(p); }, EINVAL, "not a regular file (a socket)"},
        {"a link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, EINVAL,
         "not a regular file (a symbolic link to a device)"},
        {"a link to a pipe", [&](const fs::path& p) { fs::create_symlink(elsewhere / "pipe", p); }, EINVAL,
         "not a regular file (a symbolic link to a pipe)"},
        {"a link to a directory", [&](const fs::path& p) { fs::create_symlink(elsewhere / "dir", p); }, EISDIR,
         "not a regular file (a symbolic link to a directory)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = dir / "machstat.img";
        fs::remove(file);
        c.make(file);
        std::string bytes;
        EXPECT_EQ(read_whole_file(file, bytes, 1u << 20), c.err);
        EXPECT_EQ(file_calls::read(file, bytes, 1u << 20), c.err);
        const RunError e = file_error(c.err, file);
        EXPECT_EQ(e.number, 75);
        EXPECT_EQ(e.description, "machstat.img is " + c.told);

        // The lock file: a link is no other program's lock, and is replaced by the lock file.
        const fs::path lock_file = dir / DirectoryLock::kFileName;
        fs::remove(lock_file);
        c.make(lock_file);
        const bool link = fs::is_symlink(fs::symlink_status(lock_file));
        {
            DirectoryLock lock;
            const DirectoryLock::Result result = lock.lock(dir.path());
            EXPECT_EQ(result, link ? DirectoryLock::Result::Locked : DirectoryLock::Result::Failed);
            if (!link) {
                EXPECT_EQ(lock.error_number(), c.err);
                EXPECT_EQ(lock.error(), c.told);
            }
        }
        if (!link) fs::remove(lock_file);

        // The day file: a link is refused as one (a copy of the template then replaces it).
        const fs::path day_file = dir / "log2.MDB";
        fs::remove(day_file);
        c.make(day_file);
        try {
            db::Database database(day_file);
            ADD_FAILURE() << "opened";
        } catch (const db::Error& e) {
            EXPECT_EQ(std::string(e.what()), "log2.MDB is " + (link ? std::string("a symbolic link") : c.told));
            EXPECT_EQ(e.lasting, !link) << "a copy over it would not mend it";
        }
        fs::remove(day_file);
    }
    // A name that changed before it was told: no kind is made up.
    EXPECT_EQ(file_error(EINVAL, dir / "gone").description, "gone is not a regular file (a pipe or a device, say)");
    EXPECT_EQ(file_error(EISDIR, dir / "gone").description, "gone is a directory");
}

}  // namespace
