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

// A file read whole within its caller's bound: before, read_regular_file had none, and the label
// layout and the image's copy for the lot were read into memory however large they were.
TEST(FileReaders, AReadOfARegularFileKeepsToItsBoundAndSaysWhyItReadNothing) {
    TempDir dir;
    write_file(dir / "Label.PRN", std::string(10, '^'));
    int err = -1;
    EXPECT_EQ(read_regular_file(dir / "Label.PRN", 10, &err), std::string(10, '^'));
    EXPECT_EQ(err, 0);
    EXPECT_FALSE(read_regular_file(dir / "Label.PRN", 9, &err));
    EXPECT_EQ(err, EFBIG);
    EXPECT_FALSE(read_regular_file(dir / "missing", 9, &err));
    EXPECT_EQ(err, ENOENT);
    fs::create_directory(dir / "dir");
    EXPECT_FALSE(read_regular_file(dir / "dir", 9, &err));
    EXPECT_EQ(err, EISDIR);
}

// The ini writer and a link in the file's place. Before, it resolved the link and replaced what
// the link led to wherever that lay: a link in lot/ to a set-user-ID file in another directory
// came back as a new file of mode 0755 there, made by the program's user, and nothing was told.
TEST(ProfileLinks, ALinkOutOfItsFolderIsReplacedByTheFileAndWhatItLedToIsLeftAsItWas) {
    const std::string held = "[Settings]\r\nlotmode=1\r\n";
    const std::string with_key = held + "\r\n[LotInfo]\r\nLastDone=3\r\n";
    const struct Case {
        const char* what;
        std::function<void(const fs::path& target)> make;  // what the link leads to
        std::string after;                                 // the file in the link's place
    } cases[] = {
        {"a set-user-ID file",
         [&](const fs::path& t) {
             write_file(t, held);
             ASSERT_EQ(::chmod(t.c_str(), 04755), 0);
         },
         with_key},
        {"a set-user-ID, set-group-ID file writable by all",
         [&](const fs::path& t) {
             write_file(t, held);
             ASSERT_EQ(::chmod(t.c_str(), 06777), 0);
         },
         with_key},
        {"a read-only file",
         [&](const fs::path& t) {
             write_file(t, held);
             ASSERT_EQ(::chmod(t.c_str(), 0444), 0);
         },
         with_key},
        {"nothing", [](const fs::path&) {}, "[LotInfo]\r\nLastDone=3\r\n"},
        {"a pipe", [](const fs::path& t) { ASSERT_EQ(::mkfifo(t.c_str(), 0644), 0); }, "[LotInfo]\r\nLastDone=3\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir, elsewhere;
        const fs::path link = dir / "DEMO4711.LOT", target = elsewhere / "target";
        c.make(target);
        struct stat before {};
        const bool there = ::lstat(target.c_str(), &before) == 0;
        const std::string bytes = there && S_ISREG(before.st_mode) ? read_file(target) : "";
        fs::create_symlink(target, link);
        bool written = false;
        const auto write = [&] { written = profile::write(link, "LotInfo", "LastDone", "3"); };
        if (there && S_ISFIFO(before.st_mode)) {
            EXPECT_EQ(opens_while(target, write), 0);
        } else {
            write();
        }
        EXPECT_TRUE(written);
        struct stat st {};
        ASSERT_EQ(::lstat(link.c_str(), &st), 0);
        ASSERT_TRUE(S_ISREG(st.st_mode)) << "the file stands in the link's place";
        EXPECT_EQ(st.st_mode & 07777, 0644u);
        EXPECT_EQ(read_file(link), c.after);
        struct stat after {};
        EXPECT_EQ(::lstat(target.c_str(), &after) == 0, there) << "nothing is made where the link led";
        if (there) {
            EXPECT_EQ(after.st_mode, before.st_mode) << "what the link led to keeps its mode";
            EXPECT_EQ(after.st_ino, before.st_ino);
            if (S_ISREG(after.st_mode)) {
                EXPECT_EQ(read_file(target), bytes) << "and its bytes";
            }
        }
    }
}

// The writer says which link it replaced, so that its callers can tell it by name; a link it
// writes through, and a write it refuses, it says nothing of.
TEST(ProfileLinks, TheWriterSaysWhichLinkItReplacedAndWhyItWroteNothing) {
    TempDir dir, elsewhere;
    write_file(elsewhere / "target", "[Settings]\r\n");
    fs::create_symlink(elsewhere / "target", dir / "out.LOT");
    profile::Written w = profile::write_entries(dir / "out.LOT", {{"LotInfo", "LastDone", "3"}});
    EXPECT_EQ(w.error, 0);
    EXPECT_TRUE(w.link_replaced);
    EXPECT_EQ(w.link_target, elsewhere / "target");
    fs::create_symlink(elsewhere / "nothing", dir / "dangling.LOT");
    w = profile::write_entries(dir / "dangling.LOT", {{"LotInfo", "LastDone", "3"}});
    EXPECT_TRUE(w.link_replaced);
    EXPECT_EQ(w.link_target, elsewhere / "nothing");

    write_file(dir / "beside.LOT", "");
    fs::create_symlink("beside.LOT", dir / "in.LOT");
    w = profile::write_entries(dir / "in.LOT", {{"LotInfo", "LastDone", "3"}});
    EXPECT_EQ(w.error, 0);
    EXPECT_FALSE(w.link_replaced);

    ASSERT_EQ(::mkfifo((dir / "pipe.LOT").c_str(), 0644), 0);
    EXPECT_EQ(profile::write_entries(dir / "pipe.LOT", {{"LotInfo", "LastDone", "3"}}).error, EINVAL);
    fs::create_directory(dir / "dir.LOT");
    EXPECT_EQ(profile::write_entries(dir / "dir.LOT", {{"LotInfo", "LastDone", "3"}}).error, EISDIR);
    EXPECT_EQ(profile::write_entries(dir / "x.LOT", {{"LotInfo", "Last\nDone", "3"}}).error, EILSEQ);
    write_file(dir / "ro.LOT", "[LotInfo]\r\n");
    ASSERT_EQ(::chmod((dir / "ro.LOT").c_str(), 0444), 0);
    EXPECT_EQ(profile::write_entries(dir / "ro.LOT", {{"LotInfo", "LastDone", "3"}}).error, EACCES);
    write_file(elsewhere / "big", std::string(profile::kFileLimit + 1, ';'));
    fs::create_symlink(elsewhere / "big", dir / "big.LOT");
    w = profile::write_entries(dir / "big.LOT", {{"LotInfo", "LastDone", "3"}});
    EXPECT_EQ(w.error, EFBIG) << "what it holds would be lost";
    EXPECT_FALSE(w.link_replaced);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "big.LOT")));
}

// A link to a file in its own folder is how a user keeps two names for one file: it stays a
// link, and the file it names is written.
TEST(ProfileLinks, ALinkToAFileInItsOwnFolderStaysALink) {
    TempDir dir;
    write_file(dir / "DEMO4711.v2.LOT", "[Settings]\r\nlotmode=1\r\n");
    fs::create_symlink("DEMO4711.v2.LOT", dir / "DEMO4711.LOT");
    EXPECT_TRUE(profile::write(dir / "DEMO4711.LOT", "LotInfo", "LastDone", "3"));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "DEMO4711.LOT")));
    EXPECT_EQ(profile::read(dir / "DEMO4711.v2.LOT", "LotInfo", "LastDone", "", 10), "3");
    // One that leads out of its folder and back into another is no link within its folder.
    fs::create_directory(dir / "sub");
    fs::create_symlink("../DEMO4711.v2.LOT", dir / "sub" / "DEMO4711.LOT");
    EXPECT_TRUE(profile::write(dir / "sub" / "DEMO4711.LOT", "LotInfo", "LastDone", "4"));
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(dir / "sub" / "DEMO4711.LOT")));
    EXPECT_EQ(profile::read(dir / "DEMO4711.v2.LOT", "LotInfo", "LastDone", "", 10), "3");
}

}  // namespace
