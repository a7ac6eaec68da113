#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "DirWatch.h"
#include "EventLogRows.h"
#include "FileKinds.h"
#include "JobTestSupport.h"
#include "core/RunError.h"
#include "platform/AtomicFile.h"
#include "platform/ProfileFile.h"
#include "platform/Utf8.h"

namespace {

namespace fs = std::filesystem;

class LotTest : public JobTest {
protected:
    LotTest() {
        put("M:\\JOB\\L1.job", "612345\r\n");
        put("M:\\JOB\\L1.ini", "[Job]\r\nPackage=044PLCC\r\nAmount=100\r\n");
        job().LoadJob("M:\\JOB\\L1.job");
        for (int r : CStdJob::kLotRecords) m().PackageTable.set(r, 1000 + r);
    }
    fs::path lot_file() { return dir / "lot" / "L1.Lot"; }
    fs::path image() { return dir / "machstat.img"; }
    fs::path lot_image() { return dir / "lot" / "L1.Img"; }
};

TEST_F(LotTest, ALotIsSavedResumedAndRestored) {
    // Saved by the set-up window: counters, settings and the image copy.
    job().set_TmpPackage("044PLCC");
    job().set_TmpToDo(100);
    job().set_LastDone(40);
    job().set_LastFail(3);
    job().set_UseTapeout(VB_TRUE);
    m().PackageTable.set(101, 4);
    job().SaveLotInfo();
    job().SaveSettings();
    write_file(image(), "image of the interrupted lot\r\n");
    ASSERT_EQ(job().SaveImage(), -1);
    EXPECT_EQ(read_file(lot_image()), "image of the interrupted lot\r\n");
    const std::string lot = read_file(lot_file());
    for (const char* line : {"[LotInfo]", "Package=044PLCC", "ChipsToDo=100", "LastDone=40", "LastFail=3", "[Settings]",
                             "R032=1032", "R101=4", "R233=1233", "useTapeout=True"})
        EXPECT_NE(lot.find(std::string(line) + "\r\n"), std::string::npos) << line;

    // After a restart the lot resumes with its values; the package's own records are changed
    // back to the lot's.
    restart();
    configure(4, true);
    ASSERT_EQ(job().ReadActJobFile(), "L1");
    EXPECT_EQ(job().NewJob(), 0);
    for (int r : CStdJob::kLotRecords) m().PackageTable.set(r, 7);
    ASSERT_EQ(job().LoadLotInfo(), -1);
    EXPECT_EQ(job().TmpPackage(), "044PLCC");
    EXPECT_EQ(job().TmpToDo(), 100);
    EXPECT_EQ(job().LastDone(), 40);
    EXPECT_EQ(job().LastFail(), 3);
    ASSERT_EQ(job().LoadSettings(), -1);
    job().ApplySettings();
    for (int r : CStdJob::kLotRecords) EXPECT_EQ(m().PackageTable[r], r == 101 ? 4 : 1000 + r) << r;
    EXPECT_EQ(job().UseMarkerSystem(), 1069);
    EXPECT_EQ(job().UseTapeout(), -1);

    // Continuing the lot puts the copy back in place of the present image and removes the copy.
    write_file(image(), "image of something else\r\n");
    ASSERT_EQ(job().RestoreImage(), -1);
    EXPECT_EQ(read_file(image()), "image of the interrupted lot\r\n");
    EXPECT_FALSE(fs::exists(lot_image()));
    // A new lot drops the copy; a missing one is no error.
    job().KillImage();
    EXPECT_EQ(job().RestoreImage(), 0);
    EXPECT_EQ(read_file(image()), "image of the interrupted lot\r\n");
}

TEST_F(LotTest, OnlyTheSettingsTheLotHoldsAreApplied) {
    write_file(lot_file(), "[Settings]\r\nR101=1\r\nuseTapeout=tRuE\r\n");
    ASSERT_EQ(job().LoadSettings(), -1);
    job().ApplySettings();
    for (int r : CStdJob::kLotRecords) EXPECT_EQ(m().PackageTable[r], r == 101 ? 1 : 1000 + r) << r;
    // Without R069 the job's own marking stands (here it says nothing).
    EXPECT_EQ(job().UseMarkerSystem(), -1);
    EXPECT_EQ(job().UseTapeout(), -1);

    const std::pair<const char*, vbool> tapeout[] = {{"TRUE", -1}, {"true", -1}, {"yes", 0}, {"TRUEX", 0}, {"", 0}};
    for (auto [text, expected] : tapeout) {
        write_file(lot_file(), std::string("[Settings]\r\nuseTapeout=") + text + "\r\n");
        job().LoadSettings();
        job().ApplySettings();
        EXPECT_EQ(job().UseTapeout(), expected) << text;
    }
}

TEST_F(LotTest, SavedSettingsComeBackUnchanged) {
    m().PackageTable.set(220, -3);
    job().SaveSettings();
    auto before = m().PackageTable.records;
    for (int r : CStdJob::kLotRecords) m().PackageTable.set(r, 0);
    job().LoadSettings();
    job().ApplySettings();
    for (int r : CStdJob::kLotRecords) EXPECT_EQ(m().PackageTable[r], before[static_cast<size_t>(r)].value) << r;
    EXPECT_EQ(read_file(lot_file()).find("-255"), std::string::npos);
}

TEST_F(LotTest, MissingOrMalformedLotFilesGiveTheDefaults) {
    job().set_LastDone(9);
    EXPECT_EQ(job().LoadLotInfo(), 0);
    EXPECT_EQ(job().TmpPackage(), "");
    EXPECT_EQ(job().LastDone(), 0);
    EXPECT_EQ(job().LoadSettings(), 0);
    job().ApplySettings();
    for (int r : CStdJob::kLotRecords) EXPECT_EQ(m().PackageTable[r], 1000 + r);
    EXPECT_EQ(job().UseTapeout(), 0);

    // Garbage, binary bytes, overlong numbers: read value by value, never a crash.
    write_file(lot_file(), std::string("\x00\xff", 2) +
                               "[LotInfo\r\nLastDone=99999999999\r\nLastFail=12abc\r\n[Settings]\r\n"
                               "R069=\r\nR101=12345\r\nR232=x\r\n");
    EXPECT_EQ(job().LoadLotInfo(), -1);
    EXPECT_EQ(job().LoadSettings(), -1);
    job().ApplySettings();
    EXPECT_EQ(m().PackageTable[69], 0);
    EXPECT_EQ(m().PackageTable[101], 1234);  // at most four characters
    EXPECT_EQ(m().PackageTable[232], 0);
}

// A lot file larger than the profile reader reads: its values take their defaults, and that is
// told with the file's name and the limit. Before, nothing was said.
TEST_F(LotTest, ALotFileTooLargeIsToldWithItsNameAndTheLimit) {
    install_event_log(dir.path());
    const std::string told = "L1.Lot is too large (over 1 MiB) and is not read: the lot's values take their defaults";
    claim_diag(told);
    write_file(lot_file(), "[LotInfo]\r\nLastDone=40\r\n;" + std::string(profile::kFileLimit, 'x') + "\r\n");
    job().set_LastDone(9);
    EXPECT_EQ(job().LoadLotInfo(), -1);
    EXPECT_EQ(job().LastDone(), 0);
    EXPECT_EQ(job().LoadSettings(), -1);
    ASSERT_EQ(diags.size(), 2u);
    for (const std::string& d : diags) EXPECT_NE(d.find(told), std::string::npos) << d;
    size_t logged = 0;
    for (const auto& [event, comment] : event_log_rows(dir.path())) logged += event.find(told) != std::string::npos;
    EXPECT_EQ(logged, 1u) << "the same fault again within the minute is not logged again";
    // At the limit it is read.
    write_file(lot_file(), "[LotInfo]\r\nLastDone=40\r\n;" + std::string(profile::kFileLimit - 25, 'x'));
    ASSERT_EQ(fs::file_size(lot_file()), profile::kFileLimit);
    EXPECT_EQ(job().LoadLotInfo(), -1);
    EXPECT_EQ(job().LastDone(), 40);
    EXPECT_EQ(diags.size(), 2u);
}

TEST_F(LotTest, ImageCopyFailures) {
    // No image to save: false, and no copy appears.
    EXPECT_EQ(job().SaveImage(), 0);
    EXPECT_FALSE(fs::exists(lot_image()));
    // A copy that cannot be put back stays for another try.
    write_file(lot_image(), "copy");
    fs::create_directories(image() / "in the way");
    EXPECT_EQ(job().RestoreImage(), 0);
    EXPECT_EQ(read_file(lot_image()), "copy");
}

}  // namespace

namespace {

TEST_F(LotTest, LargeCountsComeBackWholeAndEachSaveIsOneReplace) {
    job().set_TmpPackage("044PLCC");
    job().set_TmpToDo(10'000'000);
    job().set_LastDone(10'000'000);
    job().set_LastFail(2'147'483'647);
    fs::create_directories(dir / "lot");
    DirWatch lot_dir(dir / "lot");
    job().SaveLotInfo();
    EXPECT_EQ(lot_dir.take("L1.Lot").replaced, 1);
    job().SaveSettings();
    EXPECT_EQ(lot_dir.take("L1.Lot").replaced, 1);
    job().set_TmpToDo(0);
    job().set_LastDone(0);
    job().set_LastFail(0);
    ASSERT_EQ(job().LoadLotInfo(), -1);
    EXPECT_EQ(job().TmpToDo(), 10'000'000);
    EXPECT_EQ(job().LastDone(), 10'000'000);
    EXPECT_EQ(job().LastFail(), 2'147'483'647);

    // The status history of the job ini moves on in one replace too.
    DirWatch job_dir(native("M:\\JOB"));
    job().AddStatus("first");
    job().AddStatus("second");
    EXPECT_EQ(job_dir.take("L1.ini").replaced, 2);
    EXPECT_EQ(m().MWzAdds.read_ini_value("Job", "Status1", "", 80, "M:\\JOB\\L1.ini"), "second");
    EXPECT_EQ(m().MWzAdds.read_ini_value("Job", "Status2", "", 80, "M:\\JOB\\L1.ini"), "first");
}

// What the profile reader finds in the place of a file, worded as every reader words it.
std::string profile_fault(const fs::path& p) {
    std::string bytes;
    return file_error(profile::read_file(p, bytes), p, profile::kFileLimit).description;
}

// A lot file that is no file, or one that cannot be replaced: its reading and each of its writes
// are told by name, with what is wrong with it and, for a write, what it should have held; what
// stands there is left alone. Before, the lot's values silently took their defaults and its
// counts were silently not kept.
TEST_F(LotTest, ALotFileThatIsNotReadOrNotWrittenIsToldByName) {
    install_event_log(dir.path());
    fs::create_directories(lot_file().parent_path());
    struct Case {
        std::string what;
        std::function<bool()> make;  // false: not made here
        bool replace_fails = false;
    };
    std::vector<Case> cases;
    for (const NotAFile kind : every_kind_of_not_a_file())
        cases.push_back({name_of(kind), [this, kind] { return make_not_a_file(kind, lot_file()); }});
    cases.push_back({"a lot file that cannot be replaced (a full disk)",
                     [this] {
                         write_file(lot_file(), "[LotInfo]\r\nLastDone=7\r\n");
                         return true;
                     },
                     true});
    const std::string name = printable_bytes(lot_file().string());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clock.advance(60000);  // the same fault within a minute is logged once
        fs::remove_all(lot_file());
        if (!c.make()) continue;
        const auto kind = fs::symlink_status(lot_file()).type();
        diags.clear();
        claim_diag(name);
        const size_t rows = event_log_rows(dir.path()).size();
        if (!c.replace_fails) {
            // Read at the start and by the set-up window: its values take their defaults.
            job().set_LastDone(9);
            EXPECT_EQ(job().LoadLotInfo(), -1);
            EXPECT_EQ(job().LastDone(), 0);
            ASSERT_EQ(diags.size(), 1u);
            EXPECT_EQ(diags[0], "Lot file not read, the lot's values take their defaults: " + name + ": " +
                                    profile_fault(lot_file()));
            diags.clear();
        }
        job().set_TmpPackage("044PLCC");
        job().set_TmpToDo(100);
        job().set_LastDone(40);
        job().set_LastFail(3);
        const std::string fault = c.replace_fails ? "it could not be replaced" : profile_fault(lot_file());
        {
            std::optional<ReplaceFails> full;
            if (c.replace_fails) full.emplace(lot_file());
            job().SaveLotInfo();
            job().SaveSettings();
        }
        if (fs::is_regular_file(fs::symlink_status(lot_file())) && !c.replace_fails) {
            // A link replaced by the file in its place holds what was written.
            EXPECT_NE(read_file(lot_file()).find("LastDone=40"), std::string::npos);
            continue;
        }
        ASSERT_EQ(diags.size(), 2u);
        EXPECT_EQ(diags[0],
                  "Lot file not written, it does not hold [LotInfo] Package=044PLCC ChipsToDo=100 LastDone=40 "
                  "LastFail=3: " +
                      name + ": " + fault);
        EXPECT_TRUE(diags[1].starts_with("Lot file not written, it does not hold [Settings] R032=1032 R056=1056"))
            << diags[1];
        EXPECT_TRUE(diags[1].ends_with(": " + name + ": " + fault)) << diags[1];
        EXPECT_GE(event_log_rows(dir.path()).size(), rows + 2);
        EXPECT_EQ(fs::symlink_status(lot_file()).type(), kind) << "what stands there is left alone";
    }
}

// The job's ini file on the share takes the status lines; one that is not written is told with
// the line it should have taken. Before, the history of the job was silently not kept.
TEST_F(LotTest, AJobIniFileThatIsNotWrittenIsToldWithWhatItShouldHaveHeld) {
    install_event_log(dir.path());
    const fs::path ini = native("M:\\JOB\\L1.ini");
    const std::string name = printable_bytes(ini.string());
    claim_diag("Job ini file not written, ");
    claim_diag(link_replaced(ini, "/dev/zero"));
    for (const NotAFile kind : every_kind_of_not_a_file()) {
        SCOPED_TRACE(name_of(kind));
        fs::remove_all(ini);
        if (!make_not_a_file(kind, ini)) continue;
        diags.clear();
        job().SaveStatus("Running 05.01.2026");
        ASSERT_EQ(diags.size(), 1u);
        if (fs::is_regular_file(fs::symlink_status(ini))) {  // a link written in its place, and told
            EXPECT_EQ(diags[0], link_replaced(ini, "/dev/zero"));
            continue;
        }
        EXPECT_EQ(diags[0], "Job ini file not written, it does not hold [Job] Status=Running 05.01.2026: " + name +
                                ": " + profile_fault(ini));
    }
}

// The lot's image copy not made: machstat.img something else than a file or past the bound of an
// image (read within it, never to its end), or the copy's place taken by a directory. Each is told
// by name, with what is wrong with it and what a continued lot then starts from. Before, the copy
// was silently not made, and machstat.img was read however large it was.
TEST_F(LotTest, ALotImageCopyThatIsNotMadeIsToldByName) {
    install_event_log(dir.path());
    const std::string what = "Lot's image copy not made, a continued lot starts from machstat.img as it then stands: ";
    claim_diag(what);
    struct Case {
        std::string what;
        std::function<bool()> make;  // false: not made here
        fs::path named;              // the file told
    };
    std::vector<Case> cases;
    for (const NotAFile kind : every_kind_of_not_a_file())
        cases.push_back({std::string("machstat.img: ") + name_of(kind),
                         [this, kind] { return make_not_a_file(kind, image()); }, image()});
    cases.push_back({"machstat.img past the bound",
                     [this] {
                         write_file(image(), "");
                         return ::truncate(image().c_str(), static_cast<off_t>(share::kImageCopyLimit + 1)) == 0;
                     },
                     image()});
    cases.push_back({"a directory in the copy's place",
                     [this] {
                         write_file(image(), "image\r\n");
                         fs::create_directories(lot_image() / "in the way");
                         return true;
                     },
                     lot_image()});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clock.advance(60000);  // the same fault within a minute is logged once
        fs::remove_all(image());
        fs::remove_all(lot_image());
        if (!c.make()) continue;
        std::string bytes;
        const int err = c.named == image() ? read_whole_file(image(), bytes, share::kImageCopyLimit)
                                           : write_file_atomically(lot_image(), "image\r\n");
        diags.clear();
        EXPECT_EQ(job().SaveImage(), 0);
        ASSERT_EQ(diags.size(), 1u);
        EXPECT_EQ(diags[0], what + printable_bytes(c.named.string()) + ": " +
                                file_error(err, c.named, c.named == image() ? share::kImageCopyLimit : 0).description);
        EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(lot_image())));
    }
}

}  // namespace
