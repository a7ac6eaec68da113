#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "DemoDirectory.h"
#include "EventLogRows.h"
#include "FileFaults.h"
#include "SettingsFixture.h"
#include "areas/AreaTypes.h"
#include "areas/CArray.h"
#include "platform/JournalFile.h"
#include "areas/CTubes.h"
#include "areas/ProgrammerSite.h"
#include "core/PackageRecords.h"
#include "devices/Cgantry.h"
#include "jobs/CStdJob.h"
#include "motion_io/IoPointMap.h"
#include "platform/SimulatedBoard.h"
#include "programmers/CProgrammer.h"

namespace {

const std::string kNul12(12, '\0');

struct LogRow {
    std::string event, comment;
    bool operator==(const LogRow&) const = default;
};
void PrintTo(const LogRow& r, std::ostream* os) { *os << "{" << r.event << " | " << r.comment << "}"; }

// Trays of one place, tubes of one lane, site 1 with one socket and site 2 with four, for the
// package "044PLCC".
class MachineImageTest : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        s().language_offset = 1000;
        s().Orvel_MODE = 'A';
        s().last_area = 18;
        s().tray_count = 3;
        s().flash_sites[2] = s().flash_sites_by_area[18] = VB_TRUE;
        for (auto [n, v] : {std::pair{210, 1}, {211, 1}, {249, 1}, {220, 1}, {221, 1}, {222, 2}, {223, 2}})
            m().PackageTable.set(n, v);
        m().CStdJob->set_Package("044PLCC");
        create_areas();
    }
    void create_areas() {
        m().machine_objects.create_trays();
        m().machine_objects.create_tubes();
        m().machine_objects.create_programmer_sites();
        m().machine_objects.create_single_places();
    }
    // Distinct statuses everywhere, so that a block out of place shows.
    void fill() {
        auto& r = m().lot;
        r.image_counter = 7;
        r.chips_done = 12;
        r.chips_failed = 3;
        r.lot_reset_counter = 0;
        r.chips_to_tubes = -4;
        for (int n = 1; n <= 3; ++n) {
            m().trays[static_cast<size_t>(n)]->Setstatus(1, static_cast<int16_t>(n));
            m().trays[static_cast<size_t>(n)]->set_all_Devices_same_program("TRAY" + std::to_string(n));
        }
        for (int a = TUBE_1; a <= TUBE_4; ++a) {
            m().tubes[static_cast<size_t>(a)]->set_all_devices_same_status(static_cast<int16_t>(a));
            for (int i = 0; i < areas::tube_number(a); ++i) m().tubes[static_cast<size_t>(a)]->tube_counts_inc(1);
        }
        m().sites[17]->Setstatus(1, 17);
        for (int k = 1; k <= 4; ++k) m().sites[18]->Setstatus(k, static_cast<int16_t>(17 + k));
        m().precisor_area->Setstatus(1, 7);
        m().vision_area->Setstatus(1, 8);
        m().shuttle_cups_area->Setstatus(1, 9);
        m().shuttle_cups_area->Setstatus(2, 10);
        m().tape_area->Setstatus(1, 11);
        m().tape_area->set_all_Devices_same_program("A,B");
        m().label_area->Setstatus(1, 12);
    }
    static std::string expected_file() {
        std::string f = "044PLCC\r\n 7 \r\n 12 \r\n 3 \r\n 0 \r\n-4 \r\n";
        auto place = [&](int status, const std::string& name) {
            f += " " + std::to_string(status) + " \r\n" + name + "\r\n";
        };
        for (int n = 1; n <= 3; ++n) place(n, "TRAY" + std::to_string(n) + "       ");
        for (int a = TUBE_1; a <= TUBE_4; ++a)
            f += " " + std::to_string(a) + " \r\n " + std::to_string(areas::tube_number(a)) + " \r\n";
        for (int st : {17, 18, 19, 20, 21}) place(st, kNul12);
        place(7, kNul12);
        place(8, kNul12);
        place(9, kNul12);
        place(10, kNul12);
        place(11, "A,B         ");
        return f;
    }
    std::string image() { return read_file(dir / "machstat.img"); }
    void put_image(const std::string& bytes) { write_file(dir / "machstat.img", bytes); }

    // The entries of the virtual clock's first day.
    std::vector<LogRow> log_rows() {
        std::vector<LogRow> out;
        for (const EventLogRow& r : event_log_day(dir.path(), 2)) out.push_back({r.event, r.comment});
        return out;
    }
    LogRow last_log() {
        auto rows = log_rows();
        return rows.empty() ? LogRow{} : rows.back();
    }
};

TEST_F(MachineImageTest, SavedFileHoldsHeaderAndBlocksInOrderAndLoadsBackByteForByte) {
    fill();
    m().Morvel.save_machine_image();
    EXPECT_EQ(image(), expected_file());
    EXPECT_EQ(last_log().event,
              as_logged("Machine-Image saved: " + (m().paths.program_dir() / "machstat.img").string()));
    EXPECT_EQ(last_log().comment, "OK");

    // A new set of objects and counters of another lot: the load gives back every status.
    m().machine_objects.release_objects();
    create_areas();
    m().run = RunState{};
    m().lot = LotCounters{};
    m().Morvel.load_machine_image(VB_TRUE);
    EXPECT_EQ(last_log().event, "Image loaded ");
    EXPECT_EQ(last_log().comment, "OK");
    EXPECT_EQ(m().lot.image_counter, 7);
    EXPECT_EQ(m().lot.chips_done, 12);
    EXPECT_EQ(m().lot.chips_failed, 3);
    EXPECT_EQ(m().lot.chips_to_tubes, -4);
    EXPECT_EQ(m().sites[18]->Getstatus(4), 21);
    EXPECT_EQ(m().tubes[16]->get_tube_counter(1), 4);
    EXPECT_EQ(m().label_area->Getstatus(1), 0);  // the label station is not kept
    std::remove((dir / "machstat.img").c_str());
    m().Morvel.save_machine_image();
    EXPECT_EQ(image(), expected_file());
}

// The deck is drawn from the programmer interface now and then; a result that came in since
// is what the image keeps, so that a restart does not program that chip again.
TEST_F(MachineImageTest, TheSocketsAreSavedAsTheProgrammerInterfaceHoldsThem) {
    fill();
    m().CProgrammer = std::make_unique<CProgrammer>(m());
    m().CProgrammer->SetMaxSockets(2);
    m().programmers.set_status(1, 1, PASS);
    for (int k = 1; k <= 4; ++k) m().programmers.set_status(2, k, k == 3 ? EMPTY : NOT_TESTED);
    m().sites[17]->Setstatus(1, PROGRAMMING);
    m().Morvel.save_machine_image();
    std::string expected = expected_file();
    const std::string sites_before = " 17 \r\n" + kNul12 + "\r\n 18 \r\n" + kNul12 + "\r\n 19 \r\n" + kNul12 +
                                     "\r\n 20 \r\n" + kNul12 + "\r\n 21 \r\n" + kNul12 + "\r\n";
    const std::string sites_now = " 2 \r\n" + kNul12 + "\r\n 5 \r\n" + kNul12 + "\r\n 5 \r\n" + kNul12 + "\r\n 0 \r\n" +
                                  kNul12 + "\r\n 5 \r\n" + kNul12 + "\r\n";
    ASSERT_NE(expected.find(sites_before), std::string::npos);
    expected.replace(expected.find(sites_before), sites_before.size(), sites_now);
    EXPECT_EQ(image(), expected);
    EXPECT_EQ(m().sites[17]->Getstatus(1), PASS) << "the deck shows it too";
    m().CProgrammer.reset();
}

TEST_F(MachineImageTest, ANewJobKeepsItsCountersButTakesTheBlocks) {
    fill();
    m().Morvel.save_machine_image();
    create_areas();
    m().run = RunState{};
    m().lot = LotCounters{};
    m().lot.chips_done = 500;
    m().lot.lot_reset_counter = 9;
    m().CStdJob->set_NewJob(VB_TRUE);
    m().Morvel.load_machine_image(VB_TRUE);
    EXPECT_EQ(m().lot.chips_done, 500);
    EXPECT_EQ(m().lot.lot_reset_counter, 9);
    EXPECT_EQ(m().lot.chips_to_tubes, 0);
    EXPECT_EQ(m().tape_area->Getstatus(1), 11);
}

TEST_F(MachineImageTest, WithoutSitesTheSocketItemsAreSkipped) {
    s().flash_sites[1] = s().flash_sites_by_area[17] = VB_TRUE;
    create_areas();
    fill();
    m().sites[17]->Setstatus(3, 40);
    m().Morvel.save_machine_image();
    create_areas();
    m().sites[17]->Setstatus(3, 5);
    m().Morvel.load_machine_image(VB_FALSE);
    EXPECT_EQ(m().sites[17]->Getstatus(3), 5);
    EXPECT_EQ(m().sites[18]->Getstatus(1), 0);
    EXPECT_EQ(m().precisor_area->Getstatus(1), 7);
    EXPECT_EQ(m().shuttle_cups_area->Getstatus(2), 10);
    EXPECT_EQ(m().tape_area->Getstatus(1), 11);
    EXPECT_EQ(last_log().comment, "OK");
}

TEST_F(MachineImageTest, PackageNameDecidesWhetherTheImageLoads) {
    fill();
    m().Morvel.save_machine_image();
    const std::string saved = image();
    const std::string rest = saved.substr(saved.find("\r\n"));
    struct Case {
        const char* name;
        std::string file_package, job_package;
        bool loads;
    } cases[] = {
        {"same", "044PLCC", "044PLCC", true},
        {"capitals against small letters", "044PLCC", " 044plcc ", true},
        {"sorts before", "043PLCC", "044PLCC", false},
        {"sorts after", "045PLCC", "044PLCC", false},
        // Both names count to their 20th character only.
        {"longer than 20", "ABCDEFGHIJKLMNOPQRSTUV", "ABCDEFGHIJKLMNOPQRSTUV", true},
        {"differs after the 20th", "ABCDEFGHIJKLMNOPQRSTUV", "ABCDEFGHIJKLMNOPQRSTXY", true},
        {"differs at the 20th", "ABCDEFGHIJKLMNOPQRSTUV", "ABCDEFGHIJKLMNOPQRSXUV", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        put_image(c.file_package + rest);
        create_areas();
        m().lot.chips_done = -1;
        m().CStdJob->set_Package(c.job_package);
        m().Morvel.load_machine_image(VB_TRUE);
        EXPECT_EQ(m().lot.chips_done, c.loads ? 12 : -1);
        EXPECT_EQ(m().trays[2]->Getstatus(1), c.loads ? 2 : 0);
        EXPECT_EQ(last_log(), (c.loads ? LogRow{"Image loaded ", "OK"} : LogRow{"?", "Error"}));
    }
    EXPECT_TRUE(op.shown.empty());
}

TEST_F(MachineImageTest, AFailedLoadReportsAndRestoresNothing) {
    struct Case {
        const char* name;
        std::string file;  // empty: no file
        const char* error;
    } cases[] = {
        {"no file", "", "Error # 53 was generated by Orvel\rFile not found"},
        {"truncated", "044PLCC\r\n 7 \r\n 12 \r\n", "Error # 62 was generated by Orvel\rInput past end of file"},
        {"not a number", "044PLCC\r\n 7 \r\n x \r\n", "Error # 13 was generated by Orvel\rType mismatch"},
        {"comma in the name", "044PLCC,X\r\n 7 \r\n", "Error # 13 was generated by Orvel\rType mismatch"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove((dir / "machstat.img").c_str());
        if (!c.file.empty()) put_image(c.file);
        m().lot.image_counter = m().lot.chips_done = m().lot.chips_failed = -1;
        op.expect(c.error, 1);
        m().Morvel.load_machine_image(VB_TRUE);
        ASSERT_FALSE(op.shown.empty());
        EXPECT_EQ(op.shown.back().caption, "Machine Image File: machstat.img");
        EXPECT_EQ(op.shown.back().style, 1);
        EXPECT_EQ(m().lot.image_counter, -1);
        EXPECT_EQ(m().lot.chips_done, -1);
        EXPECT_EQ(m().lot.chips_failed, -1);
        EXPECT_EQ(last_log(), (LogRow{c.error, "Error"}));
    }
}

// An image cut short or damaged inside the blocks of the areas is refused whole: before, the
// blocks' readers skipped what was missing and the load was logged "Image loaded".
TEST_F(MachineImageTest, AnImageCutOrDamagedInItsBlocksIsReportedAndRestoresNothing) {
    fill();
    m().Morvel.save_machine_image();
    const std::string whole = image();
    const size_t tubes = whole.find(" 13 \r\n");
    const size_t last_line = whole.rfind("A,B");
    struct Case {
        const char* name;
        std::string file;
        const char* error;
    } cases[] = {
        {"cut after the trays", whole.substr(0, tubes), "Error # 62 was generated by Orvel\rInput past end of file"},
        {"last line cut", whole.substr(0, last_line + 2), "Error # 62 was generated by Orvel\rInput past end of file"},
        {"last line break missing", whole.substr(0, whole.size() - 2),
         "Error # 62 was generated by Orvel\rInput past end of file"},
        {"a tube status that is no number", whole.substr(0, tubes) + " x \r\n" + whole.substr(tubes + 6),
         "Error # 13 was generated by Orvel\rType mismatch"},
    };
    // Nothing else holds the state: the journal the save began is gone.
    std::remove((dir / "machstat.jnl").c_str());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        put_image(c.file);
        create_areas();
        m().run = RunState{};
        m().lot = LotCounters{};
        m().lot.chips_done = -1;
        m().trays[1]->Setstatus(1, 99);
        op.expect(c.error, 1);
        m().Morvel.load_machine_image(VB_TRUE);
        EXPECT_EQ(last_log(), (LogRow{c.error, "Error"}));
        EXPECT_EQ(m().lot.chips_done, -1);
        EXPECT_EQ(m().trays[1]->Getstatus(1), 99);
        EXPECT_EQ(m().tubes[13]->Getstatus(1), 0);
        EXPECT_EQ(m().sites[18]->Getstatus(4), 0);
        EXPECT_EQ(m().tape_area->Getstatus(1), 0);
    }
    // Whole, with or without the sites, it loads.
    for (vbool with_sites : {VB_TRUE, VB_FALSE}) {
        put_image(whole);
        create_areas();
        m().Morvel.load_machine_image(with_sites);
        EXPECT_EQ(last_log(), (LogRow{"Image loaded ", "OK"}));
        EXPECT_EQ(m().tape_area->Getstatus(1), 11);
        EXPECT_EQ(m().sites[18]->Getstatus(4), with_sites ? 21 : 0);
    }
}

TEST_F(MachineImageTest, AFailedSaveReportsAndLeavesTheLastImage) {
    fill();
    m().Morvel.save_machine_image();
    m().tubes[15].reset();
    m().lot.chips_done = 99;
    op.expect("Error # 91 was generated by Orvel", 1);
    m().Morvel.save_machine_image();
    ASSERT_EQ(op.shown.size(), 1u);
    EXPECT_EQ(op.shown[0].caption, "Machine Image File: machstat.img");
    EXPECT_EQ(last_log(), (LogRow{"Error saving Image: machstat.img", "error"}));
    EXPECT_EQ(image(), expected_file());
}

// The bundled demo directory ships the image of its empty deck, so that its first start finds
// one; it must be what the program writes for that deck.
TEST(DemoMachineImage, IsWhatTheProgramWritesForTheDemoDeck) {
    TempDir dir;
    install_demo(dir.path());
    const std::string shipped = read_file(source_dir() / "demo" / "machstat.img");
    ASSERT_FALSE(shipped.empty());
    EXPECT_EQ(read_file(dir.path() / "machstat.img"), shipped);
}

}  // namespace

// What the journal beside the image holds since the last save comes back with the image: each
// delivery noted in it, the last one whole; a journal of another image, or a record cut by a
// kill, is not used.
TEST_F(MachineImageTest, TheJournalBesideTheImageBringsBackEveryDeliveryNotedSinceTheSave) {
    fill();
    m().Morvel.save_machine_image();
    m().trays[2]->Setstatus(1, PASS);
    m().lot.chips_done = 13;
    m().durable_lot.note();
    m().trays[3]->Setstatus(1, PASS);
    m().lot.chips_done = 14;
    m().durable_lot.note();
    const std::string journal = read_file(dir / "machstat.jnl");
    m().trays[1]->Setstatus(1, PASS);  // the chip in flight when the program was killed
    m().lot.chips_done = 15;

    const auto restart = [&] {
        m().machine_objects.release_objects();
        create_areas();
        m().run = RunState{};
        m().lot = LotCounters{};
        m().Morvel.load_machine_image(VB_TRUE);
        EXPECT_EQ(last_log().comment, "OK");
    };
    restart();
    EXPECT_EQ(m().lot.chips_done, 14);
    EXPECT_EQ(m().trays[2]->Getstatus(1), PASS);
    EXPECT_EQ(m().trays[3]->Getstatus(1), PASS);
    EXPECT_EQ(m().trays[1]->Getstatus(1), 1);

    // The last record cut short: the one before it holds.
    write_file(dir / "machstat.jnl", journal.substr(0, journal.size() - 3));
    restart();
    EXPECT_EQ(m().lot.chips_done, 13);
    EXPECT_EQ(m().trays[3]->Getstatus(1), 3);

    // A journal that follows another image: the image alone.
    write_file(dir / "machstat.jnl", journal);
    std::string other = expected_file();
    other.replace(other.find(" 12 \r\n"), 6, " 11 \r\n");
    put_image(other);
    restart();
    EXPECT_EQ(m().lot.chips_done, 11);

    // A save starts the journal again after the new image.
    m().Morvel.save_machine_image();
    EXPECT_EQ(journal::records(read_file(dir / "machstat.jnl")).size(), 1u);
    restart();
    EXPECT_EQ(m().lot.chips_done, 11);
}

// An autosave puts the image in place without a flush and the journal goes on: a restart finds
// every delivery whatever the disk kept of the autosave, and no journal is replayed over an
// image it does not follow.
TEST_F(MachineImageTest, AnAutosaveWithoutAFlushKeepsEveryDeliveryTheJournalHolds) {
    fill();
    m().Morvel.save_machine_image();
    const std::string durable = read_file(dir / "machstat.img");
    m().trays[2]->Setstatus(1, PASS);
    m().lot.chips_done = 13;
    m().durable_lot.note();
    const std::string before_autosave = read_file(dir / "machstat.jnl");
    m().durable_lot.autosave();
    EXPECT_EQ(last_log().comment, "OK");
    const std::string autosaved = read_file(dir / "machstat.img");
    ASSERT_NE(autosaved, durable);
    const std::string noted = read_file(dir / "machstat.jnl");
    m().trays[3]->Setstatus(1, PASS);
    m().lot.chips_done = 14;
    m().durable_lot.note();
    const std::string whole = read_file(dir / "machstat.jnl");
    std::string older = durable;
    older.replace(older.find(" 12 \r\n"), 6, " 11 \r\n");

    struct Case {
        const char* what;
        std::string image, journal;
        int32_t done;
        int16_t tray3;
    };
    const std::vector<Case> cases{
        {"as a kill leaves it", autosaved, whole, 14, PASS},
        {"the autosave's rename lost to a power loss", durable, whole, 14, PASS},
        {"killed before the autosave's image was in place", durable, noted, 13, 3},
        {"killed right after the autosave", autosaved, noted, 13, 3},
        {"the autosave's note lost with its image", durable, before_autosave, 13, 3},
        {"an image the journal does not follow", older, whole, 11, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(dir / "machstat.img", c.image);
        write_file(dir / "machstat.jnl", c.journal);
        m().machine_objects.release_objects();
        create_areas();
        m().run = RunState{};
        m().lot = LotCounters{};
        m().Morvel.load_machine_image(VB_TRUE);
        EXPECT_EQ(last_log().comment, "OK");
        EXPECT_EQ(m().lot.chips_done, c.done);
        EXPECT_EQ(m().trays[3]->Getstatus(1), c.tray3);
    }
}

// An image whose name a power loss kept but not its bytes (an autosave's rename reached the disk
// first) does not throw the journal away: its newest state loads whole, and the operator is told
// that the journal stood in for the image. Before, the load refused the image and every delivery
// since the last save was lost.
TEST_F(MachineImageTest, AnImageThatDidNotReachTheDiskWholeLoadsAsTheJournalHoldsIt) {
    fill();
    m().Morvel.save_machine_image();
    m().trays[2]->Setstatus(1, PASS);
    m().lot.chips_done = 13;
    m().durable_lot.note();
    m().durable_lot.autosave();
    const std::string autosaved = image();
    for (const std::string& left : {std::string(), autosaved.substr(0, autosaved.size() / 2)}) {
        SCOPED_TRACE(left.size());
        put_image(left);
        m().machine_objects.release_objects();
        create_areas();
        m().run = RunState{};
        m().lot = LotCounters{};
        op.shown.clear();
        const std::string told =
            "Error # 62 was generated by Orvel\rInput past end of file\rmachstat.img is not whole: the state is "
            "loaded as machstat.jnl holds it.";
        op.expect(told, 1);
        m().Morvel.load_machine_image(VB_TRUE);
        ASSERT_EQ(op.shown.size(), 1u);
        EXPECT_EQ(op.shown[0].text, told);
        EXPECT_EQ(op.shown[0].caption, "Machine Image File: machstat.img");
        const std::vector<LogRow> rows = log_rows();
        ASSERT_GE(rows.size(), 2u);
        EXPECT_EQ(rows.end()[-2], (LogRow{"machstat.img was not whole; loaded as machstat.jnl holds it", "Error"}));
        EXPECT_EQ(last_log(), (LogRow{"Image loaded ", "OK"}));
        EXPECT_EQ(m().lot.chips_done, 13);
        EXPECT_EQ(m().trays[2]->Getstatus(1), PASS);
        EXPECT_EQ(m().tubes[16]->get_tube_counter(1), 4);
    }
}

// An image that carries its state at its end was written when no journal could take that state, so
// every journal on the disk is older (the save removes them). One left beside it (its removal lost
// or refused) never stands in for that image when its end is damaged: the image is set aside and
// told. Only a journal started anew after it, which names its items first, does, told as such.
// Before, the older journal's newest state, a chip behind, loaded as the lot under way untold.
TEST_F(MachineImageTest, AnImageWhoseCarriedStateIsDamagedNeverLoadsAnOlderJournalInItsPlace) {
    namespace fs = std::filesystem;
    fill();
    m().Morvel.save_machine_image();
    m().lot.chips_done = 13;
    m().durable_lot.note();
    const std::string journal = read_file(dir / "machstat.jnl");
    // Neither journal can be written (a directory stands in the place of each).
    fs::remove(dir / "machstat.jnl");
    fs::create_directory(dir / "machstat.jnl");
    fs::create_directory(dir / "machstat.jn2");
    m().Morvel.load_machine_image(VB_TRUE);  // as at a start: the next write opens the journal again
    op.expect("machstat.jnl and machstat.jn2 cannot be written", 1);
    m().lot.chips_done = 14;
    m().Morvel.save_machine_image();
    const std::string carrying = image();
    ASSERT_GT(carrying.size(), expected_file().size()) << "the image carries its state";
    fs::remove(dir / "machstat.jnl");
    fs::remove(dir / "machstat.jn2");
    // The next chip starts a journal again, naming that image first.
    m().lot.chips_done = 15;
    m().durable_lot.note();
    const std::string started_after = read_file(dir / "machstat.jnl");

    const size_t end = expected_file().size();
    const std::string end_cut = carrying.substr(0, carrying.size() - 5);
    struct Case {
        const char* name;
        std::string bytes, journal;
        int32_t done;      // -1: set aside
        const char* told;  // nothing: no message
    } cases[] = {
        {"whole", carrying, journal, 14, nullptr},
        {"its end cut", end_cut, journal, -1, "set aside as machstat.img.damaged"},
        {"a byte of its end changed", carrying.substr(0, end + 20) + "\x01" + carrying.substr(end + 21), journal, -1,
         "set aside as machstat.img.damaged"},
        {"its end cut, a journal started after it", end_cut, started_after, 15,
         "machstat.img is not whole: the state is loaded as machstat.jnl holds it."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const fs::directory_entry& e : fs::directory_iterator(dir.path()))
            if (e.path().filename().string().rfind("machstat.img.damaged", 0) == 0) fs::remove(e.path());
        put_image(c.bytes);
        write_file(dir / "machstat.jnl", c.journal);
        create_areas();
        m().lot = LotCounters{};
        op.shown.clear();
        if (c.told) op.expect(c.told, 1);
        m().Morvel.load_machine_image(VB_TRUE);
        EXPECT_EQ(m().lot.chips_done, c.done < 0 ? 0 : c.done);
        EXPECT_EQ(op.shown.size(), c.told ? 1u : 0u);
        EXPECT_EQ(fs::exists(dir / "machstat.img.damaged"), c.done < 0);
    }
}

// Journals written before state records carried the job's files by name still load: an image
// named by its checksum and length, then the states noted after it.
TEST_F(MachineImageTest, AJournalOfTheOlderFormStillBringsBackItsDeliveries) {
    fill();
    m().Morvel.save_machine_image();
    const std::string saved = image();
    m().trays[2]->Setstatus(1, PASS);
    m().lot.chips_done = 13;
    m().durable_lot.note();
    // The same state in the older form.
    const std::vector<std::string> records = journal::records(read_file(dir / "machstat.jnl"));
    ASSERT_GE(records.size(), 2u);
    std::string_view rest = std::string_view(records.back()).substr(1);
    ASSERT_TRUE(journal::split_file(rest, rest));  // the lot's header
    ASSERT_TRUE(journal::split_files(rest, rest));
    const std::string state(rest);
    const std::string name = std::to_string(journal::checksum(saved)) + " " + std::to_string(saved.size());
    write_file(dir / "machstat.jnl", journal::frame("I" + name) + journal::frame("S" + state));
    m().machine_objects.release_objects();
    create_areas();
    m().run = RunState{};
    m().lot = LotCounters{};
    m().Morvel.load_machine_image(VB_TRUE);
    EXPECT_EQ(last_log(), (LogRow{"Image loaded ", "OK"}));
    EXPECT_EQ(m().lot.chips_done, 13);
    EXPECT_EQ(m().trays[2]->Getstatus(1), PASS);
}

// The journal is never written through a symbolic link: a machstat.jnl that links to a file
// elsewhere is replaced by a file at the journal's next write, whether that is a delivery or a
// save, the file the link named keeps its bytes, and the next load finds the state written.
TEST_F(MachineImageTest, AJournalThatIsALinkIsReplacedNotWrittenThrough) {
    namespace fs = std::filesystem;
    struct Case {
        const char* what;
        bool copy;  // the link names a copy of the journal, else a file of other bytes
        bool save;  // the write is a save, else a delivery
    } cases[] = {
        {"a copy of the journal, then a delivery", true, false},
        {"a copy of the journal, then a save", true, true},
        {"other bytes, then a delivery", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fill();
        m().Morvel.save_machine_image();
        const std::string target = c.copy ? read_file(dir / "machstat.jnl") : "elsewhere";
        TempDir outside;
        write_file(outside / "target", target);
        fs::remove(dir / "machstat.jnl");
        fs::create_symlink(outside / "target", dir / "machstat.jnl");
        // As at a start: the next write opens the journal again.
        m().Morvel.load_machine_image(VB_TRUE);
        m().trays[2]->Setstatus(1, PASS);
        m().lot.chips_done = 13;
        if (c.save)
            m().Morvel.save_machine_image();
        else
            m().durable_lot.note();
        EXPECT_TRUE(read_file(outside / "target") == target) << "written through the link";
        EXPECT_FALSE(fs::is_symlink(dir / "machstat.jnl"));
        m().machine_objects.release_objects();
        create_areas();
        m().lot = LotCounters{};
        m().Morvel.load_machine_image(VB_TRUE);
        EXPECT_EQ(m().lot.chips_done, 13);
        EXPECT_EQ(m().trays[2]->Getstatus(1), PASS);
    }
    EXPECT_TRUE(op.shown.empty());
}

// A delivery whose journal record could not be written, nor cut off again, is saved in the image
// instead and told once; the journal then starts again, so that the deliveries after it are read.
// Before, nothing was told and every later record followed the torn one and was never read.
TEST_F(MachineImageTest, ADeliveryThatTheJournalFailsIsSavedInTheImageAndTheJournalStartsAgain) {
    fill();
    m().Morvel.save_machine_image();
    m().lot.chips_done = 13;
    m().durable_lot.note();
    op.expect("machstat.jnl cannot be written (Disk full)", 1);
    {
        FileFaults faults(dir / "machstat.jnl");
        faults.write = ENOSPC;
        faults.written = 7;
        faults.truncate = EIO;
        m().lot.chips_done = 14;
        m().durable_lot.note();
    }
    ASSERT_EQ(op.shown.size(), 1u);
    EXPECT_EQ(op.shown[0].caption, "Machine Image File: machstat.jnl");
    EXPECT_EQ(log_rows().end()[-1].comment, "OK") << "the image saved instead";
    m().trays[3]->Setstatus(1, PASS);
    m().lot.chips_done = 15;
    m().durable_lot.note();
    EXPECT_EQ(op.shown.size(), 1u);

    m().machine_objects.release_objects();
    create_areas();
    m().lot = LotCounters{};
    m().Morvel.load_machine_image(VB_TRUE);
    EXPECT_EQ(last_log(), (LogRow{"Image loaded ", "OK"}));
    EXPECT_EQ(m().lot.chips_done, 15);
    EXPECT_EQ(m().trays[3]->Getstatus(1), PASS);
}

// A journal larger than any the program writes is not read, and that is told, to the operator
// and in the event log, as damage is: the image loads as it is. Before, it was passed over
// without a word.
TEST_F(MachineImageTest, AJournalTooLargeToReadIsToldAndTheImageLoadsAlone) {
    fill();
    m().Morvel.save_machine_image();
    m().lot.chips_done = 13;
    m().durable_lot.note();
    const std::string journal = read_file(dir / "machstat.jnl");
    write_file(dir / "machstat.jnl", journal + std::string((64u << 20) + 1 - journal.size(), '\0'));
    m().machine_objects.release_objects();
    create_areas();
    m().lot = LotCounters{};
    op.expect("machstat.jnl is larger than any journal", 1);
    m().Morvel.load_machine_image(VB_TRUE);
    ASSERT_EQ(op.shown.size(), 1u);
    EXPECT_EQ(op.shown[0].caption, "Machine Image File: machstat.jnl");
    const std::vector<LogRow> rows = log_rows();
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows.end()[-2], (LogRow{"machstat.jnl over 64 MiB is not read", "Error"}));
    EXPECT_EQ(rows.end()[-1], (LogRow{"Image loaded ", "OK"}));
    EXPECT_EQ(m().lot.chips_done, 12);
    // The next note starts the journal again after the image.
    m().lot.chips_done = 14;
    m().durable_lot.note();
    EXPECT_LT(read_file(dir / "machstat.jnl").size(), 1u << 20);
}

// A pipe in the place of the image or of its journal: before, the load waited on it for a writer
// that never came, and Start with it, and a termination signal no longer ended the program.
TEST_F(MachineImageTest, APipeInThePlaceOfTheImageOrItsJournalIsToldByNameAndNeverWaitedOn) {
    namespace fs = std::filesystem;
    fill();
    m().Morvel.save_machine_image();
    const std::string image = read_file(dir / "machstat.img");
    fs::remove(dir / "machstat.img");
    fs::remove(dir / "machstat.jnl");
    m().lot = LotCounters{};
    const std::string error = "Error # 75 was generated by Orvel\rmachstat.img is not a regular file (a pipe)";
    op.expect(error, 1);
    EXPECT_FALSE(waits_on_pipe(dir / "machstat.img", [&] { m().Morvel.load_machine_image(VB_TRUE); }));
    ASSERT_EQ(op.shown.size(), 1u);
    EXPECT_EQ(op.shown[0].caption, "Machine Image File: machstat.img");
    EXPECT_EQ(last_log(), (LogRow{error, "Error"}));
    EXPECT_EQ(m().lot.chips_done, 0);

    // The journal's pipe is not read: the image loads alone.
    fs::remove(dir / "machstat.img");
    write_file(dir / "machstat.img", image);
    op.shown.clear();
    op.expect(
        "machstat.jnl is not a regular file (a pipe) and is not read; machstat.img is loaded "
        "as it is.",
        1);
    EXPECT_FALSE(waits_on_pipe(dir / "machstat.jnl", [&] { m().Morvel.load_machine_image(VB_TRUE); }));
    ASSERT_EQ(op.shown.size(), 1u);
    EXPECT_EQ(op.shown[0].caption, "Machine Image File: machstat.jnl");
    const std::vector<LogRow> rows = log_rows();
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows.end()[-2], (LogRow{"machstat.jnl is not a regular file (a pipe) and is not read", "Error"}));
    EXPECT_EQ(rows.end()[-1], (LogRow{"Image loaded ", "OK"}));
    EXPECT_EQ(m().lot.chips_done, 12);
}

// One durable state serves every floor of the machine: a save through Morvel from the machine's
// floor and an autosave reached from the devices' floor of the same state write one record, and a
// journal that cannot be written is told once whichever floor writes: no floor keeps a memory of
// its own of what was noted and told.
TEST_F(MachineImageTest, EveryFloorOfTheMachineSharesOneDurableState) {
    fill();
    MachineDevices& devices_floor = m();
    m().Morvel.save_machine_image();
    const auto journal_size = [&] { return read_file(dir / "machstat.jnl").size(); };
    const size_t saved = journal_size();
    devices_floor.durable_lot.autosave();
    EXPECT_EQ(journal_size(), saved) << "the same state noted twice";

    op.expect("machstat.jnl cannot be written (Disk full)", 1);
    {
        FileFaults faults(dir / "machstat.jnl");
        faults.write = ENOSPC;
        faults.truncate = EIO;
        m().lot.chips_done = 13;
        m().durable_lot.note();
        m().lot.chips_done = 14;
        devices_floor.durable_lot.note();
    }
    EXPECT_EQ(op.shown.size(), 1u) << "told again";
}

// A machine status image that does not hold the work areas as they are (damaged, or written for
// another set-up of the deck) is told with its name, and set aside with its bytes for whoever
// looks into it; the machine starts with its areas as they are. Before, one of no known package
// was dropped with a "?" event, untold, and one that did not fit was told without its name. One
// written for a deck with a site more loaded silently, its blocks out of step (the removed site's
// chip on the precisor); and with the journal of that other deck beside the image, as a run leaves
// it, the load took the journal's newest state and told only "Input past end of file", leaving
// the image in place for the next save to overwrite.
TEST_F(MachineImageTest, AnImageThatIsNotWholeIsToldByNameAndSetAside) {
    namespace fs = std::filesystem;
    fill();
    m().Morvel.save_machine_image();
    const std::string whole = image();
    m().lot.chips_done = 13;
    m().durable_lot.note();
    const std::string journal = read_file(dir / "machstat.jnl");
    // The same on a deck with one site more, a chip being programmed in it.
    s().last_area = 19;
    create_areas();
    fill();
    m().sites[19]->Setstatus(1, PROGRAMMING);
    m().Morvel.save_machine_image();
    const std::string larger = image();
    m().lot.chips_done = 13;
    m().durable_lot.note();
    const std::string larger_journal = read_file(dir / "machstat.jnl");
    struct Case {
        const char* name;
        std::string bytes;
        int16_t last_area;    // the deck it is loaded on
        std::string journal;  // beside it; empty: none
    } cases[] = {
        {"random bytes", std::string("\x13\x88 garbage\r\n\x01\x02\x03 7,x\r\n", 19), 18, ""},
        {"another set-up of the deck", whole, 19, ""},
        {"a set-up of the deck with a site more", larger, 18, ""},
        {"another set-up of the deck, its journal beside it", whole, 19, journal},
        {"a set-up with a site more, its journal beside it", larger, 18, larger_journal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Nothing else holds the state, or the journal of that deck.
        fs::remove(dir / "machstat.jnl");
        if (!c.journal.empty()) write_file(dir / "machstat.jnl", c.journal);
        for (const fs::directory_entry& e : fs::directory_iterator(dir.path()))
            if (e.path().filename().string().rfind("machstat.img.damaged", 0) == 0) fs::remove(e.path());
        put_image(c.bytes);
        s().last_area = c.last_area;
        create_areas();
        m().lot = LotCounters{};
        op.shown.clear();
        op.expect("set aside as machstat.img.damaged", 1);
        m().Morvel.load_machine_image(VB_TRUE);
        ASSERT_EQ(op.shown.size(), 1u);
        EXPECT_EQ(op.shown[0].caption, "Machine Image File: machstat.img");
        EXPECT_FALSE(fs::exists(dir / "machstat.img"));
        EXPECT_TRUE(read_file(dir / "machstat.img.damaged") == c.bytes);
        EXPECT_EQ(m().lot.chips_done, 0);
        EXPECT_EQ(m().precisor_area->Getstatus(1), 0) << "the areas as they are";
        const std::vector<LogRow> rows = log_rows();
        ASSERT_GE(rows.size(), 2u);
        EXPECT_EQ(rows.end()[-2], (LogRow{"machstat.img set aside as machstat.img.damaged", "Error"}));
    }
    s().last_area = 18;
}

// The minute's autosave saves the state whatever the gantry's cup holds: the chip on the cup is
// part of the state, with the place it came from, so that a kill then finds the chips seated since
// the last record and the next start tells where the chip on the cup came from. Before, the
// autosave was put off while the cup carried a chip, and a gantry that held one did not save.
TEST_F(MachineImageTest, TheAutosaveSavesTheStateWithTheChipOnTheCup) {
    fill();
    m().machine_objects.create_gantry();
    m().Morvel.save_machine_image();
    // A chip seated since the last record, and one taken up from tray 2.
    m().sites[17]->Setstatus(1, PROGRAMMING);
    m().trays[2]->Setstatus(1, EMPTY);
    m().durable_lot.lifted(2, 1);
    m().gantry->set_cup_status(1, NOT_TESTED);
    m().durable_lot.autosave();

    // A kill, and the next start.
    m().machine_objects.release_objects();
    create_areas();
    m().machine_objects.create_gantry();
    m().lot = LotCounters{};
    op.expect("A Chip was on the Gantry's Cup when the Program ended.", 1);
    m().Morvel.load_machine_image(VB_TRUE);
    EXPECT_EQ(m().sites[17]->Getstatus(1), PROGRAMMING) << "the chip seated since the last record";
    EXPECT_EQ(m().trays[2]->Getstatus(1), EMPTY);
    ASSERT_EQ(op.shown.size(), 1u);
    EXPECT_NE(op.shown[0].text.find("It came from: Tray 2 / 1 (not programmed)"), std::string::npos)
        << op.shown[0].text;
    ASSERT_TRUE(m().durable_lot.chip_told());
    EXPECT_EQ(*m().durable_lot.chip_told(), (lot_journal::ChipInHand{NOT_TESTED, 2, 1}));
    EXPECT_EQ(m().gantry->cup_status(1), EMPTY);
    // Told once: a load of the same state again says nothing.
    m().Morvel.load_machine_image(VB_TRUE);
    EXPECT_EQ(op.shown.size(), 1u);
}

// The chip on the label station, which the image does not hold, is part of the state: the next
// start takes it on where the deck has the station, held by the station's vacuum again (a start
// leaves every output off), so that the station labels it; where the deck has no station any
// more it is told by name instead, once. Before, the next start found the station empty.
TEST_F(MachineImageTest, TheChipOnTheLabelStationComesBackHeldOrIsTold) {
    SimulatedBoard board{&clock};
    m().port_io = &board;
    m().core.io_board_present = VB_TRUE;
    m().core.hardware_simulation = VB_FALSE;
    ASSERT_EQ(m().Mquibo.init_quibo(), VB_TRUE);
    constexpr int kStationVacuum = 71;
    for (const vbool station : {VB_TRUE, VB_FALSE}) {
        SCOPED_TRACE(station ? "the deck has the station" : "the station gone from the deck");
        s().InkMarkerInstalled = VB_TRUE;
        m().label_area->Setstatus(1, NOT_TESTED);
        m().Morvel.save_machine_image();
        // A kill, and the next start with every output off.
        m().machine_objects.release_objects();
        create_areas();
        m().Mquibo.io_bit(kStationVacuum, io::kOff);
        s().InkMarkerInstalled = station;
        if (!station) op.expect("A Chip was on the Label Station when the Program ended.", 1);
        m().Morvel.load_machine_image(VB_TRUE);
        EXPECT_EQ(m().label_area->Getstatus(1), station ? NOT_TESTED : EMPTY);
        EXPECT_EQ(!board.line_high(kStationVacuum), station != 0) << "the station's vacuum";
        EXPECT_EQ(m().durable_lot.label_station_told(), station ? 0 : NOT_TESTED);
        // Told once: a load of the same state again says nothing.
        m().Morvel.load_machine_image(VB_TRUE);
        EXPECT_TRUE(op.script.empty());
    }
}

// A delivered chip counts as done only as a pass and as failed only as a fail or a contact fail;
// every other code a chip can carry counts as neither.
TEST_F(MachineImageTest, ADeliveredChipCountsAsDoneOnlyWhenPassedAndAsFailedOnlyOnAFailOrContactFail) {
    for (int code : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 255}) {
        auto& r = m().lot;
        r.chips_done = 0;
        r.chips_failed = 0;
        m().durable_lot.delivered(static_cast<int16_t>(code), false);
        EXPECT_EQ(r.chips_done, code == PASS ? 1 : 0) << code;
        EXPECT_EQ(r.chips_failed, code == FAIL || code == FAIL_CONTINUITY ? 1 : 0) << code;
    }
}
