#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "TempFiles.h"
#include "platform/AtomicFile.h"
#include "platform/Database.h"
#include "platform/DirectoryLock.h"
#include "platform/FileCalls.h"
#include "platform/JournalFile.h"
#include "platform/ProfileFile.h"

namespace fs = std::filesystem;

namespace {

// A character device of the test's own (what /dev/null is), where the system lets this process
// make one: its opens can be counted, unlike those of /dev/null, which anybody opens.
bool make_device(const fs::path& p) { return ::mknod(p.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0; }

// Every routine that opens a file of the program, to read it or to write it in place, with the
// name each gives it. Before, the readers opened whatever the name led to and only then looked
// at what they had opened: a pipe's open woke the writer waiting on it, a device's did what the
// device does on an open (a serial line's DTR, a watchdog armed), and the event log's database
// engine opened a pipe or a device in the day file's place for reading and writing.
struct Opener {
    const char* name;
    const char* file;  // the name it opens in its directory
    std::function<int(const fs::path& file)> open;
};

const std::vector<Opener>& openers() {
    static const std::vector<Opener> all = {
        {"read_whole_file", "machstat.img",
         [](const fs::path& p) {
             std::string out;
             return read_whole_file(p, out, 1u << 20);
         }},
        {"read_whole_file without a limit", "machstat.img",
         [](const fs::path& p) {
             std::string out;
             return read_whole_file(p, out);
         }},
        {"file_calls::read", "remote.rpt",
         [](const fs::path& p) {
             std::string out;
             return file_calls::read(p, out, 1u << 20);
         }},
        {"file_calls::read_first_line", "AktJob.txt",
         [](const fs::path& p) {
             std::string out;
             return file_calls::read_first_line(p, out, 1u << 20);
         }},
        {"read_regular_file", "Label.PRN", [](const fs::path& p) { return read_regular_file(p) ? 0 : EINVAL; }},
        {"profile::read_file", "winorvel.ini",
         [](const fs::path& p) {
             std::string out;
             return profile::read_file(p, out);
         }},
        {"profile::write", "DEMO4711.LOT",
         [](const fs::path& p) { return profile::write(p, "LotInfo", "LastDone", "3") ? 0 : EINVAL; }},
        {"file_calls::open_existing", "remote.sts",
         [](const fs::path& p) {
             file_calls::File f;
             return file_calls::open_existing(p, false, f);
         }},
        {"write_file_in_place", "remote.sts", [](const fs::path& p) { return write_file_in_place(p, "sts"); }},
        {"JournalFile::contents", "machstat.jnl", [](const fs::path& p) { return JournalFile(p).contents().error; }},
        {"JournalFile::append", "machstat.jnl", [](const fs::path& p) { return JournalFile(p).append("state"); }},
        {"DirectoryLock::lock", DirectoryLock::kFileName,
         [](const fs::path& p) {
             DirectoryLock lock;
             return lock.lock(p.parent_path()) == DirectoryLock::Result::Failed ? lock.error_number() : 0;
         }},
        {"the event log's database engine", "log2.MDB",
         [](const fs::path& p) {
             try {
                 db::Database database(p);
             } catch (const db::Error&) {
                 return EINVAL;
             }
             return 0;
         }},
    };
    return all;
}

TEST(FileKinds, NoRoutineOpensAPipeOrADeviceInAFilesPlaceOrWhereALinkLeads) {
    for (const Opener& o : openers()) {
        SCOPED_TRACE(o.name);
        TempDir dir, elsewhere;
        const fs::path file = dir / o.file;
        const struct Place {
            const char* what;
            fs::path made;  // the pipe or device whose opens are counted
            bool link;
        } places[] = {
            {"a pipe", file, false},
            {"a link to a pipe in another directory", elsewhere / "pipe", true},
            {"a device", dir / "device", false},
            {"a link to a device in another directory", elsewhere / "device", true},
        };
        for (const Place& place : places) {
            SCOPED_TRACE(place.what);
            std::error_code ec;
            fs::remove(file, ec);
            fs::remove(place.made, ec);
            const bool device = std::string(place.what).find("device") != std::string::npos;
            if (device && !make_device(place.made)) continue;  // the system lets no device be made here
            if (!device) {
                ASSERT_EQ(::mkfifo(place.made.c_str(), 0644), 0);
            }
            if (place.link) {
                fs::create_symlink(place.made, file);
            } else if (place.made != file) {
                fs::rename(place.made, file);
            }
            const fs::path watched = place.link ? place.made : file;
            int result = 0;
            EXPECT_EQ(opens_while(watched, [&] { result = o.open(file); }), 0) << "the routine opened it";
            // A link is replaced by a writer, and refused by a reader.
            if (!place.link) {
                EXPECT_NE(result, 0);
            }
            struct stat st {};
            ASSERT_EQ(::stat(watched.c_str(), &st), 0) << "what the name led to is still there";
            EXPECT_EQ(S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode), true);
        }
    }
}

}  // namespace
