/*
 * Checks a tube magazine: which lane it offers for picking or for placing PASS and FAIL chips, how
 * its lanes are reset, and where they lie. The function, lane count, lane pitch and chips per lane
 * come from records of the package table, which the fixture fills before it builds a magazine.
 * Lane statuses are set through the drawing call and counts through repeated increments; the tests
 * then search, reset or save and compare both. The test clock matters, because a change to a lane
 * holds back the next fail lane for a second.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "TestMachine.h"
#include "areas/AreaTypes.h"
#include "areas/CTubes.h"
#include "core/ImageReader.h"
#include "core/ImageWriter.h"
#include "RecordingCanvas.h"
#include "platform/SimulatedBoard.h"

namespace {

class CTubesTest : public MachineTest {
protected:
    void SetUp() override {
        m().PackageTable.set(249, 4);     // lanes per magazine
        // The record counts in ten-thousandths of an inch: 5000 / 10000 = 0.5. The coordinates
        // expected further down rest on this pitch.
        m().PackageTable.set(250, 5000);  // lane pitch 0.5 in
        m().PackageTable.set(231, 10);    // chips per lane
        m().Mglobals.update_package_globals();
    }

    // Tube n as the machine creates it, with its function in record 219 + n.
    std::unique_ptr<CTubes> tube(int16_t n, int16_t function, int16_t type = 1, int16_t lanes = 4) {
        // The function lives in the table and the magazine is given the record's number, so the
        // value has to be there before the lanes are set up. Function 0 starts them as NOT_TESTED,
        // the output functions as EMPTY.
        m().PackageTable.set(219 + n, function);
        auto t = std::make_unique<CTubes>(m());
        t->SetChip1_X(20.0);
        t->SetChip1_Y(8.0);
        t->SetHalfChipWidth(0.25);
        t->SetHalfChipHieght(0.3);
        t->TubeFunctionPointer(static_cast<int16_t>(219 + n));
        t->SetTubeCountsPtr(231);
        t->SetWhichTube(n);
        t->SetXRows(lanes);
        t->SetTubeType(type);
        t->Enabled(VB_TRUE);
        return t;
    }
    // Statuses go in through ShowDevice on a canvas that draws nothing. This counts as a lane
    // change and starts the one-second wait of the fail search. Counts are added by single
    // increments, so they build on what the lane already holds; a short vector leaves the other
    // lanes alone.
    static void set_lanes(CTubes& t, const std::vector<int16_t>& statuses, const std::vector<int16_t>& counts = {}) {
        NullCanvas none;
        for (size_t i = 0; i < statuses.size(); ++i) t.ShowDevice(none, static_cast<int>(i + 1), statuses[i]);
        for (size_t i = 0; i < counts.size(); ++i)
            for (int c = 0; c < counts[i]; ++c) t.tube_counts_inc(static_cast<int>(i + 1));
    }
    static std::vector<int16_t> lanes(const CTubes& t) {
        std::vector<int16_t> out;
        for (int l = 1; l <= t.lanes(); ++l) out.push_back(t.Getstatus(l));
        return out;
    }
    static std::vector<int16_t> counts(const CTubes& t) {
        std::vector<int16_t> out;
        for (int l = 1; l <= t.lanes(); ++l) out.push_back(t.get_tube_counter(l));
        return out;
    }
};

// An input magazine (function 0) starts with chips to deliver, the output kinds start empty. The
// vibrator outputs do not run in step with the magazine number: 1 to 3 use 91 to 93, but 4 uses
// 95.
TEST_F(CTubesTest, CreationSetsLanesByFunctionAndPicksTheVibrator) {
    struct Case {
        int16_t n, function;
        int16_t lane_status, vibrator;
    };
    for (const auto& c :
         std::vector<Case>{{1, 0, NOT_TESTED, 91}, {2, 1, EMPTY, 92}, {3, 2, EMPTY, 93}, {4, -2, EMPTY, 95}}) {
        SCOPED_TRACE(c.n);
        auto t = tube(c.n, c.function);
        EXPECT_EQ(lanes(*t), std::vector<int16_t>(4, c.lane_status));
        EXPECT_EQ(t->vibrator_output(), c.vibrator);
        EXPECT_EQ(t->GetTubeFunction(), c.function);
    }
}

TEST_F(CTubesTest, EachMagazineSwitchesItsOwnVibrator) {
    SimulatedBoard board(&clock);
    m().port_io = &board;
    m().core.io_board_present = VB_TRUE;
    m().core.hardware_simulation = VB_FALSE;
    // The board is connected and simulation switched off before this call, so that it reaches the
    // simulated board.
    ASSERT_EQ(m().Mquibo.init_quibo(), VB_TRUE);
    const std::vector<int> outputs = {91, 92, 93, 95};
    for (int16_t n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        auto t = tube(n, 0);
        t->vibrator_on();
        // The outputs are active low: the magazine's own line goes low when the vibrator runs,
        // while the lines of the other three stay high.
        for (int out : outputs) EXPECT_EQ(board.line_high(out), out != outputs[static_cast<size_t>(n - 1)]) << out;
        t->vibrator_off();
        for (int out : outputs) EXPECT_TRUE(board.line_high(out)) << out;
    }
    // In hardware simulation the board is not touched.
    m().core.hardware_simulation = VB_TRUE;
    // Clearing the log first leaves the next call as the sole source of entries.
    board.log.clear();
    tube(1, 0)->vibrator_on();
    EXPECT_TRUE(board.log.empty());
    m().port_io = nullptr;
}

// An enabled magazine of function 0 offers its first lane whose status is not 12. The count
// matters just in hardware simulation: there a lane at 10 of 10 is passed over, while on the real
// machine it is still offered. The lane found becomes NOT_TESTED and is drawn; when nothing is
// found, statuses and picture stay untouched.
TEST_F(CTubesTest, InputSearchTakesTheFirstLaneThatCanStillDeliver) {
    struct Case {
        const char* name;
        int16_t function;
        vbool enabled, simulation;
        std::vector<int16_t> statuses, counts;
        int16_t found;
    };
    const std::vector<Case> cases = {
        {"lanes that failed a pick are passed over", 0, -1, 0, {12, 5, 12, 5}, {}, 2},
        {"every lane failed", 0, -1, 0, {12, 12, 12, 12}, {}, 0},
        {"an emptied lane counts only in simulation", 0, -1, 0, {5, 5, 5, 5}, {10, 0}, 1},
        {"in simulation a lane at its maximum is passed over", 0, -1, -1, {5, 5, 5, 5}, {10, 3}, 2},
        {"a lane of any other status delivers", 0, -1, 0, {0, 5, 5, 5}, {}, 1},
        {"not an input magazine", 1, -1, 0, {5, 5, 5, 5}, {}, 0},
        {"disabled", 0, 0, 0, {5, 5, 5, 5}, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto t = tube(1, c.function);
        set_lanes(*t, c.statuses, c.counts);
        t->Enabled(c.enabled);
        m().core.hardware_simulation = c.simulation;
        RecordingCanvas picture;
        EXPECT_EQ(t->get_a_no_programmed_device(picture), c.found);
        auto expected = c.statuses;
        if (c.found) expected[static_cast<size_t>(c.found - 1)] = NOT_TESTED;
        EXPECT_EQ(lanes(*t), expected);
        EXPECT_EQ(picture.ops.empty(), c.found == 0);
    }
}

// Function 1 gives all lanes to PASS chips, 2 to FAIL chips, and -n gives the first n lanes to
// fails and the rest to passes. With -2 and counts {10, 0, 10}, lane 1 is full so fails go to 2,
// and lane 3 is full so passes go to 4. A sorting magazine of type 2 picks the lane by fail code
// and ignores how full it is.
TEST_F(CTubesTest, PassAndFailSearchesUseTheLanesOfTheFunction) {
    struct Case {
        const char* name;
        int16_t function, type;
        std::vector<int16_t> counts;
        int16_t fail_code;
        int16_t pass_lane, fail_lane;
    };
    const std::vector<Case> cases = {
        {"PASS magazine", 1, 1, {10, 3}, 3, 2, 0},
        {"PASS magazine, every lane full", 1, 1, {10, 10, 10, 10}, 3, 0, 0},
        {"FAIL magazine", 2, 1, {10, 10, 4}, 3, 0, 3},
        {"PASS and FAIL, lane 1 for fails", -1, 1, {}, 3, 2, 1},
        {"PASS and FAIL, lanes 1 and 2 for fails", -2, 1, {10, 0, 10}, 3, 4, 2},
        {"PASS and FAIL, the fail lanes full", -1, 1, {10}, 3, 2, 0},
        {"PASS and FAIL, every lane for fails", -4, 1, {10}, 3, 0, 2},
        {"more fail lanes than the magazine has", -5, 1, {}, 3, 0, 0},
        {"input magazine", 0, 1, {}, 3, 0, 0},
        {"switched off", 4, 1, {}, 3, 0, 0},
        {"sorting: code 16 to lane 1", 2, 2, {10, 10}, 16, 0, 1},
        {"sorting: code 40 to lane 1", 2, 2, {10, 10}, 40, 0, 1},
        {"sorting: code 24 to lane 2 even when full", 2, 2, {10, 10}, 24, 0, 2},
        {"sorting: code 35 to lane 2", 2, 2, {}, 35, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto t = tube(2, c.function, c.type, c.type == 2 ? 2 : 4);
        // The lanes start as PASS so that the change to EMPTY, which a successful search makes in
        // its lane, can be seen.
        set_lanes(*t, std::vector<int16_t>(static_cast<size_t>(t->lanes()), PASS), c.counts);
        clock.advance(2000);  // well past the last lane change
        NullCanvas none;
        EXPECT_EQ(t->get_a_empty_device_for_pass(none), c.pass_lane);
        // The pass search may just have changed a lane, which restarts the wait. Without this
        // second step a fail search could return 0 for the wrong reason.
        clock.advance(2000);
        EXPECT_EQ(t->get_a_empty_device_for_fail(none, c.fail_code), c.fail_lane);
        for (int16_t lane : {c.pass_lane, c.fail_lane}) {
            if (lane) {
                EXPECT_EQ(t->Getstatus(lane), EMPTY);
            }
        }
    }
}

// The three functions cover a PASS, a FAIL and a shared magazine. Switching the magazine off must
// stop both searches before they draw or change a lane.
TEST_F(CTubesTest, NoOutputLaneFromADisabledMagazine) {
    for (int16_t function : {1, 2, -2}) {
        auto t = tube(3, function);
        t->Enabled(VB_FALSE);
        RecordingCanvas picture;
        EXPECT_EQ(t->get_a_empty_device_for_pass(picture), 0);
        EXPECT_EQ(t->get_a_empty_device_for_fail(picture, 3), 0);
        EXPECT_TRUE(picture.ops.empty());
    }
}

// The wait has to be longer than 1000 ms: at exactly 1000 the search still returns 0, at 1001 it
// finds lane 1. The find is itself a lane change, so it starts the next wait.
TEST_F(CTubesTest, AFailMagazineTakesANewLaneAtMostOnceASecond) {
    auto t = tube(2, 2);
    NullCanvas none;
    EXPECT_EQ(t->get_a_empty_device_for_fail(none, 3), 1);  // fresh: no lane change yet
    clock.advance(1000);
    EXPECT_EQ(t->get_a_empty_device_for_fail(none, 3), 0);  // lanes have room, but within the second
    clock.advance(1);
    EXPECT_EQ(t->get_a_empty_device_for_fail(none, 3), 1);
    // Any lane change restarts the second, the gantry's place included.
    clock.advance(5000);
    t->ShowDevice(none, 1, FAIL);
    clock.advance(500);
    EXPECT_EQ(t->get_a_empty_device_for_fail(none, 3), 0);
    // The rule holds across the wrap of the tick.
    clock.set_tick(INT32_MAX - 200);
    t->ShowDevice(none, 1, FAIL);
    clock.advance(1001);
    EXPECT_EQ(t->get_a_empty_device_for_fail(none, 3), 1);
}

// A reset writes the given status and also clears the count of the lanes it covers. On a shared
// magazine of function -3 the pass reset reaches lane 4 alone; on a magazine of the opposite kind
// a reset does nothing. A disabled feeder stops the pass reset, whereas the fail, input and
// all-lane resets shown with that switch still work.
TEST_F(CTubesTest, ResetsTouchOnlyTheLanesOfTheirKind) {
    struct Case {
        const char* name;
        int16_t function;
        vbool feeder_disabled;
        void (CTubes::*reset)(int16_t);
        std::vector<int16_t> statuses, counts;
    };
    const std::vector<Case> cases = {
        {"fail lanes of -1", -1, 0, &CTubes::set_fail_tube_status, {0, 2, 2, 2}, {0, 4, 4, 4}},
        {"pass lanes of -1", -1, 0, &CTubes::set_pass_tube_status, {2, 0, 0, 0}, {4, 0, 0, 0}},
        {"pass lanes of -3", -3, 0, &CTubes::set_pass_tube_status, {2, 2, 2, 0}, {4, 4, 4, 0}},
        {"pass magazine", 1, 0, &CTubes::set_pass_tube_status, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"pass magazine with its feeder disabled", 1, -1, &CTubes::set_pass_tube_status, {2, 2, 2, 2}, {4, 4, 4, 4}},
        {"fail reset of a pass magazine", 1, 0, &CTubes::set_fail_tube_status, {2, 2, 2, 2}, {4, 4, 4, 4}},
        {"fail magazine", 2, -1, &CTubes::set_fail_tube_status, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"pass reset of a fail magazine", 2, 0, &CTubes::set_pass_tube_status, {2, 2, 2, 2}, {4, 4, 4, 4}},
        {"input reset whatever the function", 2, -1, &CTubes::set_input_tube_status, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"all lanes", -1, -1, &CTubes::set_all_devices_same_status, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Indexed by magazine number, so entry 2 belongs to the magazine built on the next line.
        // It is written for each case, which keeps one row's setting from reaching the next.
        m().settings.TubeFeederDisabled[2] = c.feeder_disabled;
        auto t = tube(2, c.function);
        set_lanes(*t, {2, 2, 2, 2}, {4, 4, 4, 4});
        (t.get()->*c.reset)(EMPTY);
        EXPECT_EQ(lanes(*t), c.statuses);
        EXPECT_EQ(counts(*t), c.counts);
    }
}

// Functions from -4 to 2 are accepted at the tested edges; -5, 3 and 4 return false and leave the
// record alone.
TEST_F(CTubesTest, FunctionAndMaximumAreKeptInTheirRecords) {
    auto t = tube(1, 1);
    struct Case {
        int16_t function;
        bool stored;
    };
    for (const auto& c : std::vector<Case>{{3, false}, {4, false}, {-5, false}, {-4, true}, {0, true}, {2, true}}) {
        SCOPED_TRACE(c.function);
        // Put back to 1 for each row, so that a refused value shows up as the old function.
        m().PackageTable.set(220, 1);
        EXPECT_EQ(t->SetTubeFunction(c.function), c.stored);
        EXPECT_EQ(m().PackageTable[220], c.stored ? c.function : 1);
    }
    t->SetTubeCounts(30);
    EXPECT_EQ(m().PackageTable[231], 30);
    EXPECT_EQ(t->GetTubeCounterMax(), 30);
    // The one maximum of all magazines: a disabled magazine leaves it to the others.
    m().settings.TubeFeederDisabled[1] = VB_TRUE;
    t->SetTubeCounts(45);
    EXPECT_EQ(m().PackageTable[231], 30);
    // Magazine 2 is not disabled and points to the same record 231, so its 45 gets through where
    // magazine 1 was ignored.
    auto other = tube(2, 0);
    other->SetTubeCounts(45);
    EXPECT_EQ(m().PackageTable[231], 45);
}

// A normal magazine places lane n at X + (n - 1) * pitch, so lane 4 lies at 20 + 3 * 0.5 = 21.5.
// On the sorting magazine the second lane is 2.0 away, whatever the pitch record says. Y is the
// same for the lanes of a magazine.
TEST_F(CTubesTest, LanesLieOneTubePitchApartExceptOnASortingMagazine) {
    auto normal = tube(1, 0);
    auto sorting = tube(2, 2, 2, 2);
    struct Case {
        CTubes* t;
        int lane;
        double x;
    };
    for (const auto& c : std::vector<Case>{{normal.get(), 1, 20.0},
                                           {normal.get(), 2, 20.5},
                                           {normal.get(), 4, 21.5},
                                           {sorting.get(), 1, 20.0},
                                           {sorting.get(), 2, 22.0}}) {
        double x = 0, y = 0;
        c.t->get_coordinates(c.lane, x, y);
        EXPECT_DOUBLE_EQ(x, c.x) << c.lane;
        EXPECT_DOUBLE_EQ(y, 8.0);
        c.t->compute_coordinates(c.lane);
        EXPECT_DOUBLE_EQ(c.t->current_x(), c.x);
    }
}

TEST_F(CTubesTest, LanesOutsideTheMagazineAreRefused) {
    install_event_log(dir.path());  // the faults met here go to the event log
    claim_diag("outside 1..5 refused");
    claim_diag("outside 1..4 refused");
    auto t = tube(1, 0);
    RecordingCanvas picture;
    // Lane 5 is the interesting one: the stores have room for five lanes, but this magazine has
    // four, so it must be refused like the others.
    for (int lane : {0, -1, 5, 6, 400}) {
        SCOPED_TRACE(lane);
        t->ShowDevice(picture, lane, FAIL);
        t->tube_counts_inc(lane);
        EXPECT_EQ(t->Getstatus(lane), EMPTY);
        EXPECT_EQ(t->get_tube_counter(lane), 0);
    }
    EXPECT_TRUE(picture.ops.empty());
    EXPECT_EQ(lanes(*t), std::vector<int16_t>(4, NOT_TESTED));
    EXPECT_EQ(counts(*t), std::vector<int16_t>(4, 0));
    // A magazine with more lanes than its stores hold uses only the lanes that exist.
    auto wide = tube(2, 1, 1, 9);
    // Lanes 6 to 9 have no store and read EMPTY. They still do after the write of FAIL below,
    // which reaches the first five.
    EXPECT_EQ(lanes(*wide), (std::vector<int16_t>{0, 0, 0, 0, 0, 0, 0, 0, 0}));
    wide->set_all_devices_same_status(FAIL);
    EXPECT_EQ(lanes(*wide), (std::vector<int16_t>{3, 3, 3, 3, 3, 0, 0, 0, 0}));
}

// The block holds two number lines per lane, status first and count second, in lane order. Reading
// takes exactly as many items as belong to the block, which the extra number placed behind it
// proves by still being there.
TEST_F(CTubesTest, ImageBlockHoldsStatusAndCountOfEveryLane) {
    install_event_log(dir.path());  // the faults met here go to the event log
    claim_diag("Tube 2.");
    auto t = tube(3, -1);
    set_lanes(*t, {3, 0, 12, 2}, {7, 0, 1, 2});
    ImageWriter w;
    t->save_image(w);
    EXPECT_EQ(w.bytes(), " 3 \r\n 7 \r\n 0 \r\n 0 \r\n 12 \r\n 1 \r\n 2 \r\n 2 \r\n");

    auto copy = tube(3, -1);
    ImageReader r(w.bytes() + " 99 \r\n");
    copy->read_image(r);
    EXPECT_EQ(lanes(*copy), (std::vector<int16_t>{3, 0, 12, 2}));
    EXPECT_EQ(counts(*copy), (std::vector<int16_t>{7, 0, 1, 2}));
    int32_t rest = 0;
    EXPECT_TRUE(r.number(rest));
    EXPECT_EQ(rest, 99);

    // A bad item is skipped and the next one read; a short file leaves the other lanes.
    auto partial = tube(3, -1);
    // Lane 1 gets status 3 and its count stays 0, because "seven" is used up without being stored.
    // The next items are then lane 2's status 2 and count 5. Lanes 3 and 4 find no items and keep
    // their EMPTY status.
    ImageReader bad(" 3 \r\nseven\r\n 2 \r\n 5 \r\n");
    partial->read_image(bad);
    EXPECT_EQ(lanes(*partial), (std::vector<int16_t>{3, 2, 0, 0}));
    EXPECT_EQ(counts(*partial), (std::vector<int16_t>{0, 5, 0, 0}));

    // A magazine with more lanes than its stores hold reads back just what it wrote, and the
    // next block of the image is left whole.
    auto wide = tube(2, 1, 1, 9);
    set_lanes(*wide, {2, 2, 2, 2, 2}, {1, 2, 3, 4, 5});
    ImageWriter wide_block;
    wide->save_image(wide_block);
    auto wide_copy = tube(2, 1, 1, 9);
    ImageReader wr(wide_block.bytes() + " 7 \r\n 8 \r\n");
    wide_copy->read_image(wr);
    EXPECT_EQ(counts(*wide_copy), (std::vector<int16_t>{1, 2, 3, 4, 5, 0, 0, 0, 0}));
    ImageWriter again;
    wide_copy->save_image(again);
    // Besides the counts, the whole block must come out the same when written a second time, lanes
    // without a store included.
    EXPECT_EQ(again.bytes(), wide_block.bytes());
    EXPECT_TRUE(wr.number(rest));
    EXPECT_EQ(rest, 7);
}

}  // namespace
