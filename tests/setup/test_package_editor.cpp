/*
 * Checks the package record editor against the machine's PackageTable in memory: what a grid row
 * shows, what Enter in the value and description boxes stores, which input is turned away, and
 * what a save puts on disk. The fixture gives record n the value n * 10 and the text "record n",
 * so an expected cell follows from the record number. Entries name their record by its label text
 * and are read back from the table and through row(), where record n stands on row n + 1. Until
 * save() an edit lives in memory, and reading the package again discards it.
 */
#include <gtest/gtest.h>

#include <string>

#include "SettingsFixture.h"
#include "TestMachine.h"
#include "setup/PackageEditor.h"
#include "core/PackageRecords.h"
#include "jobs/CStdJob.h"

namespace {

class PackageEditorTest : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        m().settings.language_offset = 1000;
        std::filesystem::create_directory(dir / "package");
        m().CStdJob->set_Package("EDIT.txt");
        for (int n = 0; n < PackageTable::kRecords; ++n) {
            m().PackageTable.set(n, n * 10);
            m().PackageTable.set_description(n, "record " + std::to_string(n));
        }
        // Wide shuttle limits, so that no save has to pull a shuttle position back.
        m().PackageTable.set(rec::shuttle.lower_limit, 0);
        m().PackageTable.set(rec::shuttle.upper_limit, 100000);
    }
    // Built together with the fixture object, before SetUp runs, so m() has to be usable by then.
    PackageEditor ed{m()};
    PackageTable& t() { return m().PackageTable; }
    // Takes at most 80 bytes: the subtraction is unsigned and would wrap for a longer text.
    static std::string padded(const std::string& s) { return s + std::string(80 - s.size(), ' '); }
};

TEST_F(PackageEditorTest, GridShowsTheHeaderThenRecordsZeroTo365) {
    EXPECT_EQ(ed.caption(), "Package File: EDIT.txt");
    const std::array<std::string, 3> header{"RecNo.", "Value", "Description"};
    EXPECT_EQ(ed.row(0), header);
    const std::array<std::string, 3> first{"0", "0", padded("record 0")};
    EXPECT_EQ(ed.row(1), first);
    const std::array<std::string, 3> last{"365", "3650", padded("record 365")};
    EXPECT_EQ(ed.row(366), last);
    // A change made straight in the table shows in the next row() call; record 12 is on row 13.
    t().set(12, -7);
    EXPECT_EQ(ed.row(13)[1], "-7");

    const struct {
        int row;
        std::optional<int> record;
    } cases[] = {{0, std::nullopt}, {1, 0}, {2, 1}, {366, 365}, {367, std::nullopt}, {-1, std::nullopt}};
    for (const auto& tc : cases) EXPECT_EQ(PackageEditor::record_of_row(tc.row), tc.record) << tc.row;
}

TEST_F(PackageEditorTest, EnterInTheValueBoxStoresTheNumberTheTextReadsAs) {
    // Halves go to the even neighbour: 12.5 gives 12, 13.5 gives 14, -2.5 gives -2. Text without a
    // leading number reads as 0. Both ends of the 32-bit range must still be accepted.
    const struct {
        std::string label, text;
        int record;
        int32_t value;
    } cases[] = {
        {"", "77", 0, 77},  // no row chosen yet: record 0
        {"5", "12.5", 5, 12},
        {"5", "13.5", 5, 14},
        {"6", " -2.5 ", 6, -2},
        {"7", "1 2 3", 7, 123},  // blanks are skipped inside a number
        {"8", "45mm", 8, 45},
        {"9", "abc", 9, 0},
        {"10", "", 10, 0},
        {"11", "2147483647", 11, 2147483647},
        {"12", "-2147483648", 12, INT32_MIN},
        {"365", "1", 365, 1},
    };
    for (const auto& tc : cases) {
        EXPECT_EQ(ed.enter_value(tc.label, tc.text), tc.record) << tc.label << " " << tc.text;
        EXPECT_EQ(t()[tc.record], tc.value) << tc.label << " " << tc.text;
        EXPECT_EQ(ed.row(tc.record + 1)[1], std::to_string(tc.value));
    }
    EXPECT_TRUE(op.shown.empty());
}

TEST_F(PackageEditorTest, RecordsOutsideTheWindowAndValuesTheRecordCannotHoldChangeNothing) {
    // A copy of the whole table, so the closing loop also catches a write to a record no entry
    // named.
    const PackageTable before = t();
    // Not a record of this window: nothing happens, without a word.
    for (const char* label : {"-1", "366", "367", "99999999999"}) {
        EXPECT_EQ(ed.enter_value(label, "5"), std::nullopt) << label;
        EXPECT_EQ(ed.enter_description(label, "x"), std::nullopt) << label;
    }
    EXPECT_TRUE(op.shown.empty());

    // A number beyond 32 bits is refused with a message.
    op.default_button = 1;
    // The first two lie one past each end of the range; 1E300 shows that an exponent is read as
    // part of the number.
    for (const char* text : {"2147483648", "-2147483649", "1E300", "9999999999999999999999"})
        EXPECT_EQ(ed.enter_value("4", text), std::nullopt) << text;
    ASSERT_EQ(op.shown.size(), 4u);
    EXPECT_EQ(op.shown[0].text, "The value must lie between -2147483648 and 2147483647.");
    EXPECT_EQ(op.shown[0].caption, "Attention");
    EXPECT_EQ(op.shown[0].style, 1);
    op.shown.clear();
    for (int n = 0; n < PackageTable::kRecords; ++n) {
        EXPECT_EQ(t()[n], before[n]) << n;
        EXPECT_EQ(t().description(n), before.description(n)) << n;
    }
}

TEST_F(PackageEditorTest, EnterInTheDescriptionBoxStoresEightyCharactersTrimmed) {
    const std::string ninety = std::string(45, 'a') + std::string(45, 'b');
    // The length counts in bytes: 79 x and a two-byte ä make 81, so the ä is dropped and a blank
    // fills byte 80. CR and LF turn into one blank apiece.
    const struct {
        std::string text, stored;
    } cases[] = {
        {"  Gear ratio X  ", padded("Gear ratio X")},
        {ninety, ninety.substr(0, 80)},
        {"", padded("")},
        {"line\r\nbreak", padded("line  break")},  // the file keeps one line per record
        // A character of several bytes at the cut goes whole.
        {std::string(79, 'x') + "ä", std::string(79, 'x') + " "},
    };
    for (const auto& tc : cases) {
        EXPECT_EQ(ed.enter_description("3", tc.text), 3) << tc.text;
        EXPECT_EQ(t().description(3), tc.stored) << tc.text;
        EXPECT_EQ(ed.row(4)[2], tc.stored);
        EXPECT_EQ(t()[3], 30) << "the value stays";
    }
    EXPECT_EQ(ed.enter_description("", "first"), 0);
    EXPECT_EQ(t().description(0), padded("first"));
}

TEST_F(PackageEditorTest, SaveWritesThePackageAndItsDerivedValues) {
    ed.enter_value(std::to_string(rec::park.x), "12500");
    ed.enter_description(std::to_string(rec::park.x), "park X");
    ed.save();
    EXPECT_TRUE(op.shown.empty());
    // The record holds thousandths: 12500 becomes 12.5 when the save works out the derived values.
    EXPECT_DOUBLE_EQ(m().core.park_x, 12.5);
    ASSERT_TRUE(std::filesystem::exists(dir / "package" / "EDIT.txt"));

    // A change left unsaved holds in memory until the package is read again.
    ed.enter_value(std::to_string(rec::park.x), "99");
    EXPECT_EQ(t()[rec::park.x], 99);
    // A result other than 0 means the file was read; the saved 12500 then replaces the unsaved 99.
    EXPECT_NE(m().package_files.read_package_file("EDIT.txt"), 0);
    EXPECT_EQ(t()[rec::park.x], 12500);
    EXPECT_EQ(t().description(rec::park.x), padded("park X"));
}

}  // namespace
