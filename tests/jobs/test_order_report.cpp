#include <sys/fsuid.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "EventLogRows.h"
#include "FileKinds.h"
#include "JobTestSupport.h"
#include "core/RunError.h"
#include "platform/FileCalls.h"
#include "platform/Utf8.h"

namespace {

namespace fs = std::filesystem;

// A programmer's report as the host software leaves it.
const char* const kReport =
    "  PROM programmer 3.1\r\n"
    "Date : 05.01.2026\r\n"
    "Operator: demo\r\n"
    "Data Checksum : 3A4F\r\n"
    "Total : 25\r\n"
    "programmed devices : 25\r\n"
    "Press ESC Key to leave\r\n"
    "after the end\r\n";

class OrderReportTest : public JobTest {
protected:
    OrderReportTest() {
        for (int n = 1; n <= 4; ++n) fs::create_directories(native("M:\\PROG" + std::to_string(n)));
        fs::create_directories(native("M:\\REPORT"));
        put("M:\\JOB\\4711.job", "612345\r\n");
        job().LoadJob("M:\\JOB\\4711.job");
    }
    void report(int n, const std::string& text) { put("M:\\PROG" + std::to_string(n) + "\\default.rpt", text); }
};

TEST_F(OrderReportTest, ReportsAreGatheredWithTheirTellingLinesAndATotal) {
    report(1, kReport);
    report(3, "Device line without the word\r\nDate x\r\n");
    report(4, std::string(kReport).replace(std::string(kReport).find("25\r\nPress"), 2, "7"));
    m().MReport.write_report();
    EXPECT_EQ(get("M:\\REPORT\\4711.txt"),
              "Programmer 1:\r\n"
              "PROM programmer 3.1\r\n"
              "Date : 05.01.2026\r\n"
              "Operator: demo\r\n"
              "Data Checksum : 3A4F\r\n"
              "Total : 25\r\n"
              "programmed devices : 25\r\n"
              "Programmer 3:\r\n"
              "Programmer 4:\r\n"
              "PROM programmer 3.1\r\n"
              "Date : 05.01.2026\r\n"
              "Operator: demo\r\n"
              "Data Checksum : 3A4F\r\n"
              "Total : 25\r\n"
              "programmed devices : 7\r\n"
              "\r\nTotal devices : 32\r\n\r\n");
    for (int n : {1, 3, 4}) EXPECT_FALSE(exists("M:\\PROG" + std::to_string(n) + "\\default.rpt")) << n;

    // The second block's total counts both blocks.
    report(2, kReport);
    m().MReport.write_report();
    EXPECT_TRUE(get("M:\\REPORT\\4711.txt")
                    .ends_with("Programmer 2:\r\nPROM programmer 3.1\r\n"
                               "Date : 05.01.2026\r\nOperator: demo\r\nData Checksum : 3A4F\r\n"
                               "Total : 25\r\nprogrammed devices : 25\r\n"
                               "\r\nTotal devices : 57\r\n\r\n"));
    EXPECT_EQ(m().MReport.count_programmed_devices("4711"), 57);
}

TEST_F(OrderReportTest, CountLinesOutsideTheirPlaceAreNotAdded) {
    report(1,
           "PROM\r\nDate\r\nprogrammed devices : 100\r\nChecksum\r\nprogrammed devices : 200\r\nTotal\r\n"
           "programmed devices : 2.5\r\nprogrammed devices :  1 2\r\nprogrammed devices : none\r\nESC Key\r\n"
           "programmed devices : 400\r\n");
    m().MReport.write_report();
    EXPECT_EQ(get("M:\\REPORT\\4711.txt"),
              "Programmer 1:\r\nPROM\r\nDate\r\nprogrammed devices : 100\r\nChecksum\r\nTotal\r\n"
              "programmed devices : 2.5\r\nprogrammed devices :  1 2\r\nprogrammed devices : none\r\n"
              "\r\nTotal devices : 14\r\n\r\n");
}

TEST_F(OrderReportTest, EachAdditionOfACountIsRoundedAsAWhole) {
    struct Case {
        std::vector<const char*> counts;
        int32_t total;
    };
    const Case cases[] = {
        {{"1", "2.5"}, 4},   // 3.5 rounds up to the even 4
        {{"3", "-0.5"}, 2},  // 2.5 rounds down to the even 2
        {{"2.5"}, 2},
        {{"1.4", "1.4", "1.4"}, 3},
    };
    for (const Case& c : cases) {
        std::string text = "PROM\r\nDate\r\nChecksum\r\nTotal\r\n";
        for (const char* n : c.counts) text += std::string("programmed devices : ") + n + "\r\n";
        SCOPED_TRACE(text);
        fs::remove(native("M:\\REPORT\\4711.txt"));
        report(1, text + "ESC Key\r\n");
        m().MReport.write_report();
        EXPECT_TRUE(
            get("M:\\REPORT\\4711.txt").ends_with("\r\nTotal devices : " + std::to_string(c.total) + "\r\n\r\n"));
        EXPECT_EQ(m().MReport.count_programmed_devices("4711"), c.total);
    }
}

TEST_F(OrderReportTest, NoTotalWithoutCountsAndDefaultForAnEmptyOrder) {
    m().new_job();
    report(2, "nothing telling\r\n");
    m().MReport.write_report();
    EXPECT_EQ(get("M:\\REPORT\\Default.txt"), "Programmer 2:\r\n");
    EXPECT_FALSE(exists("M:\\PROG2\\default.rpt"));
}

TEST_F(OrderReportTest, DriveLetterLayoutReadsEachProgrammersDrive) {
    configure(3, false, "BATCHDEST=M:\\\r\n");
    fs::create_directories(native("M:\\REPORT"));
    put("O:\\default.rpt", kReport);
    m().MReport.write_report();
    EXPECT_TRUE(get("M:\\REPORT\\Default.txt").starts_with("Programmer 3:\r\nPROM"));
    EXPECT_FALSE(exists("O:\\default.rpt"));
}

TEST_F(OrderReportTest, NothingIsRemovedUnlessTheOrderReportWasWritten) {
    install_event_log(dir.path());  // the faults met here go to the event log
    // Each is told, with the order report's name.
    claim_diag("Order report not written, the programmers' reports are kept for the next one: ");
    report(1, kReport);
    // No report directory.
    fs::remove_all(native("M:\\REPORT"));
    m().MReport.write_report();
    EXPECT_TRUE(exists("M:\\PROG1\\default.rpt"));
    // An order report that cannot be replaced.
    fs::create_directories(native("M:\\REPORT\\4711.txt\\in the way"));
    m().MReport.write_report();
    EXPECT_TRUE(exists("M:\\PROG1\\default.rpt"));
    EXPECT_EQ(m().MReport.count_programmed_devices("4711"), 0);
    EXPECT_EQ(diags.size(), 2u);
}

TEST_F(OrderReportTest, AReportTooLargeIsNeitherGatheredNorRemoved) {
    install_event_log(dir.path());  // the faults met here go to the event log
    // A programmer's report above its limit stays; the others are gathered.
    std::string big = kReport;
    big.resize(share::kReadLimit + 1, ' ');
    report(1, big);
    report(2, kReport);
    claim_diag("default.rpt is too large (over 64 KiB) and is not read");
    m().MReport.write_report();
    EXPECT_EQ(get("M:\\PROG1\\default.rpt"), big);
    EXPECT_FALSE(exists("M:\\PROG2\\default.rpt"));
    const std::string gathered = get("M:\\REPORT\\4711.txt");
    EXPECT_EQ(gathered.find("Programmer 1:"), std::string::npos);
    EXPECT_TRUE(gathered.ends_with("\r\nTotal devices : 25\r\n\r\n"));

    // The order report itself above its limit: nothing is written, gathered or removed, and
    // that is told once.
    std::string order_report = gathered;
    order_report.resize(share::kOrderReportLimit + 1, ' ');
    put("M:\\REPORT\\4711.txt", order_report);
    report(2, kReport);
    const size_t told = diags.size();
    claim_diag("4711.txt is too large (over 16 MiB) and is not read");
    m().MReport.write_report();
    EXPECT_EQ(get("M:\\REPORT\\4711.txt"), order_report);
    EXPECT_TRUE(exists("M:\\PROG2\\default.rpt"));
    ASSERT_EQ(diags.size(), told + 1);
    EXPECT_NE(diags.back().find("4711.txt is too large (over 16 MiB) and is not read"), std::string::npos);
}

// An order report that the next section would take past its reader's bound is not written: told
// by name and why, the file left as it was and the programmer's report kept for the next one. Up
// to the bound itself it is written. Before, it was written past the bound, and every later
// report was refused as too large.
TEST_F(OrderReportTest, NoSectionTakesTheOrderReportPastWhatItsReaderTakes) {
    install_event_log(dir.path());
    report(1, kReport);
    m().MReport.write_report();
    const size_t section = get("M:\\REPORT\\4711.txt").size();
    for (const size_t over : {1u, 0u}) {
        SCOPED_TRACE(over);
        const std::string before(share::kOrderReportLimit - section + over, ' ');
        put("M:\\REPORT\\4711.txt", before);
        report(1, kReport);
        diags.clear();
        const std::string told = "Order report not written, the programmers' reports are kept for the next one: " +
                                 printable_bytes(native("M:\\REPORT\\4711.txt").string()) +
                                 ": it would grow too large (over 16 MiB) for its reader";
        if (over) claim_diag(told);
        m().MReport.write_report();
        const std::string after = get("M:\\REPORT\\4711.txt");
        if (over) {
            EXPECT_TRUE(after == before);
            EXPECT_EQ(diags, std::vector<std::string>{told});
            EXPECT_EQ(get("M:\\PROG1\\default.rpt"), kReport) << "the programmer's report waits";
        } else {
            EXPECT_EQ(after.size(), share::kOrderReportLimit);
            EXPECT_TRUE(after.ends_with("\r\nTotal devices : 25\r\n\r\n"));
            EXPECT_FALSE(exists("M:\\PROG1\\default.rpt"));
        }
    }
}

// What a reader of the share finds in the place of a file, worded as every reader words it.
std::string fault_of(const fs::path& p, size_t limit) {
    std::string bytes;
    return file_error(file_calls::read(p, bytes, limit), p, limit).description;
}

// The order report not written, whatever stands in its place or keeps it from being replaced: told
// by name with what is wrong with it, to the error output and the event log, and the programmers'
// reports wait for the next one. Before, nothing was said.
TEST_F(OrderReportTest, AnOrderReportThatIsNotWrittenIsToldAndTheReportsWait) {
    install_event_log(dir.path());
    const fs::path order = native("M:\\REPORT\\4711.txt");
    struct Case {
        std::string what;
        std::function<bool()> make;  // false: not made here
        std::function<std::string()> fault;
        bool replace_fails = false;
    };
    std::vector<Case> cases;
    for (const NotAFile kind : every_kind_of_not_a_file())
        cases.push_back({name_of(kind), [&, kind] { return make_not_a_file(kind, order); },
                         [&] { return fault_of(order, share::kOrderReportLimit); }});
    cases.push_back({"an order report that cannot be replaced (a full disk)",
                     [&] {
                         put("M:\\REPORT\\4711.txt", "Programmer 3:\r\n");
                         return true;
                     },
                     [] { return file_error(ENOSPC).description; }, true});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clock.advance(60000);  // the same fault within a minute is logged once
        fs::remove_all(order);
        if (!c.make()) continue;
        const auto kind = fs::symlink_status(order).type();
        report(1, kReport);
        const std::string told = "Order report not written, the programmers' reports are kept for the next one: " +
                                 printable_bytes(order.string()) + ": " + c.fault();
        claim_diag(told);
        diags.clear();
        const size_t rows = event_log_rows(dir.path()).size();
        {
            std::optional<ReplaceFails> full;
            if (c.replace_fails) full.emplace(order);
            m().MReport.write_report();
        }
        ASSERT_EQ(diags.size(), 1u);
        EXPECT_EQ(diags[0], told);
        EXPECT_EQ(event_log_rows(dir.path()).size(), rows + 1);
        EXPECT_EQ(get("M:\\PROG1\\default.rpt"), kReport) << "the programmer's report waits";
        EXPECT_EQ(fs::symlink_status(order).type(), kind) << "what stands there is left alone";
    }
    // Once the order report can be written, it takes the report that waited.
    fs::remove_all(order);
    m().MReport.write_report();
    EXPECT_TRUE(get("M:\\REPORT\\4711.txt").ends_with("Total devices : 25\r\n\r\n"));
    EXPECT_FALSE(exists("M:\\PROG1\\default.rpt"));
}

// A programmer's report that is no file is told by name, with what it is, and left where it is;
// the others are gathered. Before, its section and its devices were missing from the order report
// and nobody was told.
TEST_F(OrderReportTest, AProgrammersReportThatIsNoFileIsToldAndLeftWhereItIs) {
    install_event_log(dir.path());
    const fs::path second = native("M:\\PROG2\\default.rpt");
    for (const NotAFile kind : every_kind_of_not_a_file()) {
        SCOPED_TRACE(name_of(kind));
        clock.advance(60000);  // the same fault within a minute is logged once
        fs::remove_all(second);
        fs::remove_all(native("M:\\REPORT\\4711.txt"));
        if (!make_not_a_file(kind, second)) continue;
        report(1, kReport);
        const std::string told =
            "Report of programmer 2 not read, neither it nor its devices are in the order report: " +
            printable_bytes(second.string()) + ": " + fault_of(second, share::kReadLimit);
        claim_diag(told);
        diags.clear();
        const size_t rows = event_log_rows(dir.path()).size();
        m().MReport.write_report();
        ASSERT_EQ(diags.size(), 1u);
        EXPECT_EQ(diags[0], told);
        EXPECT_EQ(event_log_rows(dir.path()).size(), rows + 1);
        const std::string gathered = get("M:\\REPORT\\4711.txt");
        EXPECT_TRUE(gathered.starts_with("Programmer 1:\r\nPROM programmer 3.1\r\n")) << gathered;
        EXPECT_EQ(gathered.find("Programmer 2:"), std::string::npos) << gathered;
        EXPECT_TRUE(gathered.ends_with("\r\nTotal devices : 25\r\n\r\n")) << gathered;
        EXPECT_FALSE(exists("M:\\PROG1\\default.rpt"));
        EXPECT_TRUE(fs::exists(fs::symlink_status(second))) << "left where it is";
    }
}

// A programmer's report gathered into the order report that cannot be removed afterwards would be
// gathered again into the next one: it is told by name. Before, nothing was said.
TEST_F(OrderReportTest, AGatheredReportThatCannotBeRemovedIsTold) {
    install_event_log(dir.path());
    report(1, kReport);
    const fs::path first = native("M:\\PROG1\\default.rpt");
    // Everything open to anyone but programmer 1's directory, which nobody may change; root may
    // change anything, so the report is gathered as an unprivileged user.
    for (const auto& e : fs::recursive_directory_iterator(dir.path()))
        fs::permissions(e.path(), e.is_directory()
                                      ? fs::perms::all
                                      : fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                            fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
    fs::permissions(dir.path(), fs::perms::all);
    fs::permissions(first.parent_path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                             fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const std::string told = "Programmer's report gathered but not removed, the next order report takes it again: " +
                             printable_bytes(first.string());
    claim_diag(told);
    const bool root = ::geteuid() == 0;
    if (root) ::setfsuid(65534);
    m().MReport.write_report();
    if (root) ::setfsuid(0);
    fs::permissions(first.parent_path(), fs::perms::all);
    EXPECT_TRUE(get("M:\\REPORT\\4711.txt").ends_with("Total devices : 25\r\n\r\n"));
    EXPECT_TRUE(exists("M:\\PROG1\\default.rpt"));
    ASSERT_EQ(diags.size(), 1u);
    EXPECT_EQ(diags[0], told);
}

}  // namespace
