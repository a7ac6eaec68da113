/*
 * Checks the reading and writing of package files, the numbered record listings that fill the
 * machine's package table. A read goes from the text to the table, then through fix-ups and the
 * clamping of shuttle positions to values derived in the core state; a save clamps, stamps and
 * writes the table. The tests put files into a temporary package folder and compare the table, the
 * file bytes, the prompts and the event log. Prompts pile up in the operator's record and must be
 * fetched with prompts() before a test ends.
 */
#include <gtest/gtest.h>

#include <climits>

#include "EventLogRows.h"
#include "SettingsFixture.h"
#include "TestMachine.h"
#include "jobs/CStdJob.h"
#include "core/PackageFile.h"
#include "core/PackageRecords.h"

namespace {

const char* kDemo = "044PLCC.txt";
// The closing line of a listing: a listing in the writer's layout that ends before it (or
// before the line of record 365) is cut short.
const std::string kEnd = "         \r\n             **** Recipe Listing Complete ****\r\n";

const std::string kDamagedAdvice = "The package file is damaged: restore it from a backup or choose another package.";
const std::string kUnreadAdvice = "Check that the package file is there and can be read, or choose another package.";

// The demo comes from the source tree, so a test that saves over its own copy in the temporary
// folder leaves the original as it is.
std::string demo_bytes() { return read_file(source_dir() / "demo" / "package" / kDemo); }

// Lines of a file split at CR LF.
std::vector<std::string> crlf_lines(const std::string& bytes) {
    std::vector<std::string> out;
    size_t pos = 0;
    for (size_t e; (e = bytes.find("\r\n", pos)) != std::string::npos; pos = e + 2)
        out.push_back(bytes.substr(pos, e - pos));
    // Text after the last CR LF is not returned as a line; it leaves pos short of the end and
    // fails here.
    EXPECT_EQ(pos, bytes.size()) << "the last line does not end in CR LF";
    return out;
}

}  // namespace

// A machine with the event log's day files and English texts, and an empty package folder.
class PackageFileTest : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        // The weekday picks the day file that log_entries reads, so a test that moves the clock to
        // another weekday would not find its entries there.
        clock.set_date({2026, 1, 5, 8, 0, 0});  // a Monday: log2.MDB
        std::filesystem::create_directory(dir / "package");
        english();
        op.default_button = 1;  // every prompt is answered OK and checked through prompts()
    }
    void TearDown() override {
        // A prompt that a test did not expect fails it here, because prompts() empties the record
        // each time it is called. A test that causes a prompt therefore has to call it before it
        // ends.
        for (const Prompt& p : op.shown) ADD_FAILURE() << "prompt not checked: [" << p.caption << "] " << p.text;
        SettingsTest::TearDown();
    }
    void english() { m().settings.language_offset = 1000; }
    void fresh() {
        // The restart gives a new machine with an empty table, while the files in the package
        // folder and the event log stay. That lets a test write with one machine and read with the
        // next. The language is a setting of the machine and has to be set again.
        restart();
        english();
    }

    std::filesystem::path package(const std::string& name) { return dir / "package" / name; }
    // What the message of a failed read adds to the error: the file's place and what to do.
    std::string where(const std::string& name, bool damaged) {
        // The parts of a message are separated by a lone carriage return, so the expected text
        // uses \r and not a full line break.
        return "\r(" + package(name).string() + ")\r" + (damaged ? kDamagedAdvice : kUnreadAdvice);
    }
    void put(const std::string& name, const std::string& bytes) { write_file(package(name), bytes); }
    // The record lines of a listing that reaches its end.
    int16_t read(const std::string& text) {
        // Each call overwrites the same T.txt. The closing line is added so that a short listing
        // in the writer's layout is not taken for one cut short.
        put("T.txt", text + kEnd);
        return m().package_files.read_package_file("T.txt");
    }
    const PackageTable& table() { return m().PackageTable; }

    // Prompts shown so far as "[caption] text", all of style 1; clears the record.
    std::vector<std::string> prompts() {
        std::vector<std::string> out;
        for (const Prompt& p : op.shown) {
            // Style 1 has OK as its single button, which fits the default answer given in SetUp.
            EXPECT_EQ(p.style, 1) << p.text;
            out.push_back("[" + p.caption + "] " + p.text);
        }
        op.shown.clear();
        return out;
    }
    // Event-log entries of today as "event | comment", each of the machine's run.
    std::vector<std::string> log_entries() {
        std::vector<std::string> out;
        for (const EventLogRow& r : event_log_day(dir.path(), 2)) {
            out.push_back(r.event + " | " + r.comment);
            // Entries are compared with the run number in force now, so a test that wants another
            // number must set it before the first read or save.
            EXPECT_EQ(r.message_id, m().core.run_number);
        }
        return out;
    }
};

TEST_F(PackageFileTest, DemoPackageRoundTripsByteForByte) {
    const std::string demo = demo_bytes();
    ASSERT_FALSE(demo.empty());
    put(kDemo, demo);
    // The result is the number of the last record line, and 365 is the last record the writer puts
    // out.
    EXPECT_EQ(m().package_files.read_package_file(kDemo), 365);
    EXPECT_EQ(m().PackageTable[rec::axis_x.gear_ratio], 10000);
    EXPECT_EQ(m().PackageTable.description(rec::vision_project).substr(0, 11), "PLCC44.PRJ ");

    // The demo carries the stamp of a save at this very time, so the file comes back unchanged.
    m().package_files.write_package_file(kDemo);
    EXPECT_EQ(read_file(package(kDemo)), demo);

    // Jobs name packages without regard to case: the file that is there is read and replaced.
    EXPECT_EQ(m().package_files.read_package_file("044plcc.TXT"), 365);
    m().package_files.write_package_file("044plcc.TXT");
    EXPECT_EQ(read_file(package(kDemo)), demo);
    // A save under a differently cased name must neither add a second file on a case-sensitive
    // file system nor leave a working file behind, so this one name is all the folder may hold.
    for (const auto& e : std::filesystem::directory_iterator(dir / "package"))
        EXPECT_EQ(e.path().filename(), kDemo) << "left behind by the save";
}

TEST_F(PackageFileTest, DemoDirectoryLoadsItsPackageWithoutAPrompt) {
    use_demo();
    // The settings have to be read before the package, since the fix-ups after a package read
    // depend on them.
    m().program_start.read_ini_settings();
    EXPECT_EQ(m().settings.Orvel_MODE, 'A');
    EXPECT_EQ(m().package_files.read_package_file(kDemo), 365);
    EXPECT_TRUE(prompts().empty());
    EXPECT_EQ(m().PackageTable[rec::io_mode], 0) << "trays in, trays out";
    EXPECT_EQ(m().core.tray_positions, 48);
}

TEST_F(PackageFileTest, DemoShuttleCarriesTwoCupsAFixedDistanceApartInsideItsTravel) {
    put(kDemo, demo_bytes());
    ASSERT_EQ(m().package_files.read_package_file(kDemo), 365);
    const auto& t = table();
    // Cup 1 reaches a spot one cup distance after cup 2, as its send-chip position (park plus the
    // distance) does; the get-chip and mark positions of the two cups must agree with that.
    const int32_t distance = std::abs(t[rec::shuttle_cup_distance]) / 10;
    // The distance record is divided by ten and loses its sign before it is compared with the
    // position records. Both differences have to be positive: cup 1 needs the larger position to
    // reach the same spot.
    EXPECT_EQ(t[rec::shuttle_cup1_get_chip] - t[rec::shuttle_cup2_get_chip], distance);
    EXPECT_EQ(t[rec::shuttle_cup1_mark] - t[rec::shuttle_cup2_mark], distance);
    // Every stop of the shuttle, the label sensing 2.75 in past a mark position included.
    const int32_t stops[] = {t[rec::shuttle_park],
                             t[rec::shuttle_park] + distance,
                             t[rec::shuttle_cup1_get_chip],
                             t[rec::shuttle_cup2_get_chip],
                             t[rec::shuttle_cup1_mark],
                             t[rec::shuttle_cup2_mark],
                             t[rec::shuttle_cup1_mark] + 2750,
                             t[rec::shuttle_cup2_mark] + 2750};
    // The read has already clamped the five stored positions, so they cannot fail here. The loop
    // matters for the stops calculated from them, park plus the distance and the marks plus 2750,
    // and both limits count as inside.
    for (int32_t s : stops) {
        EXPECT_GE(s, t[rec::shuttle.lower_limit]);
        EXPECT_LE(s, t[rec::shuttle.upper_limit]);
    }
}

TEST_F(PackageFileTest, AnyTableRoundTripsThroughTheWriterAndTheReader) {
    // Values and descriptions at their limits; the fix-up records hold what the fix-ups set.
    auto& t = m().PackageTable;
    // Every third value is negative and every fifth description is empty. The largest value, about
    // 38 million, stays well inside 32 bits. Record 96 gets a text of 100 characters, so the cut
    // at 80 is exercised too.
    for (int n = 0; n < PackageTable::kRecords; ++n) {
        t.set(n, n % 3 == 0 ? -n * 7919 : n * 104729);
        t.set_description(n, n % 5 == 0 ? "" : std::string(static_cast<size_t>(n % 97), char('a' + n % 26)) + "-end");
    }
    t.set(1, INT32_MIN);
    t.set(2, INT32_MAX);
    t.set_description(3, std::string(80, 'x'));
    // A read would change these records if they kept the filler values, and the second file would
    // then differ from the first. The filler for rows and columns would also overflow when
    // multiplied, which fails the read, so both are set to 10 and give 100 places.
    t.set(rec::door_contacts, 1);
    t.set(rec::serial_number_site, 0);
    t.set(rec::tray_rows, 10);
    t.set(rec::tray_columns, 10);
    // With limits of -5 and 5 a position of 0 is inside, so neither the save nor the read clamps
    // it or shows a prompt.
    for (int n : rec::shuttle_positions) t.set(n, 0);
    t.set(rec::shuttle.lower_limit, -5);
    t.set(rec::shuttle.upper_limit, 5);
    m().package_files.write_package_file("A.txt");
    const std::string first = read_file(package("A.txt"));

    fresh();
    EXPECT_EQ(m().package_files.read_package_file("A.txt"), 365);
    EXPECT_EQ(m().PackageTable[1], INT32_MIN);
    EXPECT_EQ(m().PackageTable[2], INT32_MAX);
    // The first machine had a nonzero value in record 366; the new one still shows 0 after the
    // read because the file has no line for it.
    EXPECT_EQ(m().PackageTable[366], 0) << "record 366 is never written";
    m().package_files.write_package_file("B.txt");
    // Comparing the second file with the first covers every written value and description at once,
    // the ones not looked at singly included.
    EXPECT_EQ(read_file(package("B.txt")), first);
}

TEST_F(PackageFileTest, WriterLaysOutEveryLineInItsColumns) {
    auto& t = m().PackageTable;
    t.set(7, -42);
    t.set_description(7, "  seven");
    t.set(100, INT32_MIN);
    t.set_description(100, std::string(90, 'd'));
    t.set(365, 123);
    t.set_description(365, "one\r\n#5  999 line");  // a break would add a record line
    t.set(366, 99);
    t.set_description(366, "never written");
    clock.set_date({2026, 3, 9, 14, 5, 7});
    m().package_files.write_package_file(" P.txt  ");  // the name is trimmed

    auto lines = crlf_lines(read_file(package("P.txt")));
    // Four header lines, 366 record lines for 0 to 365 and two closing lines make 372.
    ASSERT_EQ(lines.size(), 372u);
    EXPECT_EQ(lines[0], "       Machine Parameters Listing (RECIPE.TXT file)");
    EXPECT_EQ(lines[1], "      ");
    EXPECT_EQ(lines[2], "RECORD  VALUE      DESCRIPTION");
    EXPECT_EQ(lines[3], "------ ------   ----------------------------------------");
    EXPECT_EQ(lines[370], "         ");
    EXPECT_EQ(lines[371], "             **** Recipe Listing Complete ****");
    // Seven columns hold the record number, twelve the value with its sign place, and eighty the
    // description: 99 in all. The reader finds its fields by column, so a line of another length
    // would shift them.
    for (size_t i = 4; i < 370; ++i) EXPECT_EQ(lines[i].size(), 99u) << lines[i];
    EXPECT_EQ(lines[4],
              "#0      0          " + ("Quibo ID CODE.Last Update:14:05:07 2026-03-09" + std::string(35, ' ')));
    // The minus sign takes the place that stays blank for a positive number, so digits start in
    // the same column either way. The two leading blanks of the description are written too.
    EXPECT_EQ(lines[4 + 7], "#7     -42           seven" + std::string(73, ' '));
    // The longest possible value, eleven characters with its sign, still leaves one blank before
    // the description, and the text of 90 characters is cut to 80.
    EXPECT_EQ(lines[4 + 100], "#100   -2147483648 " + std::string(80, 'd'));
    // Each of the two break characters becomes one blank, so the text keeps its length and cannot
    // start a line that would be read as record 5.
    EXPECT_EQ(lines[4 + 365], "#365    123        one  #5  999 line" + std::string(63, ' '));
    // The save puts the stamp into the table as well as the file, so the two agree after it.
    EXPECT_EQ(m().PackageTable.description(0).substr(0, 26), "Quibo ID CODE.Last Update:");
}

TEST_F(PackageFileTest, ReaderTakesEachLineByItsColumnRules) {
    // A value halfway between two whole numbers goes to the even one: 12.5 gives 12 and 13.5 gives
    // 14. Text after the digits is ignored, so 12abc gives 12, and a missing value gives 0.
    struct Case {
        std::string line;
        int record;
        int32_t value;
        std::string description;
    } cases[] = {
        {"#5 1200", 51, 200, ""},  // characters 2 to 4 are "5 1"; the value starts at 5
        {"#12     12.5    half", 12, 12, "half"},
        {"#13     13.5", 13, 14, ""},
        {"#14", 14, 0, ""},
        {"   #15   -3      padded both ends    ", 15, -3, "padded both ends"},
        {"#16     1e3 x", 16, 1000, "x"},
        {"#17     12abc  text", 17, 12, "text"},
        {"#18     - 5 desc", 18, 0, "5 desc"},  // the value ends at the first blank
        {"#19     " + std::string(130, '7').replace(1, 0, "x") + " after", 19, 7, std::string(11, '7') + " after"},
        {"#20     1  " + std::string(100, 'z'), 20, 1, std::string(80, 'z')},
        {"#21 \t5 tab", 21, 5, "tab"},  // a tab is not a blank of the line, but numbers skip it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        fresh();
        // The odd starting value shows that the reader really stored something. Without it the
        // rows that expect 0, such as a bare #14, would pass even if their line were skipped.
        m().PackageTable.set(c.record, -999);
        EXPECT_EQ(read(c.line + "\r\n"), c.record);
        EXPECT_EQ(table()[c.record], c.value);
        std::string d = c.description;
        // The table keeps descriptions at a fixed 80 characters, so the expected text is padded
        // before the comparison.
        d.resize(80, ' ');
        EXPECT_EQ(table().description(c.record), d);
    }
}

TEST_F(PackageFileTest, ADescriptionWithControlCharactersReadsBackAsItWasRead) {
    using namespace std::string_literals;
    // Only a line break ends a record's line; NUL, tab, escape and DEL belong to its text.
    const std::string texts[] = {"\x01lead"s, "nul\0inside"s, "\ttab first"s, "esc\x1b[0m and del\x7f"s, "\0"s};
    std::string file;
    // The texts go to records 30 to 34, one line each. The last one is a single NUL, which a
    // reader working with C strings would lose.
    for (size_t i = 0; i < std::size(texts); ++i) file += "#" + std::to_string(30 + i) + "     5 " + texts[i] + "\r\n";
    EXPECT_EQ(read(file), 34);
    for (size_t i = 0; i < std::size(texts); ++i) {
        std::string d = texts[i];
        d.resize(80, ' ');
        EXPECT_EQ(table().description(static_cast<int>(30 + i)), d) << i;
    }
    // Saved and read again, nothing changes: neither the table nor the file.
    clock.set_date({2026, 1, 5, 8, 0, 0});
    m().package_files.write_package_file("A.txt");
    const std::string first = read_file(package("A.txt"));
    fresh();
    m().package_files.read_package_file("A.txt");
    for (size_t i = 0; i < std::size(texts); ++i) {
        std::string d = texts[i];
        d.resize(80, ' ');
        EXPECT_EQ(table().description(static_cast<int>(30 + i)), d) << i;
    }
    // The save time is written into record 0. With the clock put back to the same second, any
    // difference between the two files has to come from the records.
    clock.set_date({2026, 1, 5, 8, 0, 0});
    m().package_files.write_package_file("B.txt");
    EXPECT_EQ(read_file(package("B.txt")), first);
}

TEST_F(PackageFileTest, ResultIsTheLastRecordLineAndUnlistedRecordsKeepTheirValues) {
    const std::string header = "       Machine Parameters Listing (RECIPE.TXT file)\r\n      \r\n";
    EXPECT_EQ(read(header), 0);
    // Header lines alone hold no record: that is told.
    EXPECT_EQ(prompts(), std::vector<std::string>{"[Recipe file: ] Error # 13 was generated by Orvel\rT.txt: the file "
                                                  "holds no package record" +
                                                  where("T.txt", true)});
    // The last line is record 0, so a good read returns 0 here. The number alone does not tell
    // success from failure; the prompt and the log do.
    EXPECT_EQ(read(header + "#5      1\r\n#0      3\r\n"), 0);
    EXPECT_EQ(table()[5], 1);

    m().PackageTable.set(9, 77);
    // The line of record 400 ends the reading and is still the result, although the table has no
    // such record. Record 9 comes after it and therefore keeps its 77.
    EXPECT_EQ(read("#8      1\r\n#400    5\r\n#9      6\r\n"), 400);
    EXPECT_EQ(table()[8], 1);
    EXPECT_EQ(table()[9], 77) << "lines after a record above 366 are ignored";

    // The result follows the order of the lines and not the highest number. Record 366 is accepted
    // when a file lists it, even though a save leaves it out, and a repeated record takes its last
    // line.
    EXPECT_EQ(read("#366    66 kept\r\n#366    67 later wins\r\n#365    1\r\n"), 365);
    EXPECT_EQ(table()[366], 67);
    EXPECT_EQ(table().description(366).substr(0, 10), "later wins");
    EXPECT_EQ(table()[8], 1) << "a record the file does not list keeps its value";
}

TEST_F(PackageFileTest, GarbageLinesAndAnyLineEndingsNeverDisturbTheRecords) {
    const std::string records[] = {"#1      11 one", "#2      -22 two", "#300    3 three"};
    // A record line may have nothing but blanks before its #, so these lines with a later # are no
    // records. The length is given for the text with the NUL, since a plain C string would end
    // there.
    const std::string garbage[] = {
        "", "   ", "hello #4 4", "x#5 5", std::string("\x01\x02\xff\0#6", 7), "RECORD  VALUE      DESCRIPTION"};
    // The last form is LF before CR, the reverse of the usual pair; whether it counts as one break
    // or two, the extra empty line must do no harm.
    for (const std::string eol : {"\r\n", "\r", "\n", "\n\r"}) {
        SCOPED_TRACE(testing::PrintToString(eol));
        fresh();
        std::string text;
        for (size_t i = 0; i < 3; ++i) text += garbage[i * 2] + eol + records[i] + eol + garbage[i * 2 + 1] + eol;
        EXPECT_EQ(read(text), 300);
        EXPECT_EQ(table()[1], 11);
        EXPECT_EQ(table()[2], -22);
        EXPECT_EQ(table()[300], 3);
        // Records 4 to 6 are the ones the garbage lines mention, so a zero in each shows that none
        // of those lines was taken for a record.
        for (int n = 4; n <= 6; ++n) EXPECT_EQ(table()[n], 0);
        EXPECT_EQ(table().description(2).substr(0, 4), "two ");
    }
}

TEST_F(PackageFileTest, AFileCutShortIsReportedWithItsNameAndNotUsed) {
    const std::string demo = demo_bytes();
    // The search includes the line break so that a # inside a description cannot match; adding 2
    // then steps over CR LF to the # itself.
    const size_t record_200 = demo.find("\r\n#200 ") + 2, record_365 = demo.find("\r\n#365 ") + 2;
    const size_t header_end = demo.find("\r\n#0 ") + 2;
    std::string lf = demo.substr(0, record_200);
    // With every CR removed the listing still counts as the writer's, so a copy with changed line
    // ends is also found to be cut short.
    for (size_t at; (at = lf.find('\r')) != std::string::npos;) lf.erase(at, 1);
    // A listing is cut short when it starts like the writer's and reaches neither the end of
    // record 365 nor the closing line. An empty file and one with only the first three bytes count
    // as well. In the last row #400 has no line break, so it may not end the reading as a complete
    // line of that record would.
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"inside the line of record 200", demo.substr(0, record_200 + 9)},
        {"after the line of record 199", demo.substr(0, record_200)},
        {"inside the line of record 365", demo.substr(0, record_365 + 30)},
        {"inside the first header line", demo.substr(0, 3)},
        {"record 365 without its line break", demo.substr(0, demo.find("\r\n", record_365))},
        {"right after the header", demo.substr(0, header_end)},
        {"inside the third header line", demo.substr(0, demo.find("RECORD") + 4)},
        {"before its first byte", ""},
        {"after the line of record 199, its line ends made LF", lf},
        {"a lost write's zero bytes after record 199", demo.substr(0, record_200) + std::string(4096, '\0')},
        {"a line without its break after records 0 to 2", demo.substr(0, demo.find("\r\n#3 ") + 2) + "#400"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        m().PackageTable.set(rec::tray_rows, 6);
        m().PackageTable.set(rec::park.x, 123);
        // A fix-up would turn this 5 into 1, so finding 5 afterwards shows that the fix-ups did
        // not run.
        m().PackageTable.set(rec::door_contacts, 5);
        put("T.txt", c.text);
        EXPECT_EQ(m().package_files.read_package_file("T.txt"), 0);
        EXPECT_EQ(prompts(), std::vector<std::string>{"[Recipe file: ] Error # 62 was generated by Orvel\rT.txt: "
                                                      "Input past end of file\r(" +
                                                      package("T.txt").string() + ")\r" + kDamagedAdvice});
        // Nothing of it is used: neither its records nor the fix-ups.
        EXPECT_EQ(table()[rec::tray_rows], 6);
        EXPECT_EQ(table()[rec::park.x], 123);
        EXPECT_EQ(table()[rec::door_contacts], 5);
        EXPECT_EQ(log_entries().back(), "Error reading Package File: T.txt | error");
    }

    // The last record's line ended, or the closing line alone, is a file that reaches its end.
    for (const std::string& whole :
         {demo.substr(0, demo.find("\r\n", record_365) + 2),
          demo.substr(0, record_365) + "   **** Recipe Listing Complete ****", demo.substr(0, record_200) + kEnd}) {
        fresh();
        put("T.txt", whole);
        // Each of these has a different ending: the line break of record 365, a closing line
        // without its own break, and a closing line straight after record 199. In each case the
        // records are used.
        EXPECT_NE(m().package_files.read_package_file("T.txt"), 0);
        EXPECT_EQ(table()[rec::park.x], 21000);
    }
    EXPECT_TRUE(prompts().empty());
}

TEST_F(PackageFileTest, AFileThatListsOnlySomeRecordsIsReadForWhatItLists) {
    // Written by hand, not in the writer's layout: read line by line, the fix-ups follow.
    const std::string header =
        "       Machine Parameters Listing (RECIPE.TXT file)\r\n      \r\n"
        "RECORD  VALUE      DESCRIPTION\r\n"
        "------ ------   ----------------------------------------\r\n";
    struct Case {
        const char* what;
        std::string text;
        int16_t result;
        // The value -9 marks a record that the read must not touch. In the first row record 7
        // comes after record 400, so it keeps its -9 even though the file lists it.
        std::vector<std::pair<int, int32_t>> records;  // as read, or kept from before (-9)
    } cases[] = {
        {"eleven record lines, record 400 before record 7",
         "#10 1\r\n#20 2\r\n#30 3\r\n#40 4\r\n#50 5\r\n#60 6\r\n#70 7\r\n#80 8\r\n#90 9\r\n#400 1\r\n#7 5\r\n",
         400,
         {{10, 1}, {90, 9}, {7, -9}}},
        {"the last line without its break", "#5      1\r\n#6      2", 6, {{5, 1}, {6, 2}, {7, -9}}},
        {"one line without its break", "#6      2", 6, {{6, 2}, {5, -9}}},
        {"records from 0 in order, no header", "#0      1\r\n#1      2\r\n#2      3\r\n", 2, {{1, 2}, {2, 3}, {3, -9}}},
        {"the writer's header, then some records", header + "#7      5\r\n#9      6\r\n", 9, {{7, 5}, {9, 6}, {8, -9}}},
        {"the writer's header and order up to record 400",
         header + "#0      1\r\n#1      2\r\n#400    3\r\n#2      4",
         400,
         {{1, 2}, {2, -9}}},
        {"the writer's header and a blank line", header + "#0      1\r\n\r\n#1      2\r\n", 1, {{1, 2}, {2, -9}}},
        {"line feeds alone", "#5      1\n#6      2\n", 6, {{5, 1}, {6, 2}}},
        {"notes between the records",
         "package for the 44-pin carrier\r\n#5      1\r\n\r\n-- taught again\r\n#6      2\r\n",
         6,
         {{5, 1}, {6, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        for (int n = 0; n <= 400 && n < PackageTable::kRecords; ++n)
            if (n != rec::door_contacts && n != rec::tube_lanes) m().PackageTable.set(n, -9);
        m().PackageTable.set(rec::door_contacts, 5);
        // The door contacts and the tube lanes start with values that the fix-ups replace, 5 by 1
        // and 0 by 5, which makes it visible that the fix-ups ran.
        m().PackageTable.set(rec::tube_lanes, 0);
        // The positions and both of their limits now hold -9, so the clamp finds them inside and
        // shows no prompt that would upset the check below.
        for (int n : rec::shuttle_positions) m().PackageTable.set(n, -9);
        put("T.txt", c.text);
        EXPECT_EQ(m().package_files.read_package_file("T.txt"), c.result);
        EXPECT_TRUE(prompts().empty());
        for (const auto& [n, v] : c.records) EXPECT_EQ(table()[n], v) << "record " << n;
        EXPECT_EQ(table()[rec::door_contacts], 1) << "the fix-ups follow the read";
        EXPECT_EQ(table()[rec::tube_lanes], 5);
        EXPECT_EQ(log_entries().back(), "Reading Package File: T.txt | OK");
    }
}

// A file of which no line is a record line is no package file: before, its read was logged as
// OK and returned 0, and Start did nothing, without a word. It is told, as a damaged package file
// is, and the table is left as it was. One record line, even of record 0, makes it a package file
// that is read for what it lists.
TEST_F(PackageFileTest, AFileWithoutARecordLineIsToldAndNotUsed) {
    // The fourth text has a # after control characters and the last has a header and a proper end;
    // both still lack a record line and give error 13, not the error 62 of a listing cut short.
    const std::string none[] = {"hello\r\n", "   \r\n\r\n", "notes only\r\n-- and no record # at all\r\n",
                                std::string("\x01\x02\xff\0 #6", 8), "RECORD  VALUE      DESCRIPTION\r\n" + kEnd};
    for (const std::string& text : none) {
        SCOPED_TRACE(testing::PrintToString(text));
        fresh();
        m().PackageTable.set(5, 55);
        m().PackageTable.set(rec::door_contacts, 5);
        put("T.txt", text);
        EXPECT_EQ(m().package_files.read_package_file("T.txt"), 0);
        EXPECT_EQ(prompts(), std::vector<std::string>{"[Recipe file: ] Error # 13 was generated by Orvel\rT.txt: "
                                                      "the file holds no package record" +
                                                      where("T.txt", true)});
        EXPECT_EQ(log_entries().back(), "Error reading Package File: T.txt | error");
        EXPECT_EQ(table()[5], 55);
        EXPECT_EQ(table()[rec::door_contacts], 5) << "no fix-up follows";
    }
    fresh();
    m().PackageTable.set(rec::door_contacts, 5);
    put("T.txt", "hello\r\n #0      3\r\n");
    // The result is 0 as in the failures above, because the last record is 0. The difference shows
    // in the missing prompt, the stored 3 and the fix-up of the door contacts.
    EXPECT_EQ(m().package_files.read_package_file("T.txt"), 0);
    EXPECT_TRUE(prompts().empty());
    EXPECT_EQ(table()[0], 3);
    EXPECT_EQ(table()[rec::door_contacts], 1);
    EXPECT_EQ(log_entries().back(), "Reading Package File: T.txt | OK");
}

TEST_F(PackageFileTest, FailedReadsReturnZeroAndSkipTheFixUps) {
    // A failure keeps the records read before it, but no fix-up or limit check is applied.
    struct Case {
        // Overflow covers several sources: 3000000000 and -2147483649 lie outside 32 bits, 1e999
        // is beyond a double, and 9E9 is too large as a record number. A record number of -1 is
        // reported as a subscript out of range instead.
        std::string name;
        std::string text;  // empty: the file is not created
        std::string error;
    } cases[] = {
        {"missing.txt", "", "53 was generated by Orvel\rmissing.txt: File not found" + where("missing.txt", false)},
        {" T.txt ", "#5      7\r\n#6      3000000000\r\n#7      1\r\n",
         "6 was generated by Orvel\r T.txt : Overflow" + where("T.txt", true)},
        {"T.txt", "#5      7\r\n#6      -2147483649.0\r\n",
         "6 was generated by Orvel\rT.txt: Overflow" + where("T.txt", true)},
        {"T.txt", "#5      7\r\n#-1     5\r\n",
         "9 was generated by Orvel\rT.txt: Subscript out of range" + where("T.txt", true)},
        {"T.txt", "#5      7\r\n#9E9    5\r\n", "6 was generated by Orvel\rT.txt: Overflow" + where("T.txt", true)},
        {"T.txt", "#5      7\r\n#6      1e999\r\n", "6 was generated by Orvel\rT.txt: Overflow" + where("T.txt", true)},
        {"sub", "", "75 was generated by Orvel\rsub: sub is a directory" + where("sub", false)},
    };
    std::filesystem::create_directory(package("sub"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        fresh();
        // The file is always T.txt, also for the row whose name has blanks around it: the name is
        // trimmed to find the file but appears untrimmed in the message and the log.
        if (!c.text.empty()) put("T.txt", c.text + kEnd);
        m().PackageTable.set(7, 70);
        m().PackageTable.set(rec::door_contacts, 5);
        m().PackageTable.set(rec::shuttle_park, 99);  // outside the shuttle limits 0..0
        EXPECT_EQ(m().package_files.read_package_file(c.name), 0);
        // Lines are stored as they are read, so record 5 has its new value by the time the line
        // after it fails, and record 7 keeps its 70. A listing cut short behaves differently:
        // nothing of it is stored.
        EXPECT_EQ(table()[5], c.text.empty() ? 0 : 7);
        EXPECT_EQ(table()[7], 70);
        EXPECT_EQ(table()[rec::door_contacts], 5);
        // The limits of a new machine are both 0, so a clamp would have changed the 99 and shown a
        // second prompt.
        EXPECT_EQ(table()[rec::shuttle_park], 99);
        EXPECT_EQ(prompts(), std::vector<std::string>{"[Recipe file: ] Error # " + c.error});
    }
    // Each failure is logged with the name as it was passed in.
    auto log = log_entries();
    // The log is kept in the folder and not in the machine, so the entries of all rows are still
    // there after the restarts between them.
    ASSERT_EQ(log.size(), std::size(cases));
    EXPECT_EQ(log[0], "Error reading Package File: missing.txt | error");
    EXPECT_EQ(log[1], "Error reading Package File:  T.txt  | error");
}

TEST_F(PackageFileTest, ReadsAndSavesAreLogged) {
    m().core.run_number = 17;
    put("T.txt", "#5      1\r\n" + kEnd);
    EXPECT_EQ(m().package_files.read_package_file("  T.txt "), 5);
    // A save logs the name as given, with its trailing blank, while the successful read above logs
    // it trimmed.
    m().package_files.write_package_file("T.txt ");
    // When a place name is set, the log entry of a save carries it in the comment in place of OK.
    m().setup.teach_place_name = "TRAY_1";
    m().package_files.write_package_file("T.txt");
    // Without its folder the save fails with error 76; the message has no file name, and the same
    // text goes to the prompt and the log.
    std::filesystem::remove_all(dir / "package");
    m().package_files.write_package_file("T.txt");
    EXPECT_EQ(log_entries(), (std::vector<std::string>{
                                 "Reading Package File: T.txt | OK",
                                 "File saved: T.txt  | OK",
                                 "File saved: T.txt | TRAY_1",
                                 "Error # 76 was generated by Orvel\rPath not found | Error",
                             }));
    EXPECT_EQ(prompts(), std::vector<std::string>{"[Recipe file: ] Error # 76 was generated by Orvel\rPath not found"});
}

TEST_F(PackageFileTest, NamesThatAreNotPlainAreRefused) {
    // Both files exist and set record 5 to 1, so a name that was followed out of the folder or
    // into the subfolder would show in the table or replace their contents.
    write_file(dir / "outside.txt", "#5      1\r\n");
    write_file(dir / "package" / "sub" / "in.txt", "#5      1\r\n");
    // A name is shown as it was given, its control characters escaped (it may come from a file).
    const struct {
        std::string name, shown;
    } cases[] = {{"../outside.txt", "../outside.txt"},
                 {"sub/in.txt", "sub/in.txt"},
                 {"sub\\in.txt", "sub\\in.txt"},
                 {"C:in.txt", "C:in.txt"},
                 {"", ""},
                 {"   ", "   "},
                 {"a\x01.txt", "a\\x01.txt"},
                 {"\x1b[2J\x07.txt", "\\x1b[2J\\x07.txt"},
                 {"..", ".."},
                 {"/etc/passwd", "/etc/passwd"}};
    for (const auto& [name, shown] : cases) {
        SCOPED_TRACE(shown);
        EXPECT_EQ(m().package_files.read_package_file(name), 0);
        EXPECT_EQ(table()[5], 0);
        // The save has to refuse the name by itself, since it does not depend on an earlier read.
        // Its message leaves the name out, unlike that of the read.
        m().package_files.write_package_file(name);
        EXPECT_EQ(prompts(),
                  (std::vector<std::string>{
                      "[Recipe file: ] Error # 52 was generated by Orvel\r" + shown + ": Bad file name or number",
                      "[Recipe file: ] Error # 52 was generated by Orvel\rBad file name or number",
                  }));
        EXPECT_EQ(log_entries().back(), "Error # 52 was generated by Orvel\rBad file name or number | Error");
        // The read ran first, so its entry is the last but one and the entry of the save is the
        // last.
        EXPECT_EQ(log_entries().end()[-2], "Error reading Package File: " + shown + " | error");
    }
    EXPECT_EQ(read_file(dir / "outside.txt"), "#5      1\r\n");
    EXPECT_EQ(read_file(dir / "package" / "sub" / "in.txt"), "#5      1\r\n");
    size_t files = 0;
    // The walk includes the subfolder, where in.txt is the one regular file; a true answer adds 1
    // to the count.
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir / "package")) files += e.is_regular_file();
    EXPECT_EQ(files, 1u) << "a refused name wrote a file";
}

TEST_F(PackageFileTest, FixUpsFollowEveryLoad) {
    // A zero lane pitch in record 250 is replaced by the 9500 of record 212, and zero lanes in
    // record 249 become 5. Record 54 comes last and is therefore the result of the read.
    const std::string base =
        "#212    9500\r\n#232    4\r\n#233    4\r\n#249    0\r\n#250    0\r\n#31     0\r\n#54     9\r\n";
    EXPECT_EQ(read(base), 54);
    EXPECT_EQ(table()[rec::serial_number_site], 0) << "no job names a serial-number site";
    // The job's number is applied after the file has been read: 3 gives site 3, and 0 gives site 0
    // whatever the file says.
    m().CStdJob->set_UseSerialNumber(3);
    read(base);
    EXPECT_EQ(table()[rec::serial_number_site], 3) << "the job's serial-number site wins over the file";
    m().CStdJob->set_UseSerialNumber(0);
    read(base);
    EXPECT_EQ(table()[rec::door_contacts], 1);
    EXPECT_EQ(table()[rec::tube_lane_pitch], 9500);
    EXPECT_EQ(table()[rec::tube_lanes], 5);
    EXPECT_EQ(table()[rec::vision_use], 4);
    EXPECT_EQ(table()[rec::precisor_use], 4);

    m().settings.service_mode = VB_TRUE;
    m().settings.VisionSystem = "COGNEX";
    m().settings.PrecisorInstalled = VB_TRUE;
    // The added lines repeat records that base has already set, and the later line wins. Values
    // that are not zero, 1234 and 2, are kept instead of being replaced by the defaults.
    EXPECT_EQ(read(base + "#31     1\r\n#250    1234\r\n#249    2\r\n"), 249);
    EXPECT_EQ(table()[rec::door_contacts], 1) << "service mode keeps the door contacts as loaded";
    EXPECT_EQ(table()[rec::tube_lane_pitch], 1234);
    EXPECT_EQ(table()[rec::tube_lanes], 2);
    EXPECT_EQ(table()[rec::vision_use], 0);
    EXPECT_EQ(table()[rec::precisor_use], 0);

    m().settings.VisionSystem = "Cognex";  // compared exactly
    EXPECT_EQ(read(base), 54);
    // Service mode takes the 0 from the file as it is; outside service mode the same file gave 1.
    EXPECT_EQ(table()[rec::door_contacts], 0) << "switched off in the file itself";
    // The precisor is still installed, so the changed spelling of the vision system alone explains
    // why the 4 stays this time.
    EXPECT_EQ(table()[rec::precisor_use], 4);
}

TEST_F(PackageFileTest, ShuttlePositionsAreClampedIntoTheShuttleLimits) {
    auto& t = m().PackageTable;
    t.set(rec::shuttle.upper_limit, 40000);
    t.set(rec::shuttle.lower_limit, -100);
    t.set(rec::shuttle_park, 50000);
    t.set(rec::shuttle_cup1_mark, -101);
    // Values equal to a limit are inside: this one and the -100 below are kept and cause no
    // prompt.
    t.set(rec::shuttle_cup2_mark, 40000);
    t.set(rec::shuttle_cup1_get_chip, -100);
    t.set(rec::shuttle_cup2_get_chip, 40001);
    t.set(rec::shuttle_cup_distance, 99999);  // not a position
    m().package_files.write_package_file("S.txt");
    // The save corrects the table itself and not just the text it writes, so the machine and the
    // file hold the same positions afterwards.
    EXPECT_EQ(t[rec::shuttle_park], 40000);
    EXPECT_EQ(t[rec::shuttle_cup1_mark], -100);
    EXPECT_EQ(t[rec::shuttle_cup2_mark], 40000);
    EXPECT_EQ(t[rec::shuttle_cup1_get_chip], -100);
    EXPECT_EQ(t[rec::shuttle_cup2_get_chip], 40000);
    EXPECT_EQ(t[rec::shuttle_cup_distance], 99999);
    EXPECT_NE(read_file(package("S.txt")).find("#246    40000 "), std::string::npos) << "clamped before writing";
    // The prompts follow the order of the position list, 246, 247, 248, 236, 237, and not the
    // order of the numbers.
    EXPECT_EQ(prompts(), (std::vector<std::string>{
                             "[Recipe file: ] Position exceeds Upper Limit #246",
                             "[Recipe file: ] Position exceeds Lower Limit #247",
                             "[Recipe file: ] Position exceeds Upper Limit #237",
                         }));

    // Limits the wrong way round: each record is tested once, the lower limit first.
    t.set(rec::shuttle.upper_limit, -10);
    t.set(rec::shuttle.lower_limit, 10);
    for (int n : rec::shuttle_positions) t.set(n, 0);
    m().package_files.check_position_limits();
    // A position of 0 is below the lower limit of 10 and becomes 10. That is above the upper limit
    // of -10, but the second test is not made, so each record gives one prompt.
    for (int n : rec::shuttle_positions) EXPECT_EQ(t[n], 10) << n;
    EXPECT_EQ(prompts(), (std::vector<std::string>{
                             "[Recipe file: ] Position exceeds Lower Limit #246",
                             "[Recipe file: ] Position exceeds Lower Limit #247",
                             "[Recipe file: ] Position exceeds Lower Limit #248",
                             "[Recipe file: ] Position exceeds Lower Limit #236",
                             "[Recipe file: ] Position exceeds Lower Limit #237",
                         }));

    // A read clamps too, after its fix-ups.
    EXPECT_EQ(read("#243    100\r\n#244    0\r\n#236    500\r\n"), 236);
    // Record 236 asked for 500 and was cut to the new upper limit of 100. The other four still
    // hold 10 from before, which lies between 0 and 100, so a single prompt follows.
    EXPECT_EQ(t[rec::shuttle_cup1_get_chip], 100);
    EXPECT_EQ(prompts(), std::vector<std::string>{"[Recipe file: ] Position exceeds Upper Limit #236"});
}

TEST_F(PackageFileTest, DerivedValuesFollowEveryReadAndSave) {
    put(kDemo, demo_bytes());
    ASSERT_EQ(m().package_files.read_package_file(kDemo), 365);
    // This is a reference to the live core state, so the checks further down see what the later
    // saves do to it.
    const auto& c = m().core;
    // Positions are stored in thousandths: record value 21000 becomes 21.0 here, and 12345 becomes
    // 12.345 after the save below.
    EXPECT_DOUBLE_EQ(c.park_x, 21.0);
    EXPECT_DOUBLE_EQ(c.park_y, 15.0);
    EXPECT_DOUBLE_EQ(c.travel_height, -0.25);
    EXPECT_DOUBLE_EQ(c.default_rotation, 0.0);
    EXPECT_EQ(c.tray_positions, 48);
    EXPECT_DOUBLE_EQ(c.tube_pitch, 0.5);
    EXPECT_DOUBLE_EQ(c.device_size_x, 0.69);
    EXPECT_DOUBLE_EQ(c.device_size_y, 0.69);
    EXPECT_EQ(c.simulated_programming_time, 1);

    m().PackageTable.set(rec::park.x, 12345);
    m().package_files.write_package_file(kDemo);
    EXPECT_DOUBLE_EQ(c.park_x, 12.345);

    // A failed save leaves them alone, and the table keeps the stamp of the file it did not replace.
    const std::string stamp(m().PackageTable.description(rec::save_stamp));
    // The clock moves on so that a stamp set by a failed save would differ from the kept one.
    clock.set_date({2026, 1, 5, 9, 30, 0});
    m().PackageTable.set(rec::park.x, 1);
    m().package_files.write_package_file("no_such_dir_name/x.txt");
    std::filesystem::remove_all(dir / "package");
    m().package_files.write_package_file(kDemo);
    // The table now has 1 for this record, which would give 0.001; the old 12.345 shows that the
    // values are derived after a successful save only.
    EXPECT_DOUBLE_EQ(c.park_x, 12.345);
    EXPECT_EQ(m().PackageTable.description(rec::save_stamp), stamp);
    // One prompt came from the name with a slash and one from the missing folder. Fetching them
    // here also keeps TearDown from reporting them.
    EXPECT_EQ(prompts().size(), 2u);
}

TEST_F(PackageFileTest, TrayPositionsThatOverflowFailTheRead) {
    // Rows times columns is 65536 x 32768 = 2147483648, one more than a signed 32-bit number can
    // hold.
    EXPECT_EQ(read("#210    65536\r\n#211    32768\r\n#250    7\r\n"), 0);
    EXPECT_EQ(m().core.tray_positions, 0);
    EXPECT_EQ(prompts(), std::vector<std::string>{"[Recipe file: ] Error # 6 was generated by Orvel\rT.txt: Overflow" +
                                                  where("T.txt", true)});
    EXPECT_EQ(read("#210    65536\r\n#211    32767\r\n"), 211);
    // One column less gives 2147418112, which fits.
    EXPECT_EQ(m().core.tray_positions, 65536 * 32767);
    EXPECT_EQ(read("#210    -65536\r\n#211    32768\r\n"), 211);
    // The negative product is exactly the smallest 32-bit number, so the range is not the same on
    // both sides and this read succeeds.
    EXPECT_EQ(m().core.tray_positions, INT32_MIN);
}

TEST(PackageTableTest, IndexOutsideTheTableIsRefused) {
    PackageTable t;
    // Valid indexes run from 0 to 366. Outside them a write returns false and a read gives 0 or an
    // empty text, so a caller has to check the result of set to notice a wrong number.
    for (int n : {-1, 367, INT_MIN, INT_MAX}) {
        EXPECT_FALSE(t.set(n, 5));
        EXPECT_FALSE(t.set_description(n, "x"));
        EXPECT_EQ(t[n], 0);
        EXPECT_TRUE(t.description(n).empty());
    }
    EXPECT_TRUE(t.set(366, 5));
    EXPECT_EQ(t[366], 5);
}

TEST(PackageRecordsTest, PlaceRecordsFollowTheMap) {
    struct Case {
        const char* name;
        int area, x, z_pick, rotation;
    } cases[] = {
        {"TRAY_1", 1, 132, 135, 136},        {"TRAY_4", 4, 332, 335, 336},        {"PRECISOR", 7, 182, 185, 186},
        {"VISION", 8, 192, 195, 196},        {"MARKER_1", 9, 157, 160, 161},      {"TAPE_1", 11, 147, 150, 151},
        {"MARKER_2", 12, 152, 155, 156},     {"TUBE_1", 13, 162, 165, 166},       {"TUBE_4", 16, 177, 180, 181},
        {"PROGRAMMER_1", 17, 102, 105, 106}, {"PROGRAMMER_6", 22, 127, 130, 131}, {"PROGRAMMER_7", 23, 197, 200, 201},
        {"PROGRAMMER_8", 24, 202, 205, 206}, {"PROGRAMMER_9", 25, 252, 255, 256}, {"PROGRAMMER_24", 40, 327, 330, 331},
    };
    // A place takes five records in a row: x, y, drop height, pick height and rotation. TRAY_1
    // begins at 132, so its pick height is 135 and its rotation 136. The blocks do not follow the
    // area numbers: PROGRAMMER_6 begins at 127, but PROGRAMMER_7 at 197.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto by_area = rec::place_of_area(c.area);
        auto by_name = rec::place_named(c.name);
        ASSERT_TRUE(by_area && by_name);
        EXPECT_EQ(by_area->x, c.x);
        EXPECT_EQ(by_area->y, c.x + 1);
        EXPECT_EQ(by_area->z_drop, c.x + 2);
        EXPECT_EQ(by_area->z_pick, c.z_pick);
        EXPECT_EQ(by_area->rotation, c.rotation);
        EXPECT_EQ(by_name->x, c.x);
    }
    auto park = rec::place_named("PARK");
    ASSERT_TRUE(park);
    // The park place breaks the pattern of five in a row: picking and dropping share record 46,
    // and the rotation is record 50.
    EXPECT_EQ(park->z_drop, 46);
    EXPECT_EQ(park->z_pick, 46);
    EXPECT_EQ(park->rotation, 50);
    // These numbers lie before, between and after the areas that have a place, and each gives an
    // empty result that must be tested before use.
    for (int area : {0, 5, 6, 10, 41}) EXPECT_FALSE(rec::place_of_area(area)) << area;
    EXPECT_FALSE(rec::place_named("TRAY_5"));
    // Site 3 begins at 346 and site 12 ends at 365, which fits two records for each site: nine
    // sites further on is 346 + 18 = 364, and its second is 365. Site 13 has none.
    EXPECT_EQ(rec::flash_site_pitches(3)->first, 346);
    EXPECT_EQ(rec::flash_site_pitches(12)->second, 365);
    EXPECT_FALSE(rec::flash_site_pitches(13));
}
