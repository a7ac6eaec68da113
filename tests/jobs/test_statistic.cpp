#include <chrono>
#include <functional>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "EventLogRows.h"
#include "FileKinds.h"
#include "PowerLoss.h"
#include "JobTestSupport.h"
#include "core/RunError.h"
#include "jobs/JobHelpers.h"
#include "platform/Utf8.h"

namespace {

constexpr int32_t kStartSeconds = 1767600000;  // 5 January 2026 08:00:00, the test clock's start
const char* const kStatFile = "M:\\STAT\\4711.STX";

class StatisticTest : public JobTest {
protected:
    CStatistic& stat() { return job().Statistic; }
    // A file as the program leaves it for others: what a run counted reaches the two files with
    // the next delivered chip.
    std::string get(const std::string& text_path) {
        stat().write_changed_files();
        return JobTest::get(text_path);
    }

    void new_status_file(const std::string& device_code = "123456") {
        stat().InitDeviceStatisticFile(kStatFile, device_code);
    }
    // A restarted machine with the job's counter and status files made anew.
    void fresh_job_files() {
        std::filesystem::remove_all(native("M:\\STAT"));
        restart();
        configure(4, true);
        job().set_Package("044PLCC");
        job().InitSocketStatisticFile();
        new_status_file();
    }
    void report(int16_t pgmr, int16_t entries, int16_t mask, std::array<int16_t, 4> codes) {
        stat().set_response(0, mask);
        for (int16_t k = 1; k <= 4; ++k) stat().set_response(k, codes[static_cast<size_t>(k - 1)]);
        stat().UpdateJobStatistic(pgmr, entries);
    }
    // The counter bytes (from offset 28) that differ from zero, as offset -> value.
    static std::map<size_t, int32_t> counters(const std::string& bytes, size_t from, size_t to) {
        std::map<size_t, int32_t> out;
        for (size_t off = from; off < to; off += 4)
            if (int32_t v = i32_at(bytes, off)) out[off] = v;
        return out;
    }
};

TEST_F(StatisticTest, NewJobStatusFileHoldsStoppedAndTheDeviceCodeWithZeroAndBlanks) {
    new_status_file(" 123456 ");
    std::string b = get(kStatFile);
    ASSERT_EQ(b.size(), 1276u);
    EXPECT_EQ(b.substr(0, 8), std::string("Stopped\0", 8));
    EXPECT_EQ(b.substr(8, 8), std::string("123456\0 ", 8));
    EXPECT_EQ(b.substr(16), std::string(1260, '\0'));

    // A code longer than the field is cut at 8 bytes, with no zero byte.
    std::filesystem::remove(native(kStatFile));
    new_status_file("1234567890");
    EXPECT_EQ(get(kStatFile).substr(8, 8), "12345678");
}

TEST_F(StatisticTest, ExistingJobStatusFileKeepsItsCountsUntilAnOperationReadsIt) {
    new_status_file();
    report(2, 1, 1, {1, 0, 0, 0});
    std::string before = get(kStatFile);
    job().UpdateCounters(0, 1, 1, "x");  // nothing to count here, only re-reads
    m().new_job();
    new_status_file();
    EXPECT_EQ(get(kStatFile), before);
    EXPECT_EQ(job().PassDevices(2), 0);
    job().UpdateCounters(0, 1, 1, "Running");
    EXPECT_EQ(job().PassDevices(2), 1);
    EXPECT_EQ(job().PassDevices(0), 1);
}

TEST_F(StatisticTest, EveryResultClassCountsAtItsByteOffsetInSlotZeroAndTheProgrammersSlot) {
    struct Case {
        int16_t code, pgmr, socket;
        size_t slot0_offset, slot_offset;
        int32_t rejects;
    };
    const Case cases[] = {
        {1, 3, 1, 28, 40, 0},        // PASS
        {17, 3, 2, 392, 404, 1},     // CONTINUITY
        {22, 5, 3, 756, 776, 1},     // BLANKCHECK
        {26, 1, 2, 496, 500, 1},     // PROGRAM
        {27, 7, 3, 860, 888, 1},     // VERIFY
        {21, 12, 4, 1224, 1272, 1},  // IDCHECK, last counter of the record
        {36, 12, 1, 80, 128, 1},     // CONTINUITY
        {31, 2, 1, 184, 192, 1},     // PROGRAM
        {35, 4, 4, 1172, 1188, 1},   // VERIFY
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        std::filesystem::remove(native(kStatFile));
        new_status_file();
        report(c.pgmr, 4, static_cast<int16_t>(1 << (c.socket - 1)),
               {static_cast<int16_t>(c.socket == 1 ? c.code : 0), static_cast<int16_t>(c.socket == 2 ? c.code : 0),
                static_cast<int16_t>(c.socket == 3 ? c.code : 0), static_cast<int16_t>(c.socket == 4 ? c.code : 0)});
        std::string b = get(kStatFile);
        ASSERT_EQ(b.size(), 1276u);
        EXPECT_EQ((counters(b, 28, 1276)), (std::map<size_t, int32_t>{{c.slot0_offset, 1}, {c.slot_offset, 1}}));
        EXPECT_EQ(i32_at(b, 16), c.rejects);
        EXPECT_EQ(b.substr(0, 8), std::string("Running\0", 8));
        EXPECT_EQ(i32_at(b, 24), kStartSeconds);
        EXPECT_EQ(i32_at(b, 20), 0);  // only a run start sets the start time
    }
}

TEST_F(StatisticTest, OnlySocketsInTheMaskAndWithinTheEntriesCount) {
    struct Case {
        int16_t mask, entries;
        std::array<int16_t, 4> codes;
        std::map<size_t, int32_t> expected;  // slot 0 of PASS per socket: 28, 340, 652, 964
    };
    const Case cases[] = {
        {5, 4, {1, 1, 1, 1}, {{28, 1}, {32, 1}, {652, 1}, {656, 1}}},
        {5, 2, {1, 1, 1, 1}, {{28, 1}, {32, 1}}},
        {15, 4, {1, 0, 1, 0}, {{28, 1}, {32, 1}, {652, 1}, {656, 1}}},
        {15, 4, {-1, 2, 15, 37}, {}},
        {15, 4, {0, 3, 5, 100}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mask " << c.mask << " entries " << c.entries);
        std::filesystem::remove(native(kStatFile));
        new_status_file();
        clock.advance(1000);
        report(1, c.entries, c.mask, c.codes);
        std::string b = get(kStatFile);
        EXPECT_EQ(counters(b, 28, 1276), c.expected);
        EXPECT_EQ(b.substr(0, 8), std::string("Running\0", 8));
        EXPECT_EQ(i32_at(b, 24), static_cast<int32_t>(clock.now().epoch_seconds()));
    }
}

TEST_F(StatisticTest, SecondContactFailureOfAReseatedChipAddsNoReject) {
    new_status_file();
    report(3, 4, 2, {0, 17, 0, 0});
    m().core.set_socket_put_back(3, 2, 17);
    report(3, 4, 2, {0, 17, 0, 0});
    std::string b = get(kStatFile);
    EXPECT_EQ(i32_at(b, 392), 2);  // socket 2, CONTINUITY, slot 0
    EXPECT_EQ(i32_at(b, 404), 2);  // slot 3
    EXPECT_EQ(i32_at(b, 16), 1);
}

TEST_F(StatisticTest, ProgrammersAbove12CountOnlyIntoSlotZeroAndTheRejects) {
    new_status_file();
    report(13, 1, 1, {27, 0, 0, 0});
    std::string b = get(kStatFile);
    EXPECT_EQ(counters(b, 28, 1276), (std::map<size_t, int32_t>{{236, 1}}));
    EXPECT_EQ(i32_at(b, 16), 1);
    EXPECT_EQ(job().FailDevices(0), 1);
    EXPECT_EQ(job().FailDevices(13), 0);
}

TEST_F(StatisticTest, SocketCounterFileNameFollowsThePackage) {
    const std::pair<const char*, const char*> cases[] = {
        {"044PLCC", "M:\\STAT\\044P.sts"},
        {"44PLCC", "M:\\STAT\\044P.sts"},
        {"100QFP", "M:\\STAT\\100Q.sts"},
        {"PLCC44", "M:\\STAT\\000C.sts"},
        {"8SOIC", "M:\\STAT\\008O.sts"},
        {"DEMO_PLCC44", "M:\\STAT\\000M.sts"},
        {"99999999999X", ""},  // a number no file name can hold: no file, not the one before
        {"044PLCC", "M:\\STAT\\044P.sts"},
        {"1E99PLCC", ""},
    };
    for (auto [package, file] : cases) {
        job().set_Package(package);
        stat().SetPgmrStatusFile();
        EXPECT_EQ(stat().socket_file(), file) << package;
    }
    // Without a file the counts go nowhere.
    job().InitSocketStatisticFile();
    job().UpdateCounters(1, 1, 1, "Running");
    EXPECT_TRUE(std::filesystem::is_empty(native("M:\\STAT")));
}

TEST_F(StatisticTest, SocketCounterFileIsCreatedEmptyOnceAndNotWithoutPackage) {
    job().InitSocketStatisticFile();
    EXPECT_TRUE(std::filesystem::is_empty(native("M:\\STAT")));
    job().set_Package("044PLCC");
    job().InitSocketStatisticFile();
    EXPECT_EQ(get("M:\\STAT\\044P.sts"), std::string(1882, '\0'));
    put("M:\\STAT\\044P.sts", "kept");
    job().InitSocketStatisticFile();
    EXPECT_EQ(get("M:\\STAT\\044P.sts"), "kept");
}

TEST_F(StatisticTest, EveryCounterOfTheSocketRecordLiesAtItsByteOffset) {
    job().set_Package("044PLCC");
    job().InitSocketStatisticFile();
    new_status_file();
    struct Case {
        int16_t code, pgmr, socket;
        size_t offset;
    };
    const Case cases[] = {
        {0, 1, 1, 14},      // COUNT
        {1, 12, 4, 1514},   // PASS
        {17, 3, 2, 594},    // CONTINUITY
        {22, 5, 3, 1122},   // BLANKCHECK
        {26, 7, 1, 246},    // PROGRAM
        {27, 2, 4, 1682},   // VERIFY
        {20, 12, 4, 1774},  // IDCHECK, last counter before the reset dates
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        put("M:\\STAT\\044P.sts", std::string(1882, '\0'));
        job().InitSocketStatisticFile();  // read again from here
        job().UpdateCounters(c.code, c.pgmr, c.socket, "Running");
        std::string b = get("M:\\STAT\\044P.sts");
        ASSERT_EQ(b.size(), 1882u);
        EXPECT_EQ(counters(b, 10, 1882), (std::map<size_t, int32_t>{{c.offset, 1}}));
        EXPECT_EQ(b.substr(0, 10), std::string("Running\0\0\0", 10));
    }
}

TEST_F(StatisticTest, SocketRecordStateNumberAndUncountedCalls) {
    job().set_Package("044PLCC");
    job().InitSocketStatisticFile();
    job().UpdateCounters(107, 0, 0, "stopped");
    std::string b = get("M:\\STAT\\044P.sts");
    EXPECT_EQ(b.substr(0, 8), std::string("stopped\0", 8));
    EXPECT_EQ(i16_at(b, 8), 7);
    // 100 counts nowhere and keeps the state number; slot 0, programmers above 12 and sockets
    // outside 1..4 count nowhere either.
    const std::array<int16_t, 3> calls[] = {{100, 1, 1}, {1, 0, 1}, {1, 13, 1}, {1, 1, 5}, {1, 1, 0}, {2, 1, 1}};
    for (auto [code, pgmr, socket] : calls) job().UpdateCounters(code, pgmr, socket, "Done");
    b = get("M:\\STAT\\044P.sts");
    EXPECT_EQ(b.substr(0, 8), std::string("Done\0   ", 8));
    EXPECT_EQ(i16_at(b, 8), 7);
    EXPECT_EQ(counters(b, 10, 1882), (std::map<size_t, int32_t>{}));
}

// Bytes this process has taken in through read calls so far.
uint64_t bytes_read() {
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return 0;
}

// The job status file and the socket counter file are this program's own: a run's updates keep
// them in memory and read nothing back, yet a file written from outside is read again where the
// program reads it anew: the job status file where a run starts, the counter file where the job
// or the set-up window names it.
TEST_F(StatisticTest, OwnRecordsAreNotReadBackButAnOutsideWriteIsSeen) {
    job().set_Package("044PLCC");
    job().InitSocketStatisticFile();
    new_status_file();
    // A chip's result, its removal from the socket and its delivery, which writes the files.
    auto chip = [&] {
        report(1, 1, 1, {1, 0, 0, 0});
        job().UpdateCounters(1, 1, 1, "Running");
        stat().write_changed_files();
    };
    auto socket_passes = [&] { return stat().socket_record().counter(1, ResultClass::Pass, 1); };
    chip();
    const uint64_t before = bytes_read();
    for (int i = 0; i < 10; ++i) chip();
    EXPECT_LT(bytes_read() - before, JobStatRecord::kSize) << "the records were read back";
    EXPECT_EQ(job().PassDevices(1), 11);
    EXPECT_EQ(socket_passes(), 11);

    // Rewritten in place at the same size, or replaced: each is read where it is read anew.
    auto with_counter = [](std::string bytes, size_t offset, int32_t v) {
        for (size_t i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>(static_cast<uint32_t>(v) >> (8 * i));
        return bytes;
    };
    const struct {
        const char* what;
        std::function<void()> write, read_anew;
        int32_t job_passes, socket_passes;
    } cases[] = {
        {"job file rewritten in place",
         [&] {
             put(kStatFile, with_counter(get(kStatFile), 32, 500));
             // A later stamp whatever the file system's stamp granularity.
             const auto p = native(kStatFile);
             std::filesystem::last_write_time(p, std::filesystem::last_write_time(p) + std::chrono::seconds(1));
         },
         [&] { job().SetStatFileToRunning(); }, 501, 12},
        {"socket file replaced",
         [&] {
             put("M:\\STAT\\new.sts", std::string(1882, '\0'));
             std::filesystem::rename(native("M:\\STAT\\new.sts"), native("M:\\STAT\\044P.sts"));
         },
         [&] { job().InitSocketStatisticFile(); }, 502, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.write();
        c.read_anew();
        chip();
        EXPECT_EQ(job().PassDevices(1), c.job_passes);
        EXPECT_EQ(socket_passes(), c.socket_passes);
    }
}

// A chip's insertion, its result and its removal count in memory; its delivery has the journal
// carry both files under their own names and then writes each once, without reading anything
// back. Before, every update replaced its file, the job status file with two flushes.
TEST_F(StatisticTest, EachChipWritesEachFileOnceAtItsDelivery) {
    job().set_Package("044PLCC");
    job().InitSocketStatisticFile();
    new_status_file();
    constexpr int kChips = 5;
    const uint64_t before = bytes_read();
    FileOpLog log(dir.path());
    for (int chip = 1; chip <= kChips; ++chip) {
        job().UpdateCounters(0, 2, 1, "Running");
        report(2, 1, 1, {1, 0, 0, 0});
        job().UpdateCounters(1, 2, 1, "Running");
        const std::vector<journal::FileCopy> copies = stat().files_for_journal();
        ASSERT_EQ(copies.size(), 2u);
        EXPECT_EQ(copies[0].path, "044P.sts");
        EXPECT_EQ(copies[1].path, "4711.STX");
        stat().write_changed_files();
        EXPECT_TRUE(JobTest::get("M:\\STAT\\044P.sts") == copies[0].bytes) << "chip " << chip;
        EXPECT_TRUE(JobTest::get(kStatFile) == copies[1].bytes) << "chip " << chip;
    }
    log.stop();
    std::map<std::string, int> writes;
    int flushes = 0;
    for (const FileOpLog::Op& op : log.ops()) {
        if (op.kind == FileOpLog::Op::rename) ++writes[std::filesystem::path(op.to).filename().string()];
        flushes += op.kind == FileOpLog::Op::flush || op.kind == FileOpLog::Op::flush_dir ? 1 : 0;
    }
    EXPECT_EQ(writes, (std::map<std::string, int>{{"044P.sts", kChips}, {"4711.STX", kChips}}));
    EXPECT_EQ(flushes, 0);
    // The reading above is the test's own: two files per chip, and (the first reading) no more.
    EXPECT_LE(bytes_read() - before, kChips * (JobStatRecord::kSize + SocketStatRecord::kSize) + 2 * 4096);
    EXPECT_EQ(job().PassDevices(2), kChips);
    EXPECT_EQ(stat().SocketPassDevices(2), kChips);
    // A save point makes them durable.
    FileOpLog saved(dir.path());
    stat().save_counters();
    saved.stop();
    EXPECT_GE(saved.flushes(), 2u);
}

// What counted since the last delivery reaches the files where they are written outside a
// delivery, with no journal record holding it: a run's start and stop, the job's close and its
// totals, the statistics window, the package named anew. Each file is flushed before its rename,
// so no state a power loss may leave holds either file empty or cut. Before, those writes were
// not flushed: a power loss that kept a file's new name but not its bytes left it empty.
TEST_F(StatisticTest, WhatCountedOutsideADeliveryIsOnTheDiskBeforeItsName) {
    const struct {
        const char* what;
        std::function<void()> call;
    } cases[] = {
        {"a run's start", [&] { job().SetStatFileToRunning(); }},
        {"a run's stop", [&] { job().SetStatFileToStopped(); }},
        {"the job's close", [&] { job().SetStatFileToDone(); }},
        {"the job's totals", [&] { job().UpdateStatistiks(); }},
        {"the statistics window", [&] { stat().LoadStatBuffer(VB_TRUE, "M:\\STAT\\044P.sts"); }},
        {"the package named anew",
         [&] {
             job().set_Package("045PLCC");
             job().InitSocketStatisticFile();
         }},
    };
    const std::map<std::string, size_t> sizes{{"044P.sts", SocketStatRecord::kSize},
                                              {"4711.STX", JobStatRecord::kSize}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_job_files();
        job().SetStatFileToRunning();
        // A chip seated, programmed and taken out: counted in memory.
        job().UpdateCounters(0, 1, 1, "Running");
        report(1, 1, 1, {1, 0, 0, 0});
        job().UpdateCounters(1, 1, 1, "Running");
        FileOpLog log(dir.path());
        c.call();
        log.stop();
        size_t written = 0;
        for (const FileOpLog::Op& op : log.ops())
            written += op.kind == FileOpLog::Op::rename && sizes.count(std::filesystem::path(op.to).filename().string())
                           ? 1
                           : 0;
        EXPECT_GE(written, 1u) << "nothing written";
        size_t torn = 0;
        std::string first;
        for (const FileOpLog::State& s : log.states()) {
            for (const auto& [path, bytes] : log.files_of(s)) {
                const auto size = sizes.find(std::filesystem::path(path).filename().string());
                if (size == sizes.end() || bytes.size() == size->second) continue;
                if (torn++ == 0) first = path + " holds " + std::to_string(bytes.size()) + " bytes, " + s.what;
            }
        }
        EXPECT_EQ(torn, 0u) << first;
    }
}

TEST_F(StatisticTest, AJobFileWrittenElsewhereIsReadOnceAndAgainWhereARunStarts) {
    job().set_Package("044PLCC");
    job().InitSocketStatisticFile();
    new_status_file();
    job().UpdateCounters(1, 1, 1, "Running");
    const uint64_t before = bytes_read();
    for (int i = 0; i < 10; ++i) job().UpdateCounters(1, 1, 1, "Running");
    EXPECT_LT(bytes_read() - before, JobStatRecord::kSize) << "the job status file was read again";

    std::string bytes = get(kStatFile);
    for (size_t i = 0; i < 4; ++i) bytes[32 + i] = static_cast<char>(uint32_t{500} >> (8 * i));
    put(kStatFile, bytes);
    const auto p = native(kStatFile);
    std::filesystem::last_write_time(p, std::filesystem::last_write_time(p) + std::chrono::seconds(1));
    job().SetStatFileToRunning();
    job().UpdateCounters(1, 1, 1, "Running");
    EXPECT_EQ(job().PassDevices(1), 500);
}

TEST_F(StatisticTest, OtherMakesWriteNoStatistics) {
    job().set_Package("044PLCC");
    job().InitSocketStatisticFile();
    new_status_file();
    std::string socket_before = get("M:\\STAT\\044P.sts"), job_before = get(kStatFile);
    m().settings.ProgrammerManufactury = "pexo";
    job().UpdateCounters(1, 1, 1, "Running");
    EXPECT_EQ(job().SetStatFileToRunning(), 0);
    EXPECT_EQ(job().SetStatFileToStopped(), 0);
    EXPECT_EQ(job().SetStatFileToDone(), 0);
    EXPECT_EQ(job().SetStatFileToStorno(), 0);
    EXPECT_EQ(get("M:\\STAT\\044P.sts"), socket_before);
    EXPECT_EQ(get(kStatFile), job_before);
}

TEST_F(StatisticTest, StateWordsOverAJobsLife) {
    put("M:\\JOB\\4711.ini", "[Job]\r\nStatus1=older\r\n");
    job().set_Package("044PLCC");
    new_status_file();
    // ActJobINI comes from a job load; the status lines go there.
    put("M:\\JOB\\4711.job", "123456\r\n");
    put("M:\\JOB\\4711.ini", "[Job]\r\nStatus1=older\r\nPackage=044PLCC\r\n");
    job().LoadJob("M:\\JOB\\4711.job");
    ASSERT_EQ(job().STATFILE(), "M:\\STAT\\4711.STX");

    EXPECT_EQ(job().SetStatFileToRunning(), -1);
    std::string b = get(kStatFile);
    EXPECT_EQ(b.substr(0, 16), std::string("Running\0"
                                           "123456\0 ",
                                           16));
    EXPECT_EQ(i32_at(b, 20), kStartSeconds);
    EXPECT_EQ(i32_at(b, 24), kStartSeconds);
    EXPECT_EQ(m().MWzAdds.read_ini_value("Job", "Status", "", 80, "M:\\JOB\\4711.ini"), "Running Jan.5, 2026  08:00");

    clock.advance(60000);
    EXPECT_EQ(job().SetStatFileToRunning(), -1);
    b = get(kStatFile);
    EXPECT_EQ(i32_at(b, 20), kStartSeconds);  // the first start stays
    EXPECT_EQ(i32_at(b, 24), kStartSeconds + 60);

    EXPECT_EQ(job().SetStatFileToStopped(), -1);
    EXPECT_EQ(get(kStatFile).substr(0, 8), std::string("Stopped\0", 8));

    m().lot.chips_done = 0;
    EXPECT_EQ(job().SetStatFileToDone(), -1);
    EXPECT_EQ(get(kStatFile).substr(0, 8), std::string("Done\0   ", 8));
    EXPECT_NE(get("M:\\JOB\\4711.ini").find("Status1=older"), std::string::npos);  // no history line at 0

    // Stopping a job that is done changes nothing.
    std::string done = get(kStatFile);
    clock.advance(5000);
    EXPECT_EQ(job().SetStatFileToStopped(), -1);
    EXPECT_EQ(get(kStatFile), done);
}

TEST_F(StatisticTest, ClosingAJobAddsAHistoryLineAndShiftsTheOlderOnes) {
    put("M:\\JOB\\4711.job", "123456\r\n");
    put("M:\\JOB\\4711.ini", "[Job]\r\nStatus1=one\r\nStatus2=two\r\nStatus3=three\r\nStatus4=four\r\nStatus=run\r\n");
    job().LoadJob("M:\\JOB\\4711.job");
    m().lot.chips_done = 12;
    EXPECT_EQ(job().SetStatFileToStorno(), -1);
    EXPECT_EQ(get(kStatFile).substr(0, 8), std::string("Storno\0 ", 8));
    auto value = [&](const char* key) { return m().MWzAdds.read_ini_value("Job", key, "?", 80, "M:\\JOB\\4711.ini"); };
    EXPECT_EQ(value("Status1").rfind("Storno (12)", 0), 0u) << value("Status1");
    EXPECT_EQ(value("Status2"), "one");
    EXPECT_EQ(value("Status3"), "two");
    EXPECT_EQ(value("Status4"), "three");
    EXPECT_EQ(value("Status"), "");

    // A verify-only job ends "tested", its history line still says how it ended.
    job().set_VerifyOnly(VB_TRUE);
    EXPECT_EQ(job().SetStatFileToDone(), -1);
    EXPECT_EQ(get(kStatFile).substr(0, 8), std::string("tested\0 ", 8));
    EXPECT_EQ(value("Status1").rfind("Done (12)", 0), 0u);
}

TEST_F(StatisticTest, DamagedOrMissingStatusFilesNeverStopTheCounting) {
    install_event_log(dir.path());
    new_status_file();
    // Cut: the counts in memory go on and the whole record is written back (the cut file is told
    // and kept aside).
    op.expect("is cut short", 1);
    put(kStatFile, "Running\0abc");
    report(1, 1, 1, {1, 0, 0, 0});
    EXPECT_EQ(get(kStatFile).size(), 1276u);
    EXPECT_EQ(job().PassDevices(1), 1);
    // Missing: the same.
    std::filesystem::remove(native(kStatFile));
    report(1, 1, 1, {1, 0, 0, 0});
    EXPECT_EQ(job().PassDevices(1), 2);
    EXPECT_EQ(i32_at(get(kStatFile), 32), 2);
    // No directory: nothing written, counts still advance.
    stat().set_STATFILE("M:\\NOWHERE\\4711.STX");
    report(1, 1, 1, {1, 0, 0, 0});
    EXPECT_EQ(job().PassDevices(1), 3);
    EXPECT_FALSE(exists("M:\\NOWHERE"));
    EXPECT_EQ(job().SetStatFileToStopped(), 0);
    EXPECT_EQ(job().SetStatFileToDone(), 0);
    EXPECT_EQ(job().UpdateStatistiks(), 0);
}

// A record file that is there but cannot be read: before, a whole lot's counts went nowhere and
// nobody was told. It is told once, to the operator and the event log, however many chips count.
TEST_F(StatisticTest, ARecordFileThatCannotBeReadIsToldOnce) {
    install_event_log(dir.path());
    const struct {
        const char* what;
        const char* file;
        const char* name;
    } cases[] = {
        {"socket counter file", "M:\\STAT\\044P.sts", "044P.sts"},
        {"job status file", kStatFile, "4711.STX"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_job_files();
        std::filesystem::remove(native(c.file));
        std::filesystem::create_directory(native(c.file));
        const auto rows_before = event_log_rows(dir.path()).size();
        op.shown.clear();

        op.expect("The " + std::string(c.what) + " " + native(c.file).string() +
                      " cannot be read (it is a directory): what the job counts is not written to it",
                  1);
        for (int chip = 0; chip < 5; ++chip) {
            report(1, 1, 1, {1, 0, 0, 0});
            job().UpdateCounters(1, 1, 1, "Running");
            stat().files_for_journal();
            stat().write_changed_files();
        }
        EXPECT_EQ(op.shown.size(), 1u);
        const auto rows = event_log_rows(dir.path());
        ASSERT_EQ(rows.size(), rows_before + 1);
        EXPECT_EQ(rows.back(), std::make_pair(std::string(c.what) + " not readable, counts not written: " + c.name,
                                              std::string("Error")));
        EXPECT_TRUE(std::filesystem::is_directory(native(c.file)));
    }
}

// A record file that was read but then cannot be replaced (a full disk) is told by name once while
// every chip tries it again, and its counts are kept: the first write that succeeds carries every
// count. So are the counts a restart brings back from the journal, and a job status file named
// anew while its last counts cannot reach it is told too. Before, none of this was told, and the
// journal's counts that the file could not take were dropped: it counted on from what it held.
TEST_F(StatisticTest, ARecordFileThatCannotBeWrittenIsToldOnceAndTakesEveryCountOnceItCan) {
    install_event_log(dir.path());
    const auto chip = [&] {
        report(1, 1, 1, {1, 0, 0, 0});
        job().UpdateCounters(1, 1, 1, "Running");
        stat().write_changed_files();
    };
    const auto counted = [](const std::string& bytes) {
        int64_t sum = 0;
        for (const auto& [offset, value] : counters(bytes, 28, bytes.size() - 3)) sum += value;
        return sum;
    };
    const auto held = [&](const std::string& name) {
        for (const journal::FileCopy& copy : stat().files_for_journal())
            if (copy.path == name) return copy;
        return journal::FileCopy{};
    };
    const struct {
        const char* file;
        const char* name;
        const char* told;
    } files[] = {
        {"M:\\STAT\\044P.sts", "044P.sts", "Socket counter file not written, "},
        {kStatFile, "4711.STX", "Job status file not written, "},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        const std::string path = printable_bytes(native(f.file).string());
        const std::string why = ": " + path + ": " + file_error(ENOSPC, native(f.file)).description;
        claim_diag(f.told);

        // At the deliveries.
        fresh_job_files();
        chip();
        const int64_t one = counted(JobTest::get(f.file));
        ASSERT_GT(one, 0);
        diags.clear();
        {
            ReplaceFails full(native(f.file));
            for (int i = 0; i < 5; ++i) {
                chip();
                stat().save_counters();
            }
        }
        EXPECT_EQ(diags,
                  std::vector<std::string>{f.told + std::string("its counts are kept for its next write") + why});
        EXPECT_EQ(counted(JobTest::get(f.file)), one) << "the file keeps what it held";
        chip();
        EXPECT_EQ(counted(JobTest::get(f.file)), 7 * one) << "every count once it can be written";

        // At a restart, the journal's copy of two chips over the file's one.
        fresh_job_files();
        chip();
        const std::string on_disk = JobTest::get(f.file);
        chip();
        const journal::FileCopy copy = held(f.name);
        ASSERT_EQ(counted(copy.bytes), 2 * one);
        restart();
        configure(4, true);
        job().set_Package("044PLCC");
        job().InitSocketStatisticFile();
        new_status_file();
        put(f.file, on_disk);
        diags.clear();
        {
            ReplaceFails full(native(f.file));
            stat().restore_file(copy);
            chip();
        }
        EXPECT_EQ(diags,
                  std::vector<std::string>{f.told + std::string("the lot's counts are kept for its next write") + why});
        chip();
        EXPECT_EQ(counted(JobTest::get(f.file)), 4 * one) << "the journal's counts and the chips since";
    }

    // A job status file named anew while its last counts cannot reach it.
    fresh_job_files();
    chip();
    diags.clear();
    {
        ReplaceFails full(native(kStatFile));
        report(1, 1, 1, {1, 0, 0, 0});
        stat().set_STATFILE("M:\\STAT\\4712.STX");
    }
    EXPECT_EQ(diags, std::vector<std::string>{"Job status file not written, the counts since its last write are not "
                                              "in it: " +
                                              printable_bytes(native(kStatFile).string()) + ": " +
                                              file_error(ENOSPC, native(kStatFile)).description});
}

// A record file cut short (a job status file of 700 bytes, as a damaged disk leaves it) cannot be
// taken as the job's counts: it is told, to the operator and in the event log, kept aside with its
// bytes as "<name>.damaged", and the counting goes on in a whole file. Before, nothing was told and
// the next run wrote its counts over what was left of it.
TEST_F(StatisticTest, ARecordFileCutShortIsToldAndKeptAside) {
    install_event_log(dir.path());
    const struct {
        const char* what;
        const char* file;
        size_t size;
        std::function<void()> read;
    } cases[] = {
        {"job status file", kStatFile, JobStatRecord::kSize, [&] { job().SetStatFileToRunning(); }},
        {"job status file", kStatFile, JobStatRecord::kSize,
         [&] {
             report(1, 1, 1, {1, 0, 0, 0});
         }},
        {"socket counter file", "M:\\STAT\\044P.sts", SocketStatRecord::kSize,
         [&] { job().UpdateCounters(0, 1, 1, "Running"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_job_files();
        std::string cut = read_file(native(c.file));
        ASSERT_EQ(cut.size(), c.size);
        cut.resize(700, '\x05');
        write_file(native(c.file), cut);
        const auto rows_before = event_log_rows(dir.path()).size();
        op.shown.clear();
        op.expect("The " + std::string(c.what) + " " + native(c.file).string() + " is cut short (700 of " +
                      std::to_string(c.size) + " bytes)",
                  1);
        c.read();
        stat().write_changed_files();
        EXPECT_EQ(op.shown.size(), 1u);
        const std::string aside = native(c.file).filename().string() + ".damaged";
        EXPECT_TRUE(read_file(native(c.file).parent_path() / aside) == cut) << "kept aside";
        EXPECT_EQ(read_file(native(c.file)).size(), c.size) << "counted on in a whole file";
        const auto rows = event_log_rows(dir.path());
        ASSERT_EQ(rows.size(), rows_before + 1);
        EXPECT_EQ(rows.back(),
                  std::make_pair(std::string(c.what) + " cut short, set aside: " + aside, std::string("Error")));
    }
}

TEST_F(StatisticTest, WindowBuffersReadWriteAndKeepTheirContentOnFailure) {
    job().set_Package("044PLCC");
    job().InitSocketStatisticFile();
    job().UpdateCounters(1, 12, 4, "Running");
    ASSERT_EQ(stat().LoadStatBuffer(VB_TRUE, "M:\\STAT\\044P.sts"), 0);
    EXPECT_EQ(stat().StatPASS(VB_TRUE, 4, 12), 1);

    stat().set_StatD_L_CHANGE(4, 12, 46027);
    stat().set_StatCOUNT(1, 1, 0x01020304);
    stat().set_StatCONTINUITY(VB_FALSE, 1, 1, 9);  // the job buffer is never set
    stat().set_StatVERIFY(VB_TRUE, 5, 1, 9);       // nor a socket outside 1..4
    EXPECT_EQ(stat().StatCONTINUITY(VB_FALSE, 1, 1), 0);
    EXPECT_EQ(stat().StatVERIFY(VB_TRUE, 5, 1), 0);
    ASSERT_EQ(stat().SaveStatBuffer(" M:\\STAT\\044P.sts "), 0);
    std::string b = get("M:\\STAT\\044P.sts");
    EXPECT_EQ(b.substr(1874, 8), std::string("\0\0\0\0\x60\x79\xe6\x40", 8));  // 46027.0, socket 4 slot 12
    EXPECT_EQ(b.substr(14, 4), "\x04\x03\x02\x01");
    EXPECT_EQ(i32_at(b, 1514), 1);

    put("M:\\STAT\\cut.sts", "short");
    EXPECT_EQ(stat().LoadStatBuffer(VB_TRUE, "M:\\STAT\\cut.sts"), -2);
    EXPECT_EQ(stat().LoadStatBuffer(VB_TRUE, "M:\\STAT\\none.sts"), -2);
    EXPECT_EQ(stat().StatD_L_CHANGE(4, 12), 46027);
    EXPECT_EQ(stat().SaveStatBuffer("M:\\NOWHERE\\x.sts"), -2);
}

// --- period totals ---

TEST(PeriodNames, EndingsForGivenDates) {
    struct Case {
        DateTime date;
        std::array<std::string, 4> endings;
    };
    const Case cases[] = {
        {{2026, 12, 13}, {"347", "W50", "L26", "_26"}}, {{2026, 1, 1}, {"001", "W01", "A26", "_26"}},
        {{2026, 1, 4}, {"004", "W01", "A26", "_26"}},  // Sunday: still the first week
        {{2026, 1, 5}, {"005", "W02", "A26", "_26"}},  // first Monday starts week 2
        {{2024, 12, 31}, {"366", "W53", "L24", "_24"}}, {{2023, 1, 2}, {"002", "W02", "A23", "_23"}},
        {{2000, 2, 29}, {"060", "W10", "B00", "_00"}},
    };
    for (const Case& c : cases) EXPECT_EQ(jobs::period_endings(c.date), c.endings) << c.date.year << "-" << c.date.day;
}

class PeriodTest : public StatisticTest {
protected:
    // A job status file of the device code with the given counters set.
    void job_file(const std::string& code, std::initializer_list<std::pair<int, int32_t>> counters) {
        JobStatRecord r = JobStatRecord::fresh(code);
        r.set_state("Done");
        r.set_reject_count(5);
        for (auto [i, v] : counters) r.set_counter_at(i, v);
        put(kStatFile, std::string(r.bytes.begin(), r.bytes.end()));
        stat().set_STATFILE(kStatFile);
    }
    std::string period(const std::string& name) { return get("M:\\STAT\\" + name); }
};

TEST_F(PeriodTest, AClosedJobAddsIntoFourPeriodFilesOnceAndItsStatusFileGoes) {
    clock.set_date({2026, 12, 13, 10, 0, 0});
    job_file("123456", {{0, 3}, {311, 7}});
    ASSERT_EQ(job().UpdateStatistiks(), -1);
    EXPECT_FALSE(exists(kStatFile));
    for (const char* name : {"123456.347", "123456.W50", "123456.L26", "123456._26"}) {
        std::string b = period(name);
        ASSERT_EQ(b.size(), 1276u) << name;
        EXPECT_EQ(b.substr(0, 28), std::string(28, '\0'));
        EXPECT_EQ(i32_at(b, 28), 3);
        EXPECT_EQ(i32_at(b, 1272), 7);
    }
    // Once gone, the job is not added again.
    EXPECT_EQ(job().UpdateStatistiks(), 0);
    EXPECT_EQ(i32_at(period("123456.347"), 28), 3);

    // A second job of the code on the same day adds up; another day of the week has its own day file.
    job_file("123456", {{0, 4}});
    ASSERT_EQ(job().UpdateStatistiks(), -1);
    clock.set_date({2026, 12, 12, 10, 0, 0});
    job_file("123456", {{0, 10}});
    ASSERT_EQ(job().UpdateStatistiks(), -1);
    EXPECT_EQ(i32_at(period("123456.347"), 28), 7);
    EXPECT_EQ(i32_at(period("123456.346"), 28), 10);
    EXPECT_EQ(i32_at(period("123456.W50"), 28), 17);
    EXPECT_EQ(i32_at(period("123456._26"), 28), 17);
}

TEST_F(PeriodTest, DeviceCodeGivesTheNamePartUpToItsZeroByteAndAtMostSix) {
    clock.set_date({2026, 1, 1, 10, 0, 0});
    job_file("12345", {{1, 1}});
    ASSERT_EQ(job().UpdateStatistiks(), -1);
    EXPECT_TRUE(exists("M:\\STAT\\12345.001"));
    job_file("12345678", {{1, 1}});
    ASSERT_EQ(job().UpdateStatistiks(), -1);
    EXPECT_TRUE(exists("M:\\STAT\\123456.001"));
}

TEST_F(PeriodTest, ASumBeyondTheRangeLeavesThatFileAndTheOthersStillGrow) {
    install_event_log(dir.path());
    // The file that cannot take the job is told.
    op.expect("The period totals " + native("M:\\STAT\\123456.347").string() + " cannot take the end-of-job totals", 1);
    clock.set_date({2026, 12, 13, 10, 0, 0});
    JobStatRecord full{};
    full.set_counter_at(5, INT32_MAX);
    put("M:\\STAT\\123456.347", std::string(full.bytes.begin(), full.bytes.end()));
    job_file("123456", {{5, 1}, {6, 2}});
    ASSERT_EQ(job().UpdateStatistiks(), -1);
    EXPECT_EQ(i32_at(period("123456.347"), 48), INT32_MAX);
    EXPECT_EQ(i32_at(period("123456.347"), 52), 0);
    EXPECT_EQ(i32_at(period("123456.W50"), 48), 1);
    EXPECT_EQ(i32_at(period("123456.W50"), 52), 2);
}

TEST_F(PeriodTest, AStatusFileThatCannotBeTakenIsNeverAddedTwice) {
    clock.set_date({2026, 12, 13, 10, 0, 0});
    job_file("123456", {{0, 3}});
    // A directory in the way makes the file impossible to move aside (as a locked file would).
    put(std::string(kStatFile) + ".closing\\blocker", "x");
    EXPECT_EQ(job().UpdateStatistiks(), 0);
    EXPECT_EQ(job().UpdateStatistiks(), 0);
    EXPECT_FALSE(exists("M:\\STAT\\123456.347"));
    EXPECT_TRUE(exists(kStatFile));
    std::filesystem::remove_all(native(std::string(kStatFile) + ".closing"));
    ASSERT_EQ(job().UpdateStatistiks(), -1);
    EXPECT_EQ(i32_at(period("123456.347"), 28), 3);
}

TEST_F(PeriodTest, CutStatusFilesAndBadDeviceCodesAddNothing) {
    install_event_log(dir.path());  // the faults met here go to the event log
    claim_diag("is not a plain name");
    clock.set_date({2026, 12, 13, 10, 0, 0});
    put(kStatFile, "Done");
    stat().set_STATFILE(kStatFile);
    op.expect("is cut short", 1);
    EXPECT_EQ(job().UpdateStatistiks(), 0);
    job_file("..", {{0, 1}});
    EXPECT_EQ(job().UpdateStatistiks(), 0);
    EXPECT_TRUE(exists(kStatFile));
    // The job's file, and the cut one kept aside beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(native("M:\\STAT")), {}), 2);
    EXPECT_TRUE(exists(std::string(kStatFile) + ".damaged"));

    // A cut period file keeps what it holds.
    job_file("123456", {{0, 1}});
    put("M:\\STAT\\123456.347", std::string("\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\x05", 29));
    ASSERT_EQ(job().UpdateStatistiks(), -1);
    EXPECT_EQ(i32_at(period("123456.347"), 28), 6);
}

}  // namespace

namespace {

TEST_F(PeriodTest, AnUpdateCutShortIsFinishedAtStartUpWithEachPeriodHoldingTheJobOnce) {
    clock.set_date({2026, 12, 13, 10, 0, 0});
    const std::string closing = std::string(kStatFile) + ".closing";
    auto take_aside = [&](int32_t count) {
        job_file("123456", {{0, count}});
        ASSERT_TRUE(std::filesystem::exists(native(kStatFile)));
        std::filesystem::rename(native(kStatFile), native(closing));
    };

    // Cut right after the record was taken aside, on the day before: its periods are that day's.
    take_aside(3);
    put(closing + ".progress", "346 W50 L26 _26\r\n0 0000000000000000\r\n");
    restart();
    configure(4, true);
    job().ReadActJobFile();
    EXPECT_FALSE(exists(closing));
    EXPECT_FALSE(exists(closing + ".progress"));
    EXPECT_EQ(i32_at(period("123456.346"), 28), 3);
    EXPECT_FALSE(exists("M:\\STAT\\123456.347"));
    for (const char* name : {"123456.W50", "123456.L26", "123456._26"}) EXPECT_EQ(i32_at(period(name), 28), 3) << name;

    // Without a progress record the periods are today's.
    take_aside(4);
    stat().finish_interrupted_updates();
    EXPECT_EQ(i32_at(period("123456.347"), 28), 4);
    EXPECT_EQ(i32_at(period("123456._26"), 28), 7);

    // A record left aside is finished before the next close of that job, never overwritten by it.
    take_aside(5);
    job_file("123456", {{0, 6}});
    ASSERT_EQ(job().UpdateStatistiks(), -1);
    EXPECT_EQ(i32_at(period("123456._26"), 28), 18);
    EXPECT_EQ(i32_at(period("123456.W50"), 28), 18);

    // A progress record whose job record is gone: the update had finished.
    put(closing + ".progress", "347 W50 L26 _26\r\n3 0123456789abcdef\r\n");
    stat().finish_interrupted_updates();
    EXPECT_FALSE(exists(closing + ".progress"));
    EXPECT_EQ(i32_at(period("123456._26"), 28), 18);
    for (const auto& e : std::filesystem::directory_iterator(native("M:\\STAT"))) {
        const std::string name = e.path().filename().string();
        EXPECT_FALSE(name.starts_with(".") || name.ends_with(".closing") || name.ends_with(".progress")) << name;
    }
}

// An end-of-job record taken aside that can never be added (a device code that is no plain
// name, a record cut short): before, it stayed without a word and every later close of the job
// added nothing.
TEST_F(PeriodTest, AnEndOfJobRecordThatCanNeverBeAddedIsToldOnceAndSetAside) {
    install_event_log(dir.path());
    clock.set_date({2026, 12, 13, 10, 0, 0});
    const std::string closing = std::string(kStatFile) + ".closing", progress = closing + ".progress";
    job_file("..", {{0, 3}});
    const std::string dotted = get(kStatFile);
    std::filesystem::rename(native(kStatFile), native(closing));
    put(progress, "347 W50 L26 _26\r\n0 0000000000000000\r\n");

    op.expect(
        "cannot be added to the period totals (its device code is no plain name). They are kept as "
        "4711.STX.damaged.",
        1);
    stat().finish_interrupted_updates();
    ASSERT_EQ(op.shown.size(), 1u);
    EXPECT_NE(op.shown[0].text.find(native(closing).string()), std::string::npos) << op.shown[0].text;
    EXPECT_FALSE(exists(closing));
    EXPECT_FALSE(exists(progress));
    EXPECT_EQ(get("M:\\STAT\\4711.STX.damaged"), dotted);
    stat().finish_interrupted_updates();  // told once: it is not found again
    EXPECT_EQ(op.shown.size(), 1u);
    EXPECT_EQ(event_log_rows(dir.path()).back(),
              std::make_pair(std::string("End-of-job totals set aside: 4711.STX.damaged"), std::string("Error")));

    // The next close of the job is added.
    job_file("123456", {{0, 6}});
    ASSERT_EQ(job().UpdateStatistiks(), -1);
    for (const char* name : {"123456.347", "123456.W50", "123456.L26", "123456._26"})
        EXPECT_EQ(i32_at(period(name), 28), 6) << name;

    // A record cut short, found by the close of its job, goes beside the first under a name of
    // its own, and the close goes on.
    put(closing, dotted.substr(0, 100));
    job_file("123456", {{0, 1}});
    op.expect("(it holds 100 of 1276 bytes). They are kept as 4711.STX.damaged2.", 1);
    ASSERT_EQ(job().UpdateStatistiks(), -1);
    EXPECT_EQ(get("M:\\STAT\\4711.STX.damaged2"), dotted.substr(0, 100));
    EXPECT_EQ(get("M:\\STAT\\4711.STX.damaged"), dotted);
    EXPECT_EQ(i32_at(period("123456.347"), 28), 7);
    for (const auto& e : std::filesystem::directory_iterator(native("M:\\STAT")))
        EXPECT_FALSE(e.path().filename().string().ends_with(".closing")) << e.path();
}

TEST_F(StatisticTest, AStatusFileTooLargeIsNeitherReadNorReplaced) {
    install_event_log(dir.path());  // the faults met here go to the event log
    new_status_file();
    std::string big = get(kStatFile);
    big.resize(share::kReadLimit + 1, 'x');
    put(kStatFile, big);
    claim_diag("4711.STX is too large (over 64 KiB) and is not read");
    report(1, 1, 1, {1, 0, 0, 0});
    EXPECT_EQ(stat().SetStatFileToStopped(), 0);
    EXPECT_EQ(stat().LoadStatBuffer(VB_FALSE, kStatFile), -2);
    EXPECT_EQ(get(kStatFile), big);
}

TEST_F(PeriodTest, AnEndOfJobRecordTooLargeLeavesEverythingForALaterStart) {
    install_event_log(dir.path());  // the faults met here go to the event log
    clock.set_date({2026, 12, 13, 10, 0, 0});
    const std::string closing = std::string(kStatFile) + ".closing", progress = closing + ".progress";
    const char* const periods[] = {"123456.347", "123456.W50", "123456.L26", "123456._26"};
    claim_diag("is too large (over 64 KiB) and is not read");
    const auto set_aside = [&] {
        for (const auto& e : std::filesystem::directory_iterator(native("M:\\STAT"))) std::filesystem::remove(e.path());
        job_file("123456", {{0, 3}});
        std::filesystem::rename(native(kStatFile), native(closing));
        put(progress, "347 W50 L26 _26\r\n0 0000000000000000\r\n");
    };

    // The job record or its progress record too large: nothing is added and nothing goes.
    for (const std::string& spoilt : {closing, progress}) {
        SCOPED_TRACE(spoilt);
        set_aside();
        put(spoilt, get(spoilt) + std::string(share::kReadLimit, 'x'));
        const std::string job_record = get(closing), progress_record = get(progress);
        stat().finish_interrupted_updates();
        EXPECT_EQ(get(closing), job_record);
        EXPECT_EQ(get(progress), progress_record);
        for (const char* name : periods) EXPECT_FALSE(exists(std::string("M:\\STAT\\") + name)) << name;
    }

    // A period total too large stops the update there; once it is mended, the next start
    // finishes it with every period holding the job once.
    set_aside();
    const std::string big(share::kReadLimit + 1, 'x');
    put("M:\\STAT\\123456.L26", big);
    stat().finish_interrupted_updates();
    EXPECT_TRUE(exists(closing));
    EXPECT_EQ(period("123456.L26"), big);
    std::filesystem::remove(native("M:\\STAT\\123456.L26"));
    stat().finish_interrupted_updates();
    EXPECT_FALSE(exists(closing));
    EXPECT_FALSE(exists(progress));
    for (const char* name : periods) EXPECT_EQ(i32_at(period(name), 28), 3) << name;
}

}  // namespace

namespace {

// Every state a power loss may leave during the close of a job, restarted as the program starts:
// each period file holds the job once or, while its status file still stands to be added, not
// at all; once the close returned, all four hold it once. Before, the end-of-job record could
// come back without its progress record and be added again.
TEST_F(PeriodTest, APowerLossDuringTheCloseOfAJobNeverAddsItTwice) {
    clock.set_date({2026, 12, 13, 10, 0, 0});
    JobStatRecord before{};
    before.set_counter_at(0, 40);
    for (const char* name : {"123456.347", "123456.W50", "123456.L26", "123456._26"})
        put(std::string("M:\\STAT\\") + name, std::string(before.bytes.begin(), before.bytes.end()));
    job_file("123456", {{0, 3}});

    FileOpLog log(dir.path());
    ASSERT_EQ(job().UpdateStatistiks(), -1);
    log.stop();
    const size_t returned = log.ops().size();
    const std::vector<FileOpLog::State> states = log.states();
    ASSERT_GT(states.size(), 10u);
    for (const FileOpLog::State& s : states) {
        SCOPED_TRACE(s.what);
        log.lay_out(s, dir.path());
        restart();
        configure(4, true);
        job().ReadActJobFile();
        const bool to_add = exists(kStatFile);
        EXPECT_FALSE(to_add && s.point == returned) << "the job's status file came back";
        for (const char* name : {"123456.347", "123456.W50", "123456.L26", "123456._26"}) {
            const std::string b = period(name);
            ASSERT_EQ(b.size(), JobStatRecord::kSize) << name;
            EXPECT_EQ(i32_at(b, 28), to_add ? 40 : 43) << name;
        }
        for (const auto& e : std::filesystem::directory_iterator(native("M:\\STAT"))) {
            const std::string name = e.path().filename().string();
            EXPECT_FALSE(name.ends_with(".closing") || name.ends_with(".progress")) << name;
        }
        if (HasFailure()) return;
    }
}

}  // namespace

namespace {

namespace fs = std::filesystem;

// A period total that cannot take the job now, because of what stands in its place or because it
// cannot be replaced: the end-of-job record is kept, the operator and the event log are told once
// by name what is wrong, and a later start adds the job into every period once, the periods that
// took it already included. Before, that period was skipped, the job record removed, and the
// period never counted the job, untold.
TEST_F(PeriodTest, APeriodTotalThatCannotTakeTheJobNowKeepsItForALaterStart) {
    install_event_log(dir.path());
    clock.set_date({2026, 12, 13, 10, 0, 0});
    const char* const periods[] = {"123456.347", "123456.W50", "123456.L26", "123456._26"};
    const fs::path week = native("M:\\STAT\\123456.W50");
    const std::string closing = std::string(kStatFile) + ".closing";
    struct Case {
        std::string what;
        std::function<bool()> make;  // false: not made here
        std::string why;             // what the operator is told of the week's total
        bool replace_fails = false;
    };
    std::vector<Case> cases;
    const std::map<NotAFile, std::string> it_is{{NotAFile::pipe, "it is a pipe"},
                                                {NotAFile::directory, "it is a directory"},
                                                {NotAFile::socket, "it is a socket"},
                                                {NotAFile::device, "it is a device"},
                                                {NotAFile::device_link, "it is a device"}};
    for (const NotAFile kind : every_kind_of_not_a_file())
        cases.push_back({name_of(kind), [&week, kind] { return make_not_a_file(kind, week); },
                         "cannot be read (" + it_is.at(kind) + ")"});
    cases.push_back(
        {"a total that cannot be replaced (a full disk)", [] { return true; }, "could not be written", true});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        configure(4, true);
        for (const char* name : periods) fs::remove_all(native(std::string("M:\\STAT\\") + name));
        if (!c.make()) continue;
        job_file("123456", {{0, 3}});
        op.shown.clear();
        op.expect("The end-of-job totals " + printable_bytes(native(closing).string()) +
                      " are not added to the period totals yet: the period totals " + printable_bytes(week.string()) +
                      " " + c.why + ". They are kept and added at a later close or start.",
                  1);
        const size_t rows = event_log_rows(dir.path()).size();
        {
            std::optional<ReplaceFails> full;
            if (c.replace_fails) full.emplace(week);
            EXPECT_EQ(job().UpdateStatistiks(), 0);
            // Met again at the next start: told once.
            stat().finish_interrupted_updates();
        }
        EXPECT_EQ(op.shown.size(), 1u);
        const auto logged = event_log_rows(dir.path());
        ASSERT_EQ(logged.size(), rows + 1);
        EXPECT_EQ(logged.back(),
                  std::make_pair(std::string("End-of-job totals kept for later: 123456.W50"), std::string("Error")));
        EXPECT_TRUE(exists(closing)) << "the job record is kept";
        EXPECT_EQ(i32_at(period("123456.347"), 28), 3);
        EXPECT_FALSE(exists("M:\\STAT\\123456.L26"));

        // Mended, the next start adds the job where it is not yet, once.
        fs::remove_all(week);
        stat().finish_interrupted_updates();
        EXPECT_FALSE(exists(closing));
        for (const char* name : periods) EXPECT_EQ(i32_at(period(name), 28), 3) << name;
    }
}

// Two jobs of a device kept for later by the same period total, each told: once it is mended,
// every period holds each job once. The first job's progress names the week as not yet taken, so
// the day's total, which the second job changed meanwhile, is never given the first job again.
TEST_F(PeriodTest, JobsKeptForLaterAreEachAddedOnceWhateverClosedMeanwhile) {
    install_event_log(dir.path());
    clock.set_date({2026, 12, 13, 10, 0, 0});
    const fs::path week = native("M:\\STAT\\123456.W50");
    ASSERT_TRUE(make_not_a_file(NotAFile::pipe, week));
    for (const char* file : {"M:\\STAT\\4711.STX", "M:\\STAT\\4712.STX"}) {
        SCOPED_TRACE(file);
        JobStatRecord r = JobStatRecord::fresh("123456");
        r.set_state("Done");
        r.set_counter_at(0, std::string(file).ends_with("1.STX") ? 3 : 40);
        put(file, std::string(r.bytes.begin(), r.bytes.end()));
        stat().set_STATFILE(file);
        op.expect("The end-of-job totals " + printable_bytes(native(std::string(file) + ".closing").string()) +
                      " are not added to the period totals yet",
                  1);
        EXPECT_EQ(job().UpdateStatistiks(), 0);
    }
    EXPECT_EQ(i32_at(period("123456.347"), 28), 43);
    fs::remove(week);
    stat().finish_interrupted_updates();
    for (const char* name : {"123456.347", "123456.W50", "123456.L26", "123456._26"})
        EXPECT_EQ(i32_at(period(name), 28), 43) << name;
    EXPECT_FALSE(exists("M:\\STAT\\4711.STX.closing"));
    EXPECT_FALSE(exists("M:\\STAT\\4712.STX.closing"));
}

}  // namespace
