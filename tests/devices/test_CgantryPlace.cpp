/*
 * Drives the gantry's put_device, and at the end the precisor too, and follows the chip's status
 * from the cup to the place and on into the lot counters, tube lanes, journal or socket
 * programming. PutCycle keeps the step between calls, so a waiting place goes on from there when
 * called again. Steps 4 to 6 open a socket beforehand and are otherwise left out, 7 to 10 lower
 * the cup and release the chip, and the later ones lift it. Tests on PlaceOnCardTest steer the
 * waits through the board's inputs.
 */
#include <gtest/gtest.h>

#include <functional>

#include "TransferFixture.h"
#include "platform/JournalFile.h"

namespace {

using Stages = std::vector<int16_t>;

// In trays and tubes a pass adds to chips_done, and FAIL or FAIL_CONTINUITY to chips_failed. A
// tube also adds to chips_to_tubes whatever the status: status 1 in area 15 moves neither of the
// other two counters but still counts there.
TEST_F(TransferTest, APlaceHandsTheStatusOverAndCountsTraysAndTubesOnly) {
    deck_in_simulation();
    struct Case {
        int16_t area, position, status;
        int16_t shown;  // the place's status afterwards
        int done, failed, to_tubes;
    } cases[] = {
        {1, 1, PASS, PASS, 1, 0, 0},
        {3, 2, FAIL, FAIL, 0, 1, 0},
        {4, 1, FAIL_CONTINUITY, FAIL_CONTINUITY, 0, 1, 0},
        {4, 1, FAIL_255, FAIL_255, 0, 0, 0},  // the place shows it, no counter moves
        {2, 6, NOT_TESTED, NOT_TESTED, 0, 0, 0},
        {1, 3, ERROR_VACUUM, ERROR_VACUUM, 0, 0, 0},
        {13, 2, PASS, PASS, 1, 0, 1},
        {14, 1, FAIL_CONTINUITY, FAIL_CONTINUITY, 0, 1, 1},
        {15, 1, 1, 1, 0, 0, 1},
        {7, 1, PASS, PASS, 0, 0, 0},
        {11, 1, PASS, PASS, 0, 0, 0},
        {12, 1, PASS, NOT_TESTED, 0, 0, 0},  // the label station takes it as not tested
        {1, 5, 0, EMPTY, 0, 0, 0},           // an empty cup hands nothing over
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.area) + " status " + std::to_string(c.status));
        auto& run = m().lot;
        // Different non-zero starting values make a reset counter or a mix-up between two of them
        // show.
        run.chips_done = 10, run.chips_failed = 20, run.chips_to_tubes = 30;
        g().set_cup_status(1, c.status);
        const int32_t lane_before = c.area >= 13 ? tube(c.area).get_tube_counter(c.position) : 0;
        // No place in the table is a socket, so steps 4 to 6 are missing. An empty cup runs
        // through the same steps as a full one.
        EXPECT_EQ(place_stages(c.area, c.position), (Stages{0, 1, 2, 3, 7, 8, 9, 10, 11, 12, 13, 14}));
        EXPECT_EQ(m().deck.get_area_status(c.area, c.position), c.shown);
        EXPECT_EQ(g().cup_status(1), 0);
        EXPECT_EQ(run.chips_done - 10, c.done);
        EXPECT_EQ(run.chips_failed - 20, c.failed);
        EXPECT_EQ(run.chips_to_tubes - 30, c.to_tubes);
        if (c.area >= 13) {
            EXPECT_EQ(tube(c.area).get_tube_counter(c.position) - lane_before, 1);
        }
        int16_t position = c.position;
        g().compute_coordinates(c.area, position, 1, 0);
        EXPECT_EQ(ax().Current_Position(), g().state().target[0]);
        EXPECT_EQ(az().Current_Position(), kTravel);
    }
}

// Each chip the gantry puts into a tray or a tube is counted by the lot's durable state and noted
// in the journal beside the image before the place ends, and so is one set down on the label
// station, which the image does not hold; a place that is neither notes nothing.
TEST_F(TransferTest, APlaceNotesEachDeliveryInTheJournal) {
    deck_in_simulation();
    m().Morvel.save_machine_image();
    // Reads the file anew on each call, so only records already written when the place returns are
    // counted.
    const auto records = [&] { return journal::records(read_file(m().program_dir / "machstat.jnl")).size(); };
    struct Case {
        int16_t area, position, status;
        size_t noted;
    } cases[] = {
        {1, 1, PASS, 1}, {4, 1, FAIL_255, 1}, {14, 1, FAIL_CONTINUITY, 1}, {11, 1, PASS, 0}, {12, 1, PASS, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.area) + " status " + std::to_string(c.status));
        const size_t before = records();
        g().set_cup_status(1, c.status);
        place_stages(c.area, c.position);
        // A FAIL_255 chip is noted although it moves no lot counter. Area 11 is neither tray, tube
        // nor label station and adds no record.
        EXPECT_EQ(records() - before, c.noted);
    }
}

TEST_F(TransferTest, APlaceIntoASocketStartsProgrammingThere) {
    deck_in_simulation();
    struct Case {
        int32_t pre_open;
        Stages stages;
    } cases[] = {
        {1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
        {0, {0, 1, 2, 3, 7, 8, 9, 10, 11, 12, 13, 14}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pre_open);
        m().PackageTable.set(rec::socket_pre_open, c.pre_open);
        set_socket(1, 1, EMPTY);
        g().set_cup_status(1, NOT_TESTED);
        EXPECT_EQ(place_stages(17, 1), c.stages);
        EXPECT_EQ(socket_status(1, 1), PROGRAMMING);
        EXPECT_EQ(g().cup_status(1), 0);
        // A chip in a socket is not delivered yet, so none of the lot counters may move.
        EXPECT_EQ(m().lot.chips_done + m().lot.chips_failed + m().lot.chips_to_tubes, 0);
    }
}

TEST_F(TransferTest, APausedPlaceChangesNothing) {
    deck_in_simulation();
    g().set_cup_status(1, PASS);
    g().PauseRequest(1);
    EXPECT_EQ(run([&] { return g().put_device(pic, 1, 1, 1, 1, Variant()); }, 300), -1);
    // The pause holds the place in step 1, before the status is handed over, so the chip is still
    // on the cup when the place goes on.
    EXPECT_EQ(g().state().PutCycle, 1);
    EXPECT_EQ(tray(1).Getstatus(1), EMPTY);
    g().PauseRequest(0);
    ASSERT_GT(place(1, 1), 0);
    EXPECT_EQ(tray(1).Getstatus(1), PASS);
}

// ---- On the card and the board -----------------------------------------------------------------

class PlaceOnCardTest : public TransferTest {
protected:
    void SetUp() override {
        deck_on_card();
        board.set_input(12, true);  // the opener comes down when pressed
        m().PackageTable.set(rec::opener_press_time, 50);
    }
};

TEST_F(PlaceOnCardTest, ASocketIsOpenedBeforeTheDropOnlyWhenAsked) {
    struct Case {
        int32_t pre_open;
        bool pressed_before_drop;
    } cases[] = {{1, true}, {0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pre_open);
        m().PackageTable.set(rec::socket_pre_open, c.pre_open);
        set_socket(1, 1, EMPTY);
        g().set_cup_status(1, NOT_TESTED);
        m().Mquibo.io_bit(51, 0);  // the cup holds the chip
        bool pressed = false, vacuum_at_drop = false;
        double drop = 0;
        const int result = run([&] {
            const int16_t r = g().put_device(pic, 17, 1, 1, 1, Variant());
            // Step 7 comes before the chip is released. pressed keeps a press seen in any call of
            // this step, while vacuum_at_drop holds the last reading.
            if (g().state().PutCycle == 7) {
                pressed = pressed || !board.line_high(50);
                vacuum_at_drop = !board.line_high(51);
            }
            if (g().state().PutCycle == 8) drop = az().Current_Position();
            return r;
        });
        EXPECT_GT(result, 0);
        EXPECT_EQ(pressed, c.pressed_before_drop);
        EXPECT_TRUE(vacuum_at_drop);
        EXPECT_DOUBLE_EQ(drop, inches(group_record(17, 2)));
        EXPECT_TRUE(board.line_high(50));  // opener released
        EXPECT_TRUE(board.line_high(51));  // vacuum off
        EXPECT_TRUE(board.line_high(52));  // blow-off off again
        EXPECT_EQ(socket_status(1, 1), PROGRAMMING);
    }
}

TEST_F(PlaceOnCardTest, AChipLostOnTheWayIsReportedAndItsSourceMarked) {
    // With this set the place checks the vacuum on its way. Input 10 is off, so the chip counts as
    // lost and the place ends after step 3, before the cup goes down.
    m().PackageTable.set(rec::vacuum_switches, 1);
    // This names the position at the source, so position 2 of each source area is the one looked
    // at below.
    m().run.from_pos = 2;
    struct Case {
        int16_t from;
        int16_t from_status;  // of the source place afterwards
    } cases[] = {{2, ERROR_VACUUM}, {18, ERROR_VACUUM}, {13, NOT_TESTED}};
    int16_t alarm_while_told = -1;
    // The alarm level has to be read while the prompt is open, because it is back at ALARM_NONE
    // when the place returns.
    while_prompt_open([&] { alarm_while_told = m().core.alarm_level; });
    // A tray place or a socket that lost its chip is marked ERROR_VACUUM, while the tube keeps its
    // status.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        if (c.from == 18) set_socket(2, 2, EMPTY);
        if (c.from == 13) m().deck.show_area_device(pic, 13, 2, NOT_TESTED);
        g().set_cup_status(1, PASS);
        m().Mquibo.totem_pole_lamp(1);
        op.expect("Chip lost!", 1);
        EXPECT_EQ(place_stages(1, 1, c.from), (Stages{0, 1, 2, 3}));
        EXPECT_EQ(m().core.alarm_level, ALARM_NONE);
        EXPECT_EQ(g().cup_status(1), 0);
        EXPECT_EQ(g().state().PutCycle, 0);
        EXPECT_EQ(tray(1).Getstatus(1), EMPTY);  // nothing was put down
        EXPECT_EQ(m().deck.get_area_status(c.from, 2), c.from_status);
        if (c.from == 18) {
            EXPECT_EQ(site(2).Getstatus(2), ERROR_VACUUM);
        }
    }
    EXPECT_EQ(alarm_while_told, ALARM_ALARM);
    EXPECT_EQ(prompts(), (std::vector<std::string>(3, "[**** Alarm ****] Chip lost!")));
}

TEST_F(PlaceOnCardTest, TheCupLiftsOnlyOnceTheVacuumHasVanishedAndCallsTheOperatorMeanwhile) {
    board.set_input(10, true);  // the vacuum stays
    g().set_cup_status(1, PASS);
    int16_t alarm_while_told = -1;
    while_prompt_open([&] { alarm_while_told = m().core.alarm_level; });
    op.expect("VACUUMERROR", 1);
    op.expect("VACUUMERROR", 1);
    int32_t waiting_since = 0;
    bool lifted = false;
    run([&] {
        g().put_device(pic, 1, 2, 1, 1, Variant());
        // Zero means that step 10 has not been reached. The time is taken once, so the 4500 ms
        // below count from the start of the wait.
        if (g().state().PutCycle == 10 && waiting_since == 0) waiting_since = clock.tick();
        lifted = lifted || g().state().PutCycle > 10;
        // The run ends by time, since the place cannot finish while the vacuum stays. 4500 ms
        // covers the prompts after two and four seconds and stops before one at six.
        return waiting_since != 0 && Clock::elapsed(waiting_since, clock.tick()) > 4500;
    });
    EXPECT_FALSE(lifted);
    EXPECT_EQ(g().state().PutCycle, 10);
    EXPECT_FALSE(board.line_high(52));  // blowing off meanwhile
    const std::string told = "[**** Alarm ****] VACUUMERROR\rRemove Chip and check.";
    EXPECT_EQ(prompts(), (std::vector<std::string>{told, told}));  // after two seconds and again after four
    EXPECT_EQ(alarm_while_told, ALARM_ALARM);
    EXPECT_EQ(m().core.alarm_level, ALARM_NONE);

    board.set_input(10, false);
    // The same place goes on from step 10, and only now is the chip handed over and counted.
    EXPECT_GT(place(1, 2), 0);
    EXPECT_EQ(tray(1).Getstatus(2), PASS);
    EXPECT_EQ(m().lot.chips_done, 1);
}

TEST_F(PlaceOnCardTest, AnOpenerThatDoesNotComeDownIsToldAndTheDropGoesOn) {
    m().PackageTable.set(rec::socket_pre_open, 1);
    // Overrides the input from SetUp, so the opener never reports down. A pick skips its suction
    // in that case, but a place carries on after the prompt and programming starts.
    board.set_input(12, false);
    set_socket(1, 1, EMPTY);
    g().set_cup_status(1, NOT_TESTED);
    op.expect("TimeOut at Socket Opener", 1);
    EXPECT_GT(place(17, 1), 0);
    EXPECT_EQ(prompts(), (std::vector<std::string>{"[Attention] TimeOut at Socket Opener. Please check Sensors!"}));
    EXPECT_EQ(socket_status(1, 1), PROGRAMMING);
}

}  // namespace

// Every timed wait of a pick, a place and the precisor tells the clock when it ends: a clock
// that jumps to the deadlines takes the same simulated time in a few calls instead of one call
// per millisecond.
TEST_F(TransferTest, TimedWaitsOfPickPlaceAndPrecisorLetTheClockJumpWithoutChangingTheirTimes) {
    deck_in_simulation();
    auto& t = m().PackageTable;
    t.set(rec::socket_pre_open, 1);
    // At one call per millisecond a wait of 300 takes about 300 calls, far above the limit of 50
    // below. A wait that does not tell the clock its end therefore fails the test.
    t.set(rec::socket_pick_wait, 300);
    t.set(rec::opener_press_time, 200);
    t.set(rec::blow_off_delay, 150);
    t.set(rec::socket_release_wait, 250);
    t.set(rec::place_lift_wait, 120);
    t.set(rec::precisor_release_wait, 180);
    struct Case {
        const char* name;
        std::function<int()> step;
    } cases[] = {
        {"pick from a socket",
         [&] {
             // Each step sets up its own start, because it runs twice and the first run uses the
             // chip up.
             set_socket(1, 1, PASS);
             return pick(17, 1);
         }},
        {"place into a socket",
         [&] {
             set_socket(1, 1, EMPTY);
             g().set_cup_status(1, NOT_TESTED);
             return place(17, 1);
         }},
        {"place onto a tray",
         [&] {
             tray(1).Setstatus(2, EMPTY);
             g().set_cup_status(1, PASS);
             return place(1, 2);
         }},
        {"precisor",
         [&] {
             g().set_cup_status(1, NOT_TESTED);
             int16_t cup = 1;
             return run([&] { return g().precise_device(pic, cup); });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t ms[2] = {0, 0};
        int calls[2] = {0, 0};
        for (int jump = 0; jump < 2; ++jump) {
            clock.jump_to_deadlines = jump != 0;
            // Equal starting points give both rounds the same travel, so a difference in time can
            // only come from the waits.
            ASSERT_GT(move(kHomeX, kHomeY - 1, kTravel, 0), 0) << "from the same place";
            const int32_t start = clock.tick();
            calls[jump] = c.step();
            ms[jump] = Clock::elapsed(start, clock.tick());
        }
        EXPECT_EQ(ms[1], ms[0]) << "the same simulated time";
        // A case without real waits would pass the comparison above and prove nothing.
        EXPECT_GT(ms[0], 150) << "waits of its own";
        EXPECT_LT(calls[1], 50) << "calls with the jumps, " << calls[0] << " without";
    }
}
