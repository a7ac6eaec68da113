/*
 * Drives the standard job through loading, hand-off to the programmers, the label pre-run, the
 * restore at start-up and the checksum check, on a share laid out in a temporary directory. A test
 * writes a job as files on mapped drives, calls LoadJob or ReadActJobFile, and then compares the
 * files left behind, the job's values, the operator's messages and the event log. The active-job
 * file joins the two halves: a load writes it once the hand-off has succeeded, and the restore
 * reads it back. Tests therefore call new_job between the two, so that what the job holds
 * afterwards comes from the files.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>

#include "DirWatch.h"
#include "EventLogRows.h"
#include "FileKinds.h"
#include "JobTestSupport.h"
#include "core/RunError.h"
#include "platform/Database.h"
#include "platform/FileCalls.h"
#include "platform/Utf8.h"

namespace {

namespace fs = std::filesystem;

class JobLoadTest : public JobTest {
protected:
    // A job in the job directory: the job file, its ini file and the serial-number files.
    void make_job(const std::string& name, const std::string& device_code, const std::string& ini_body,
                  bool serial_files = true) {
        // The device code is the first line of both the .job and the .ser file. The second lines
        // differ between the files and between jobs, so comparing contents tells which source a
        // programmer was given.
        put("M:\\JOB\\" + name + ".job", device_code + "\r\nbody of " + name + "\r\n");
        put("M:\\JOB\\" + name + ".ini", "[Job]\r\n" + ini_body);
        // Passing false only leaves the two files unwritten. It does not remove ones that an
        // earlier call made for the same name.
        if (serial_files) {
            put("M:\\JOB\\" + name + ".ser", device_code + "\r\nserial job of " + name + "\r\n");
            put("M:\\JOB\\" + name + ".sn", "serial numbers of " + name + "\r\n");
        }
    }
    void make_programmer_dirs(std::initializer_list<const char*> dirs) {
        for (const char* d : dirs) fs::create_directories(native(d));
    }
    // Reads the setting back from winorvel.ini on disk, so a test sees what the load stored there
    // and not just what the job object holds.
    std::string ini_setting(const std::string& key) {
        return m().MWzAdds.read_ini_value("Orvel", key, "?", 128, dir.path().string() + "\\winorvel.ini");
    }
};

TEST_F(JobLoadTest, HandOffFilesInBothLayoutsAndToTheSerialNumberProgrammer) {
    struct Case {
        bool netware;
        int sites;
        const char* batchdest;  // empty: the default M:\PROG
        std::vector<const char*> dirs;
        std::vector<std::pair<const char*, const char*>> expected;  // file -> which source
    };
    const Case cases[] = {
        {true,
         4,
         "",
         {"M:\\PROG1", "M:\\PROG2", "M:\\PROG3", "M:\\PROG4"},
         {{"M:\\PROG1\\default.job", "job"},
          {"M:\\PROG2\\default.job", "ser"},
          {"M:\\PROG2\\serfile.sn", "sn"},
          {"M:\\PROG3\\default.job", "job"},
          {"M:\\PROG4\\default.job", "job"}}},
        {false,
         3,
         "N:\\",
         {"N:\\", "O:\\", "P:\\"},
         {{"N:\\default.job", "job"},
          {"O:\\default.job", "ser"},
          {"O:\\serfile.sn", "sn"},
          {"P:\\default.job", "job"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.netware ? "numbered directories" : "drive letters");
        // Clears all mapped drives, so nothing handed over in the numbered layout is still there
        // for the next one. It has to come before configure, which creates the statistics, batch
        // and programmer directories again.
        fs::remove_all(dir / "drives");
        configure(c.sites, c.netware, *c.batchdest ? std::string("BATCHDEST=") + c.batchdest + "\r\n" : "");
        make_programmer_dirs({});
        for (const char* d : c.dirs) fs::create_directories(native(d));
        make_job("4711", "612345", "SerPgmr=2\r\nAmount=100\r\n");
        job().LoadJob("M:\\JOB\\4711.job");
        const std::map<std::string, std::string> sources{
            {"job", get("M:\\JOB\\4711.job")}, {"ser", get("M:\\JOB\\4711.ser")}, {"sn", get("M:\\JOB\\4711.sn")}};
        for (auto [file, source] : c.expected) EXPECT_EQ(get(file), sources.at(source)) << file;
        EXPECT_EQ(job().UseSerialNumber(), 2);
        // The last line of the active-job file holds the serial-number programmer, which is how
        // the choice survives a restart.
        EXPECT_TRUE(get("M:\\AktJob.txt").ends_with("\r\n2\r\n"));
    }
}

// Serial numbering needs both files, the .ser job and the .sn numbers. If either is missing, the
// chosen programmer gets the ordinary job and UseSerialNumber becomes 0, although the ini file
// still names a programmer.
TEST_F(JobLoadTest, SerialNumberProgrammerFallsBackToTheOrdinaryJob) {
    make_programmer_dirs({"M:\\PROG1", "M:\\PROG2", "M:\\PROG3", "M:\\PROG4"});
    // Without the serial job file.
    make_job("4711", "612345", "SerPgmr=2\r\n", false);
    job().LoadJob("M:\\JOB\\4711.job");
    EXPECT_EQ(get("M:\\PROG2\\default.job"), get("M:\\JOB\\4711.job"));
    EXPECT_FALSE(exists("M:\\PROG2\\serfile.sn"));
    EXPECT_EQ(job().UseSerialNumber(), 0);
    EXPECT_TRUE(get("M:\\AktJob.txt").ends_with("\r\n0\r\n"));

    // Without the serial-number file: the ordinary job overwrites the serial job.
    make_job("4712", "612345", "SerPgmr=3\r\n");
    // Only the numbers go, the .ser file stays, so this case differs from the first, where both
    // were missing.
    fs::remove(native("M:\\JOB\\4712.sn"));
    job().LoadJob("M:\\JOB\\4712.job");
    EXPECT_EQ(get("M:\\PROG3\\default.job"), get("M:\\JOB\\4712.job"));
    EXPECT_EQ(job().UseSerialNumber(), 0);
}

// UseSerialNumber is the programmer in force and SerPgmr the one the ini file asks for. A value
// set beforehand wins, so programmer 4 gets the serial job and programmer 2, named in the ini
// file, is treated like the others.
TEST_F(JobLoadTest, ASerialNumberProgrammerChosenBeforeTheLoadIsKept) {
    make_programmer_dirs({"M:\\PROG1", "M:\\PROG2", "M:\\PROG3", "M:\\PROG4"});
    make_job("4711", "612345", "SerPgmr=2\r\n");
    job().set_UseSerialNumber(4);
    job().LoadJob("M:\\JOB\\4711.job");
    EXPECT_EQ(job().UseSerialNumber(), 4);
    EXPECT_EQ(job().SerPgmr(), 2);
    EXPECT_EQ(get("M:\\PROG4\\default.job"), get("M:\\JOB\\4711.ser"));
    EXPECT_EQ(get("M:\\PROG2\\default.job"), get("M:\\JOB\\4711.job"));
}

// Follows each ini value to where it ends up. Package and checksum lose their surrounding spaces,
// the device name is what follows the underscore (AM29F_040B gives 040B), and the number in
// brackets in Status1 becomes the chips already done, here 250. The path is given as .JOB while
// the file is .job, so the spelling of the extension must not matter.
TEST_F(JobLoadTest, JobValuesActiveJobFileAndSetRev) {
    make_programmer_dirs({"M:\\PROG1", "M:\\BATCH"});
    make_job("ORDER7", "612345",
             "Description=seven\r\nStatus1=Done (250) Jan.5, 2026  08:00\r\nAmount=1000\r\nVisionPRJ=prj7\r\n"
             "Package= 044PLCC \r\nDevice=AM29F_040B\r\nChecksum= 3A4F \r\nAction=NUR VERIFY\r\nPexo_Program=R2\r\n");
    job().LoadJob("M:\\JOB\\ORDER7.JOB");
    EXPECT_EQ(job().OrderNumber(), "ORDER7");
    EXPECT_EQ(job().ActJobName(), "ORDER7");
    EXPECT_EQ(job().ActJobINI(), "M:\\JOB\\ORDER7.ini");
    EXPECT_EQ(job().Description(), "seven");
    EXPECT_EQ(job().TotalChipsToDo(), 1000);
    EXPECT_EQ(m().lot.chips_done, 250);
    EXPECT_EQ(job().VisionPRJ(), "prj7");
    EXPECT_EQ(job().Pexo_DevCode(), "612345");
    EXPECT_EQ(job().Package(), "044PLCC");
    EXPECT_EQ(job().DevName(), "040B");
    EXPECT_EQ(job().CKSM(), "3A4F");
    EXPECT_EQ(job().VerifyOnly(), -1);
    // The ini file has no UseMarker and no SerPgmr, and both then read -1. For the active-job file
    // that means programmer 0.
    EXPECT_EQ(job().UseMarkerSystem(), -1);
    EXPECT_EQ(job().SerPgmr(), -1);
    EXPECT_EQ(job().STATFILE(), "M:\\STAT\\ORDER7.STX");
    EXPECT_TRUE(exists("M:\\STAT\\ORDER7.STX"));
    EXPECT_EQ(get("M:\\BATCH\\SETREV.BAT"), "SET PROMREV=R2\r\n");
    // The nine lines in their fixed order: job path without extension, statistics file, device
    // code, checksum, amount, package, action, device name and serial-number programmer. The
    // restore finds them by position, so a change of order must be made on both sides.
    EXPECT_EQ(
        get("M:\\AktJob.txt"),
        "M:\\JOB\\ORDER7\r\nM:\\STAT\\ORDER7.STX\r\n612345\r\n3A4F\r\n1000\r\n044PLCC\r\nNUR VERIFY\r\n040B\r\n0\r\n");
    EXPECT_EQ(m().core.present_job_label, "ORDER7, NUR VERIFY");
    // An ordinary load leaves the keys of the automatic reload cleared, so the next start does not
    // load an order by itself.
    EXPECT_EQ(ini_setting("AutoAnr"), "");
    EXPECT_EQ(ini_setting("LdLblOnly"), "FALSE");
    EXPECT_EQ(ini_setting("AutoLdJob"), "FALSE");
}

// The device code chooses the variable in SETREV.BAT: 600001 gives PROMREV, while 600000 and an
// empty code give PALREV. Without a revision the text is STD. The action is matched by case, so
// "nur verify" does not set VerifyOnly. The device name is cut at the first underscore only, so
// A_B_C gives B_C.
TEST_F(JobLoadTest, SmallJobValueRules) {
    struct Case {
        const char* device_code;
        const char* ini;
        const char* setrev;
        const char* dev_name;
        vbool verify;
        int32_t done;
    };
    const Case cases[] = {
        {"600001", "Device=PLAIN\r\n", "SET PROMREV=STD\r\n", "PLAIN", 0, 0},
        {"600000", "Action=nur verify\r\n", "SET PALREV=STD\r\n", "", 0, 0},
        {"123456", "Pexo_Program=B\r\nStatus1=Storno (17) x\r\n", "SET PALREV=B\r\n", "", 0, 17},
        {"", "Status1=Running Jan.5\r\nDevice=A_B_C\r\n", "SET PALREV=STD\r\n", "B_C", 0, 0},
    };
    fs::create_directories(native("M:\\BATCH"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device_code);
        // A value no load produces here, so a done count of 0 shows that the load set it and did
        // not just leave it alone.
        m().lot.chips_done = -1;
        make_job("J", c.device_code, c.ini);
        job().LoadJob("M:\\JOB\\J.job");
        EXPECT_EQ(get("M:\\BATCH\\SETREV.BAT"), c.setrev);
        EXPECT_EQ(job().DevName(), c.dev_name);
        EXPECT_EQ(job().VerifyOnly(), c.verify);
        EXPECT_EQ(m().lot.chips_done, c.done);
    }
}

// A job is new when its lot has not begun or is complete. With an amount of 500, a LastDone of 0
// or 500 means new and 499 means that the lot goes on. A missing lot file or a LastDone that is no
// number also counts as new.
TEST_F(JobLoadTest, NewJobFollowsTheLotFilesLastDone) {
    struct Case {
        const char* lot;  // nullptr: no lot file
        vbool new_job;
    };
    const Case cases[] = {
        {nullptr, -1}, {"LastDone=0", -1}, {"LastDone=500", -1}, {"LastDone=499", 0}, {"LastDone=x", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lot ? c.lot : "none");
        fs::remove_all(dir / "lot");
        if (c.lot) write_file(dir / "lot" / "4711.Lot", std::string("[LotInfo]\r\n") + c.lot + "\r\n");
        // Set before every load so that the check at the end of the loop shows a completed load
        // clearing the flag.
        m().settings.system_aborted = VB_TRUE;
        make_job("4711", "612345", "Amount=500\r\n");
        job().LoadJob("M:\\JOB\\4711.job");
        EXPECT_EQ(job().NewJob(), c.new_job);
        EXPECT_EQ(m().settings.system_aborted, 0);
    }
}

// --- hand-off failures ---

class JobHandOffTest : public JobLoadTest {
protected:
    // The hand-off tests look for failures in the event log, so it is installed before any of them
    // runs.
    JobHandOffTest() { install_event_log(dir.path()); }
    // The events of today's log, in order.
    std::vector<std::string> events() {
        // The log file is named by the weekday of the test's clock, so events must be read on the
        // same simulated day they were written. The database is opened again at each call and
        // therefore shows the rows added since the last one.
        std::vector<std::string> out;
        db::Database d(dir / "log" / ("log" + std::to_string(clock.now().weekday()) + ".MDB"));
        for (db::Table t = d.open_table("history"); !t.eof(); t.move_next())
            out.push_back(db::as_text(t.field("event")).value_or(""));
        return out;
    }
    bool logged(const std::string& part) {
        for (const std::string& e : events())
            if (e.find(part) != std::string::npos) return true;
        return false;
    }
};

TEST_F(JobHandOffTest, AFailedHandOffIsReportedAndTheLoadIsNotDone) {
    struct Case {
        const char* name;
        std::function<void()> break_it;
        const char* reported;
    };
    const Case cases[] = {
        {"programmer directory gone", [&] { fs::remove_all(native("M:\\PROG3")); }, "programmer 3 did not get the job"},
        {"serial programmer without a directory", [&] { fs::remove_all(native("M:\\PROG2")); },
         "programmer 2 did not get the job"},
        {"batch directory gone", [&] { fs::remove_all(native("M:\\BATCH")); }, "SETREV.BAT could not be written"},
        {"label text file", [&] { put("M:\\JOB\\4711.ini", "[Job]\r\nUseMarker=1\r\nSerPgmr=2\r\n"); },
         "c:\\lbl.txt could not be written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Creates the directories that the previous case removed.
        configure(4, true);
        fs::remove(native("M:\\AktJob.txt"));
        make_job("4711", "612345", "SerPgmr=2\r\n");
        m().core.present_job_label = "before";
        m().settings.system_aborted = VB_TRUE;
        // Runs after make_job, because the label case replaces the ini file that make_job has just
        // written.
        c.break_it();
        op.expect(c.reported, 1);
        job().LoadJob("M:\\JOB\\4711.job");
        ASSERT_FALSE(op.shown.empty());
        EXPECT_NE(op.shown.back().text.find("4711 is not loaded"), std::string::npos) << op.shown.back().text;
        EXPECT_TRUE(logged(c.reported));
        // Not reported done: the restart would not take it for the loaded job.
        EXPECT_FALSE(exists("M:\\AktJob.txt"));
        EXPECT_EQ(m().core.present_job_label, "before");
        EXPECT_EQ(m().settings.system_aborted, -1);
        // The programmers that could be reached still got it.
        EXPECT_EQ(get("M:\\PROG4\\default.job"), get("M:\\JOB\\4711.job"));
    }
}

// Shows the order inside a load. The job values are set and the programmers have their files
// before the active-job file is written. The job label and the aborted flag come after it, so they
// keep their old values when that write fails.
TEST_F(JobHandOffTest, ActiveJobFileThatCannotBeWrittenEndsTheLoadWithAMessage) {
    configure(4, true, "AKTJOBFILE=M:\\NOWHERE\\AktJob.txt\r\n");
    make_job("4711", "612345", "Amount=5\r\n");
    m().settings.system_aborted = VB_TRUE;
    op.expect("active-job file M:\\NOWHERE\\AktJob.txt could not be written", 1);
    job().LoadJob("M:\\JOB\\4711.job");
    EXPECT_EQ(job().TotalChipsToDo(), 5);
    EXPECT_EQ(get("M:\\PROG1\\default.job"), get("M:\\JOB\\4711.job"));
    EXPECT_EQ(m().core.present_job_label, "");
    EXPECT_EQ(m().settings.system_aborted, -1);
    EXPECT_TRUE(logged("AktJob.txt could not be written"));
}

// The restore takes its values by line position. If a carriage return inside the device name or
// checksum got into the file as a line break, there would be ten lines and the amount would no
// longer be found at index 4, nor the package at index 5. The job is therefore restored as well,
// not just the file counted.
TEST_F(JobLoadTest, ACarriageReturnInTheDeviceOrChecksumNeverShiftsTheActiveJobFile) {
    for (const char* ini : {"Device=AM29F_0\r40B\r\nChecksum=3A4F\r\n", "Device=AM29F_040B\r\nChecksum=3A\r4F\r\n"}) {
        SCOPED_TRACE(ini);
        make_job("4711", "612345", std::string(ini) + "Amount=7\r\nPackage=044PLCC\r\n");
        job().LoadJob("M:\\JOB\\4711.job");
        const auto lines = share::split_lines(get("M:\\AktJob.txt"));
        ASSERT_EQ(lines.size(), 9u);
        EXPECT_EQ(lines[4], "7");
        EXPECT_EQ(lines[5], "044PLCC");
        m().new_job();
        job().ReadActJobFile();
        EXPECT_EQ(job().TotalChipsToDo(), 7);
        EXPECT_EQ(job().Package(), "044PLCC");
    }
}

// The names are checked before the first write, so a refused load leaves no trace on the share.
// The settings file is compared as a whole, because a load that goes through rewrites the reload
// keys in it.
TEST_F(JobLoadTest, NamesThatAreNotPlainAreRefusedBeforeAnythingIsWritten) {
    make_programmer_dirs({"M:\\PROG1", "M:\\BATCH"});
    struct Case {
        const char* ini;
        const char* device_code;
        const char* what;
    };
    // The literals with control characters are split in two because a hex escape in C++ takes
    // every hex digit that follows: "\x01B" would be one character and not two.
    const Case cases[] = {
        {"Package=..\\..\\etc\r\n", "612345", "package name"},
        {"Package=C:PLCC\r\n", "612345", "package name"},
        {"", "61/2345", "device code"},
        {"Pexo_Program=R1 & del *.*\r\n", "612345", "revision text"},
        {"VisionPRJ=..\r\n", "612345", "vision project"},
        {"Package=A\x01"
         "B\r\n",
         "612345", "package name"},
        {"Device=AM29F_\x01"
         "040B\r\n",
         "612345", "device name"},
        {"Checksum=3A\x1b"
         "F\r\n",
         "612345", "checksum"},
        {"Device=AM29F\\040B\r\n", "612345", "device name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        make_job("4711", c.device_code, c.ini);
        const std::string settings_before = read_file(dir / "winorvel.ini");
        op.expect("is not a plain name", 1);
        job().LoadJob("M:\\JOB\\4711.job");
        ASSERT_FALSE(op.shown.empty());
        EXPECT_NE(op.shown.back().text.find(c.what), std::string::npos) << op.shown.back().text;
        EXPECT_FALSE(exists("M:\\PROG1\\default.job"));
        EXPECT_FALSE(exists("M:\\AktJob.txt"));
        EXPECT_FALSE(exists("M:\\BATCH\\SETREV.BAT"));
        EXPECT_FALSE(exists("M:\\STAT\\4711.STX"));
        EXPECT_EQ(read_file(dir / "winorvel.ini"), settings_before);
        EXPECT_EQ(job().OrderNumber(), "");
    }
    // An order number for the automatic reload is checked the same way.
    make_job("4711", "612345", "");
    // The path given to LoadJob is a good one here. The refusal comes from the stored order
    // number, which is checked while the automatic reload is armed.
    job().set_AutoLoadJob(VB_TRUE);
    job().set_AutoAnr("..\\x");
    op.expect("order number", 1);
    job().LoadJob("M:\\JOB\\4711.job");
    EXPECT_FALSE(exists("M:\\AktJob.txt"));
}

// A missing job file ends the load with a message and sets nothing. A file that exists but is
// empty is a job with an empty device code and loads.
TEST_F(JobLoadTest, MissingOrEmptyJobFiles) {
    op.expect("Job file not found", 1);
    job().LoadJob("M:\\JOB\\none.job");
    EXPECT_EQ(job().OrderNumber(), "");
    EXPECT_FALSE(exists("M:\\AktJob.txt"));

    // An empty job file and no ini file still load, with empty values.
    put("M:\\JOB\\empty.job", "");
    job().LoadJob("M:\\JOB\\empty.job");
    EXPECT_EQ(job().OrderNumber(), "empty");
    EXPECT_EQ(job().Pexo_DevCode(), "");
    EXPECT_EQ(job().TotalChipsToDo(), 0);
    EXPECT_EQ(job().UseMarkerSystem(), -1);
    // Values without a source still take up their line: checksum, package and device name are
    // empty lines, the amount is 0 and the action is "Programmierung". That keeps the later lines
    // at their positions.
    EXPECT_EQ(get("M:\\AktJob.txt"),
              "M:\\JOB\\empty\r\nM:\\STAT\\empty.STX\r\n\r\n\r\n0\r\n\r\nProgrammierung\r\n\r\n0\r\n");
}

// A job ini file that is there but holds no section [Job] (random bytes) or cannot be read whole:
// before, the job loaded and its lot ran on the defaults without a word. What was not read is
// told, to the operator and in the event log, at the load and at the restore, and the job goes
// on with the defaults, as with no ini file at all.
TEST_F(JobLoadTest, AJobIniFileThatIsNotReadIsToldWithWhatTakesItsDefaults) {
    install_event_log(dir.path());
    std::string random;
    // The formula gives the same bytes on every run, between 1 and 251, so no zero byte is among
    // them.
    for (int i = 0; i < 3000; ++i) random += static_cast<char>((i * 7919 + 13) % 251 + 1);
    std::replace(random.begin(), random.end(), '[', '{');  // no line can be a section's
    const struct {
        const char* what;
        std::function<void()> make;
        std::string why;
    } cases[] = {
        {"random bytes", [&] { put("M:\\JOB\\4711.ini", random); }, "it holds no section [Job]"},
        {"a section of another name", [&] { put("M:\\JOB\\4711.ini", "[Jobs]\r\nAmount=5\r\n"); },
         "it holds no section [Job]"},
        {"too large", [&] { put("M:\\JOB\\4711.ini", "[Job]\r\nAmount=5\r\n;" + std::string(1u << 20, 'x') + "\r\n"); },
         "4711.ini is too large (over 1 MiB)"},
        {"a directory", [&] { fs::create_directories(native("M:\\JOB\\4711.ini")); }, "4711.ini is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each case with an empty job directory, so the ini file can be made as a file or
        // as a directory without meeting the one from the case before.
        fs::remove_all(native("M:\\JOB"));
        put("M:\\JOB\\4711.job", "612345\r\nbody\r\n");
        c.make();
        m().new_job();
        const std::string told = "The job ini file M:\\JOB\\4711.ini is not read: " + c.why + ".";
        op.expect(told +
                      "\rThe job's description, amount, package, device, checksum, action, revision, vision "
                      "project, serial-number programmer, marking, label lines and last status take their defaults.",
                  1);
        job().LoadJob("M:\\JOB\\4711.job");
        EXPECT_TRUE(op.script.empty());
        EXPECT_EQ(job().OrderNumber(), "4711");
        EXPECT_EQ(job().TotalChipsToDo(), 0);
        EXPECT_EQ(job().Pexo_DevCode(), "612345");
        EXPECT_TRUE(exists("M:\\AktJob.txt"));

        // The restore names fewer values than the load, because amount, package, device, checksum
        // and action come from the active-job file by then. Only what it still takes from the ini
        // file falls back to defaults.
        m().new_job();
        op.expect(told +
                      "\rThe job's description, vision project, serial-number programmer and last status take "
                      "their defaults.",
                  1);
        EXPECT_EQ(job().ReadActJobFile(), "4711");
        EXPECT_TRUE(op.script.empty());

        size_t logged = 0;
        for (const auto& [event, comment] : event_log_rows(dir.path()))
            logged += event == "Job 4711: job ini file M:\\JOB\\4711.ini not read: " + c.why && comment == "Error";
        // One row from the load and one from the restore. The log is then deleted and installed
        // again, so that the next case counts from zero.
        EXPECT_EQ(logged, 2u);
        fs::remove_all(dir / "log");
        install_event_log(dir.path());
    }
}

// The job file is made first and configure second, because configure writes the reload keys and
// then makes the job that reads them. Only the order number is stored, and auto_job_path adds the
// directory and extension. The load disarms the reload in the job and on disk, so it happens once.
TEST_F(JobLoadTest, AutomaticReloadFindsTheStoredOrderInTheJobDirectory) {
    make_job("4711", "612345", "Amount=3\r\n");
    configure(4, true, "AutoAnr=4711\r\nAutoLdJob=TRUE\r\n");
    EXPECT_EQ(job().AutoLoadJob(), -1);
    EXPECT_EQ(job().auto_job_path(), "M:\\JOB\\4711.job");
    job().LoadJob(job().auto_job_path());
    EXPECT_EQ(job().OrderNumber(), "4711");
    EXPECT_EQ(job().TotalChipsToDo(), 3);
    EXPECT_EQ(job().AutoLoadJob(), 0);
    EXPECT_EQ(ini_setting("AutoLdJob"), "FALSE");
}

// --- label pre-run ---

class LabelTest : public JobLoadTest {
protected:
    LabelTest() {
        m().settings.marker_system_code = 0;
        m().PackageTable.set(341, 3);
        m().processes.simulate = true;
        m().processes.simulated_start_result = 4242;
        fs::create_directories(native("c:\\"));
    }
};

// The nine lines are the label type, four mark lines and four symbols. MarkLine3, Symbol2 and
// Symbol3 are not in the ini file and become empty lines, so the values after them keep their
// places.
TEST_F(LabelTest, LabelTextFileHoldsTheNineLinesForLabelSystems) {
    make_job("4711", "612345",
             "UseMarker=1\r\nLabelTyp=2\r\nMarkLine1=a\r\nMarkLine2=b\r\nMarkLine4=d\r\nSymbol1=s1\r\nSymbol4=s4\r\n");
    job().LoadJob("M:\\JOB\\4711.job");
    EXPECT_EQ(get("c:\\lbl.txt"), "2\r\na\r\nb\r\n\r\nd\r\ns1\r\n\r\n\r\ns4\r\n");
    EXPECT_EQ(job().UseMarkerSystem(), 1);
    EXPECT_TRUE(m().processes.calls.empty());  // a normal load prints nothing

    // Other marker systems get no label file.
    fs::remove(native("c:\\lbl.txt"));
    // The ini file still asks for a marker, so the marker system's code alone decides that no
    // label file is written.
    m().settings.marker_system_code = 3;
    job().LoadJob("M:\\JOB\\4711.job");
    EXPECT_FALSE(exists("c:\\lbl.txt"));
}

// With LoadLabelOnly set, a load prints the label of the coming order and leaves the running lot
// untouched: no hand-off, no active-job file, no amount. What it does instead is store the order
// for an automatic reload.
TEST_F(LabelTest, LabelOnlyPassPrintsTheLabelAndArmsTheAutomaticReload) {
    make_programmer_dirs({"M:\\PROG1"});
    make_job("4711", "612345", "UseMarker=1\r\nMarkLine1=a\r\nAmount=9\r\n");
    job().set_LoadLabelOnly(VB_TRUE);
    job().LoadJob("M:\\JOB\\4711.job");

    // Two calls in this order: the label program is started with the text file as its one
    // argument, then Enter is sent to the handle that the start returned.
    ASSERT_EQ(m().processes.calls.size(), 2u);
    EXPECT_EQ(m().processes.calls[0].program, native(dir.path().string() + "\\mrprt"));
    EXPECT_EQ(m().processes.calls[0].args, std::vector<std::string>{native("c:\\lbl.txt").string()});
    EXPECT_EQ(m().processes.calls[1].what, "keys");
    EXPECT_EQ(m().processes.calls[1].args, std::vector<std::string>{"{ENTER}"});
    EXPECT_EQ(m().processes.calls[1].handle, 4242);

    EXPECT_EQ(job().LoadLabelOnly(), 0);
    // The reload is armed both in the job object and in winorvel.ini, so the order is still known
    // after a restart of the program.
    EXPECT_EQ(job().AutoLoadJob(), -1);
    EXPECT_EQ(job().AutoAnr(), "4711");
    EXPECT_EQ(ini_setting("AutoAnr"), "4711");
    EXPECT_EQ(ini_setting("LdLblOnly"), "FALSE");
    EXPECT_EQ(ini_setting("AutoLdJob"), "TRUE");
    EXPECT_EQ(m().lot.extra_labels, 4);
    // The rest of the job stays for the running lot.
    EXPECT_EQ(job().TotalChipsToDo(), 0);
    EXPECT_FALSE(exists("M:\\PROG1\\default.job"));
    EXPECT_FALSE(exists("M:\\AktJob.txt"));
}

// This ini file sets no UseMarker, and marker code 1 prints through the batch named by LabelBatch,
// with the label's name as argument. The label must exist as a .prn file in the Labels directory
// before anything is started.
TEST_F(LabelTest, BlankLabelThroughTheBatchAndAMissingCheckFile) {
    configure(4, true, "Labels=M:\\Labels\r\nLabelBatch=M:\\bin\\Kopi_Lbl.BAT\r\n");
    m().settings.marker_system_code = 1;
    m().PackageTable.set(341, 3);
    m().processes.simulate = true;
    m().processes.simulated_start_result = 7;
    fs::create_directories(native("c:\\"));
    make_job("4711", "612345", "");

    job().set_LoadLabelOnly(VB_TRUE);
    op.expect("Label for this Order\r4711\rnot found.", 1);
    job().LoadJob("M:\\JOB\\4711.job");
    ASSERT_EQ(op.shown.size(), 1u);
    EXPECT_EQ(op.shown[0].caption, "Attention");
    EXPECT_TRUE(m().processes.calls.empty());
    // The request stays set and the reload is not armed, so a failed pass can simply be repeated.
    // The second LoadJob below relies on this and does not set the flag again.
    EXPECT_EQ(job().LoadLabelOnly(), -1);
    EXPECT_EQ(job().AutoLoadJob(), 0);

    put("M:\\Labels\\blank.prn", "blank label");
    job().LoadJob("M:\\JOB\\4711.job");
    ASSERT_EQ(m().processes.calls.size(), 2u);
    EXPECT_EQ(m().processes.calls[0].program, native("M:\\bin\\Kopi_Lbl.BAT"));
    EXPECT_EQ(m().processes.calls[0].args, std::vector<std::string>{"blank"});
    EXPECT_EQ(job().AutoLoadJob(), -1);
}

// A start that fails gives handle 0, and no Enter is sent then, so the start is the only call
// recorded. The pass still arms the reload and sets the extra labels.
TEST_F(LabelTest, WithoutTheLabelUtilityThePassGoesOnWithoutAKeystroke) {
    m().processes.simulate = false;  // nothing named mrprt exists in the program directory
    make_job("4711", "612345", "UseMarker=1\r\n");
    job().set_LoadLabelOnly(VB_TRUE);
    job().LoadJob("M:\\JOB\\4711.job");
    ASSERT_EQ(m().processes.calls.size(), 1u);
    EXPECT_EQ(m().processes.calls[0].handle, 0);
    EXPECT_EQ(job().AutoLoadJob(), -1);
    EXPECT_EQ(m().lot.extra_labels, 4);
}

TEST_F(LabelTest, TheLabelUtilityIsStartedWithAnArgumentListAndGetsItsEnter) {
    // A stand-in utility that records its arguments and the line it reads, whole before the test
    // can find it.
    const fs::path out = dir / "utility.out";
    // The script writes to a .part file and renames it when complete. A rename shows the file
    // whole or not at all, so the waiting loop below cannot read half a line.
    write_file(dir / "mrprt", "#!/bin/sh\nread line\necho \"$# $1 [$line]\" > '" + out.string() + ".part' && mv '" +
                                  out.string() + ".part' '" + out.string() + "'\n");
    // Without the execute permission the script could not be started.
    fs::permissions(dir / "mrprt", fs::perms::owner_all);
    m().processes.simulate = false;
    make_job("4711", "612345", "UseMarker=1\r\n");
    job().set_LoadLabelOnly(VB_TRUE);
    job().LoadJob("M:\\JOB\\4711.job");
    ASSERT_EQ(m().processes.calls.size(), 2u);
    EXPECT_GT(m().processes.calls[0].handle, 0);
    // The utility runs on its own while the test goes on, so the test waits for its result, at
    // most 500 times 10 ms or about five seconds.
    for (int i = 0; i < 500 && !fs::exists(out); ++i) usleep(10000);
    // The 1 shows that the path arrived as a single argument, and the empty brackets that the line
    // read was a bare Enter.
    EXPECT_EQ(read_file(out), "1 " + native("c:\\lbl.txt").string() + " []\n");
}

// --- restore at start-up ---

TEST_F(JobLoadTest, RestoreFromTheActiveJobFile) {
    // Loads a job, drops it with new_job, and expects the restore to bring back the same values,
    // whether or not the last run was aborted. The lot file says 7 of 20 done, so the job is not a
    // new one in either case.
    make_programmer_dirs({"M:\\PROG1", "M:\\PROG2"});
    make_job("4711", "512345", "Amount=20\r\nAction=NUR VERIFY\r\nPackage=044PLCC\r\nSerPgmr=2\r\nDescription=d\r\n");
    job().LoadJob("M:\\JOB\\4711.job");
    write_file(dir / "lot" / "4711.Lot", "[LotInfo]\r\nLastDone=7\r\n");

    for (vbool aborted : {VB_FALSE, VB_TRUE}) {
        m().new_job();
        m().settings.system_aborted = aborted;
        EXPECT_EQ(job().ReadActJobFile(), "4711");
        EXPECT_EQ(job().OrderNumber(), "4711");
        EXPECT_EQ(job().PGMRStartCMD(), "PAL -MS:\\DEFAULT.JOB");
        EXPECT_EQ(job().VerifyOnly(), -1);
        EXPECT_EQ(job().TotalChipsToDo(), 20);
        EXPECT_EQ(job().UseSerialNumber(), 2);
        EXPECT_EQ(job().SerPgmr(), 2);
        EXPECT_EQ(job().Package(), "044PLCC");
        EXPECT_EQ(job().TmpPackage(), "044PLCC");
        EXPECT_EQ(job().Description(), "d");
        EXPECT_EQ(job().ActJobINI(), "M:\\JOB\\4711.ini");
        EXPECT_EQ(job().ActJobLOT(), dir.path().string() + "\\lot\\4711.LOT");
        EXPECT_EQ(job().NewJob(), 0);
        EXPECT_EQ(job().STATFILE(), "M:\\STAT\\4711.STX");
        // The name of the package's statistics file uses the first four characters of the package,
        // so 044PLCC gives 044P.sts.
        EXPECT_TRUE(exists("M:\\STAT\\044P.sts"));
    }
    // The lot file is found whatever the case of its extension.
    write_file(dir / "lot" / "4711.Lot", "[LotInfo]\r\nLastDone=20\r\n");
    // With 20 of 20 done the lot is complete, and the restored job counts as new. After an abort
    // the same lot does not, so the flag overrides what the lot file says.
    m().new_job();
    m().settings.system_aborted = VB_FALSE;
    job().ReadActJobFile();
    EXPECT_EQ(job().NewJob(), -1);
    m().settings.system_aborted = VB_TRUE;
    m().new_job();
    job().ReadActJobFile();
    EXPECT_EQ(job().NewJob(), 0);
}

// A first digit of 5 gives the PAL command, and 6 and 9 give PROM. An empty code or one that
// starts with a letter falls back to PAL. The file written here ends after its third line, which
// also shows that the missing lines read as empty and the serial-number programmer as 0.
TEST_F(JobLoadTest, StartCommandFromTheFirstDigitOfTheDeviceCode) {
    const std::pair<const char*, const char*> cases[] = {
        {"512345", "PAL -MS:\\DEFAULT.JOB"}, {"612345", "PROM -MS:\\DEFAULT.JOB"}, {"912345", "PROM -MS:\\DEFAULT.JOB"},
        {"", "PAL -MS:\\DEFAULT.JOB"},       {"X12345", "PAL -MS:\\DEFAULT.JOB"},
    };
    for (auto [code, cmd] : cases) {
        put("M:\\AktJob.txt", std::string("M:\\JOB\\4711\r\nM:\\STAT\\4711.STX\r\n") + code + "\r\n");
        m().new_job();
        job().ReadActJobFile();
        EXPECT_EQ(job().PGMRStartCMD(), cmd) << code;
        EXPECT_EQ(job().UseSerialNumber(), 0);
    }
}

// Without the active-job file only the device code can be recovered, from the first line of
// programmer 1's default.job. The order is then called default.job, and the ini and statistics
// names are formed by adding to that full name, so the .job stays inside them.
TEST_F(JobLoadTest, WithoutAnActiveJobFileProgrammerOnesJobTellsTheDeviceCode) {
    struct Case {
        bool netware;
        const char* default_job;
        const char* code;
        const char* cmd;
    };
    const Case cases[] = {
        {true, "M:\\PROG1\\default.job", "512345", "PAL -MS:\\DEFAULT.JOB"},
        {true, "M:\\PROG1\\default.job", "712345", "PROM -MS:\\DEFAULT.JOB"},
        {false, "N:\\default.job", "712345", "PROM -MS:\\DEFAULT.JOB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.default_job);
        configure(2, c.netware, c.netware ? "" : "BATCHDEST=N:\\\r\n");
        put(c.default_job, std::string(c.code) + "\r\n");
        EXPECT_EQ(job().ReadActJobFile(), "default.job");
        EXPECT_EQ(job().Pexo_DevCode(), c.code);
        EXPECT_EQ(job().PGMRStartCMD(), c.cmd);
        EXPECT_EQ(job().ActJobINI(), std::string(c.default_job) + ".ini");
        EXPECT_EQ(job().TotalChipsToDo(), 0);
        EXPECT_EQ(job().STATFILE(), "M:\\STAT\\default.job.STX");
    }
    // Nothing at all: empty values and the PAL command.
    fs::remove_all(dir / "drives");
    // The drives were just removed, so configure has to create the directories again. No
    // default.job is among them, and the restore has no source at all.
    configure(2, true);
    EXPECT_EQ(job().ReadActJobFile(), "default.job");
    EXPECT_EQ(job().PGMRStartCMD(), "PAL -MS:\\DEFAULT.JOB");
}

// The package on the sixth line is the only bad value. The restore still keeps none of the good
// ones before it and creates no statistics file, so the lines must all be checked before any is
// used.
TEST_F(JobLoadTest, ATamperedActiveJobFileIsRefused) {
    put("M:\\AktJob.txt", "M:\\JOB\\4711\r\nM:\\STAT\\4711.STX\r\n612345\r\n\r\n5\r\n..\\..\\pkg\r\n");
    op.expect("package name", 1);
    EXPECT_EQ(job().ReadActJobFile(), "");
    EXPECT_EQ(job().Package(), "");
    EXPECT_EQ(job().OrderNumber(), "");
    EXPECT_FALSE(exists("M:\\STAT\\4711.STX"));
}

// Every file below the test's directory with its contents.
std::map<std::string, std::string> files_below(const fs::path& root) {
    // Comparing two of these maps shows whether a file was added, removed or changed between them.
    // Directories do not appear in the map, and anything that is no regular file is skipped and
    // not opened.
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) out[e.path().string()] = read_file(e.path());
    return out;
}

TEST_F(JobLoadTest, AnActiveJobFileIsConfinedToTheJobAndStatisticsDirectories) {
    using namespace std::string_literals;
    // Good values for lines three to nine, so in the cases that use it the refusal can only come
    // from the job path or the statistics path.
    const std::string tail = "612345\r\n3A4F\r\n5\r\n044PLCC\r\nProgrammierung\r\nAM29F010\r\n0\r\n";
    // The last case needs the s suffix: without it the text would end at its zero byte and the
    // rest of the name would be lost. Control characters are shown in the message as escapes such
    // as \x01.
    const struct {
        std::string act, refusal;
    } cases[] = {
        {"M:\\PROG1\\4711\r\nM:\\STAT\\4711.STX\r\n" + tail,
         "Job refused: the job file M:\\PROG1\\4711 does not lie in the job directory M:\\JOB."},
        {"M:\\JOB\\..\\PROG1\\4711\r\nM:\\STAT\\4711.STX\r\n" + tail, "job file M:\\JOB\\..\\PROG1\\4711 does not lie"},
        {"/tmp/4711\r\nM:\\STAT\\4711.STX\r\n" + tail, "job file /tmp/4711 does not lie"},
        {"\r\nM:\\STAT\\4711.STX\r\n" + tail, "job file  does not lie"},
        {"M:\\JOB\\4711\r\nM:\\PROG1\\default.job\r\n" + tail,
         "Job refused: the statistics file M:\\PROG1\\default.job does not lie in the statistics directory M:\\STAT."},
        {"M:\\JOB\\4711\r\nM:\\STAT\\..\\BATCH\\SETREV.BAT\r\n" + tail,
         "statistics file M:\\STAT\\..\\BATCH\\SETREV.BAT"},
        {"M:\\JOB\\4711\r\nC:\\4711.STX\r\n" + tail, "statistics file C:\\4711.STX does not lie"},
        {"M:\\JOB\\4711\r\nM:\\STAT\\4711.STX\r\n612345\r\n3A\x01"
         "F\r\n5\r\n044PLCC\r\n",
         "checksum \"3A\\x01F\""},
        {"M:\\JOB\\4711\r\nM:\\STAT\\4711.STX\r\n612345\r\n..\\..\\x\r\n", "checksum \"..\\..\\x\""},
        {"M:\\JOB\\4711\r\nM:\\STAT\\4711.STX\r\n612345\r\n3A4F\r\n5\r\n044PLCC\r\nProgrammierung\r\nC:\\dev\r\n",
         "device name \"C:\\dev\""},
        {"M:\\JOB\\4711\r\nM:\\STAT\\4711.STX\r\n612345\r\n3A4F\r\n5\r\n044PLCC\r\nProgrammierung\r\nA\0B\r\n"s,
         "device name \"A\\x00B\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refusal);
        m().new_job();
        put("M:\\AktJob.txt", c.act);
        // Taken after the active-job file has been put in place, so the comparison at the end
        // covers what the restore itself did.
        const auto before = files_below(dir.path());
        op.expect(c.refusal, 1);
        EXPECT_EQ(job().ReadActJobFile(), "");
        EXPECT_TRUE(op.script.empty());
        // Nothing set, nothing written.
        EXPECT_EQ(job().OrderNumber(), "");
        EXPECT_EQ(job().ActJobINI(), "");
        EXPECT_EQ(job().STATFILE(), "");
        EXPECT_EQ(job().CKSM(), "");
        EXPECT_EQ(job().DevName(), "");
        EXPECT_EQ(job().Package(), "");
        EXPECT_EQ(files_below(dir.path()), before);
    }
    // Below the job directory, in any case of its spelling, the job is restored.
    m().new_job();
    put("M:\\AktJob.txt", "m:\\job\\orders\\4711\r\nM:\\STAT\\4711.STX\r\n" + tail);
    EXPECT_EQ(job().ReadActJobFile(), "4711");
    EXPECT_EQ(job().CKSM(), "3A4F");
    EXPECT_EQ(job().DevName(), "AM29F010");
}

// A job that the active-job file could not name is not loaded: the load refuses it in the words the
// active-job file's reader uses, before anything is written, and what it takes the reader takes
// again. Before, a job outside the job directory was loaded, and every later start refused it.
TEST_F(JobLoadTest, ALoadTakesOnlyAJobTheActiveJobFileCanNameAgain) {
    // The cases lead through a wrong directory, a path with "..", a native path, another drive and
    // a directory whose name merely begins like the job directory. Only the last two, a
    // subdirectory and a different spelling in case, may load. Each one is then put to the reader,
    // so both sides are shown to agree.
    make_programmer_dirs({"M:\\PROG1", "M:\\PROG2", "M:\\PROG3", "M:\\PROG4"});
    const std::string outside = (dir / "elsewhere" / "4711").string();
    const struct {
        std::string stem;
        bool loads;
    } cases[] = {
        {"M:\\PROG1\\4711", false}, {"M:\\JOB\\..\\PROG1\\4711", false}, {outside, false},
        {"C:\\JOB\\4711", false},   {"M:\\JOBS\\4711", false},           {"M:\\JOB\\orders\\4711", true},
        {"m:\\job\\4711", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stem);
        m().new_job();
        // An active-job file from the case before could make the restore succeed, so only one
        // written in this round may be found.
        fs::remove_all(native("M:\\AktJob.txt"));
        // A name through ".." maps to no file here: the job lies where the first case put it.
        if (const fs::path file = share::native(m(), c.stem); !file.empty()) {
            write_file(file.string() + ".job", "612345\r\nbody\r\n");
            write_file(file.string() + ".ini", "[Job]\r\nAmount=5\r\nPackage=044PLCC\r\n");
        }
        const auto before = files_below(dir.path());
        const std::string refusal = " does not lie in the job directory M:\\JOB.";
        op.shown.clear();
        // The load names the file with its extension and the reader without it, as the active-job
        // file holds it. The rest of the sentence is the same.
        if (!c.loads) op.expect("Job refused: the job file " + c.stem + ".job" + refusal, 1);
        job().LoadJob(c.stem + ".job");
        EXPECT_TRUE(op.script.empty());
        EXPECT_EQ(op.shown.size(), c.loads ? 0u : 1u);
        if (!c.loads) {
            EXPECT_EQ(job().OrderNumber(), "");
            EXPECT_EQ(files_below(dir.path()), before) << "nothing written";
            // The active-job file's reader refuses it in the same words.
            put("M:\\AktJob.txt", c.stem + "\r\nM:\\STAT\\4711.STX\r\n612345\r\n");
            op.expect("Job refused: the job file " + c.stem + refusal, 1);
        }
        m().new_job();
        EXPECT_EQ(job().ReadActJobFile(), c.loads ? "4711" : "");
        EXPECT_TRUE(op.script.empty());
    }
    // The automatic reload of an order named by a path is refused the same way.
    const std::string path = outside + ".job";
    // An order number that is itself a full path comes back from auto_job_path as it stands, so
    // the directory check in LoadJob is what stops it.
    m().new_job();
    job().set_AutoLoadJob(VB_TRUE);
    job().set_AutoAnr(path);
    op.expect("Job refused: the job file " + path + " does not lie in the job directory M:\\JOB.", 1);
    job().LoadJob(job().auto_job_path());
    EXPECT_EQ(job().OrderNumber(), "");
    EXPECT_EQ(job().AutoLoadJob(), -1) << "the reload stays armed";
}

// An active-job file that is no regular file, or that names a file with a control character, is
// refused for what is wrong with it: before, the name was told as one that "does not lie in the
// job directory", though it does, and a pipe as a job file of an empty name.
TEST_F(JobLoadTest, AnActiveJobFileIsRefusedForWhatIsWrongWithIt) {
    // Good values for the lines after the two paths, so that the refusal concerns the name or the
    // kind of file and nothing else.
    const std::string tail = "612345\r\n3A4F\r\n5\r\n044PLCC\r\n";
    const struct {
        const char* what;
        std::function<void()> make;
        std::string refusal;
    } cases[] = {
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(native("M:\\AktJob.txt").c_str(), 0644), 0); },
         "Job refused: the active-job file M:\\AktJob.txt is not a regular file (a pipe)."},
        {"a directory", [&] { fs::create_directories(native("M:\\AktJob.txt")); },
         "Job refused: the active-job file M:\\AktJob.txt is a directory."},
        {"a job of a name with a control character",
         [&] {
             put("M:\\AktJob.txt",
                 "M:\\JOB\\47\x1b"
                 "11\r\nM:\\STAT\\4711.STX\r\n" +
                     tail);
         },
         "Job refused: the job file M:\\JOB\\47\\x1b11 holds a control character."},
        {"a statistics file of a name with a control character",
         [&] { put("M:\\AktJob.txt", "M:\\JOB\\4711\r\nM:\\STAT\\47\a11.STX\r\n" + tail); },
         "Job refused: the statistics file M:\\STAT\\47\\x0711.STX holds a control character."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The pipe and the directory of earlier cases would be in the way of the next one. They
        // have to be removed, since a file cannot simply be written over them.
        fs::remove_all(native("M:\\AktJob.txt"));
        m().new_job();
        c.make();
        op.shown.clear();
        op.expect(c.refusal, 1);
        EXPECT_EQ(job().ReadActJobFile(), "");
        EXPECT_TRUE(op.script.empty());
        ASSERT_EQ(op.shown.size(), 1u);
        // Compares the whole text, so nothing may be added before or after the expected sentence.
        EXPECT_EQ(op.shown[0].text, c.refusal);
        EXPECT_EQ(job().OrderNumber(), "");
        EXPECT_EQ(job().Pexo_DevCode(), "");
    }
}

TEST_F(JobLoadTest, AnActiveJobFileOrAProgrammerReportTooLargeIsNotRead) {
    install_event_log(dir.path());  // the faults met here go to the event log
    // The two path lines are good, and only the length breaks the rule: the third line alone
    // already reaches the limit, and the others take the file past it.
    const std::string big = "M:\\JOB\\4711\r\nM:\\STAT\\4711.STX\r\n" + std::string(share::kReadLimit, 'x') + "\r\n";
    put("M:\\AktJob.txt", big);
    claim_diag("AktJob.txt is too large (over 64 KiB) and is not read");
    op.expect("Job refused: the active-job file M:\\AktJob.txt is too large (over 64 KiB).", 1);
    EXPECT_EQ(job().ReadActJobFile(), "");
    EXPECT_TRUE(op.script.empty());
    EXPECT_EQ(job().OrderNumber(), "");
    EXPECT_EQ(job().STATFILE(), "");
    EXPECT_FALSE(exists("M:\\STAT\\4711.STX"));

    // The checksum of a programmer's report: a report at the limit is read, one above it is not.
    m().settings.ProgrammerManufactury = "Pexo";
    for (size_t size : {share::kReadLimit, share::kReadLimit + 1}) {
        SCOPED_TRACE(size);
        // The checksum stands at the start and the rest is filled with spaces, so both reports say
        // the same. One byte of size is the only difference between the -1 and the 0.
        std::string report = "Checksum : 3A4F\r\n";
        report.resize(size, ' ');
        put("M:\\PROG1\\default.rpt", report);
        const bool read = size <= share::kReadLimit;
        if (!read) claim_diag("default.rpt is too large (over 64 KiB) and is not read");
        EXPECT_EQ(job().checkCKSM(0), read ? -1 : 0);
    }
}

// A device code of nearly 64 KiB makes the active-job file larger than its reader takes: that
// file is not written, the load ends telling it by name and why, and the file still names the job
// loaded before. One byte shorter, it is written and read back. Before, it was written past the
// bound, and the next start refused it as too large.
TEST_F(JobHandOffTest, AnActiveJobFileItsReaderWouldRefuseIsNotWritten) {
    // An amount and order of the same length are used throughout, so the device code is the one
    // part of the active-job file that changes in size.
    make_job("4711", "612345", "Amount=5\r\n");
    job().LoadJob("M:\\JOB\\4711.job");
    const std::string before = get("M:\\AktJob.txt");
    // The file loaded before is 67 bytes long, 6 of them the device code, which leaves 61 for
    // everything else. The longest code that fits is therefore 65536 - 61 = 65475 characters.
    const size_t fits = share::kReadLimit - (before.size() - 6);  // the longest device code it takes
    op.expect(
        "Job 4711 is not loaded:\rthe active-job file M:\\AktJob.txt is not written: it would grow too "
        "large (over 64 KiB) for its reader\rLoad the job again.",
        1);
    make_job("4711", std::string(fits + 1, '6'), "Amount=7\r\n");
    job().LoadJob("M:\\JOB\\4711.job");
    EXPECT_TRUE(op.script.empty());
    EXPECT_TRUE(get("M:\\AktJob.txt") == before);
    EXPECT_TRUE(logged("AktJob.txt is not written: it would grow too large (over 64 KiB) for its reader"));

    // The longest code that fits fills the file to exactly the limit, and the restore must take
    // it, so writer and reader share the same bound.
    make_job("4711", std::string(fits, '6'), "Amount=7\r\n");
    job().LoadJob("M:\\JOB\\4711.job");
    EXPECT_EQ(get("M:\\AktJob.txt").size(), share::kReadLimit);
    m().new_job();
    EXPECT_EQ(job().ReadActJobFile(), "4711");
    EXPECT_EQ(job().TotalChipsToDo(), 7);
    EXPECT_EQ(job().Pexo_DevCode().size(), fits);
}

// The limit applies to the first line and not to the file. A line of exactly 65536 bytes without a
// break is returned, and one byte more gives no value, which is not the same as an empty line.
TEST_F(JobLoadTest, AJobFileWithoutALineBreakIsNotReadWhole) {
    install_event_log(dir.path());  // the faults met here go to the event log
    const struct {
        size_t size;
        std::optional<std::string> line;
    } cases[] = {
        {share::kReadLimit, std::string(share::kReadLimit, '6')},
        {share::kReadLimit + 1, std::nullopt},
        {10 * share::kReadLimit, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        put("M:\\JOB\\long.job", std::string(c.size, '6'));
        if (!c.line) claim_diag("long.job has no line break in its first 65536 bytes and is not read");
        EXPECT_EQ(share::first_line(m(), native("M:\\JOB\\long.job")), c.line);
        // With a break, the line before it.
        put("M:\\JOB\\long.job", std::string(c.size - 2, '6') + "\r\n");
        // The middle case is now a file of 65537 bytes whose first line has 65535. It is read,
        // although a file of the same size without a break was not.
        EXPECT_EQ(share::first_line(m(), native("M:\\JOB\\long.job")).has_value(), c.size - 2 <= share::kReadLimit);
    }
}

TEST_F(JobLoadTest, ForAnotherMakeTheJobHasNoDirectories) {
    m().settings.ProgrammerManufactury = "Other";
    m().new_job();
    for (const std::string* path : {&job().ACTJOBTXT(), &job().PGMRSTATUSPATH(), &job().REPORT_PATH(),
                                    &job().BATCHDEST(), &job().PGMRBATCH(), &job().PGMRSERNO()})
        EXPECT_EQ(*path, "");
    // Without a report path there is nothing to compare, and the check passes.
    EXPECT_EQ(job().checkCKSM(0), -1);
    // Its start-up restore leaves no statistics files behind, not even in the current drive's root.
    fs::create_directories(native("C:\\"));
    job().set_Package("044PLCC");
    EXPECT_EQ(job().ReadActJobFile(), "default.job");
    for (const auto& e : fs::recursive_directory_iterator(dir / "drives"))
        EXPECT_FALSE(e.is_regular_file()) << e.path();
    // configure sets the make back, so the default paths return. The two keys in the ini text
    // replace their defaults, and the active-job file keeps its own.
    configure(4, true, "STATDIR=X:\\S\r\nPGMRSERNR=M:\\JOB\\S.JOB\r\n");
    EXPECT_EQ(job().PGMRSTATUSPATH(), "X:\\S");
    EXPECT_EQ(job().ACTJOBTXT(), "M:\\AktJob.txt");
    EXPECT_EQ(job().PGMRSERNO(), "M:\\JOB\\S.JOB");
}

// --- checksum ---

TEST_F(JobLoadTest, ChecksumComparesTheValueAfterTheColonWhole) {
    struct Case {
        const char* report;  // nullptr: no report
        const char* cksm;
        vbool result;
        const char* cksm_after;
    };
    // The first line with a checksum decides, so a right value on a second line does not help.
    // Case and surrounding spaces do not matter, but the value must match whole: neither 3A4F0 nor
    // 13A4F passes for 3A4F. A job without a checksum takes over the one reported.
    const Case cases[] = {
        {"Device PROM\r\nData Checksum : 3A4F\r\n", "3A4F", -1, "3A4F"},
        {"CHECKSUM: 3a4f \r\n", "3A4F", -1, "3A4F"},
        {"Checksum : 3A4F0\r\n", "3A4F", 0, "3A4F"},
        {"Checksum : 13A4F\r\n", "3A4F", 0, "3A4F"},
        {"Checksum : 3A4F\r\nChecksum : 0000\r\n", "3A4F", -1, "3A4F"},
        {"Checksum : 0000\r\nChecksum : 3A4F\r\n", "3A4F", 0, "3A4F"},
        {"Checksum : BEEF\r\n", "", -1, "BEEF"},
        {"Checksum BEEF\r\n", "BEEF", 0, "BEEF"},
        {"no such line\r\n", "3A4F", 0, "3A4F"},
        {"", "3A4F", 0, "3A4F"},
        {nullptr, "3A4F", 0, "3A4F"},
    };
    make_programmer_dirs({"M:\\PROG1", "M:\\PROG2"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report ? c.report : "no report");
        make_job("4711", "612345", std::string("Checksum=") + c.cksm + "\r\n");
        job().LoadJob("M:\\JOB\\4711.job");
        // Removes the report of the case before, since the last case expects that there is none.
        fs::remove(native("M:\\PROG2\\default.rpt"));
        if (c.report) put("M:\\PROG2\\default.rpt", c.report);
        // The argument counts from 0, so 1 means programmer 2, whose report was written above.
        EXPECT_EQ(job().checkCKSM(1), c.result);
        EXPECT_EQ(job().CKSM(), c.cksm_after);
    }
    EXPECT_EQ(job().checkCKSM(4), 0);  // no fifth programmer
    EXPECT_EQ(job().checkCKSM(-1), 0);
}

}  // namespace

namespace {

// Drive-letter layout: programmer n lies on the drive n - 1 letters after BATCHDEST's. Past Z
// there is no drive, and no file is handed over there.
TEST_F(JobLoadTest, DriveLettersOfTheProgrammersEndAtZ) {
    install_event_log(dir.path());  // the faults met here go to the event log
    claim_diag("has no drive after");
    configure(4, false, "BATCHDEST=X:\\\r\n");
    // Here programmers are counted from 1, unlike in checkCKSM. X, Y and Z serve the first three,
    // and the fourth gets an empty path. In the second layout the letter keeps its lower case, so
    // y is followed by z.
    EXPECT_EQ(job().programmer_file(1, "default.job"), "X:\\default.job");
    EXPECT_EQ(job().programmer_file(3, "default.job"), "Z:\\default.job");
    EXPECT_EQ(job().programmer_file(4, "default.job"), "");
    configure(2, false, "BATCHDEST=y:\\\r\n");
    EXPECT_EQ(job().programmer_file(2, "default.job"), "z:\\default.job");
    EXPECT_EQ(job().programmer_file(3, "default.job"), "");

    configure(4, false, "BATCHDEST=X:\\\r\n");
    for (const char* d : {"X:\\", "Y:\\", "Z:\\"}) fs::create_directories(native(d));
    make_job("4711", "612345", "Amount=100\r\n");
    // Four sites on three drives: the programmer without a drive does not keep the third from
    // getting its job.
    job().LoadJob("M:\\JOB\\4711.job");
    EXPECT_EQ(get("Z:\\default.job"), get("M:\\JOB\\4711.job"));
}

TEST_F(LabelTest, TheReloadKeysAreWrittenInOneReplace) {
    make_job("4711", "612345", "UseMarker=1\r\n");
    // The watch starts after the fixture has written the settings file, so it counts only what the
    // loads do. Three keys change in the label pass, and a single replace means that the file on
    // disk never holds some of them new and others old.
    DirWatch watch(dir.path());
    job().set_LoadLabelOnly(VB_TRUE);
    job().LoadJob("M:\\JOB\\4711.job");
    EXPECT_EQ(watch.take("winorvel.ini").replaced, 1);
    EXPECT_EQ(ini_setting("AutoLdJob"), "TRUE");
    // The second load is an ordinary one, because the label pass has reset LoadLabelOnly. It
    // clears the reload keys, again in one replace.
    job().LoadJob("M:\\JOB\\4711.job");
    EXPECT_EQ(watch.take("winorvel.ini").replaced, 1);
    EXPECT_EQ(ini_setting("AutoLdJob"), "FALSE");
}

// The other files of the share the job reads, each with something else in its place: told by
// name with what is wrong with it and what the program does without it, and where it is a job
// file, the load refused. Before, each was taken for a missing file, and nothing was said (a
// directory in the place of the job file was "not found").
TEST_F(JobLoadTest, EveryOtherShareFileThatIsNotReadIsToldByName) {
    install_event_log(dir.path());
    make_programmer_dirs({"M:\\PROG1", "M:\\PROG2", "M:\\PROG3", "M:\\PROG4"});
    // Reads the path once itself to get the wording of the fault, so the expected text fits
    // whatever stands there and need not be written out for each kind.
    const auto fault = [](const fs::path& p) {
        std::string bytes;
        return file_error(file_calls::read(p, bytes, share::kReadLimit), p, share::kReadLimit).description;
    };
    struct Case {
        const char* what;
        const char* file;  // made something else than a file
        std::function<void()> read;
        std::string told;  // on the error output, then ": <path>: <fault>"; empty: a message
    };
    const Case cases[] = {
        {"programmer 1's job file, without an active-job file", "M:\\PROG1\\default.job",
         [&] { job().ReadActJobFile(); }, "Job file of programmer 1 not read, the device code is not taken from it"},
        {"the serial-number job", "M:\\JOB\\4711.ser", [&] { job().LoadJob("M:\\JOB\\4711.job"); },
         "Serial-number file not read, programmer 2 gets the ordinary job"},
        {"a programmer's report, for the checksum", "M:\\PROG3\\default.rpt", [&] { EXPECT_EQ(job().checkCKSM(2), 0); },
         "Report of programmer 3 not read, its checksum is not confirmed"},
        {"a statistics file shown in the window", "M:\\STAT\\044P.sts",
         [&] { EXPECT_EQ(job().Statistic.LoadStatBuffer(VB_TRUE, "M:\\STAT\\044P.sts"), -2); },
         "Statistics file not read, the window shows what it showed"},
        {"the job file", "M:\\JOB\\4711.job", [&] { job().LoadJob("M:\\JOB\\4711.job"); }, ""},
    };
    for (const Case& c : cases) {
        for (const NotAFile kind : every_kind_of_not_a_file()) {
            SCOPED_TRACE(std::string(c.what) + ", " + name_of(kind));
            clock.advance(60000);  // the same fault within a minute is logged once
            // A load in an earlier round may have written this file. The first case needs it gone,
            // because only then does the restore turn to programmer 1's job file.
            fs::remove(native("M:\\AktJob.txt"));
            // Makes the job's files again each time, since two of the cases put something else in
            // the place of one of them.
            make_job("4711", "612345", "SerPgmr=2\r\nPackage=044PLCC\r\n");
            const fs::path p = native(c.file);
            fs::remove_all(p);
            // A kind that cannot be made in this place is passed over.
            if (!make_not_a_file(kind, p)) continue;
            // Cleared after the setup, so that the single message expected below comes from the
            // read under test.
            diags.clear();
            const size_t rows = event_log_rows(dir.path()).size();
            const std::string told = std::string(c.told) + ": " + printable_bytes(p.string()) + ": " + fault(p);
            if (c.told.empty())
                op.expect("Job refused: the job file M:\\JOB\\4711.job is not read: " + fault(p) + ".", 1);
            else
                claim_diag(told);
            c.read();
            if (c.told.empty()) {
                EXPECT_FALSE(exists("M:\\AktJob.txt")) << "the job is refused";
            } else {
                ASSERT_EQ(diags.size(), 1u);
                EXPECT_EQ(diags[0], told);
                EXPECT_EQ(event_log_rows(dir.path()).size(), rows + 1);
            }
            // symlink_status looks at the link itself, so a link that points nowhere still counts
            // as being there.
            EXPECT_TRUE(fs::exists(fs::symlink_status(p))) << "left alone";
            // Takes the obstacle away again. Left in place of a default.job, it would get in the
            // way of the hand-off in the cases that follow.
            fs::remove_all(p);
        }
    }
}

}  // namespace
