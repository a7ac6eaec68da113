/*
 * Checks the job and the tape unit against a copy of the source tree's demo directory, so the
 * shipped sample data itself is under test. The fixture copies the directory, restarts the machine
 * on it, loads drives and settings, and then creates the job. A test that needs the job's ini path
 * restores the active job first, because the path is set by that restore. Results are read back
 * from the job's getters, the share's files and the event log.
 */
#include <filesystem>

#include "EventLogRows.h"
#include "TestMachine.h"
#include "jobs/CStdJob.h"
#include "jobs/ShareFiles.h"
#include "platform/ProfileFile.h"
#include "stations/CStandAlloneSystem.h"

namespace {

namespace fs = std::filesystem;

// The bundled program directory, copied so that the test may change it.
class DemoShareTest : public MachineTest {
protected:
    // The order counts: the files must be in place before the restart, and the drives and ini
    // settings must be read before the job is made, because the job takes its settings when it is
    // created.
    DemoShareTest() {
        fs::copy(source_dir() / "demo", dir.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        restart();
        m().paths.load_drives();
        m().program_start.read_ini_settings();
        m().new_job();
    }
    std::string get(const std::string& text) { return read_file(share::native(m(), text)); }
};

TEST_F(DemoShareTest, TheShippedActiveJobIsRestored) {
    EXPECT_EQ(m().CStdJob->ReadActJobFile(), "DEMO4711");
    CStdJob& job = *m().CStdJob;
    EXPECT_EQ(job.Package(), "044PLCC.txt");
    EXPECT_EQ(job.TotalChipsToDo(), 30);
    EXPECT_EQ(job.PGMRStartCMD(), "PROM -MS:\\DEFAULT.JOB");
    EXPECT_EQ(job.Description(), "Demo order: 30 flash chips AM29F010 in PLCC44");
    EXPECT_EQ(job.SerPgmr(), -1);
    EXPECT_EQ(job.NewJob(), -1);
    EXPECT_TRUE(fs::exists(dir / "share" / "STAT" / "DEMO4711.STX"));
    EXPECT_TRUE(op.unexpected.empty());
}

// One value is no number and the other lies outside 16 bits, so two error rows are due, one for
// each key. Only rows with the unit's prefix and the comment Error count, which keeps other events
// out of the sum.
TEST_F(DemoShareTest, TheTapeUnitTellsAJobValueThatIsNoNumberInTheEventLogAndReadsIt0) {
    ASSERT_EQ(m().CStdJob->ReadActJobFile(), "DEMO4711");
    const fs::path ini = share::native(m(), m().CStdJob->ActJobINI());
    ASSERT_TRUE(profile::write(ini, "TapeOutput", "TapeXDist", "abc"));
    ASSERT_TRUE(profile::write(ini, "TapeOutput", "TapeZDist", "70000"));
    claim_diag("Tape output: ");
    CStandAlloneSystem unit(m());
    unit.loadDataFromJobfile("");
    EXPECT_EQ(unit.XDistance, 0);
    EXPECT_EQ(unit.z_distance(), 0);  // not the 4464 that 16 bits make of it
    int told = 0;
    for (const auto& [event, comment] : event_log_rows(dir.path()))
        if (event.rfind("Tape output: ", 0) == 0 && comment == "Error") ++told;
    EXPECT_EQ(told, 2);
}

// The tape unit reads its distances as whole numbers: what follows the digits is passed over,
// and text without leading digits or outside 16 bits is told and read as 0.
TEST_F(DemoShareTest, TheTapeUnitReadsItsDistancesAsWholeNumbers) {
    ASSERT_EQ(m().CStdJob->ReadActJobFile(), "DEMO4711");
    const fs::path ini = share::native(m(), m().CStdJob->ActJobINI());
    // Leading digits alone decide the value: "1e3" gives 1, and "0x1F" gives 0 without a report,
    // because its 0 is a valid number that ends at the x. 32768 is one past the 16-bit maximum and
    // is reported.
    struct Case {
        const char* text;
        int16_t value;
        bool told;
    } cases[] = {
        {"", 0, true},      {"12", 12, false},       {" 12", 12, false},      {"12abc", 12, false}, {"abc", 0, true},
        {"-3", -3, false},  {"1e3", 1, false},       {"12.9", 12, false},     {"0x1F", 0, false},   {"70000", 0, true},
        {"32768", 0, true}, {"32767", 32767, false}, {"-9999", -9999, false}, {"+7", 7, false},
    };
    claim_diag("Tape output: ");
    int told_before = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("[") + c.text + "]");
        ASSERT_TRUE(profile::write(ini, "TapeOutput", "TapeXDist", c.text));
        // A new unit for each case, so a distance left over from the case before cannot pass for
        // the one just read.
        CStandAlloneSystem unit(m());
        unit.loadDataFromJobfile("");
        EXPECT_EQ(unit.XDistance, c.value);
        int told = 0;
        for (const auto& [event, comment] : event_log_rows(dir.path()))
            if (event.rfind("Tape output: TapeXDist", 0) == 0 && comment == "Error") ++told;
        // The log keeps growing through the loop, so a case is judged by how many rows it added
        // and not by the total.
        EXPECT_EQ(told - told_before, c.told ? 1 : 0);
        told_before = told;
    }
}

TEST_F(DemoShareTest, LoadingTheSampleJobGivesTheShippedHandOffFiles) {
    // The shipped files are remembered and then deleted, so a match after the load proves that the
    // load wrote them. The check for emptiness matters because two empty texts would also compare
    // equal.
    const std::string act = get("M:\\AktJob.txt"), setrev = get("M:\\BATCH\\SETREV.BAT");
    ASSERT_FALSE(act.empty());
    for (const char* f : {"M:\\AktJob.txt", "M:\\BATCH\\SETREV.BAT", "M:\\PROG1\\default.job", "M:\\PROG2\\default.job",
                          "M:\\PROG3\\default.job", "M:\\PROG4\\default.job"})
        fs::remove(share::native(m(), f));
    m().CStdJob->LoadJob("M:\\JOB\\DEMO4711.job");
    EXPECT_EQ(get("M:\\AktJob.txt"), act);
    EXPECT_EQ(get("M:\\BATCH\\SETREV.BAT"), setrev);
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ(get("M:\\PROG" + std::to_string(n) + "\\default.job"), get("M:\\JOB\\DEMO4711.job")) << n;

    // With a serial-number site the serial files go to it.
    m().CStdJob->set_UseSerialNumber(3);
    // The same job again, now with programmer 3 chosen beforehand: its default.job must change
    // from the ordinary job to the .ser file.
    m().CStdJob->LoadJob("M:\\JOB\\DEMO4711.job");
    EXPECT_EQ(get("M:\\PROG3\\default.job"), get("M:\\JOB\\DEMO4711.ser"));
    EXPECT_EQ(get("M:\\PROG3\\serfile.sn"), get("M:\\JOB\\DEMO4711.sn"));
}

}  // namespace
