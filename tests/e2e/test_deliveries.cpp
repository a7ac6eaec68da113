// Every delivery reaches the journal beside the image before it counts as done, however it
// happens, and the journal names the job's files by their own names.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "DeliveryChecks.h"
#include "PowerLoss.h"
#include "core/PackageRecords.h"
#include "platform/JournalFile.h"
#include "platform/ProfileFile.h"
#include "stations/CStandAlloneSystem.h"

namespace {

namespace fs = std::filesystem;
using namespace delivery_checks;

// Stop with chips in the sockets, Clear, and a crash before anything else is saved: the restart
// finds the chips Clear delivered counted and on the fail tray, and their sockets empty.
TEST(DeliveriesTest, ACrashRightAfterClearKnowsEveryChipClearDelivered) {
    WholeLot lot(short_lot());
    lot.m().programmers.random.seed(11);
    run_until_stop(lot, 40000);
    ASSERT_FALSE(lot.lot_ended());
    ASSERT_GT(deck_of(lot.m()).in_sockets, 0) << "chips in the sockets at the Stop";
    lot.op.expect("Clear only when you have Problems", 1);
    lot.m().Frunning.Clear_Click();
    const LotCounters after_clear = lot.m().lot;
    ASSERT_EQ(deck_of(lot.m()).in_sockets, 0);

    lot.restart();
    const LotCounters& r = lot.m().lot;
    EXPECT_EQ(r.chips_done, after_clear.chips_done);
    EXPECT_EQ(r.chips_failed, after_clear.chips_failed);
    EXPECT_EQ(deck_of(lot.m()).in_sockets, 0) << "sockets that hold chips already delivered";
    // Clear counts a PASS chip it puts on the fail tray as done.
    EXPECT_EQ(lot.delivered(true) + lot.delivered(false), r.chips_done + r.chips_failed);
    EXPECT_EQ(removed_chips(counter_file(lot.m())), r.chips_done + r.chips_failed);
}

// A passed chip that the marker shuttle hands to the tape output unit is delivered there: a crash
// right after it finds it counted. The directory is taken as a kill leaves it at the first such
// delivery, while the lot runs on to a Stop, whose wind-up finishes the shuttle's cycle.
TEST(DeliveriesTest, ACrashRightAfterAChipReachesTheTapeOutputKnowsIt) {
    LotOptions o = short_lot();
    o.configure = [](Machine& m) {
        m.settings.marker_system_code = 99;
        m.settings.TapeOutputInstalled = VB_TRUE;
        m.PackageTable.set(rec::marking_on, 0);
        m.tape_output_unit = std::make_unique<CStandAlloneSystem>(m);
        m.tape_output_unit->UnitUsed = VB_TRUE;
        m.CStdJob->set_UseTapeout(VB_TRUE);
    };
    WholeLot lot(o);
    lot.m().programmers.random.seed(7);
    lot.m().package_files.write_package_file(lot.m().CStdJob->Package());
    TempDir kept;
    const std::optional<LotCounters> k = lot.run_until_copied(kept.path(), [&] { return lot.m().lot.chips_done > 0; });
    const int32_t kept_done = k ? k->chips_done : -1, kept_failed = k ? k->chips_failed : -1;
    ASSERT_EQ(kept_done, 1) << "a chip on the tape";
    EXPECT_EQ(lot.m().run.shuttle_cycle_state, 0) << "the wind-up finishes the shuttle's cycle";

    lot.restart([&] {
        for (const fs::directory_entry& e : fs::directory_iterator(lot.dir.path())) fs::remove_all(e.path());
        fs::copy(kept.path(), lot.dir.path(), fs::copy_options::recursive);
    });
    EXPECT_EQ(lot.m().lot.chips_done, kept_done);
    EXPECT_EQ(lot.m().lot.chips_failed, kept_failed);
    EXPECT_EQ(lot.m().shuttle_cups_area->Getstatus(2), EMPTY) << "the chip on the tape is still on the shuttle";
}

// The journal names the counter file by the job's own name: a program directory that is moved,
// or restored from a copy, brings its counters back where it now stands, and never writes to the
// place it came from.
TEST(JournalNamesTest, AMovedProgramDirectoryRestoresItsCountersWhereItNowStands) {
    WholeLot first(short_lot());
    first.m().programmers.random.seed(3);
    run_until_stop(first, 40000);
    const std::string counters = counter_file(first.m());
    ASSERT_GT(removed_chips(counters), 0);
    const fs::path first_counters = share::native(first.m(), first.m().CStdJob->Statistic.socket_file());
    const fs::path in_directory = first_counters.lexically_relative(first.dir.path());
    ASSERT_FALSE(in_directory.empty());

    WholeLot moved(short_lot());
    moved.restart([&] {
        for (const fs::directory_entry& e : fs::directory_iterator(moved.dir.path())) fs::remove_all(e.path());
        fs::copy(first.dir.path(), moved.dir.path(), fs::copy_options::recursive);
        // The copy's counter file as a power loss may leave it; the first place's as it now is.
        write_file(moved.dir.path() / in_directory, "");
        write_file(first_counters, "first place");
    });
    EXPECT_TRUE(counter_file(moved.m()) == counters)
        << "the copy's counter file holds " << counter_file(moved.m()).size() << " bytes";
    EXPECT_EQ(read_file(first_counters), "first place");
    EXPECT_EQ(moved.m().lot.chips_done, first.m().lot.chips_done);
}

// The image saved now, the job's counter file (its own name, its path and its bytes) and other
// counters that a journal record can carry in its place.
struct SavedCounters {
    std::string image, own;
    fs::path counters;
    std::string original, noted_bytes;
};
SavedCounters saved_counters(WholeLot& lot) {
    Machine& m = lot.m();
    m.Morvel.save_machine_image();
    SavedCounters c;
    c.image = read_file(lot.dir / "machstat.img");
    c.own = m.CStdJob->Statistic.counter_file_name();
    c.counters = share::native(m, m.CStdJob->Statistic.socket_file());
    c.original = read_file(c.counters);
    SocketStatRecord noted{};
    noted.add(1, ResultClass::Pass, 1, 7);
    c.noted_bytes.assign(noted.bytes.begin(), noted.bytes.end());
    return c;
}

// A record that names anything but the job's own counter file is refused and told as damaged
// input is, and the journal is used up to it; no file is written where such a record points.
// Older records named the file by its path: one that ends in the job's own name is taken as it.
TEST(JournalNamesTest, ARecordThatNamesAnotherFileIsRefusedAndTold) {
    WholeLot lot(short_lot());
    const SavedCounters saved = saved_counters(lot);
    const std::string &image = saved.image, &own = saved.own, &original = saved.original;
    const std::string& noted_bytes = saved.noted_bytes;
    const fs::path& counters = saved.counters;
    ASSERT_EQ(original.size(), SocketStatRecord::kSize);
    TempDir elsewhere;
    write_file(elsewhere / own, "elsewhere");
    const std::string image_name = std::to_string(journal::checksum(image)) + " " + std::to_string(image.size());
    const auto state = [&](const std::string& name) { return "F" + journal::with_files({{name, noted_bytes}}, image); };
    const auto old_naming = [&](const fs::path& p) {
        return "N" + journal::with_file({p.string(), noted_bytes}, image_name);
    };
    const auto old_state = [&](const std::string& p) { return "C" + journal::with_file({p, noted_bytes}, image); };

    struct Case {
        const char* what;
        std::string payload;
        bool restored, told;
    };
    const std::vector<Case> cases{
        {"the job's own name", state(own), true, false},
        {"another counter file's name", state("Z" + own), false, true},
        {"a name that leads up", state("../" + own), false, true},
        {"a path", state((elsewhere / own).string()), false, true},
        {"a name in a directory", state("STAT/" + own), false, true},
        {"an older record's path elsewhere, ending in the own name", old_naming(elsewhere / own), true, false},
        {"an older record's path to another file", old_state((elsewhere / "evil.txt").string()), false, true},
        {"an older record's relative path", old_state(own), false, true},
        {"an older record's path that leads up", old_state((elsewhere / ".." / own).string()), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(lot.dir / "machstat.jnl", journal::frame(c.payload));
        write_file(counters, original);
        const size_t prompts = lot.op.shown.size();
        lot.restart();
        const std::string now = read_file(counters);
        EXPECT_TRUE(now == (c.restored ? noted_bytes : original)) << (now == noted_bytes ? "restored"
                                                                      : now == original  ? "left as it was"
                                                                                         : "changed otherwise");
        EXPECT_EQ(read_file(elsewhere / own), "elsewhere");
        EXPECT_FALSE(fs::exists(elsewhere / "evil.txt"));
        ASSERT_EQ(lot.op.shown.size(), prompts + (c.told ? 1 : 0));
        if (c.told) {
            EXPECT_EQ(lot.op.shown.back().caption, "Machine Image File: machstat.jnl");
            EXPECT_NE(lot.op.shown.back().text.find("machstat.jnl"), std::string::npos);
            // Told once: the refused record is not read again.
            lot.restart();
            EXPECT_EQ(lot.op.shown.size(), prompts + 1);
        }
    }
}

// A counter file that the journal brings back is never written through a symbolic link, whether
// the restore writes it or a later save point does: the link is replaced by the file, and the
// file it named keeps its bytes.
TEST(JournalNamesTest, ACounterFileRestoredWhereALinkStandsReplacesTheLink) {
    WholeLot lot(short_lot());
    lot.m().package_files.write_package_file(lot.m().CStdJob->Package());
    const SavedCounters saved = saved_counters(lot);
    const std::string &image = saved.image, &own = saved.own, &original = saved.original;
    const std::string& noted_bytes = saved.noted_bytes;
    const fs::path& counters = saved.counters;
    ASSERT_EQ(original.size(), SocketStatRecord::kSize);
    // The link names a file that holds other counters, or the journal's own.
    for (const std::string& target : {original, noted_bytes}) {
        SCOPED_TRACE(target == original ? "other counters" : "the journal's counters");
        TempDir elsewhere;
        lot.restart([&] {
            write_file(lot.dir / "machstat.img", image);
            write_file(lot.dir / "machstat.jnl",
                       journal::frame("F" + journal::with_files({{own, noted_bytes}}, image)));
            write_file(elsewhere / "target", target);
            fs::remove(counters);
            fs::create_symlink(elsewhere / "target", counters);
        });
        lot.m().Morvel.save_machine_image();
        EXPECT_TRUE(read_file(elsewhere / "target") == target) << "written through the link";
        EXPECT_FALSE(fs::is_symlink(counters));
        EXPECT_TRUE(read_file(counters) == noted_bytes);
    }
    EXPECT_TRUE(lot.op.shown.empty());
}

// A package whose name has a dot where the counter file's letter stands ("44.txt") gives the
// counter file "044..sts": the journal names it and brings it back as any other, without a word
// at any start. Before, every record was refused as naming a foreign file, and the journal
// emptied at every restart.
TEST(JournalNamesTest, ACounterFileWithTwoDotsInItsNameIsRestoredUntold) {
    for (const auto& [package, name] :
         {std::pair<std::string, std::string>{"44.txt", "044..sts"}, {"100.txt", "100..sts"}}) {
        SCOPED_TRACE(package);
        LotOptions o = short_lot();
        o.configure = [&package = package](Machine& m) {
            // The active job names the package, so that a restart reads it again.
            const fs::path act = share::native(m, m.CStdJob->ACTJOBTXT());
            std::string text = read_file(act);
            const std::string old_package = m.CStdJob->Package();
            ASSERT_NE(text.find("\r\n" + old_package + "\r\n"), std::string::npos);
            text.replace(text.find("\r\n" + old_package + "\r\n") + 2, old_package.size(), package);
            write_file(act, text);
            m.CStdJob->set_Package(package);
            m.package_files.write_package_file(package);
            m.CStdJob->InitSocketStatisticFile();
        };
        WholeLot lot(o);
        lot.m().programmers.random.seed(3);
        ASSERT_EQ(lot.m().CStdJob->Statistic.counter_file_name(), name);
        run_until_stop(lot, 40000);
        const std::string counters = counter_file(lot.m());
        ASSERT_GT(removed_chips(counters), 0);
        const fs::path path = share::native(lot.m(), lot.m().CStdJob->Statistic.socket_file());
        const int32_t done = lot.m().lot.chips_done;
        const size_t prompts = lot.op.shown.size();
        for (int start = 0; start < 2; ++start) {
            // The counter file as a power loss may leave it.
            lot.restart([&] { write_file(path, ""); });
            EXPECT_EQ(lot.m().CStdJob->Statistic.counter_file_name(), name);
            EXPECT_TRUE(read_file(path) == counters) << "the counter file holds " << read_file(path).size() << " bytes";
            EXPECT_EQ(lot.m().lot.chips_done, done);
        }
        for (size_t i = prompts; i < lot.op.shown.size(); ++i) ADD_FAILURE() << lot.op.shown[i].text;
    }
}

// The lot counters an image holds: chips done and failed.
std::pair<int32_t, int32_t> image_counts(const std::string& image) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < image.size() && lines.size() < 4;) {
        const size_t end = image.find("\r\n", at);
        lines.push_back(image.substr(at, end - at));
        at = end == std::string::npos ? image.size() : end + 2;
    }
    if (lines.size() < 4) return {-1, -1};
    return {std::stoi(lines[2]), std::stoi(lines[3])};
}

// A restart after a crash with another job of the same package loaded (the start window's Load
// Task before Start) leaves the crashed job's journal as it is and tells whose it is; the crashed
// job, loaded again, finds every delivery the journal holds. Before, the other job's start
// refused every record as naming foreign files, cut them away and told the journal damaged.
TEST(JournalOwnerTest, ARestartUnderAnotherJobKeepsTheJournalForTheJobItBelongsTo) {
    WholeLot lot(short_lot());
    lot.m().programmers.random.seed(5);
    const std::string own_job = "M:\\JOB\\DEMO4711.job", other_job = "M:\\JOB\\OTHER.job";
    other_job_beside(lot.m());
    const std::string counter_name = lot.m().CStdJob->Statistic.counter_file_name();

    // The directory as a kill leaves it once deliveries stand in the journal that the image on
    // the disk does not hold.
    TempDir kept;
    const std::optional<LotCounters> k = lot.run_until_copied(kept.path(), [&] {
        const LotCounters& r = lot.m().lot;
        return r.chips_done + r.chips_failed >= 3 &&
               image_counts(read_file(lot.dir / "machstat.img")) != std::pair{r.chips_done, r.chips_failed};
    });
    const int32_t kept_done = k ? k->chips_done : -1, kept_failed = k ? k->chips_failed : -1;
    ASSERT_GE(kept_done, 0) << "no delivery beyond the image";
    const std::string journal = read_file(kept / "machstat.jnl");
    const auto [image_done, image_failed] = image_counts(read_file(kept / "machstat.img"));
    ASSERT_LT(image_done + image_failed, kept_done + kept_failed);

    // The other job: the image alone, the journal as it was, and whose it is told.
    size_t prompts = lot.op.shown.size();
    lot.restart(
        [&] {
            for (const fs::directory_entry& e : fs::directory_iterator(lot.dir.path())) fs::remove_all(e.path());
            fs::copy(kept.path(), lot.dir.path(), fs::copy_options::recursive);
        },
        [&](Machine& m) {
            m.CStdJob->LoadJob(other_job);
            ASSERT_EQ(m.CStdJob->OrderNumber(), "OTHER");
        });
    EXPECT_EQ(lot.delivered(true) + lot.delivered(false), image_done + image_failed);
    EXPECT_TRUE(read_file(lot.dir / "machstat.jnl") == journal) << "the journal changed";
    ASSERT_EQ(lot.op.shown.size(), prompts + 1);
    const std::string told = lot.op.shown.back().text;
    EXPECT_NE(told.find("DEMO4711"), std::string::npos) << told;
    EXPECT_EQ(told.find(counter_name), std::string::npos) << told;

    // The crashed job again: every delivery the journal holds.
    prompts = lot.op.shown.size();
    lot.restart(nullptr, [&](Machine& m) {
        m.CStdJob->LoadJob(own_job);
        m.CStdJob->set_NewJob(VB_FALSE);
    });
    EXPECT_EQ(lot.op.shown.size(), prompts);
    EXPECT_EQ(lot.m().lot.chips_done, kept_done);
    EXPECT_EQ(lot.m().lot.chips_failed, kept_failed);
    EXPECT_EQ(lot.delivered(true) + lot.delivered(false), kept_done + kept_failed);
}

// A job never takes counts from a state another job wrote. Job A killed with deliveries only in
// the journal; job B of the same package loaded and run (its lot start saves the image and starts
// the journal again); A loaded again and its lot continued: A comes back with its own counts,
// which B's first write kept in A's lot. Before, B's lot start dropped A's records and A came
// back with B's counts, untold.
TEST(JournalOwnerTest, AnotherJobsLotNeverGivesTheCrashedJobItsCounts) {
    WholeLot lot(short_lot());
    lot.m().programmers.random.seed(5);
    other_job_beside(lot.m());

    // Job A killed once deliveries stand in the journal that the image on the disk does not hold.
    TempDir kept;
    const std::optional<LotCounters> k = lot.run_until_copied(kept.path(), [&] {
        const LotCounters& r = lot.m().lot;
        return r.chips_done + r.chips_failed >= 3 &&
               image_counts(read_file(lot.dir / "machstat.img")) != std::pair{r.chips_done, r.chips_failed};
    });
    ASSERT_TRUE(k) << "no delivery beyond the image";
    const auto lay_out = [&](const fs::path& from) {
        return [&, from] {
            for (const fs::directory_entry& e : fs::directory_iterator(lot.dir.path())) fs::remove_all(e.path());
            fs::copy(from, lot.dir.path(), fs::copy_options::recursive);
        };
    };

    // Job B: a new lot of its own, stopped after a few chips.
    lot.restart(lay_out(kept.path()), [](Machine& m) { m.CStdJob->LoadJob("M:\\JOB\\OTHER.job"); });
    ASSERT_EQ(lot.m().CStdJob->OrderNumber(), "OTHER");
    TempDir other;
    const std::optional<LotCounters> b = lot.run_until_copied(other.path(), [&] {
        const LotCounters& r = lot.m().lot;
        return r.chips_done + r.chips_failed >= 5 &&
               (r.chips_done != k->chips_done || r.chips_failed != k->chips_failed);
    });
    ASSERT_TRUE(b) << "job B delivered nothing";

    // Job A again, its lot continued.
    lot.restart(lay_out(other.path()), [](Machine& m) {
        m.CStdJob->LoadJob("M:\\JOB\\DEMO4711.job");
        m.CStdJob->set_NewJob(VB_FALSE);
    });
    lot.op.expect("NO, continue last Lot.", 2);
    NullCanvas picture;
    EXPECT_EQ(lot.m().Mrunning.lot_start.lot_start_trays(picture), 2);
    EXPECT_EQ(lot.m().lot.chips_done, k->chips_done) << "job B had " << b->chips_done;
    EXPECT_EQ(lot.m().lot.chips_failed, k->chips_failed) << "job B had " << b->chips_failed;

    // A's first write keeps B's newer state in B's lot in turn: B continued has its own counts.
    lot.m().Morvel.save_machine_image();
    lot.restart(nullptr, [](Machine& m) {
        m.CStdJob->LoadJob("M:\\JOB\\OTHER.job");
        m.CStdJob->set_NewJob(VB_FALSE);
    });
    lot.op.expect("NO, continue last Lot.", 2);
    EXPECT_EQ(lot.m().Mrunning.lot_start.lot_start_trays(picture), 2);
    EXPECT_EQ(lot.m().lot.chips_done, b->chips_done);
    EXPECT_EQ(lot.m().lot.chips_failed, b->chips_failed);
}

// Another job's state kept in its lot, where that lot's file cannot take the counts (it would
// grow past what its reader takes): the lot file is left as it was and told by name with why.
// Before, only "could not be kept in its lot" was logged, with neither the file nor why.
TEST(JournalOwnerTest, AnotherJobsLotFileThatCannotTakeItsCountsIsToldByName) {
    WholeLot lot(short_lot());
    lot.m().programmers.random.seed(5);
    other_job_beside(lot.m());
    TempDir kept;
    ASSERT_TRUE(lot.run_until_copied(kept.path(), [&] {
        const LotCounters& r = lot.m().lot;
        return r.chips_done + r.chips_failed >= 3 &&
               image_counts(read_file(lot.dir / "machstat.img")) != std::pair{r.chips_done, r.chips_failed};
    })) << "no delivery beyond the image";
    // A's lot file at its reader's bound, without the counts: any key more would take it past.
    const fs::path lot_file = kept.path() / "lot" / "DEMO4711.Lot";
    std::string full = "[LotInfo]\r\n[Padding]\r\n";
    full += "Fill=" + std::string(profile::kFileLimit - full.size() - 7, 'x') + "\r\n";
    ASSERT_EQ(full.size(), profile::kFileLimit);
    fs::create_directories(lot_file.parent_path());
    write_file(lot_file, full);

    // Job B's first write keeps A's newest state in A's lot.
    lot.restart(
        [&] {
            for (const fs::directory_entry& e : fs::directory_iterator(lot.dir.path())) fs::remove_all(e.path());
            fs::copy(kept.path(), lot.dir.path(), fs::copy_options::recursive);
        },
        [](Machine& m) { m.CStdJob->LoadJob("M:\\JOB\\OTHER.job"); });
    lot.m().Morvel.save_machine_image();
    const fs::path there = lot.dir / "lot" / "DEMO4711.Lot";
    EXPECT_TRUE(read_file(there) == full) << "the lot file changed";
    const auto told = std::find_if(lot.diags.begin(), lot.diags.end(), [](const std::string& d) {
        return d.starts_with("Lot file not written, it does not hold [LotInfo] LastDone=");
    });
    ASSERT_NE(told, lot.diags.end()) << "not told";
    EXPECT_NE(told->find(there.string() + ": "), std::string::npos) << *told;
    EXPECT_NE(told->find("too large"), std::string::npos) << *told;
}

}  // namespace

namespace {

using namespace delivery_checks;

// The socket counter file and the job status file are written at most once per delivered chip
// (after the journal noted them) and at the image's saves; before, the counter file was replaced
// at every insertion and every removal.
TEST(StatisticsFilesTest, EachIsWrittenAtMostOncePerDeliveredChip) {
    WholeLot lot(short_lot());
    lot.m().programmers.random.seed(9);
    lot.m().package_files.write_package_file(lot.m().CStdJob->Package());
    const auto relative = [&](const std::string& text) {
        return share::native(lot.m(), text).lexically_relative(lot.dir.path()).string();
    };
    const std::string counters = relative(lot.m().CStdJob->Statistic.socket_file());
    const std::string job_file = relative(lot.m().CStdJob->STATFILE());
    FileOpLog log(lot.dir.path());
    ASSERT_TRUE(lot.run_lot());
    log.stop();
    int counter_writes = 0, job_writes = 0, image_writes = 0;
    for (const FileOpLog::Op& op : log.ops()) {
        if (op.kind != FileOpLog::Op::rename) continue;
        counter_writes += op.to == counters ? 1 : 0;
        job_writes += op.to == job_file ? 1 : 0;
        image_writes += op.to == "machstat.img" ? 1 : 0;
    }
    const int delivered = lot.m().lot.chips_done + lot.m().lot.chips_failed;
    EXPECT_GT(counter_writes, 0);
    EXPECT_LE(counter_writes, delivered + image_writes);
    EXPECT_LE(job_writes, delivered + image_writes);
}

}  // namespace
