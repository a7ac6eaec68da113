/*
 * Checks an area of numbered positions: its searches for a chip or a free place, the counts those
 * leave behind, its coordinates, its fixed-width texts and the block it writes to an image. The
 * fixture builds an area on the test machine and gives it statuses; a test then runs an operation
 * and compares the found position, the count and the statuses. The chip search and the free-place
 * search each resume at a cursor of their own, so an earlier search decides where the next one
 * begins. Machine settings for variant, tray presence and wrap-around change the results too.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "TestMachine.h"
#include "areas/AreaTypes.h"
#include "areas/CArray.h"
#include "core/ImageReader.h"
#include "core/ImageWriter.h"
#include "RecordingCanvas.h"
#include "stations/CStandAlloneSystem.h"

namespace {

class CArrayTest : public MachineTest {
protected:
    // The downward walk on TRAY_2 depends on this setting: with flip set, 'A' searches down and
    // 'B' searches up. Tests that need another variant overwrite it before they build their area.
    void SetUp() override { m().settings.Orvel_MODE = 'A'; }

    // A tray of `rows` x `cols` with the statuses given for positions 1..n.
    std::unique_ptr<CArray> tray(int16_t area, int16_t rows, int16_t cols, const std::vector<int16_t>& statuses = {}) {
        auto t = std::make_unique<CArray>(m());
        t->SetArrayRows(rows);
        t->SetArrayCols(cols);
        t->SetDeviceXDistance(1.0);
        t->SetDeviceYDistance(0.5);
        t->SetHalfDeviceWidth(0.3);
        t->SetHalfDeviceHieght(0.2);
        t->SetArrayFunction(TRAY_INPUT);
        t->SetWhichArray(area);
        t->SetArrayName("Tray " + std::to_string(area));
        t->SetArrayType(AREA_TRAY);
        t->SetDevice1_X(2.0);
        t->SetDevice1_Y(10.0);
        // Statuses go in after rows and columns, because Setstatus refuses a position outside
        // 1..rows*cols and the size must be known by then.
        set_statuses(*t, statuses);
        return t;
    }

    // Element 0 goes to position 1. A vector shorter than the area leaves the remaining positions
    // as they were, and an empty one changes nothing.
    static void set_statuses(CArray& t, const std::vector<int16_t>& statuses) {
        for (size_t i = 0; i < statuses.size(); ++i) t.Setstatus(static_cast<int>(i + 1), statuses[i]);
    }
    // Reads through Getstatus, which remembers the last EMPTY or PASS it returned. Calling this
    // helper therefore changes what the caption drawing sees later.
    static std::vector<int16_t> statuses(CArray& t) {
        std::vector<int16_t> out;
        for (int k = 1; k <= t.TotalDevice(); ++k) out.push_back(t.Getstatus(k));
        return out;
    }
    // Leaves the chip-search cursor at position k by letting a search find a chip there.
    static void put_chip_cursor(CArray& t, int k, vbool flip = VB_FALSE) {
        // The cursor is moved by a real search. With a chip at k and PASS elsewhere, the walk must
        // stop at k wherever it began. The old statuses are put back afterwards, and since writing
        // EMPTY into a tray lowers the not-programmed count, a caller that needs the count has to
        // read it after this helper returns.
        const auto keep = statuses(t);
        for (int i = 1; i <= t.TotalDevice(); ++i) t.Setstatus(i, i == k ? NOT_TESTED : PASS);
        ASSERT_EQ(t.get_a_no_programmed_device(flip), k);
        set_statuses(t, keep);
    }
    static void put_empty_cursor(CArray& t, int k, vbool flip = VB_FALSE) {
        // Same method for the other cursor: k is the one free place among PASS chips. The search
        // also leaves its empty count behind, for example 6 - 2 + 1 = 5 for k = 2 in a tray of
        // six.
        const auto keep = statuses(t);
        for (int i = 1; i <= t.TotalDevice(); ++i) t.Setstatus(i, i == k ? EMPTY : PASS);
        ASSERT_EQ(t.get_a_empty_device(flip), k);
        set_statuses(t, keep);
    }
};

TEST_F(CArrayTest, FirstSearchesOfAFreshTrayStartAtPositionOne) {
    auto t = tray(TRAY_1, 3, 2, {5, 0, 5, 5, 0, 0});
    EXPECT_EQ(t->get_a_no_programmed_device(VB_FALSE), 1);
    // The count comes from the position and not from counting chips: an upward find at k gives
    // total - k + 1. Here 6 - 1 + 1 = 6, although three positions hold a chip. The free place at 2
    // gives 6 - 2 + 1 = 5 below.
    EXPECT_EQ(t->NoProgrammedDevices(), 6);
    EXPECT_EQ(t->get_a_empty_device(VB_FALSE), 2);
    EXPECT_EQ(t->EmptyDevices(), 5);
    // A found chip that is still there is found again: the search begins at its cursor.
    EXPECT_EQ(t->get_a_no_programmed_device(VB_FALSE), 1);
}

// One search on a 3 x 2 tray. A cursor of 0 means that no earlier search has placed it, and a
// count of -1 means that the search must leave the count as it was.
struct WalkCase {
    const char* name;
    int16_t area;
    char variant;
    vbool flip;
    int cursor;
    std::vector<int16_t> statuses;
    int16_t found;
    int16_t count;  // NoProgrammedDevices afterwards
};

// Upward from 4 the walk visits 4, 5, 6 and then 1, 2, 3; downward from 4 it visits 4, 3, 2, 1 and
// then 6, 5. The count tells how many positions lie from the find to the end of the walk's
// direction: 6 - k + 1 going up, k going down. A find at 3 thus gives 4 upward and 3 downward.
TEST_F(CArrayTest, ChipSearchWalksFromItsCursorAndWrapsOnce) {
    const std::vector<WalkCase> cases = {
        {"up from 4 over the end", TRAY_1, 'A', 0, 4, {5, 5, 5, 2, 2, 2}, 1, 6},
        {"up finds the chip at its cursor", TRAY_1, 'A', 0, 4, {2, 2, 5, 5, 2, 2}, 4, 3},
        {"up walks round to just before the cursor", TRAY_1, 'A', 0, 4, {2, 2, 5, 2, 2, 2}, 3, 4},
        {"up from the last position", TRAY_1, 'A', 0, 6, {2, 2, 2, 2, 2, 5}, 6, 1},
        {"down from 0 starts at the last position", TRAY_2, 'A', -1, 0, {5, 2, 2, 2, 2, 5}, 6, 6},
        {"down from 0 reaches position 1", TRAY_2, 'A', -1, 0, {5, 2, 2, 2, 2, 2}, 1, 1},
        {"down from 4 goes 4, 3 before wrapping", TRAY_2, 'A', -1, 4, {2, 2, 5, 2, 5, 2}, 3, 3},
        {"down from 4 wraps to 6, 5", TRAY_2, 'A', -1, 4, {2, 2, 2, 2, 5, 2}, 5, 5},
        {"tray 2 without flip searches up", TRAY_2, 'A', 0, 0, {5, 2, 2, 2, 2, 5}, 1, 6},
        {"tray 2 of variant B searches up", TRAY_2, 'B', -1, 0, {5, 2, 2, 2, 2, 5}, 1, 6},
        {"tray 1 with flip searches up", TRAY_1, 'A', -1, 0, {5, 2, 2, 2, 2, 5}, 1, 6},
        {"no chip", TRAY_1, 'A', 0, 3, {2, 0, 3, 2, 2, 2}, 0, -1},
        {"no chip downward", TRAY_2, 'A', -1, 3, {2, 0, 3, 2, 2, 2}, 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m().settings.Orvel_MODE = c.variant;
        auto t = tray(c.area, 3, 2, c.statuses);
        if (c.cursor) put_chip_cursor(*t, c.cursor, c.flip);
        // Taken after the cursor was placed, since that search and the restoring of the statuses
        // both change the count.
        const int16_t before = t->NoProgrammedDevices();
        EXPECT_EQ(t->get_a_no_programmed_device(c.flip), c.found);
        EXPECT_EQ(t->NoProgrammedDevices(), c.count == -1 ? before : c.count);
        // With wrap-around mode off a search just looks, so the statuses must come out as they
        // went in, found or not.
        EXPECT_EQ(statuses(*t), c.statuses);
    }
}

// The upward and downward orders match those of the chip search, but a failed walk can end
// differently. Upward without a free place the count of 5 from the setup stays; downward from
// cursor 0 it drops to 0. The setup leaves that 5 behind so that the two outcomes can be told
// apart.
TEST_F(CArrayTest, FreePlaceSearchWalksLikeTheChipSearchWithItsOwnCursor) {
    struct Case {
        const char* name;
        int16_t area;
        vbool flip;
        int cursor;
        std::vector<int16_t> statuses;
        int16_t found;
        int16_t count;
    };
    const std::vector<Case> cases = {
        {"up from 0", TRAY_1, 0, 0, {5, 0, 5, 5, 0, 0}, 2, 5},
        {"up from 5 wraps", TRAY_1, 0, 5, {0, 2, 2, 2, 2, 2}, 1, 6},
        {"up at its cursor", TRAY_1, 0, 5, {0, 2, 2, 2, 0, 2}, 5, 2},
        {"down from 0 starts at the last", TRAY_2, -1, 0, {0, 2, 2, 2, 2, 0}, 6, 6},
        {"down from 3", TRAY_2, -1, 3, {0, 2, 2, 2, 0, 2}, 1, 1},
        // With the cursor at 0 and no free place the walk ends on the spare position 0,
        // which reads EMPTY: nothing is found, and cursor and count become 0.
        {"down without a free place", TRAY_2, -1, 0, {5, 2, 2, 2, 2, 5}, 0, 0},
        {"up without a free place", TRAY_1, 0, 0, {5, 2, 2, 2, 2, 5}, 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto t = tray(c.area, 3, 2);
        put_empty_cursor(*t, 2);                // leaves an empty count of 5 behind
        t->set_all_devices_same_status(EMPTY);  // and both cursors at 0
        set_statuses(*t, c.statuses);
        // This replaces the prepared count, for example with 6 - 5 + 1 = 2 for an upward cursor of
        // 5. The one row that expects an unchanged count has cursor 0 and skips this step.
        if (c.cursor) put_empty_cursor(*t, c.cursor, c.flip);
        const int16_t before = t->EmptyDevices();
        EXPECT_EQ(t->get_a_empty_device(c.flip), c.found);
        EXPECT_EQ(t->EmptyDevices(), c.count == -1 ? before : c.count);
        // The chip cursor was not moved by the free-place searches.
        if (c.statuses[0] == NOT_TESTED) {
            // Position 1 holds a chip here, so a chip cursor still at 0 finds it. Had the
            // free-place search moved that cursor to 2 in the first case, the answer would be 3,
            // the next chip upward.
            EXPECT_EQ(t->get_a_no_programmed_device(VB_FALSE), 1);
        }
    }
}

// With the unit in use cup 1 is passed over even when it is free, so {0, 2} finds nothing. Without
// it the ordinary upward walk applies and cup 1 comes first.
TEST_F(CArrayTest, WithTheTapeOutputUnitOnlyTheSecondShuttleCupTakesAChip) {
    struct Case {
        const char* name;
        vbool unit_used;
        std::vector<int16_t> cups;
        int16_t found;
    };
    const std::vector<Case> cases = {
        {"cup 2 free", -1, {0, 0}, 2},
        {"cup 2 free, cup 1 holds a chip", -1, {2, 0}, 2},
        {"cup 2 holds a chip, cup 1 free", -1, {0, 2}, 0},
        {"without the unit cup 1 first", 0, {0, 0}, 1},
        {"without the unit cup 1 holds a chip", 0, {2, 0}, 2},
    };
    m().tape_output_unit = std::make_unique<CStandAlloneSystem>(m());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m().tape_output_unit->UnitUsed = c.unit_used;
        auto cups = tray(MARKER_1, 1, 2, c.cups);
        cups->SetArrayType(AREA_MARKER_SHUTTLE);
        EXPECT_EQ(cups->get_a_empty_device(VB_FALSE), c.found);
        if (c.found) {
            // The upward formula for two cups: 2 - k + 1, which is 1 for cup 2 and 2 for cup 1.
            EXPECT_EQ(cups->EmptyDevices(), 3 - c.found);
        }
    }
}

// When no chip is left and wrap-around mode is on, the search turns the PASS positions (2) into
// NOT_TESTED (5) and returns the first of them. FAIL at 2 and EMPTY at 4 are left alone. The count
// is not recomputed by this step, hence the comparison with the value read beforehand.
TEST_F(CArrayTest, WrapAroundTurnsPassChipsIntoChipsToProgramAgain) {
    auto t = tray(TRAY_1, 2, 2, {2, 3, 2, 0});
    put_chip_cursor(*t, 3);
    t->Setstatus(3, PASS);
    const int16_t count = t->NoProgrammedDevices();

    EXPECT_EQ(t->get_a_no_programmed_device(VB_FALSE), 0);  // mode off: nothing changes
    EXPECT_EQ(statuses(*t), (std::vector<int16_t>{2, 3, 2, 0}));

    m().core.wrap_around_mode = VB_TRUE;
    RecordingCanvas picture;
    m().core.run_picture = &picture;
    EXPECT_EQ(t->get_a_no_programmed_device(VB_FALSE), 1);
    EXPECT_EQ(statuses(*t), (std::vector<int16_t>{5, 3, 5, 0}));
    // Boxes span the device centre plus and minus the half sizes, with Y negated on the picture.
    // Position 1 lies at (2, 9.5), giving X 2.3 to 1.7 and Y -9.7 to -9.3. Position 3 lies in the
    // second column at (2, 10), giving Y -10.2 to -9.8.
    EXPECT_EQ(t->NoProgrammedDevices(), count);
    // Both turned positions were redrawn blue on the run picture.
    EXPECT_EQ(picture.ops, (std::vector<std::string>{"filled_box 2.300 -9.700 1.700 -9.300 c9",
                                                     "filled_box 2.300 -10.200 1.700 -9.800 c9"}));
    // The canvas is a local of this test, so the machine's pointer to it is cleared before it goes
    // out of scope.
    m().core.run_picture = nullptr;
    EXPECT_EQ(t->get_a_no_programmed_device(VB_FALSE), 1);  // the cursor went to the first of them
}

TEST_F(CArrayTest, WrapAroundWithoutRunPictureStillSetsTheStatuses) {
    m().core.wrap_around_mode = VB_TRUE;
    auto t = tray(TRAY_1, 2, 1, {0, 2});
    EXPECT_EQ(t->get_a_no_programmed_device(VB_FALSE), 2);
    EXPECT_EQ(t->Getstatus(2), NOT_TESTED);
}

// TRAY_3 takes part unless DisableTray3 is set, TRAY_4 takes part when UseTray4 is set, and the
// other areas listed do not follow these two switches. An absent tray finds nothing, though it was
// given a chip and a free place. Setting its statuses yields 7 in place of the requested value,
// and its image block carries a blank name.
TEST_F(CArrayTest, PresenceDecidesWhetherATrayTakesPart) {
    struct Case {
        int16_t area;
        char variant;
        vbool disable_tray3, use_tray4;
        vbool present;
    };
    const std::vector<Case> cases = {
        {TRAY_1, 'A', 0, 0, -1},    {TRAY_2, 'B', 0, 0, -1},   {TRAY_3, 'A', 0, 0, -1}, {TRAY_3, 'B', 0, 0, -1},
        {TRAY_3, 'A', -1, 0, 0},    {TRAY_3, 'B', -1, 0, 0},   {TRAY_4, 'A', 0, 0, 0},  {TRAY_4, 'A', 0, -1, -1},
        {PRECISOR, 'A', -1, 0, -1}, {MARKER_1, 'B', 0, 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "area " << c.area << " variant " << c.variant << " disable3 "
                                        << c.disable_tray3 << " tray4 " << c.use_tray4);
        m().settings.Orvel_MODE = c.variant;
        m().settings.DisableTray3 = c.disable_tray3;
        m().settings.UseTray4 = c.use_tray4;
        auto t = tray(c.area, 2, 1, {5, 0});
        t->set_all_Devices_same_program("JOB");
        EXPECT_EQ(t->Array_present(), c.present);
        if (c.present) {
            EXPECT_EQ(t->get_a_no_programmed_device(VB_FALSE), 1);
            EXPECT_EQ(t->get_a_empty_device(VB_FALSE), 2);
            t->set_all_devices_same_status(NOT_TESTED);
            EXPECT_EQ(statuses(*t), (std::vector<int16_t>{5, 5}));
        } else {
            EXPECT_EQ(t->get_a_no_programmed_device(VB_FALSE), 0);
            EXPECT_EQ(t->get_a_empty_device(VB_FALSE), 0);
            t->set_all_devices_same_status(NOT_TESTED);
            EXPECT_EQ(statuses(*t), (std::vector<int16_t>{7, 7}));
        }
        ImageWriter w;
        t->save_image(w);
        // Names take twelve characters in the block, so "JOB" is followed by nine blanks. The line
        // ends on both sides make the search match a whole line and not part of a longer one.
        const std::string name = c.present ? "JOB         " : "            ";
        EXPECT_NE(w.bytes().find("\r\n" + name + "\r\n"), std::string::npos);
    }
}

// Without the reset the searches would resume at 4 and 5, and both would succeed there because the
// whole tray has the wanted status. The answer 1 proves that the cursors went back.
TEST_F(CArrayTest, SetAllStatusesSendsBothCursorsBackToTheStart) {
    auto t = tray(TRAY_1, 3, 2);
    put_chip_cursor(*t, 4);
    put_empty_cursor(*t, 5);
    t->set_all_devices_same_status(NOT_TESTED);
    EXPECT_EQ(t->get_a_no_programmed_device(VB_FALSE), 1);
    t->set_all_devices_same_status(EMPTY);
    EXPECT_EQ(t->get_a_empty_device(VB_FALSE), 1);
}

// The count starts at 6 and falls by one for each EMPTY written, whatever the position held
// before; PASS does not touch it, so 6 - 2 = 4. The lowering belongs to the tray type: the
// precisor keeps its count of 1.
TEST_F(CArrayTest, WritingEmptyIntoATrayLowersTheNotProgrammedCount) {
    auto t = tray(TRAY_1, 3, 2, {5, 5, 5, 5, 5, 5});
    ASSERT_EQ(t->get_a_no_programmed_device(VB_FALSE), 1);
    ASSERT_EQ(t->NoProgrammedDevices(), 6);
    t->Setstatus(1, EMPTY);
    t->Setstatus(1, EMPTY);  // already empty: counted again
    t->Setstatus(2, PASS);
    EXPECT_EQ(t->NoProgrammedDevices(), 4);

    auto precisor = tray(PRECISOR, 1, 1, {5});
    precisor->SetArrayType(AREA_PRECISOR);
    ASSERT_EQ(precisor->get_a_no_programmed_device(VB_FALSE), 1);
    precisor->Setstatus(1, EMPTY);
    EXPECT_EQ(precisor->NoProgrammedDevices(), 1);
}

TEST_F(CArrayTest, PositionsOutsideTheAreaAreRefused) {
    install_event_log(dir.path());  // the faults met here go to the event log
    claim_diag("outside 1..6 refused");
    auto t = tray(TRAY_1, 3, 2, {5, 5, 5, 5, 5, 5});
    ASSERT_EQ(t->get_a_no_programmed_device(VB_FALSE), 1);
    RecordingCanvas picture;
    // The values sit just below and just above 1..6 as well as far out. The refused writes must
    // not lower the count either, which an accepted EMPTY would do.
    for (int k : {0, -1, 7, 1000}) {
        SCOPED_TRACE(k);
        EXPECT_FALSE(t->Setstatus(k, EMPTY));
        t->ShowDevice(picture, k, EMPTY);
        EXPECT_EQ(t->Getstatus(k), EMPTY);
    }
    EXPECT_TRUE(picture.ops.empty());
    EXPECT_EQ(t->NoProgrammedDevices(), 6);
    EXPECT_EQ(statuses(*t), (std::vector<int16_t>(6, 5)));
    // The spare position 0 still reads EMPTY for the downward search.
    auto t2 = tray(TRAY_2, 3, 2, {5, 2, 2, 2, 2, 5});
    EXPECT_EQ(t2->get_a_empty_device(VB_TRUE), 0);
    EXPECT_EQ(t2->EmptyDevices(), 0);
}

// Positions run along X first: with three rows, 1 to 3 form the first column and 4 to 6 the
// second. The reference Y belongs to the last column and earlier ones lie one pitch lower each, so
// position 3 is at X 2 + 2 * 1.0 = 4 and Y 10 - 0.5 = 9.5. Numbers below 1 give position 1, those
// above 6 give position 6.
TEST_F(CArrayTest, CoordinatesRunAlongXWithinAColumnAndClampToTheArea) {
    auto t = tray(TRAY_1, 3, 2);  // reference (2, 10), pitches 1.0 and 0.5
    struct Case {
        int k;
        double x, y;
    };
    for (const auto& c : std::vector<Case>{{-3, 2, 9.5},
                                           {0, 2, 9.5},
                                           {1, 2, 9.5},
                                           {2, 3, 9.5},
                                           {3, 4, 9.5},
                                           {4, 2, 10},
                                           {6, 4, 10},
                                           {7, 4, 10},
                                           {500, 4, 10}}) {
        SCOPED_TRACE(c.k);
        // Starting at -1, which no row expects, shows that both outputs are written.
        double x = -1, y = -1;
        t->get_coordinates(c.k, x, y);
        EXPECT_DOUBLE_EQ(x, c.x);
        EXPECT_DOUBLE_EQ(y, c.y);
        t->compute_coordinates(c.k);
        EXPECT_DOUBLE_EQ(t->current_x(), c.x);
        EXPECT_DOUBLE_EQ(t->current_y(), c.y);
    }
    // The shuttle cups: cup 2 at the reference point, cup 1 one Y pitch below it.
    auto cups = tray(MARKER_1, 1, 2);
    cups->SetArrayType(AREA_MARKER_SHUTTLE);
    cups->SetDeviceYDistance(1.5);
    double x = 0, y = 0;
    cups->get_coordinates(2, x, y);
    EXPECT_DOUBLE_EQ(y, 10.0);
    cups->get_coordinates(1, x, y);
    EXPECT_DOUBLE_EQ(x, 2.0);
    EXPECT_DOUBLE_EQ(y, 8.5);
}

// Blanks are trimmed before the text is cut or padded, so a cut can still end in a blank:
// "Precisor of the deck" becomes the twelve characters "Precisor of ". Program and ID hold sixteen
// characters.
TEST_F(CArrayTest, NamesAndTextsAreTrimmedAndFixedWidth) {
    CArray a(m());
    a.SetArrayName("   Precisor of the deck   ");
    EXPECT_EQ(a.GetName(), "Precisor of ");
    a.SetArrayName(" Tape ");
    EXPECT_EQ(a.GetName(), "Tape        ");
    a.Program("  27C256  ");
    EXPECT_EQ(a.Program(), "27C256          ");
    a.ID("an identifier that is too long");
    EXPECT_EQ(a.ID(), "an identifier th");
}

// A status line has a blank in front of a non-negative number, where a negative one has its sign,
// and a blank behind. The name line is twelve characters: zero bytes as long as no name was given,
// otherwise the name cut to fit.
TEST_F(CArrayTest, ImageBlockHasTwoLinesPerPosition) {
    auto t = tray(TRAY_1, 1, 3, {5, 255, -1});
    ImageWriter fresh;
    t->save_image(fresh);
    const std::string zeros(12, '\0');
    EXPECT_EQ(fresh.bytes(), " 5 \r\n" + zeros + "\r\n 255 \r\n" + zeros + "\r\n-1 \r\n" + zeros + "\r\n");

    t->set_all_Devices_same_program("PROG-A-LONG-NAME");
    ImageWriter named;
    t->save_image(named);
    EXPECT_EQ(named.bytes(), " 5 \r\nPROG-A-LONG-\r\n 255 \r\nPROG-A-LONG-\r\n-1 \r\nPROG-A-LONG-\r\n");

    // Read back into a fresh area of the same geometry, it writes the same block again.
    for (const std::string* block : {&fresh.bytes(), &named.bytes()}) {
        auto copy = tray(TRAY_1, 1, 3);
        ImageReader r(*block);
        copy->read_image(r);
        ImageWriter again;
        copy->save_image(again);
        EXPECT_EQ(again.bytes(), *block);
        EXPECT_TRUE(r.at_end());
    }
}

// A bad item is used up but not stored, so the items after it keep their places: after "x"
// position 1 keeps status 5 and still gets name A. Where the file ends early, the remaining
// positions keep what they had.
TEST_F(CArrayTest, ImageBlockReadTakesExactlyItsItemsAndSkipsBadOnes) {
    struct Case {
        const char* name;
        std::string file;
        std::vector<int16_t> statuses;
        std::string block;  // as written afterwards
        std::string rest;   // next item left in the file
    };
    const std::string z(12, '\0');
    // In the comma row the status 2 ends at the comma and 7 becomes the name of position 1. The A
    // then stands where position 2 expects its status, is dropped as no number, and the status
    // stays 5. Names are read to the end of the line, so a comma stays in them.
    const std::vector<Case> cases = {
        {"more items than the block",
         " 2 \r\nA\r\n 3 \r\nB\r\n 9 \r\nC\r\n",
         {2, 3},
         " 2 \r\nA           \r\n 3 \r\nB           \r\n",
         "9"},
        {"a status that is not a number",
         "x\r\nA\r\n 3 \r\nB\r\n",
         {5, 3},
         " 5 \r\nA           \r\n 3 \r\nB           \r\n",
         ""},
        {"a status beyond 16 bits",
         " 70000 \r\nA\r\n 3 \r\nB\r\n",
         {5, 3},
         " 5 \r\nA           \r\n 3 \r\nB           \r\n",
         ""},
        {"a truncated file", " 2 \r\nA\r\n", {2, 5}, " 2 \r\nA           \r\n 5 \r\n" + z + "\r\n", ""},
        {"LF and CR alone end lines too",
         " 2 \nA\r 3 \nB\n",
         {2, 3},
         " 2 \r\nA           \r\n 3 \r\nB           \r\n",
         ""},
        {"blanks around items and a long name",
         "   2   \r\n  NAME-THAT-IS-LONG  \r\n3\r\nB\r\n",
         {2, 3},
         " 2 \r\nNAME-THAT-IS\r\n 3 \r\nB           \r\n",
         ""},
        {"a comma ends an item", " 2 , 7 \r\nA\r\n", {2, 5}, " 2 \r\n7           \r\n 5 \r\n" + z + "\r\n", ""},
        {"a comma in a name is part of it",
         " 2 \r\nP,1\r\n 3 \r\nB\r\n",
         {2, 3},
         " 2 \r\nP,1         \r\n 3 \r\nB           \r\n",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto t = tray(TRAY_1, 1, 2, {5, 5});
        ImageReader r(c.file);
        t->read_image(r);
        EXPECT_EQ(statuses(*t), c.statuses);
        ImageWriter w;
        t->save_image(w);
        EXPECT_EQ(w.bytes(), c.block);
        std::string next;
        if (c.rest.empty()) {
            // An empty rest means the block used up the file, so no further item can be read.
            EXPECT_FALSE(r.text(next)) << next;
        } else {
            EXPECT_TRUE(r.text(next));
            EXPECT_EQ(next, c.rest);
        }
    }
}

TEST_F(CArrayTest, GetstatusRemembersTheLastEmptyOrPassRead) {
    // Only the drawing reads it: a caption strip is blanked unless the last such read was PASS.
    auto t = tray(TRAY_1, 1, 3, {2, 5, 0});
    RecordingCanvas picture;
    // The earlier drawing is cleared first, so the answer depends on this call to show_Array
    // alone. A filled box appears here just for the blanked strip.
    auto blanked = [&] {
        picture.ops.clear();
        t->show_Array(picture);
        return !picture.only({"filled_box"}).empty();
    };
    // No Getstatus call has been made yet, and that counts as not PASS. The statuses helper must
    // stay out of this test, because its reads would change the remembered value.
    EXPECT_TRUE(blanked());
    t->Getstatus(1);
    EXPECT_FALSE(blanked());
    t->Getstatus(2);  // NOT_TESTED leaves it
    EXPECT_FALSE(blanked());
    t->Getstatus(3);
    EXPECT_TRUE(blanked());
}

}  // namespace
