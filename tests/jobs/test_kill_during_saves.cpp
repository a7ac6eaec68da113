// Saves in a child process that is killed at random moments: after each kill and a restart
// every file is whole, the period totals agree and no temporary file is left over.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>

#include "JobTestSupport.h"
#include "core/ImageReader.h"
#include "core/ImageWriter.h"
#include "core/PackageFile.h"
#include "platform/AtomicFile.h"

namespace {

namespace fs = std::filesystem;

constexpr int kStampRecord = 100;
constexpr int kKills = 20;
constexpr const char* kPackage = "KILL";

class KillTest : public JobTest {
protected:
    KillTest() {
        clock.set_date({2026, 12, 13, 10, 0, 0});
        put("M:\\JOB\\K1.job", "612345\r\n");
        put("M:\\JOB\\K1.ini", "[Job]\r\nPackage=044PLCC\r\nAmount=100\r\n");
        job().LoadJob("M:\\JOB\\K1.job");
        fs::create_directories(dir / "package");
        fs::create_directories(dir / "lot");
    }

    fs::path stat_dir() { return native("M:\\STAT"); }

    // The lowest number of a job status file J<n>.STX still there; 0 when there is none.
    int lowest_job() {
        int lowest = 0;
        for (const auto& e : fs::directory_iterator(stat_dir())) {
            const std::string name = e.path().filename().string();
            if (!name.starts_with("J") || !name.ends_with(".STX")) continue;
            const int n = std::stoi(name.substr(1, name.size() - 5));
            if (lowest == 0 || n < lowest) lowest = n;
        }
        return lowest;
    }

    void write_job_status(Machine& mm, int n) {
        JobStatRecord r = JobStatRecord::fresh("123456");
        r.set_state("Done");
        r.set_counter_at(0, 1);
        r.set_counter_at(100, n);
        ASSERT_TRUE(share::write_atomic(share::native(mm, "M:\\STAT\\J" + std::to_string(n) + ".STX"),
                                        std::string(r.bytes.begin(), r.bytes.end())));
    }

    // One round of saves with stamp k; job n is closed after job n + 1 was opened, so a job
    // status file is always there to tell how many jobs were closed.
    void save_round(Machine& mm, int k, int n) {
        CStdJob& jb = *mm.CStdJob;
        mm.PackageTable.set(kStampRecord, k);
        write_file_atomically(mm.program_dir / "package" / kPackage, package_file::format(mm.PackageTable));

        ImageWriter image;
        image.text("044PLCC");
        for (int i = 0; i < 5; ++i) image.number(k);
        write_file_atomically(mm.program_dir / "machstat.img", image.bytes());

        jb.set_TmpPackage("P" + std::to_string(k));
        jb.set_TmpToDo(k);
        jb.set_LastDone(k);
        jb.set_LastFail(k);
        jb.SaveLotInfo();
        jb.SaveSettings();
        jb.SaveImage();
        jb.AddStatus("S" + std::to_string(k));

        write_job_status(mm, n + 1);
        jb.Statistic.set_STATFILE("M:\\STAT\\J" + std::to_string(n) + ".STX");
        jb.UpdateStatistiks();
    }

    // The round after the last one whose status line was written: the history stays a row.
    static int next_stamp(Machine& mm) {
        const std::string last = mm.MWzAdds.read_ini_value("Job", "Status1", "", 80, "M:\\JOB\\K1.ini");
        return last.empty() ? 1 : std::stoi(last.substr(1)) + 1;
    }

    // Starts as the program does and goes on saving until it is killed.
    [[noreturn]] void child() {
        VirtualClock c({2026, 12, 13, 10, 0, 0});
        Pump p(c);
        ScriptedOperator o;
        Machine mm(MachineEnv{c, p, o, dir.path()});
        mm.diag = [](const std::string&) {};
        mm.settings = m().settings;
        mm.new_job();
        mm.CStdJob->ReadActJobFile();
        int k = next_stamp(mm);
        int n = lowest_job();
        if (n == 0) {
            n = 1;
            write_job_status(mm, 1);
        }
        // Whole before the test can see it: the test kills at a moment after it finds it.
        write_file_whole(dir / "saving", "");
        for (;; ++k, ++n) save_round(mm, k, n);
    }

    std::string lot(const char* section, const char* key) {
        return m().MWzAdds.read_ini_value(section, key, "?", 64, dir.path().string() + "\\lot\\K1.Lot");
    }
    std::string status(int i) {
        return m().MWzAdds.read_ini_value("Job", "Status" + (i ? std::to_string(i) : std::string()), "?", 80,
                                          "M:\\JOB\\K1.ini");
    }

    // Every file as the kill left it, after the restart finished what was cut short.
    void check_whole(int16_t last_record) {
        PackageTable table;
        const package_file::ParseResult parsed = package_file::parse(read_file(dir / "package" / kPackage), table);
        EXPECT_FALSE(parsed.error);
        EXPECT_EQ(parsed.last_record, last_record);
        const int32_t stamp = table[kStampRecord];

        // The image and its lot copy: the package and five equal counters, nothing cut.
        for (const fs::path& p : {dir / "machstat.img", native(dir.path().string() + "\\lot\\K1.Img")}) {
            if (!fs::exists(p)) continue;  // killed before its first save
            ImageReader reader(read_file(p));
            std::string package;
            EXPECT_TRUE(reader.text(package)) << p;
            EXPECT_EQ(package, "044PLCC") << p;
            int32_t first = 0, v = 0;
            EXPECT_TRUE(reader.number(first)) << p;
            for (int i = 1; i < 5; ++i) EXPECT_TRUE(reader.number(v) && v == first) << p;
            EXPECT_TRUE(reader.at_end()) << p;
        }

        // The four lot counters belong together, and so do the lot settings.
        const std::string done = lot("LotInfo", "LastDone");
        if (done != "?") {
            EXPECT_EQ(lot("LotInfo", "ChipsToDo"), done);
            EXPECT_EQ(lot("LotInfo", "LastFail"), done);
            EXPECT_EQ(lot("LotInfo", "Package"), "P" + done);
            // The lot and the package were saved in the same round or one apart.
            EXPECT_LE(std::abs(std::stoi(done) - stamp), 1);
        }
        EXPECT_EQ(lot("Settings", "R032") == "?", lot("Settings", "useTapeout") == "?");

        // The status history moved on by whole steps.
        if (status(1) != "?") {
            EXPECT_EQ(status(0), "");
            const int last = std::stoi(status(1).substr(1));
            for (int i = 2; i <= 4 && last - i + 1 >= 1; ++i)
                EXPECT_EQ(status(i), "S" + std::to_string(last - i + 1)) << i;
        }

        // Each period holds every closed job once: the jobs before the lowest one still open.
        const int closed = lowest_job() - 1;
        std::vector<std::string> totals;
        for (const char* name : {"123456.347", "123456.W50", "123456.L26", "123456._26"})
            totals.push_back(read_file(stat_dir() / name));
        for (const std::string& t : totals) {
            EXPECT_EQ(t, totals[0]);
            if (closed > 0) {
                EXPECT_EQ(t.size(), JobStatRecord::kSize);
            }
        }
        if (totals[0].size() == JobStatRecord::kSize) {
            EXPECT_EQ(i32_at(totals[0], 28), closed);
        } else {
            EXPECT_EQ(closed, 0);
        }
    }

    void check_no_leftovers() {
        for (const fs::path& d : {dir.path(), dir / "lot", dir / "package", native("M:\\JOB"), stat_dir()})
            for (const auto& e : fs::directory_iterator(d)) {
                const std::string name = e.path().filename().string();
                EXPECT_FALSE(name.starts_with(".")) << d / name;
                EXPECT_FALSE(name.ends_with(".closing") || name.ends_with(".progress")) << d / name;
            }
    }
};

TEST_F(KillTest, KillsAtRandomMomentsLeaveWholeFilesAgreeingTotalsAndNoTemporaries) {
    PackageTable table;
    const int16_t last_record = package_file::parse(package_file::format(table), table).last_record;

    std::mt19937 random(20261214);
    std::uniform_int_distribution<int> delay_us(500, 50000);
    int kills = 0;
    for (int round = 0; round < kKills; ++round) {
        SCOPED_TRACE(round);
        fs::remove(dir / "saving");
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) child();
        // The kill comes at a random moment of the saves, after the start-up.
        for (int i = 0; i < 1000 && !fs::exists(dir / "saving"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        kills += WIFSIGNALED(status) ? 1 : 0;

        // The restart finishes an end-of-job update that was cut short.
        restart();
        configure(4, true);
        job().ReadActJobFile();
        if (!fs::exists(dir / "package" / kPackage)) continue;  // killed before its first save
        check_whole(last_record);
        // The first saves after the restart take away what the kill left half written.
        int n = lowest_job();
        if (n == 0) {
            n = 1;
            write_job_status(m(), 1);
        }
        save_round(m(), next_stamp(m()), n);
        check_no_leftovers();
        check_whole(last_record);
        if (HasFailure()) break;
    }
    EXPECT_EQ(kills, kKills);
}

}  // namespace
