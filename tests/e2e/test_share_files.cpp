// The files of the programmers' share (which other computers write) and of the lot, each with
// something else in its place, through the whole program: its start, Start, the set-up window's
// Run, a lot, its Exit, SIGTERM and the next start. Nothing holds the program, each file that is
// not read or not written is told by name with what is wrong with it, and what it should have
// taken is kept for later or told.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "EventLogRows.h"
#include "FileKinds.h"
#include "WholeProgram.h"
#include "core/MWzAdds.h"
#include "core/RunError.h"
#include "jobs/JobHelpers.h"
#include "jobs/StatRecords.h"
#include "platform/ProfileFile.h"
#include "platform/Utf8.h"

namespace {

namespace fs = std::filesystem;
using whole_program::WholeProgramTest;

// What stands in the place of a file: something else than a file, or a file past its bound.
struct Place {
    const char* name;
    std::function<bool(const fs::path&)> make;  // false: not made here (a device without root)
};

void PrintTo(const Place& p, std::ostream* out) { *out << p.name; }

Place not_a_file(NotAFile kind, const char* name) {
    return {name, [kind](const fs::path& p) { return make_not_a_file(kind, p); }};
}

const std::vector<Place> kNotAFile{
    not_a_file(NotAFile::pipe, "APipe"),
    not_a_file(NotAFile::directory, "ADirectory"),
    not_a_file(NotAFile::socket, "ASocket"),
    not_a_file(NotAFile::device, "ADevice"),
    not_a_file(NotAFile::device_link, "ALinkToDevZero"),
};

std::string place_name(const ::testing::TestParamInfo<Place>& i) { return i.param.name; }

bool every_travel_time_zero(Machine& m) {
    for (int a = 1; a <= areas::kLastArea; ++a)
        for (int b = 1; b <= areas::kLastArea; ++b)
            if (m.core.travel_time(a, b) != 0) return false;
    return true;
}

bool logged(const fs::path& dir, const std::string& part) {
    for (const auto& [event, comment] : event_log_rows(dir))
        if (event.find(part) != std::string::npos && comment == "Error") return true;
    return false;
}

class TravelTimesInTheWholeProgram : public WholeProgramTest, public ::testing::WithParamInterface<Place> {};

// The travel times with something else than their table in their place, then Start, the set-up
// window's Run, the run window and SIGTERM. The Run reads within the bound and goes on, telling the
// operator the file's name, what is wrong with it and that every travel time is 0; SIGTERM ends
// the program in order. Before, a sparse file of 200 GB without a line break held the window
// thread on the CPU for minutes (SIGTERM with it), and a pipe, a directory or a socket gave every
// travel time 0 without a word.
TEST_P(TravelTimesInTheWholeProgram, TheRunTellsTheFileAndGoesOnWithEveryTimeZeroAndSigtermEndsIt) {
    const fs::path file = native("M:\\STAT\\runtime.dta");
    fs::remove(file);
    if (!GetParam().make(file)) GTEST_SKIP() << "not made here";
    const std::string name = printable_bytes(file.string());
    op.expect("You have loaded a different Package File.", 2);
    op.expect("The travel-time file " + name + " is not read: ", 1);
    op.expect("At least 1 PASS and 1 FAIL Tray needed.", 1);
    bool ran = false, zero = false;
    start_and_run(
        [&](ProductionLoop&) {
            // The lot under way.
            if (m().run.RunCycle == 0) return false;
            ran = true;
            zero = every_travel_time_zero(m());
            m().start_and_shut_down.on_termination_signal(SIGTERM);
            return true;
        },
        [](SetupWindow&, ProductionLoop&) {});
    ASSERT_TRUE(ran) << "the run window never came";
    EXPECT_TRUE(zero) << "the run went on with travel times of no table";
    ASSERT_EQ(op.shown.size(), 3u);
    EXPECT_NE(op.shown[1].text.find("Every travel time is 0, as without the file."), std::string::npos)
        << op.shown[1].text;
    EXPECT_TRUE(logged(dir.path(), "runtime.dta not read: "));
    // The event loop has returned: the program's end, in order.
    EXPECT_TRUE(m().start_and_shut_down.run_requested_shut_down());
    m().start_and_shut_down.end_program();
    EXPECT_EQ(file_setting("SystemAborted"), "FALSE");
}

std::vector<Place> travel_time_places() {
    std::vector<Place> places = kNotAFile;
    places.push_back({"A200GBSparseFileWithoutALineBreak", [](const fs::path& p) {
                          write_file(p, "");
                          return ::truncate(p.c_str(), 200LL << 30) == 0;
                      }});
    places.push_back({"ATablePastTheBound", [](const fs::path& p) {
                          std::string table;
                          for (int i = 0; i < 1600; ++i) table += "120\r\n";
                          table.resize(mod::MWzAdds::kTravelTimesLimit + 1, ' ');
                          write_file(p, table);
                          return true;
                      }});
    return places;
}

INSTANTIATE_TEST_SUITE_P(Places, TravelTimesInTheWholeProgram, ::testing::ValuesIn(travel_time_places()), place_name);

// A whole lot of the demo order, Start to Exit, with the lot file, programmer 2's report and the
// period totals of the day as something else than a file: the lot file's reading and its writing
// are told by name, programmer 1's report is gathered and programmer 2's told and left where it
// is, and the Exit keeps the job's end-of-job totals for the day's period and tells the operator
// so. Once the day's total is mended, the next start adds the job into it, and into no other
// period a second time. Before, none of this was told and the day's total never counted the job.
class ShareFilesOfALot : public WholeProgramTest, public ::testing::WithParamInterface<Place> {};

TEST_P(ShareFilesOfALot, EachFileNotReadOrNotWrittenIsToldAndThePeriodTotalTakesTheJobLater) {
    const fs::path lot = dir / "lot" / "DEMO4711.LOT";
    fs::create_directories(lot.parent_path());
    if (!GetParam().make(lot)) GTEST_SKIP() << "not made here";
    const DateTime began = clock.now();
    start = std::make_unique<StartWindow>(m());
    start->load(place);
    start->title_double_click();  // service mode: the demo has no programmers
    const std::string device = m().CStdJob->Pexo_DevCode().substr(0, 6);
    const auto period_file = [&](const std::string& ending) {
        return native(m().CStdJob->PGMRSTATUSPATH() + "\\" + device + "." + ending);
    };
    const fs::path day = period_file(jobs::period_endings(began)[0]);
    const fs::path second_report = native(m().CStdJob->programmer_file(2, "default.rpt"));
    ASSERT_TRUE(GetParam().make(day));
    ASSERT_TRUE(GetParam().make(second_report));
    const std::string lot_name = printable_bytes(lot.string());
    claim_diag(": " + lot_name + ": ");  // its reading and its writing
    claim_diag("Report of programmer 2 not read, neither it nor its devices are in the order report: " +
               printable_bytes(second_report.string()) + ": ");

    m().show_setup_window = [this] { setup_window(); };
    m().show_run_window = [this] { run_window(); };
    m().show_start_window = [this] { ++start_windows; };
    op.expect("You have loaded a different Package File.", 2);
    op.expect("At least 1 PASS and 1 FAIL Tray needed.", 1);
    const std::string claimed = printable_bytes(native(m().CStdJob->STATFILE()).string() + ".closing");
    op.expect("The end-of-job totals " + claimed + " are not added to the period totals yet: the period totals " +
                  printable_bytes(day.string()) + " cannot be read (",
              1);
    start->start();
    ASSERT_TRUE(lot_ended_in_run_window);
    ASSERT_EQ(m().lot.chips_done, 6);

    // The lot file: told as not read, and as not written unless a file now stands in its place.
    const auto told = [&](const std::string& part) {
        return std::count_if(diags.begin(), diags.end(),
                             [&](const std::string& d) { return d.find(part) != std::string::npos; });
    };
    EXPECT_GE(told("Lot file not read, the lot's values take their defaults: " + lot_name + ": "), 1);
    if (fs::is_regular_file(fs::symlink_status(lot))) {
        EXPECT_NE(read_file(lot).find("LastDone=6"), std::string::npos) << "written in the link's place";
        const std::string replaced = link_replaced(lot, "/dev/zero");
        claim_diag(replaced);
        EXPECT_EQ(told(replaced), 1) << "the link replaced is told once";
    } else
        EXPECT_GE(told("Lot file not written, it does not hold [LotInfo] "), 1);
    EXPECT_TRUE(logged(dir.path(), "/lot/DEMO4711.LOT: "));

    // The order report holds programmer 1's report; programmer 2's is told and left.
    EXPECT_EQ(told("Report of programmer 2 "), 1);
    const std::string report = read_file(native(m().CStdJob->REPORT_PATH() + "\\DEMO4711.txt"));
    EXPECT_NE(report.find("Programmer 1:\r\nPROM V5\r\n"), std::string::npos) << report;
    EXPECT_EQ(report.find("Programmer 2:"), std::string::npos) << report;
    EXPECT_NE(report.find("Total devices : 6"), std::string::npos) << report;
    EXPECT_TRUE(fs::exists(fs::symlink_status(second_report)));

    // The job's end-of-job totals wait for the day's total; the other periods took the job.
    const fs::path closing = native(m().CStdJob->STATFILE() + ".closing");
    ASSERT_TRUE(fs::exists(closing)) << "the job record is kept";
    const std::string record = read_file(closing);
    ASSERT_EQ(record.size(), JobStatRecord::kSize);
    JobStatRecord job;
    std::copy(record.begin(), record.end(), job.bytes.begin());
    EXPECT_TRUE(logged(dir.path(), "End-of-job totals kept for later: " + day.filename().string()));

    // The day's total mended, the next start adds the job into it, and every period holds it once.
    setup.reset();
    start.reset();
    fs::remove_all(day);
    restart();
    start = std::make_unique<StartWindow>(m());
    start->load(place);
    EXPECT_FALSE(fs::exists(closing));
    for (const std::string& ending : jobs::period_endings(began)) {
        SCOPED_TRACE(ending);
        const std::string total = read_file(period_file(ending));
        ASSERT_EQ(total.size(), JobStatRecord::kSize);
        JobStatRecord t;
        std::copy(total.begin(), total.end(), t.bytes.begin());
        int differing = 0;
        for (int i = 0; i < JobStatRecord::kCounters; ++i) differing += t.counter_at(i) != job.counter_at(i) ? 1 : 0;
        EXPECT_EQ(differing, 0) << "counters that are not the job's";
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ShareFilesOfALot, ::testing::ValuesIn(kNotAFile), place_name);

// The order report with something else in its place: the Exit of a whole lot tells it by name,
// and programmer 1's report waits for the next one. Before, nothing was written and nobody told.
class OrderReportOfALot : public WholeProgramTest, public ::testing::WithParamInterface<Place> {};

TEST_P(OrderReportOfALot, TheOrderReportIsToldAndTheProgrammersReportWaits) {
    start = std::make_unique<StartWindow>(m());
    start->load(place);
    const fs::path order_report = native(m().CStdJob->REPORT_PATH() + "\\DEMO4711.txt");
    if (!GetParam().make(order_report)) GTEST_SKIP() << "not made here";
    start->title_double_click();
    claim_diag("Order report not written, the programmers' reports are kept for the next one: " +
               printable_bytes(order_report.string()) + ": ");
    start_with_the_windows();
    ASSERT_TRUE(lot_ended_in_run_window);
    EXPECT_EQ(diags.size(), 1u);
    EXPECT_TRUE(logged(dir.path(), "/REPORT/DEMO4711.txt: "));
    EXPECT_TRUE(fs::exists(native(m().CStdJob->programmer_file(1, "default.rpt")))) << "the report waits";
    EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(order_report))) << "what stands there is left alone";
}

INSTANTIATE_TEST_SUITE_P(Kinds, OrderReportOfALot, ::testing::ValuesIn(kNotAFile), place_name);

// A whole lot of the demo order, Start to Exit, with its lot file or its job's ini file at the
// ini reader's bound (1 MiB): no write makes the file larger than its reader takes, each write
// that would is told by name with why, the file stays as it was and the next start reads it.
// Before, each was read and rewritten past the bound, and the next reading told it as too large
// and gave the lot's values their defaults.
struct IniFile {
    const char* name;
    const char* path;   // on the share as the job names it, else in the program directory
    const char* what;   // how its writes are told
    std::string lines;  // what it holds before its filler
};

void PrintTo(const IniFile& f, std::ostream* out) { *out << f.name; }

class IniFileAtItsBound : public WholeProgramTest, public ::testing::WithParamInterface<IniFile> {};

TEST_P(IniFileAtItsBound, NoWriteMakesItLargerThanItsReaderTakesAndEachIsTold) {
    const std::string path = GetParam().path;
    const fs::path file = path.starts_with("M:") ? native(path) : dir / path;
    fs::create_directories(file.parent_path());
    // Its own lines, then comment lines up to the bound.
    std::string bytes = GetParam().lines.empty() ? read_file(file) : GetParam().lines;
    bytes += "[Notes]\r\n";
    size_t room = profile::kFileLimit - bytes.size();
    while (room > 0) {
        const size_t line = room < 2000 ? room : 1000;
        bytes += ";" + std::string(line - 3, 'n') + "\r\n";
        room -= line;
    }
    ASSERT_EQ(bytes.size(), profile::kFileLimit);
    write_file(file, bytes);

    start = std::make_unique<StartWindow>(m());
    start->load(place);
    start->title_double_click();  // service mode: the demo has no programmers
    const std::string name = printable_bytes(file.string());
    claim_diag(std::string(GetParam().what) + " not written, it does not hold ");
    start_with_the_windows();
    ASSERT_TRUE(lot_ended_in_run_window);
    ASSERT_EQ(m().lot.chips_done, 6);

    const std::string after = read_file(file);
    EXPECT_TRUE(after == bytes) << "the file changed, it has " << after.size() << " bytes";
    const auto told = [&](const std::string& part) {
        return std::count_if(diags.begin(), diags.end(),
                             [&](const std::string& d) { return d.find(part) != std::string::npos; });
    };
    EXPECT_GE(told(": " + name + ": it would grow too large (over 1 MiB) for its reader"), 1);
    EXPECT_EQ(told("too large (over 1 MiB) and is not read"), 0);
    EXPECT_TRUE(logged(dir.path(), ": it would grow too large (over 1 MiB) for its reader"));

    // The next start reads it.
    setup.reset();
    start.reset();
    restart();
    start = std::make_unique<StartWindow>(m());
    start->load(place);
    EXPECT_EQ(m().CStdJob->TotalChipsToDo(), 30);
    EXPECT_EQ(m().CStdJob->LoadLotInfo(), VB_TRUE);
    EXPECT_EQ(told("too large"), told(": it would grow too large (over 1 MiB) for its reader"));
}

INSTANTIATE_TEST_SUITE_P(Files, IniFileAtItsBound,
                         ::testing::Values(IniFile{"LotFile", "lot/DEMO4711.LOT", "Lot file",
                                                   "[LotInfo]\r\nLastDone=0\r\nLastFail=0\r\n"},
                                           IniFile{"JobIni", "M:\\JOB\\DEMO4711.ini", "Job ini file", ""}),
                         [](const ::testing::TestParamInfo<IniFile>& i) { return std::string(i.param.name); });

}  // namespace
