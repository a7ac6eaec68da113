/*
 * Checks how PathMap turns the drive-letter paths of the settings into native paths, and native
 * paths back into the settings' spelling. Each test makes a temporary directory serve as the
 * program directory and writes winorvel.ini, where it needs one, before constructing the map,
 * because construction already reads the drives. Plain translation also answers for files that do
 * not exist; the case-matching variant depends on what is on disk. A refused path comes back
 * empty.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TestMachine.h"
#include "platform/PathMap.h"

namespace fs = std::filesystem;

TEST(PathMapTest, SettingsPathsBecomeNativePaths) {
    TempDir dir;
    const fs::path p = dir.path();
    // The relative share is taken below the program directory and /srv/net as it stands; the
    // lower-case n serves N: as well.
    write_file(dir / "winorvel.ini", "[Orvel]\nx=1\n[Drives]\nM=share\nn=/srv/net\n; comment=ignored\nQQ=bad\n");
    PathMap map(p);
    struct Case {
        const char* in;
        fs::path expected;
    };
    // A colon makes a drive only straight after a single leading letter, so "Q Q:" stays an
    // ordinary directory name. M:JOB without a backslash still starts at the root of the drive.
    const Case cases[] = {
        {"M:", p / "share"},
        {"M:\\", p / "share"},
        {"m:\\JOB\\A.JOB", p / "share" / "JOB" / "A.JOB"},
        {"M:\\PROG1\\handshak\\", p / "share" / "PROG1" / "handshak"},
        {"M:JOB", p / "share" / "JOB"},
        {"N:\\x", "/srv/net/x"},
        {"O:\\x", p / "drives" / "O" / "x"},  // a letter not mapped lies under the program directory
        {"c:\\lbl.txt", p / "drives" / "C" / "lbl.txt"},
        {"\\STAT\\", p / "drives" / "C" / "STAT"},  // rooted: the current drive
        {"\\", p / "drives" / "C"},
        {"1\\handshak\\", p / "1" / "handshak"},  // relative: the program directory
        {"Kopi_Lbl.BAT", p / "Kopi_Lbl.BAT"},
        {"", p},
        {"/srv/share/JOB", "/srv/share/JOB"},  // native paths stay
        {"M:/JOB//A.JOB", p / "share" / "JOB" / "A.JOB"},
        {"\\\\server\\share\\f.txt", p / "unc" / "server" / "share" / "f.txt"},
        {"Q Q:\\x", p / "Q Q:" / "x"},
    };
    for (const auto& c : cases) EXPECT_EQ(map.to_native(c.in), c.expected) << c.in;

    // A mapping set by hand replaces the one from the file, until load_drives reads the file again
    // and M: is back at share.
    map.map_drive('m', "/elsewhere");
    EXPECT_EQ(map.to_native("M:\\a"), fs::path("/elsewhere/a"));
    map.load_drives();
    EXPECT_EQ(map.to_native("M:\\a"), p / "share" / "a");
}

TEST(PathMapTest, ExistingNamesAreMatchedWithoutRegardToCaseWhenAsked) {
    TempDir dir;
    const fs::path p = dir.path();
    write_file(p / "drives" / "M" / "Prog1" / "HandShak" / "Remote.BAT", "x");
    write_file(p / "drives" / "M" / "prog2" / "a.txt", "x");
    // Two directories that differ only in case, each with a file the other lacks, show that the
    // exact spelling wins. This needs a file system that tells case apart; elsewhere both would be
    // one directory.
    write_file(p / "drives" / "M" / "PROG2" / "b.txt", "x");
    PathMap map(p);
    const fs::path m = p / "drives" / "M";
    EXPECT_EQ(map.to_native_matching_case("M:\\prog1\\handshak\\remote.bat"), m / "Prog1" / "HandShak" / "Remote.BAT");
    EXPECT_EQ(map.to_native("M:\\prog1\\handshak\\remote.bat"), m / "prog1" / "handshak" / "remote.bat");
    // A name that exists as written is taken as written.
    EXPECT_EQ(map.to_native_matching_case("M:\\PROG2\\b.txt"), m / "PROG2" / "b.txt");
    EXPECT_EQ(map.to_native_matching_case("M:\\prog2\\a.txt"), m / "prog2" / "a.txt");
    // Names that exist in no case are kept, also below a missing directory.
    EXPECT_EQ(map.to_native_matching_case("M:\\PROG1\\new\\File.TXT"), m / "Prog1" / "new" / "File.TXT");
    EXPECT_EQ(map.to_native_matching_case("Z:\\a\\b"), p / "drives" / "Z" / "a" / "b");
}

TEST(PathMapTest, TheDriveMapIsReadFromASettingsFileNamedInAnyCase) {
    for (const char* name : {"winorvel.ini", "WinOrvel.ini", "WINORVEL.INI"}) {
        TempDir dir;
        // The lines end in CR LF: a CR kept in the value would make the directory "share\r" and
        // fail the comparison.
        write_file(dir / name, "[Drives]\r\nM=share\r\n");
        PathMap map(dir.path());
        EXPECT_EQ(map.to_native("M:\\JOB"), dir.path() / "share" / "JOB") << name;
    }
}

TEST(PathMapTest, PathsThatWouldLeadElsewhereAreRefused) {
    TempDir dir;
    write_file(dir / "drives" / "M" / "JOB" / "a.job", "x");
    PathMap map(dir.path());
    // A ".." part is refused wherever it stands, even in log\.. which would not leave the program
    // directory, and so is a part that begins with a drive letter and colon.
    for (const char* in : {"M:\\JOB\\..\\..\\..\\etc\\passwd", "..\\winorvel.ini", "log\\..", "M:\\JOB\\C:\\x",
                           "M:\\JOB\\c:x", "/srv/share/../etc", "\\\\server\\..\\..\\x"}) {
        // The empty path means refused, unlike empty input, which gives the program directory; a
        // caller has to check for it before using the result.
        EXPECT_EQ(map.to_native(in), fs::path()) << in;
        EXPECT_EQ(map.to_native_matching_case(in), fs::path()) << in;
    }
    // A name that merely holds dots or a colon is a name.
    EXPECT_EQ(map.to_native("M:\\JOB\\a..job"), dir.path() / "drives" / "M" / "JOB" / "a..job");
    EXPECT_EQ(map.to_native("M:\\JOB\\10:30"), dir.path() / "drives" / "M" / "JOB" / "10:30");

    // A program directory given with ".." carries none into the paths of its files.
    write_file(dir / "sub" / "x", "");
    // The directory sub was created just above, so sub/.. names the temporary directory itself.
    PathMap up(dir.path() / "sub" / "..");
    EXPECT_EQ(up.to_native("lot\\a.Lot"), dir.path() / "lot" / "a.Lot");
    // The same ".." inside a path to translate is still refused; only the map's own program
    // directory is resolved.
    EXPECT_EQ(up.to_native((dir.path() / "sub" / ".." / "lot").string()), fs::path());
    EXPECT_EQ(up.to_native(up.program_dir().string() + "\\lot"), dir.path() / "lot");
}

TEST(PathMapTest, AChosenFileTakesTheSettingsSpellingAndTheDrivesAreListedOnce) {
    TempDir dir;
    const fs::path p = dir.path();
    write_file(dir / "winorvel.ini", "[Drives]\nM=share\nN=/srv/net\n");
    PathMap map(p);
    const std::string job_dir = (p / "share" / "JOB").string();
    struct Case {
        std::string native, dir, expected;
    } cases[] = {
        {job_dir + "/A.JOB", "M:\\JOB", "M:\\JOB\\A.JOB"},
        {job_dir + "/sub/B.JOB", "m:\\JOB", "m:\\JOB\\sub\\B.JOB"},
        {job_dir + "X/A.JOB", "M:\\JOB", job_dir + "X/A.JOB"},  // beside the directory, not in it
        {job_dir, "M:\\JOB", job_dir},                          // the directory itself
        {"/elsewhere/A.JOB", "M:\\JOB", "/elsewhere/A.JOB"},
        {job_dir + "/A.JOB", "", job_dir + "/A.JOB"},  // no job directory set
    };
    // A file below the native form of the directory gets the rest of its path appended to the
    // directory as the settings spell it, so m:\JOB keeps its small m. Anything else returns
    // unchanged; JOBX shows that a shared text prefix is not enough.
    for (const auto& c : cases) EXPECT_EQ(map.to_drive_path(c.native, c.dir), c.expected) << c.native;

    // M: and m: count as one drive, and roots come in the order of first appearance. Paths without
    // a drive letter add none, not even the rooted \STAT, while the unmapped O: adds its directory
    // under drives.
    EXPECT_EQ(map.drive_roots_of({"M:\\JOB", "\\STAT", "n:\\x", "m:\\REPORT", "", "1\\handshak", "O:"}),
              (std::vector<fs::path>{p / "share", "/srv/net", p / "drives" / "O"}));
}
