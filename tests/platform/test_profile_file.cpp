/*
 * Runs the profile (INI) reader and writer, the atomic file writers and the whole-file readers
 * against real files in temporary directories, and compares contents, modes and error codes. Most
 * cases sit in tables: a loop writes the starting bytes, makes one call and then looks at the file
 * again. The writer cases also read the key back through profile::read, so reader and writer have
 * to agree on sections, keys and line breaks. DirWatch tells a rename into place from other
 * changes to a name, which the contents alone could not show. The low-level writers and readers
 * return 0 or an errno value, while profile::write returns true or false.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

#include "DirWatch.h"
#include "TestMachine.h"
#include "platform/AtomicFile.h"
#include "platform/FileCalls.h"
#include "platform/ProfileFile.h"

namespace fs = std::filesystem;

namespace {

// Each line here feeds a row of the table below. TotalProgrammers stands twice with different
// values, and [orvel] repeats the first section in another case, so a reader that took the last
// match or joined the two sections would give 9 or find LateKey. Changing a line changes what
// several rows expect.
const std::string kSample =
    "; settings\r\n"
    "[Orvel]\r\n"
    "NetWorkDirectory = M:\\share  \r\n"
    "TotalProgrammers=4\r\n"
    "LANGID=2000\r\n"
    "quoted=\"  two words  \"\r\n"
    "single='x'\r\n"
    "half=\"open\r\n"
    "novalue\r\n"
    "empty=\r\n"
    "TotalProgrammers=9\r\n"
    "eq=a=b\r\n"
    "\r\n"
    "  [ Second ]  \r\n"
    "key=second\r\n"
    "[orvel]\r\n"
    "LateKey=later section\r\n";

}  // namespace

// The size argument counts one place more than the characters returned, as for a C buffer with its
// terminator. A size of 5 cuts M:\share to M:\s, four characters, while the four characters of
// LANGID's 2000 just fit.
TEST(ProfileReadTest, SectionsAndKeysWithTheWindowsRules) {
    TempDir dir;
    const fs::path f = dir / "a.ini";
    write_file(f, kSample);
    struct Case {
        const char* section;
        const char* key;
        const char* def;
        int size;
        std::string expected;
    };
    // Two rows are easily confused: a key that is there with nothing behind it, with or without an
    // equals sign, gives an empty string, and only a missing key gives the default. Sizes of 1, 0
    // and below give an empty string rather than an error.
    const Case cases[] = {
        {"Orvel", "NetWorkDirectory", "x", 80, "M:\\share"},  // blanks around key and value go
        {"ORVEL", "networkdirectory", "x", 80, "M:\\share"},  // case does not count
        {"Orvel", "LangId", "1000", 5, "2000"},
        {"Orvel", "TotalProgrammers", "1", 3, "4"},    // the first key of that name wins
        {"Orvel", "quoted", "", 80, "  two words  "},  // one pair of quotes goes
        {"Orvel", "single", "", 80, "x"},
        {"Orvel", "half", "", 80, "\"open"},
        {"Orvel", "novalue", "d", 80, ""},
        {"Orvel", "empty", "d", 80, ""},
        {"Orvel", "eq", "", 80, "a=b"},
        {"Orvel", "missing", "default", 80, "default"},
        {"Orvel", "missing", "default  ", 80, "default"},  // the default loses trailing blanks
        {"Orvel", "missing", "  default", 80, "  default"},
        {"Orvel", "LateKey", "only first", 80, "only first"},  // only the first matching section
        {"Second", "key", "", 80, "second"},
        {"Nowhere", "key", "d", 80, "d"},
        {"Orvel", "NetWorkDirectory", "", 5, "M:\\s"},  // cut to size - 1
        {"Orvel", "missing", "PexoPexo", 5, "Pexo"},    // the default too
        {"Orvel", "NetWorkDirectory", "", 1, ""},
        {"Orvel", "NetWorkDirectory", "", 0, ""},
        {"Orvel", "NetWorkDirectory", "", -3, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(profile::read(f, c.section, c.key, c.def, c.size), c.expected)
            << c.section << "/" << c.key << " n=" << c.size;
}

TEST(ProfileReadTest, MissingUnreadableOrOddFilesGiveTheDefault) {
    TempDir dir;
    // Reading has no error result of its own: a missing file, a directory in its place and a
    // missing parent directory all come back as the default, just as a missing key does.
    EXPECT_EQ(profile::read(dir / "none.ini", "Orvel", "k", "def", 80), "def");
    EXPECT_EQ(profile::read(dir.path(), "Orvel", "k", "def", 80), "def");  // a directory
    EXPECT_EQ(profile::read(dir / "no" / "dir.ini", "Orvel", "k", "def", 80), "def");

    // Line feeds only, a byte-order mark, no line break at the end.
    write_file(dir / "lf.ini", "\xEF\xBB\xBF[Orvel]\nk=v\nlast=end");
    // The three bytes of the mark stand directly before the bracket, so unless they are skipped
    // the first line is no section header and k would not be found.
    EXPECT_EQ(profile::read(dir / "lf.ini", "Orvel", "k", "", 80), "v");
    EXPECT_EQ(profile::read(dir / "lf.ini", "Orvel", "last", "", 80), "end");

    // Binary junk around a readable section; a NUL ends a value.
    std::string junk;
    // As 131 is odd, the formula runs through all 256 byte values in every 256 steps, so the 4096
    // bytes hold each value 16 times, among them NUL, CR, LF, brackets and the equals sign.
    for (int i = 0; i < 4096; ++i) junk += static_cast<char>((i * 131 + 7) % 256);
    // The NUL is added as a string of its own because a literal with a NUL inside would end there
    // when it is turned into a std::string, and the rest of the line would be lost.
    write_file(dir / "bin.ini", junk + "\n[Orvel]\nk=ab" + std::string(1, '\0') + "cd\nn=5\n" + junk);
    EXPECT_EQ(profile::read(dir / "bin.ini", "Orvel", "k", "", 80), "ab");
    // The NUL ended the value of k but not the file: the key on the next line is still found.
    EXPECT_EQ(profile::read(dir / "bin.ini", "Orvel", "n", "", 80), "5");
    EXPECT_EQ(profile::read(dir / "bin.ini", "Orvel", "absent", "d", 80), "d");

    // An overlong line is cut like any value.
    write_file(dir / "long.ini", "[Orvel]\nk=" + std::string(100000, 'x') + "\n");
    EXPECT_EQ(profile::read(dir / "long.ini", "Orvel", "k", "", 256), std::string(255, 'x'));
}

// The section is asked for in capitals and found as [Drives]. M and m count as one key, of which
// the first is kept, rows come in file order, and the listing stops at [Next], so X is not in it.
TEST(ProfileReadTest, SectionListingSkipsCommentsAndRepeats) {
    TempDir dir;
    write_file(dir / "d.ini", "[Drives]\n; comment\nM = share\nm=other\nC=/srv/c\n[Next]\nX=y\n");
    auto rows = profile::read_section(dir / "d.ini", "DRIVES");
    // An ASSERT, since the lines after it index rows 0 and 1 and would reach past the end of a
    // shorter list.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (std::pair<std::string, std::string>{"M", "share"}));
    EXPECT_EQ(rows[1], (std::pair<std::string, std::string>{"C", "/srv/c"}));
}

// The whole file is compared byte for byte after each write, so a change to blanks, comments, line
// breaks or unreadable bytes on any other line fails the case.
TEST(ProfileWriteTest, ChangesOnlyItsOwnLine) {
    struct Case {
        const char* name;
        std::string before;
        const char* section;
        const char* key;
        const char* value;
        std::string after;
    };
    // A replaced line keeps the key as the file spells it, but loses the blanks around the equals
    // sign and at the end: "systemaborted = FALSE  " becomes "systemaborted=TRUE" although the
    // caller wrote SystemAborted. A new file gets CR LF; a new line in an existing file takes the
    // kind of break found there, and a last line without a break is given one first.
    const Case cases[] = {
        {"new file", "", "Orvel", "SystemAborted", "TRUE", "[Orvel]\r\nSystemAborted=TRUE\r\n"},
        {"replace, CRLF kept, others byte for byte",
         "; top\r\n[Orvel]\r\n  x = 1 \r\nsystemaborted = FALSE  \r\ny=2\r\n", "Orvel", "SystemAborted", "TRUE",
         "; top\r\n[Orvel]\r\n  x = 1 \r\nsystemaborted=TRUE\r\ny=2\r\n"},
        {"only the first of two equal keys", "[Orvel]\nk=1\nk=2\n", "orvel", "K", "3", "[Orvel]\nk=3\nk=2\n"},
        {"only the first matching section", "[Orvel]\na=1\n[Other]\nb=2\n[ORVEL]\nk=old\n", "Orvel", "k", "new",
         "[Orvel]\na=1\nk=new\n[Other]\nb=2\n[ORVEL]\nk=old\n"},
        {"new key after the section's last line, before blank lines", "[Orvel]\na=1\n\n\n[Next]\nb=2\n", "Orvel",
         "LabelTimer", "3000", "[Orvel]\na=1\nLabelTimer=3000\n\n\n[Next]\nb=2\n"},
        {"new key in an empty section at the end without a line break", "[Next]\nb=2\n[Orvel]", "Orvel", "AutoAnr",
         "A1", "[Next]\nb=2\n[Orvel]\nAutoAnr=A1\n"},
        {"new key after a last line without a line break", "[Orvel]\r\na=1", "Orvel", "AutoLdJob", "FALSE",
         "[Orvel]\r\na=1\r\nAutoLdJob=FALSE\r\n"},
        {"new section after a blank line", "[Other]\nb=2", "Orvel", "LdLblOnly", "TRUE",
         "[Other]\nb=2\n\n[Orvel]\nLdLblOnly=TRUE\n"},
        {"new section, blank line already there", "[Other]\r\nb=2\r\n\r\n", "Orvel", "k", "v",
         "[Other]\r\nb=2\r\n\r\n[Orvel]\r\nk=v\r\n"},
        {"empty value", "[Orvel]\nAutoAnr=123\n", "Orvel", "AutoAnr", "", "[Orvel]\nAutoAnr=\n"},
        {"byte-order mark and binary lines stay", std::string("\xEF\xBB\xBF[Orvel]\n\x01\x02\xff junk\nk=1\n"), "Orvel",
         "k", "2", std::string("\xEF\xBB\xBF[Orvel]\n\x01\x02\xff junk\nk=2\n")},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const fs::path f = dir / "w.ini";
        // An empty starting text means no file at all, so the first case checks that the write
        // creates it.
        if (!c.before.empty()) write_file(f, c.before);
        EXPECT_TRUE(profile::write(f, c.section, c.key, c.value)) << c.name;
        EXPECT_EQ(read_file(f), c.after) << c.name;
        // The default "?" is the value of no case, so a key that was written but cannot be found
        // again shows up, even where the value written is empty.
        EXPECT_EQ(profile::read(f, c.section, c.key, "?", 256), c.value) << c.name;
        // Nothing but the file itself is left in the directory.
        int entries = 0;
        // The iterator also lists names that begin with a dot, so a temporary file left behind
        // would make the count 2.
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++entries;
        EXPECT_EQ(entries, 1) << c.name;
    }
}

// Names and values go into the file as plain text, with nothing to escape them, so whatever would
// read back as a different line or key has to be refused before the file is touched.
TEST(ProfileWriteTest, RefusesWhatWouldDamageTheFile) {
    TempDir dir;
    const fs::path f = dir / "w.ini";
    const std::string before = "[Orvel]\nAutoAnr=1\n";
    write_file(f, before);
    // Written as it stands, the part after the break would become a line of its own and set
    // ServiceMode, a key the caller never named.
    EXPECT_FALSE(profile::write(f, "Orvel", "AutoAnr", "A\r\nServiceMode=TRUE"));
    EXPECT_FALSE(profile::write(f, "Orvel", "AutoAnr", "A\nB"));
    // The first equals sign splits a line, so this would read back as key Auto with the value
    // Anr=x.
    EXPECT_FALSE(profile::write(f, "Orvel", "Auto=Anr", "x"));
    EXPECT_FALSE(profile::write(f, "Orvel", "", "x"));
    // A line that begins with a bracket could be taken for a section header instead of a key.
    EXPECT_FALSE(profile::write(f, "Orvel", "[Orvel", "x"));
    EXPECT_FALSE(profile::write(f, "Or]vel", "k", "x"));
    EXPECT_FALSE(profile::write(f, "Orvel\n", "k", "x"));
    // One comparison covers all seven refusals above, since none of them may have changed a byte.
    EXPECT_EQ(read_file(f), before);
}

// A rename into place needs write permission on the directory and not on the file, so replacing
// alone would get past the read-only mode. The refusal has to come from looking at the file
// itself.
TEST(ProfileWriteTest, ReadOnlyFilesAndMissingDirectoriesAreNotWritten) {
    TempDir dir;
    const fs::path f = dir / "ro.ini";
    const std::string before = "[Orvel]\nSystemAborted=FALSE\n";
    write_file(f, before);
    fs::permissions(f, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_FALSE(profile::write(f, "Orvel", "SystemAborted", "TRUE"));
    EXPECT_EQ(read_file(f), before);
    // Size 6 is the smallest that holds FALSE whole: five characters and the place for the
    // terminator.
    EXPECT_EQ(profile::read(f, "Orvel", "SystemAborted", "", 6), "FALSE");

    // The writer makes a missing file but not a missing directory.
    EXPECT_FALSE(profile::write(dir / "missing" / "w.ini", "Orvel", "k", "v"));
    EXPECT_FALSE(profile::write(dir.path(), "Orvel", "k", "v"));  // a directory
}

// A write is made while the file stays within the reader's bound, up to the bound itself, and
// refused once the keys would take it past: told as too large, the file (and a link to another
// folder in its place) left as it was. Before, a file of exactly the bound was rewritten past it,
// and every key of it read its default.
TEST(ProfileWriteTest, NoWriteTakesTheFilePastWhatItsReaderTakes) {
    // "[Orvel]\r\nk=1\r\n" and a comment line that fills the file to the bound, less short.
    const auto file_of = [](size_t short_of) {
        std::string bytes = "[Orvel]\r\nk=1\r\n";
        // The section and key lines take 14 bytes; the semicolon and the CR LF of the comment take
        // the 3 subtracted here. With a filler of kFileLimit - short_of - 17 bytes the file comes
        // to exactly kFileLimit - short_of.
        bytes += ";" + std::string(profile::kFileLimit - short_of - bytes.size() - 3, 'c') + "\r\n";
        return bytes;
    };
    // A new key line "n=1" with its CR LF is 5 bytes, so 5 bytes of room are just enough and 4 are
    // one too few. In the same way "123" is two bytes longer than "1" and fits with a short_of of
    // 2.
    const struct {
        const char* what;
        size_t short_of;
        std::string key, value;
        bool written;
    } cases[] = {
        {"a value of the same length at the bound", 0, "k", "2", true},
        {"a longer value up to the bound", 2, "k", "123", true},
        {"a shorter value at the bound", 0, "k", "", true},
        {"a longer value at the bound", 0, "k", "12", false},
        {"a new key at the bound", 0, "n", "1", false},
        {"a new key one byte too long", 4, "n", "1", false},
        {"a new key that just fits", 5, "n", "1", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool link : {false, true}) {
            SCOPED_TRACE(link ? "through a link to another folder" : "the file");
            TempDir dir, elsewhere;
            const std::string before = file_of(c.short_of);
            const fs::path f = dir / "w.ini";
            write_file(link ? elsewhere / "w.ini" : f, before);
            if (link) fs::create_symlink(elsewhere / "w.ini", f);
            const profile::Written w = profile::write_entries(f, {{"Orvel", c.key, c.value}});
            EXPECT_EQ(w.error, c.written ? 0 : EFBIG);
            EXPECT_EQ(w.too_large, !c.written);
            // A link to another folder is replaced by a regular file in its own place, and that is
            // reported. If the write is refused, the link must still be there.
            EXPECT_EQ(w.link_replaced, link && c.written);
            EXPECT_EQ(fs::is_symlink(f), link && !c.written);
            const std::string after = read_file(f);
            EXPECT_LE(after.size(), profile::kFileLimit);
            // Compared as a bool, so that a failure does not print two files of about kFileLimit
            // bytes each.
            EXPECT_EQ(after == before, !c.written);
            // After a refusal the old state must still be readable: k gives 1, and n, which was
            // never there, gives the default. This also shows that a file of exactly the bound is
            // read.
            EXPECT_EQ(profile::read(f, "Orvel", c.key, "default", 10), c.written      ? c.value
                                                                       : c.key == "k" ? "1"
                                                                                      : "default");
            if (link) {
                EXPECT_TRUE(read_file(elsewhere / "w.ini") == before);
            }
        }
    }
}

// The link and its target lie in the same directory here, and the write goes to the target while
// the link stays. The mode must be carried over on purpose, because a file that is put in place by
// rename brings its own.
TEST(ProfileWriteTest, KeepsTheFilesModeAndWritesThroughALink) {
    TempDir dir;
    const fs::path target = dir / "real.ini";
    write_file(target, "[Orvel]\nk=1\n");
    ::chmod(target.c_str(), 0640);
    fs::create_symlink(target, dir / "link.ini");
    ASSERT_TRUE(profile::write(dir / "link.ini", "Orvel", "k", "2"));
    EXPECT_TRUE(fs::is_symlink(dir / "link.ini"));
    EXPECT_EQ(read_file(target), "[Orvel]\nk=2\n");
    // The mask 07777 keeps the permission, set-ID and sticky bits and drops the file type that
    // st_mode also holds.
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(ProfileLineBreaks, CrLfCrLfAndLfCrEndLinesInReaderAndWriterAlike) {
    struct Case {
        const char* name;
        std::string before;
        const char* key;
        std::string after;
    };
    // Breaks are matched from the left and in pairs where possible. In the bytes CR LF CR, the
    // first two end the line A=1 and the lone CR is a blank line, so the new key goes between
    // them. If the LF and the last CR were paired instead, that blank line would disappear.
    const Case cases[] = {
        {"last line ends in a lone CR", "[Orvel]\rA=1\r", "AutoAnr", "[Orvel]\rA=1\rAutoAnr=X\r"},
        {"CR LF file whose last line ends in CR", "[Orvel]\r\nA=1\r", "AutoAnr", "[Orvel]\r\nA=1\rAutoAnr=X\r\n"},
        {"LF CR", "[Orvel]\n\rA=1\n\r", "AutoAnr", "[Orvel]\n\rA=1\n\rAutoAnr=X\n\r"},
        {"replace in a CR file", "[Orvel]\rAutoAnr=old\rA=1\r", "AutoAnr", "[Orvel]\rAutoAnr=X\rA=1\r"},
        {"a blank CR line in an LF file stays a line", "[Orvel]\nA=1\r\n\r[Next]\n", "AutoAnr",
         "[Orvel]\nA=1\r\nAutoAnr=X\r\n\r[Next]\n"},
        {"new section after a CR end", "[Other]\rb=2\r", "AutoAnr", "[Other]\rb=2\r\r[Orvel]\rAutoAnr=X\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path f = dir / "w.ini";
        write_file(f, c.before);
        ASSERT_TRUE(profile::write(f, "Orvel", c.key, "X"));
        EXPECT_EQ(read_file(f), c.after);
        EXPECT_EQ(profile::read(f, "Orvel", c.key, "?", 80), "X");
        // The last case has no Orvel section to begin with, so it has no A to look for. In the
        // others the neighbouring key must survive the write.
        if (c.before.find("A=1") != std::string::npos) {
            EXPECT_EQ(profile::read(f, "Orvel", "A", "?", 80), "1");
        }
    }
    // Reading: a CR ends a value and begins the next line.
    TempDir dir;
    write_file(dir / "r.ini", "[Orvel]\rk=v\rm=w\n\r[Next]\rk=x");
    EXPECT_EQ(profile::read(dir / "r.ini", "Orvel", "k", "", 80), "v");
    EXPECT_EQ(profile::read(dir / "r.ini", "Orvel", "m", "", 80), "w");
    EXPECT_EQ(profile::read(dir / "r.ini", "Next", "k", "", 80), "x");
}

// Keys that exist are changed where they stand and new ones follow the section's last line, so
// ChipsToDo ends up after LastDone although it was given before it. Settings does not exist yet
// and is added at the end, after a blank line.
TEST(ProfileWriteTest, SeveralKeysGoInOneReplaceOrNotAtAll) {
    TempDir dir;
    const fs::path f = dir / "l.Lot";
    write_file(f, "[LotInfo]\r\nPackage=old\r\nLastDone=1\r\n");
    DirWatch watch(dir.path());
    ASSERT_TRUE(profile::write(f, {{"LotInfo", "Package", "new"},
                                   {"LotInfo", "ChipsToDo", "10000000"},
                                   {"LotInfo", "LastDone", "9"},
                                   {"Settings", "R032", "1"}}));
    EXPECT_EQ(read_file(f),
              "[LotInfo]\r\nPackage=new\r\nLastDone=9\r\nChipsToDo=10000000\r\n\r\n[Settings]\r\nR032=1\r\n");
    const DirWatch::Counts c = watch.take("l.Lot");
    // Four keys, one rename: a reader sees either none of the changes or all of them.
    EXPECT_EQ(c.replaced, 1);
    EXPECT_EQ(c.created, 0);
    // One refused key refuses the whole group.
    const std::string before = read_file(f);
    // A lone CR counts as a line break here too. Package alone would have been accepted, but it
    // must not be written without LastDone.
    EXPECT_FALSE(profile::write(f, {{"LotInfo", "Package", "a"}, {"LotInfo", "LastDone", "1\r2"}}));
    EXPECT_EQ(read_file(f), before);
}

TEST(ProfileWriteTest, AWriteThatChangesNothingLeavesTheFileAlone) {
    TempDir dir;
    const fs::path f = dir / "w.ini";
    write_file(f, "[Orvel]\r\nAutoAnr=\r\nAutoLdJob=FALSE\r\n");
    DirWatch watch(dir.path());
    // The result is true although nothing is written: it says that the file holds these values,
    // not that it was replaced.
    ASSERT_TRUE(profile::write(f, {{"Orvel", "AutoAnr", ""}, {"Orvel", "AutoLdJob", "FALSE"}}));
    EXPECT_EQ(watch.take("w.ini").replaced, 0);
    // Key names match without regard to case, the value does not.
    ASSERT_TRUE(profile::write(f, "orvel", "autoldjob", "false"));
    EXPECT_EQ(watch.take("w.ini").replaced, 1);
    EXPECT_EQ(read_file(f), "[Orvel]\r\nAutoAnr=\r\nAutoLdJob=false\r\n");
    // A missing file is still made, even for an empty value.
    ASSERT_TRUE(profile::write(dir / "new.ini", "Orvel", "AutoAnr", ""));
    EXPECT_EQ(read_file(dir / "new.ini"), "[Orvel]\r\nAutoAnr=\r\n");
}

// A temporary file is known by its name alone: a dot, the target's name, another dot and exactly
// six letters or digits. The names to be kept each miss one part of this: five or seven
// characters, another file's name, a hyphen, or no leading dot. A looser match would delete files
// that belong to something else.
TEST(AtomicWrite, StaleTemporariesOfTheSameFileAreRemoved) {
    TempDir dir;
    const std::vector<std::string> stale = {".w.ini.abc123", ".w.ini.XYZ789"};
    const std::vector<std::string> kept = {".w.ini.abc12", ".other.ini.abc123", ".w.ini.ab-123", "w.ini.abc123",
                                           ".w.ini.abc1234"};
    for (const auto& n : stale) write_file(dir / n, "torn");
    for (const auto& n : kept) write_file(dir / n, "keep");
    ASSERT_EQ(write_file_atomically(dir / "w.ini", "whole"), 0);
    for (const auto& n : stale) EXPECT_FALSE(fs::exists(dir / n)) << n;
    for (const auto& n : kept) EXPECT_TRUE(fs::exists(dir / n)) << n;
    EXPECT_EQ(read_file(dir / "w.ini"), "whole");
}

// The result holds one error code for each file, in the order given. A failure in the middle does
// not stop the files after it, so the group as a whole is not all or nothing; only each single
// file is.
TEST(AtomicWrite, AGroupReplacesWhatItCanAndTellsEachFailure) {
    TempDir dir;
    fs::create_directories(dir / "a");
    fs::create_directories(dir / "b");
    write_file(dir / "a" / "x.job", "old x");
    ::chmod((dir / "a" / "x.job").c_str(), 0640);
    write_file(dir / "a" / ".x.job.abc123", "torn");
    write_file(dir / "b" / ".y.sn.Q1w2E3", "torn");
    write_file(dir / "b" / ".other.abc123", "keep");
    fs::create_directories(dir / "b" / "dir.job");  // no file can replace a directory
    DirWatch watch(dir / "a");
    const std::vector<int> r = write_files_atomically({{dir / "a" / "x.job", "new x"},
                                                       {dir / "missing" / "z.job", "z"},
                                                       {dir / "b" / "y.sn", "new y"},
                                                       {dir / "b" / "dir.job", "d"},
                                                       {dir / "a" / "w.job", ""}});
    // The missing directory gives ENOENT and the directory in the file's place EISDIR, while w.job
    // with its empty contents counts as a success and must exist with length 0.
    EXPECT_EQ(r, (std::vector<int>{0, ENOENT, 0, EISDIR, 0}));
    EXPECT_EQ(read_file(dir / "a" / "x.job"), "new x");
    EXPECT_EQ(read_file(dir / "b" / "y.sn"), "new y");
    EXPECT_TRUE(fs::exists(dir / "a" / "w.job"));
    EXPECT_EQ(fs::file_size(dir / "a" / "w.job"), 0u);
    EXPECT_TRUE(fs::is_directory(dir / "b" / "dir.job"));
    struct stat st {};
    ASSERT_EQ(::stat((dir / "a" / "x.job").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << "the mode of the file replaced";
    // Each file is renamed into place whole; nothing is left but the files and what was not ours.
    EXPECT_EQ(watch.take("x.job").replaced, 1);
    std::vector<std::string> left;
    for (const auto& e : fs::recursive_directory_iterator(dir.path()))
        left.push_back(fs::relative(e.path(), dir.path()).string());
    // Directory iterators promise no order, so the names are sorted before they are compared. The
    // expected list has neither the two stale temporaries nor one left over from the failed
    // dir.job.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left,
              (std::vector<std::string>{"a", "a/w.job", "a/x.job", "b", "b/.other.abc123", "b/dir.job", "b/y.sn"}));
}

// The program's own snapshot file is never written through a symbolic link: the link, whether
// its target is there or not, is replaced by the file.
TEST(AtomicWrite, ASnapshotFileThatIsALinkIsReplacedNotWrittenThrough) {
    for (const bool target_there : {true, false}) {
        SCOPED_TRACE(target_there);
        TempDir dir, outside;
        if (target_there) write_file(outside / "target", "outside");
        fs::create_symlink(outside / "target", dir / "remote.sts");
        ASSERT_EQ(write_file_in_place(dir / "remote.sts", "abcd"), 0);
        EXPECT_FALSE(fs::is_symlink(dir / "remote.sts"));
        EXPECT_EQ(read_file(dir / "remote.sts"), "abcd");
        // With a dangling link, opening the name for writing could have created the file it points
        // to, so the target must still be missing afterwards.
        EXPECT_EQ(fs::exists(outside / "target"), target_there);
        if (target_there) {
            EXPECT_EQ(read_file(outside / "target"), "outside");
        }
    }
}

TEST(AtomicWrite, AMissingSnapshotFileIsWrittenWholeThroughATemporaryFile) {
    TempDir dir;
    DirWatch watch(dir.path());
    ASSERT_EQ(write_file_in_place(dir / "remote.sts", "abcd"), 0);
    DirWatch::Counts c = watch.take("remote.sts");
    // A rename onto the name counts as replaced even if nothing stood there before. A created
    // count would mean that the file was made under its final name, where a reader could find it
    // half written.
    EXPECT_EQ(c.replaced, 1);
    EXPECT_EQ(c.created, 0);
    EXPECT_EQ(read_file(dir / "remote.sts"), "abcd");
    // Once there, it is rewritten in place, so a reader never finds it missing.
    ASSERT_EQ(write_file_in_place(dir / "remote.sts", "ef"), 0);
    c = watch.take("remote.sts");
    // take() begins a new count each time, so the rename seen above is not in this sum.
    EXPECT_EQ(c.replaced + c.created, 0);
    // The new text is shorter than the old, so rewriting in place must also cut the file;
    // otherwise it would read efcd.
    EXPECT_EQ(read_file(dir / "remote.sts"), "ef");
}

// The mode of a replaced file: before, the new file took every mode bit of whatever the name led
// to, so a link to a set-user-ID program made a set-user-ID copy of the program's own file.
TEST(AtomicWrite, TheNewFileTakesTheModeOfTheRegularFileItReplacesOnlyAndNeverSetIdOrSticky) {
    const struct {
        const char* name;
        std::function<int(const fs::path&)> write;
        bool in_place;  // rewrites a regular file where it stands: only a link is replaced
    } writers[] = {
        {"write_file_atomically", [](const fs::path& p) { return write_file_atomically(p, "new"); }, false},
        {"replace_file", [](const fs::path& p) { return replace_file(p, "new"); }, false},
        {"write_files_atomically",
         [](const fs::path& p) {
             return write_files_atomically({{p, "new"}}).front();
         },
         false},
        {"write_file_in_place", [](const fs::path& p) { return write_file_in_place(p, "new"); }, true},
    };
    // A regular file passes on its nine permission bits and nothing more, so 04755 becomes 0755. A
    // link passes on nothing: the new file gets 0644 whether the target is 04755 or 0600. The 0777
    // row needs the mode to be set explicitly, as a umask of 022 would turn a mode given at
    // creation into 0755.
    const struct {
        const char* what;
        unsigned mode;  // of the file the name leads to
        bool link;
        unsigned made;
    } cases[] = {
        {"set-user-ID", 04755, false, 0755},
        {"set-user-ID, set-group-ID, writable by all", 06777, false, 0777},
        {"sticky", 01640, false, 0640},
        {"a link to a set-user-ID file", 04755, true, 0644},
        {"a link to a private file", 0600, true, 0644},
    };
    for (const auto& w : writers)
        for (const auto& c : cases) {
            // Rewritten in place, a regular file is not replaced and no new file takes a mode from
            // it, so these cases do not apply to that writer.
            if (w.in_place && !c.link) continue;
            SCOPED_TRACE(std::string(w.name) + ", " + c.what);
            TempDir dir, outside;
            const fs::path target = (c.link ? outside : dir) / "day.txt", name = dir / "day.txt";
            write_file(target, "old");
            // Set after the contents are written, because writing to a file can clear its set-ID
            // bits.
            ASSERT_EQ(::chmod(target.c_str(), c.mode), 0);
            if (c.link) fs::create_symlink(target, name);
            ASSERT_EQ(w.write(name), 0);
            struct stat st {};
            // Uses lstat so that a link still in place is seen as a link; stat would follow it and
            // report the regular file behind it.
            ASSERT_EQ(::lstat(name.c_str(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(st.st_mode & 07777, c.made);
            EXPECT_EQ(read_file(name), "new");
            if (c.link) {
                EXPECT_EQ(read_file(target), "old");
                ASSERT_EQ(::stat(target.c_str(), &st), 0);
                EXPECT_EQ(st.st_mode & 07777, c.mode) << "what the link named is left as it was";
            }
        }
}

// A pipe, a device or a directory in a file's place: before, the whole-file reader waited on a
// pipe for a writer that never came, the share's reader read one as an empty file, and both read
// a device until its limit and told it as too large.
TEST(FileReaders, WhatIsNoRegularFileIsRefusedAtOnceAndNeverRead) {
    TempDir dir;
    const fs::path device = dir / "device";
    // The device is reached through a link, so a reader has to judge what the name leads to. It
    // never comes to an end, so only the reader's limit would stop a read that was begun.
    fs::create_symlink("/dev/zero", device);
    const struct {
        const char* name;
        std::function<int(const fs::path&)> read;
    } readers[] = {
        {"read_whole_file",
         [](const fs::path& p) {
             std::string out;
             return read_whole_file(p, out, 1u << 20);
         }},
        {"file_calls::read",
         [](const fs::path& p) {
             std::string out;
             return file_calls::read(p, out, 1u << 20);
         }},
        {"file_calls::read_first_line",
         [](const fs::path& p) {
             std::string out;
             return file_calls::read_first_line(p, out, 1u << 20);
         }},
        {"profile::read_file",
         [](const fs::path& p) {
             std::string out;
             return profile::read_file(p, out);
         }},
    };
    int n = 0;
    for (const auto& r : readers) {
        SCOPED_TRACE(r.name);
        // No errno value is -1, so a read that never returned cannot pass for one that was
        // refused.
        int result = -1;
        // Each reader gets a pipe of its own, so nothing left from one reader's pipe can affect
        // the next.
        const fs::path pipe = dir / ("pipe" + std::to_string(++n));
        EXPECT_FALSE(waits_on_pipe(pipe, [&] { result = r.read(pipe); })) << "the read waited on the pipe";
        EXPECT_EQ(result, EINVAL);
        EXPECT_EQ(r.read(device), EINVAL);
        // Directories keep an error of their own, EISDIR, apart from the EINVAL for pipes and
        // devices, so callers can tell the two apart.
        EXPECT_EQ(r.read(dir.path()), EISDIR);
    }
}
