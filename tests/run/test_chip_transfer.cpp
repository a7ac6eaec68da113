#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TransferFixture.h"

namespace {

// The chip transfer over the whole deck; the gantry parks above the crash zone.
class ChipTransferTest : public TransferTest {
protected:
    void prepare(bool on_card) {
        on_card ? deck_on_card() : deck_in_simulation();
        m().settings.language_offset = 1000;
        m().core.park_x = kHomeX;
        m().core.park_y = kHomeY;
        for (int n = 1; n <= 4; ++n) tray(n).set_all_devices_same_status(EMPTY);
    }
    mod::Mrunning& r() { return m().Mrunning; }
    void plan(int16_t from_area, int16_t from_pos, int16_t goto_area, int16_t goto_pos) {
        auto& run = m().run;
        run.from_area = from_area;
        run.from_pos = from_pos;
        run.goto_area = goto_area;
        run.goto_pos = goto_pos;
        run.RunCycle = 1;
    }
    // run_move until it reports the end; the ChipCycle values seen, in order without repeats.
    std::vector<int16_t> carry(int max_calls = 200000) {
        std::vector<int16_t> seen;
        for (int i = 0; i < max_calls; ++i) {
            if (seen.empty() || seen.back() != m().run.ChipCycle) seen.push_back(m().run.ChipCycle);
            if (r().chip_transfer.run_move(pic) == 21) return seen;
            pump.process_pending();
        }
        ADD_FAILURE() << "the transfer never ended";
        return seen;
    }
    int16_t step() {
        return r().chip_transfer.chip_transfer_cycle(pic, 1, 1, 17, 1, m().run.fail_area, m().run.fail_pos, 1);
    }
    bool output_off(int point) const { return board.line_high(point); }
};

using Cycles = std::vector<int16_t>;

TEST_F(ChipTransferTest, AChipGoesFromATrayIntoASocketThroughEverySteps) {
    prepare(false);
    tray(1).Setstatus(2, NOT_TESTED);
    set_socket(1, 1, EMPTY);
    plan(1, 2, 17, 1);
    EXPECT_EQ(carry(), (Cycles{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(m().run.ChipCycle, 0);
    EXPECT_EQ(m().run.RunCycle, 21);
    EXPECT_EQ(m().run.gantry_area, 17);
    EXPECT_EQ(tray(1).Getstatus(2), EMPTY);
    EXPECT_NE(socket_status(1, 1), EMPTY) << "loaded (and started by the simulator)";
    EXPECT_EQ(g().cup_status(1), 0);
    EXPECT_EQ(m().run.last_cup_area, 17);
    EXPECT_EQ(m().run.from_pos, 2);
    EXPECT_FALSE(m().run.gantry_waiting);
}

// Places from the package beyond X's travel (it ends at 20): the tray's chip is taken at the
// limit and carried into the socket, each gantry move that asks for the place tells it once,
// and no axis faults; a park there parks at the limit, told once. Before, Y ran the shared
// profile of the way to the place asked for and faulted, and the park went there twice.
TEST_F(ChipTransferTest, APlaceBeyondATravelLimitIsServedAtTheLimit) {
    prepare(false);
    ASSERT_GT(move(kHomeX, kHomeY, kTravel, 0), 0);
    m().PackageTable.set(132, 300000);  // tray 1's first place at X 300
    create_deck(m(), 24);
    for (int n = 1; n <= 4; ++n) tray(n).set_all_devices_same_status(EMPTY);
    tray(1).Setstatus(1, NOT_TESTED);
    set_socket(1, 1, EMPTY);
    plan(1, 1, 17, 1);
    // To the place at travel height, then down to it.
    for (int i = 0; i < 2; ++i) op.expect("Maximum Servo Position exceeded! Gantry X\rTried:300Limit:20\r", 1);
    carry();
    EXPECT_EQ(tray(1).Getstatus(1), EMPTY);
    EXPECT_NE(socket_status(1, 1), EMPTY) << "loaded";
    EXPECT_EQ(prompts().size(), 2u);
    EXPECT_EQ(ax().TheError(), 0);
    EXPECT_EQ(ay().TheError(), 0);

    op.shown.clear();
    m().core.park_x = 25;
    m().core.park_y = kHomeY;
    op.expect("Maximum Servo Position exceeded! Gantry X\rTried:25Limit:20\r", 1);
    r().chip_transfer.park_gantry(pic, VB_FALSE);
    EXPECT_EQ(prompts().size(), 1u);
    EXPECT_EQ(ax().Current_Position(), 20.0);
    EXPECT_EQ(ay().Current_Position(), kHomeY);
}

TEST_F(ChipTransferTest, ARefusedMoveNeitherDescendsNorHandsOverAndStopsTheRun) {
    const std::string crash = "Destination in CRASH-Area!!!! System will be terminated.";
    const std::string no_place =
        "No Position could be computed for this Place. Please check the taught Values of "
        "the Place, then start again.";
    const std::string homing = "Homing was interrupted. Press Start: the Axes are homed again.";
    const std::string remove = "\rRemove Chip and check.";
    struct Case {
        const char* name;
        bool source_in_zone, destination_in_zone, homing_stopped, destination_missing;
        bool chip_on_cup;  // when refused
        std::string text;  // the alarm, whole
    } cases[] = {
        {"source in the crash area", true, false, false, false, false, crash},
        {"destination in the crash area", false, true, false, false, true, crash + remove},
        {"homing stopped: the move answers 99", false, false, true, false, false, homing},
        {"no coordinates for the destination", false, false, false, true, true, no_place + remove},
    };
    claim_diag("transfer: no coordinates for area 17");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        op.shown.clear();
        prepare(false);
        tray(1).Setstatus(1, NOT_TESTED);
        set_socket(1, 1, EMPTY);
        if (c.source_in_zone) tray(1).SetDevice1_X(kCrashX - 1), tray(1).SetDevice1_Y(kCrashY - 1);
        if (c.destination_in_zone) site(1).SetDevice1_X(kCrashX - 1), site(1).SetDevice1_Y(kCrashY - 1);
        if (c.homing_stopped) g().stoppedWhileHoming(VB_TRUE);
        if (c.destination_missing) m().sites[17].reset();
        op.expect(c.text, 1);
        plan(1, 1, 17, 1);
        carry();
        EXPECT_TRUE(op.script.empty());
        ASSERT_EQ(op.shown.size(), 1u) << "no second alarm from the gantry";
        EXPECT_EQ(op.shown[0].text, c.text);
        EXPECT_EQ(op.shown[0].caption, "**** Alarm ****");
        EXPECT_EQ(m().run.RunCycle, 21);
        EXPECT_EQ(m().run.ChipCycle, 0);
        EXPECT_EQ(m().run.gantry_area, 0);
        EXPECT_EQ(socket_status(1, 1), EMPTY) << "nothing handed over";
        EXPECT_EQ(m().lot.chips_done + m().lot.chips_failed, 0);
        EXPECT_EQ(g().cup_status(1), 0);
        EXPECT_LE(az().Current_Position(), kTravel) << "never lowered";
        EXPECT_NE(g().PauseRequested(), 0) << "the run stops once nothing is planned";
        EXPECT_EQ(tray(1).Getstatus(1), c.chip_on_cup ? EMPTY : NOT_TESTED);
    }
}

// The precisor or the vision station moved into the crash zone: the transfer stops at its check
// of the station's target, with one alarm, the chip kept and nothing handed over.
TEST_F(ChipTransferTest, AStationInTheCrashZoneStopsTheRunWithTheChipKept) {
    struct Case {
        int16_t station;
        int first_record;
    };
    for (const Case c : {Case{PRECISOR, 182}, Case{VISION, 192}}) {
        SCOPED_TRACE(c.station);
        restart();
        op.shown.clear();
        prepare(false);
        ASSERT_GT(move(kHomeX, kHomeY, kTravel, 0), 0);
        m().PackageTable.set(c.first_record, static_cast<int32_t>((kCrashX - 1) * 1000));
        m().PackageTable.set(c.first_record + 1, static_cast<int32_t>((kCrashY - 1) * 1000));
        g().set_cup_status(1, NOT_TESTED);
        (c.station == PRECISOR ? m().run.precisor_pending : m().run.vision_pending) = 1;
        m().run.ChipCycle = 3;
        double lowest = kTravel;
        op.expect("Destination in CRASH-Area!!!! System will be terminated.\rRemove Chip and check.", 1);
        int16_t end = 0;
        for (int i = 0; i < 200000 && end == 0; ++i) {
            lowest = std::min(lowest, az().Current_Position());
            end = step();
            pump.process_pending();
        }
        EXPECT_EQ(end, 1);
        ASSERT_EQ(op.shown.size(), 1u) << "no second alarm from the gantry";
        EXPECT_EQ(m().run.ChipCycle, 0);
        EXPECT_EQ(m().run.transfer_end_area, 0);
        EXPECT_NE(m().run.last_cup_area, c.station) << "the station was never reached";
        EXPECT_EQ(lowest, kTravel) << "never set down";
        EXPECT_EQ(socket_status(1, 1), EMPTY) << "nothing handed over";
        EXPECT_NE(g().PauseRequested(), 0) << "the run stops once nothing is planned";
    }
}

TEST_F(ChipTransferTest, AGoToRefusedOnTheWayIsNoArrivalOfThePrepositioning) {
    prepare(false);
    ASSERT_GT(move(kHomeX, kHomeY, kTravel, 0), 0);
    plan(1, 1, 17, 1);
    m().run.gantry_area = 0;
    for (int i = 0; i < 2; ++i) EXPECT_EQ(r().chip_transfer.run_preposition(pic), 27);  // reachable when it set out
    g().CRASHX(100);  // and lies in the crash zone by the time the head moves
    g().CRASHY(100);
    op.expect("Destination in CRASH-Area!!!!", 1);
    int16_t result = 27;
    for (int i = 0; i < 200000 && result == 27; ++i) {
        result = r().chip_transfer.run_preposition(pic);
        pump.process_pending();
    }
    EXPECT_EQ(result, 21);
    EXPECT_EQ(m().run.gantry_area, 0);
    EXPECT_EQ(m().run.preposition_step, 0);
    EXPECT_EQ(ax().Current_Position(), kHomeX);
    EXPECT_EQ(op.shown.size(), 1u);
}

TEST_F(ChipTransferTest, AChipLostAfterThePickIsReportedAndTheTransferEnds) {
    prepare(true);
    m().PackageTable.set(rec::vacuum_switches, 1);
    struct Case {
        int16_t from;
        std::string line;
    } cases[] = {
        {2, "Chip lost after pickup from Tray 2."},
        {14, "Chip lost after pickup from Tube"},
        {19, "Chip lost after pickup from Programmer 3."},
        {7, "Chip lost after pickup."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        g().set_cup_status(1, NOT_TESTED);
        m().run.ChipCycle = 2;
        op.expect(c.line + "\rRemove Chip and check.", 1);
        EXPECT_EQ(r().chip_transfer.chip_transfer_cycle(pic, c.from, 1, 17, 1, 0, 0, 1), 1);
        EXPECT_EQ(m().run.ChipCycle, 0);
        EXPECT_EQ(g().cup_status(1), 0);
        EXPECT_TRUE(output_off(51)) << "the cup's vacuum is switched off";
        EXPECT_EQ(m().core.alarm_level, ALARM_NONE);
    }
    EXPECT_TRUE(op.script.empty());
}

TEST_F(ChipTransferTest, AnEmptyCupFromTheLabelStationAsksWhetherTheStationIsEmpty) {
    prepare(true);
    m().run.ChipCycle = 2;
    // Another message window is open: no answer yet, asked again later.
    m().core.message_box_open = VB_TRUE;
    EXPECT_EQ(r().chip_transfer.chip_transfer_cycle(pic, 12, 1, 17, 1, 0, 0, 1), 0);
    EXPECT_EQ(m().run.ChipCycle, 2);
    m().core.message_box_open = VB_FALSE;

    op.expect("Chip stuck on Labeler.\rIs Labeler now empty?", 2);
    EXPECT_EQ(r().chip_transfer.chip_transfer_cycle(pic, 12, 1, 17, 1, 0, 0, 1), 0);
    EXPECT_EQ(m().run.ChipCycle, 1) << "No: the pick is tried again";
    EXPECT_EQ(m().label_area->Getstatus(1), PASS);

    m().run.ChipCycle = 2;
    op.expect("Is Labeler now empty?", 1);
    EXPECT_EQ(r().chip_transfer.chip_transfer_cycle(pic, 12, 1, 17, 1, 0, 0, 1), 1);
    EXPECT_EQ(m().run.ChipCycle, 0);
}

// A state number the transfer does not know (a damaged image) starts the transfer again: no
// end is reported, nothing moves and nothing is counted.
TEST_F(ChipTransferTest, AnUnknownStateNumberStartsTheTransferAgainWithoutEndingIt) {
    prepare(true);
    tray(1).Setstatus(1, NOT_TESTED);
    const double x = ax().Current_Position();
    for (const int16_t unknown : {int16_t{-1}, int16_t{8}, int16_t{15}, int16_t{99}}) {
        SCOPED_TRACE(unknown);
        m().run.ChipCycle = unknown;
        m().run.transfer_end_area = 3;
        EXPECT_EQ(step(), 0);
        EXPECT_EQ(m().run.ChipCycle, 0);
        EXPECT_EQ(m().run.transfer_end_area, 3);
        EXPECT_EQ(ax().Current_Position(), x);
        EXPECT_EQ(tray(1).Getstatus(1), NOT_TESTED);
        EXPECT_EQ(g().cup_status(1), 0);
    }
    EXPECT_TRUE(op.shown.empty());
}

// The lane-end alignment of a chip from a tube adds to the alignment asked for the socket; it
// never takes it away from a chip in the middle of a lane.
TEST_F(ChipTransferTest, ATubeChipKeepsTheAlignmentOfItsSocketAndGetsTheLaneEndsAligned) {
    prepare(false);
    m().PackageTable.set(rec::tube_lane_chips, 10);
    ASSERT_EQ(tube(13).GetTubeCounterMax(), 10);
    struct Case {
        int32_t vision, precisor;
        int16_t count;  // the lane's count with the chip just picked
        int16_t vision_pending, precisor_pending;
        vbool align_next;
    };
    const Case cases[] = {
        {0, 6, 5, 0, 1, VB_FALSE},  // the socket asks for the precisor, mid-lane
        {6, 0, 5, 1, 0, VB_FALSE},  // the socket asks for vision, mid-lane
        {4, 2, 5, 1, 0, VB_FALSE},  // vision for the socket, precisor only at the lane ends
        {0, 2, 5, 0, 0, VB_FALSE}, {0, 2, 1, 0, 1, VB_FALSE}, {0, 2, 8, 0, 0, VB_TRUE},  {0, 2, 9, 0, 1, VB_TRUE},
        {0, 2, 10, 0, 1, VB_TRUE}, {2, 0, 9, 1, 0, VB_TRUE},  {7, 7, 5, 1, 0, VB_FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "232=" << c.vision << " 233=" << c.precisor << " count " << c.count);
        m().PackageTable.set(rec::vision_use, c.vision);
        m().PackageTable.set(rec::precisor_use, c.precisor);
        tube(13).set_input_tube_status(NOT_TESTED);  // counts 0
        while (tube(13).get_tube_counter(1) < c.count) tube(13).tube_counts_inc(1);
        g().set_cup_status(1, NOT_TESTED);
        m().run.ChipCycle = 2;
        EXPECT_EQ(r().chip_transfer.chip_transfer_cycle(pic, 13, 1, 17, 1, 0, 0, 1), 0);
        EXPECT_EQ(m().run.ChipCycle, 3);
        EXPECT_EQ(m().run.vision_pending, c.vision_pending);
        EXPECT_EQ(m().run.precisor_pending, c.precisor_pending);
        EXPECT_EQ(m().run.align_next_chip, c.align_next);
    }
}

// A chip that fails the inspection on its way to a socket (on the card no vision link answers
// PASS).
class VisionFailTest : public ChipTransferTest {
protected:
    void SetUp() override {
        // The transfer's own vision check decides here; the gantry has no camera of its own.
        claim_diag("vision inspection skipped: no object for vision link");
        prepare(true);
        m().PackageTable.set(rec::vision_use, 4);
        m().settings.UseTray4 = VB_TRUE;
        tray(4).SetArrayFunction(2);
        tray(4).set_all_devices_same_status(EMPTY);
        board.set_input(10, true);  // the chip holds on the cup
        for (int i = 0; i < 5; ++i) pump.process_pending();
        g().set_cup_status(1, NOT_TESTED);
        m().Mquibo.io_bit(51, 0);  // the cup holds the chip by its vacuum
        set_socket(1, 1, EMPTY);
        m().run.ChipCycle = 2;
    }
    // Calls until the place step starts (or the call budget is used); true when it started.
    bool run_to_place(int max_calls = 200000) {
        for (int i = 0; i < max_calls; ++i) {
            if (m().run.ChipCycle == 5) return true;
            if (step() != 0) return false;
            pump.process_pending();
        }
        return false;
    }
    // Calls until this many prompts have been shown.
    void run_to_prompts(size_t prompts, int max_calls = 200000) {
        for (int i = 0; i < max_calls && op.shown.size() < prompts; ++i) {
            step();
            pump.process_pending();
        }
    }
};

TEST_F(VisionFailTest, TheChipGoesToAFailTrayPlaceInsteadOfTheSocket) {
    ASSERT_TRUE(run_to_place());
    EXPECT_EQ(m().run.fail_area, 4);
    EXPECT_EQ(m().run.fail_pos, 1);
    EXPECT_EQ(g().cup_status(1), NOT_TESTED);
    EXPECT_TRUE(op.shown.empty());
}

// Tubes to trays takes its chips from tubes and puts its failed ones onto the fail tray.
TEST_F(VisionFailTest, TubesToTraysPutsAFailedChipOntoAFailTray) {
    m().PackageTable.set(101, 4);
    ASSERT_TRUE(run_to_place());
    EXPECT_EQ(m().run.fail_area, 4);
    EXPECT_EQ(m().run.fail_pos, 1);
    EXPECT_TRUE(op.shown.empty()) << "no question about fail tubes";
}

TEST_F(VisionFailTest, AnsweredNoTheChipStaysInTheCupAndTheQuestionComesBack) {
    tray(4).set_all_devices_same_status(FAIL);
    op.expect("FAIL-Tray full. Please exchange.\rWhen ready, continue Task?", 2);
    op.expect("FAIL-Tray full.", 1);
    run_to_prompts(1);
    EXPECT_EQ(m().run.ChipCycle, 3);
    EXPECT_EQ(g().cup_status(1), NOT_TESTED) << "never dropped";
    EXPECT_FALSE(output_off(51));
    ASSERT_TRUE(run_to_place());
    EXPECT_EQ(op.shown.size(), 2u);
    EXPECT_EQ(m().run.fail_area, 4);
    EXPECT_EQ(m().run.fail_pos, 1);
    EXPECT_EQ(g().cup_status(1), NOT_TESTED);
}

TEST_F(VisionFailTest, YesWithoutAnyFailTrayFindsNoPlaceAndPlacesNothing) {
    tray(4).SetArrayFunction(0);
    op.expect("FAIL-Tray full.", 1);
    op.expect("FAIL-Tray full.", 2);
    run_to_prompts(2);
    EXPECT_TRUE(op.script.empty());
    EXPECT_EQ(m().run.ChipCycle, 3);
    EXPECT_EQ(g().cup_status(1), NOT_TESTED);
    EXPECT_FALSE(output_off(51));
    for (int n = 1; n <= 4; ++n)
        for (int p = 1; p <= tray(n).TotalDevice(); ++p) EXPECT_NE(tray(n).Getstatus(p), NOT_TESTED);
}

}  // namespace
