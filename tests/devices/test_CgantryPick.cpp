/*
 * Drives the gantry's get_device and checks what a pick leaves behind: the chip status on the cup,
 * the status of place and socket, alarms, prompts, positions and time. GetCycle keeps the current
 * step between calls, so a test can halt a pick, change an input and let later calls carry on; it
 * is 0 once the pick has ended. run repeats a step until it returns non-zero and gives the number
 * of calls, or -1 when its limit comes first. Tests on TransferTest work in simulation, while
 * those on PickOnCardTest set the board's inputs and read its output lines.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "TransferFixture.h"
#include "jobs/CStdJob.h"

namespace {

using Stages = std::vector<int16_t>;

// Step 10 shows only for the programmer sites, areas 17 and 18, because it waits for the socket
// opener to rise; the other areas go from 9 straight to 11.
TEST_F(TransferTest, APickTakesTheChipAndItsStatusFromEveryKindOfPlace) {
    deck_in_simulation();
    struct Case {
        int16_t area, position, status;
        Stages stages;
    } cases[] = {
        {1, 2, PASS, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11}},        {4, 1, FAIL, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11}},
        {13, 2, NOT_TESTED, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11}}, {7, 1, 2, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11}},
        {17, 1, PASS, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},   {18, 3, FAIL, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.area);
        if (c.area >= 17)
            set_socket(areas::programmer_of(c.area), c.position, c.status);
        else
            m().deck.show_area_device(pic, c.area, c.position, c.status);
        EXPECT_EQ(pick_stages(c.area, c.position), c.stages);
        EXPECT_EQ(g().cup_status(1), c.status);
        EXPECT_EQ(m().deck.get_area_status(c.area, c.position), EMPTY);
        EXPECT_EQ(g().state().GetCycle, 0);
        int16_t position = c.position;
        // The axes are checked against freshly computed coordinates of this place. Z is compared
        // with the travel height and not with target[2], since a finished pick has lifted the cup
        // again.
        g().compute_coordinates(c.area, position, 1, -1);
        EXPECT_EQ(ax().Current_Position(), g().state().target[0]);
        EXPECT_EQ(ay().Current_Position(), g().state().target[1]);
        EXPECT_EQ(az().Current_Position(), kTravel);
        EXPECT_EQ(ar().Current_Position(), g().state().target[4]);
    }
    EXPECT_EQ(socket_status(1, 1), EMPTY);  // the programmer interface knows the socket is empty
    EXPECT_EQ(socket_status(2, 3), EMPTY);
}

// A pick and a place take the time of their moves and of their timed waits (each over at the
// millisecond after it), not a moment more for their many steps.
TEST_F(TransferTest, APickAndAPlaceTakeTheTimeOfTheirMovesAndWaitsOnly) {
    deck_in_simulation();
    const auto ms = [](const Cservor& a, double from, double to) {
        // The 1 belongs to each single move, so a way down and up, summed from two calls, carries
        // 2 in all.
        return static_cast<int32_t>(std::nearbyint(a.MoveTime(from, to) * 500 + a.SimulatedMovementOverheadTime())) + 1;
    };
    const auto& t = m().PackageTable;
    const auto& s = g().state();
    struct Case {
        const char* name;
        bool pick;
        int16_t area, position;
    } cases[] = {{"pick from a tray", true, 1, 2}, {"place into a tray", false, 2, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int16_t position = c.position;
        g().compute_coordinates(c.area, position, 1, c.pick ? 1 : 0);
        const auto target = s.target;
        // Over the place at travel height, so that only the way down and up is left.
        ASSERT_GT(move(target[0], target[1], kTravel, target[4]), 0);
        const int32_t down_and_up = ms(az(), kTravel, target[2]) + ms(az(), target[2], kTravel);
        const int32_t start = clock.tick();
        if (c.pick) {
            m().deck.show_area_device(pic, c.area, c.position, PASS);
            EXPECT_GT(pick(c.area, c.position), 10);
            // The suction holds once the vacuum is there, or once the pick's vacuum wait is over.
            const int32_t suction = std::min<int32_t>(s.vacuum_detected_time, t[rec::pick_vacuum_wait]);
            EXPECT_EQ(Clock::elapsed(start, clock.tick()), down_and_up + suction + 1);
        } else {
            g().set_cup_status(1, PASS);
            EXPECT_GT(place(c.area, c.position), 10);
            // These are four separate waits, and each ends a millisecond late, which gives the 4
            // added below.
            const int32_t waits = 25 + t[rec::blow_off_delay] + s.vacuum_not_detected_time + t[rec::place_lift_wait];
            EXPECT_EQ(Clock::elapsed(start, clock.tick()), down_and_up + waits + 4);
            EXPECT_EQ(tray(c.area).Getstatus(c.position), PASS);
        }
    }
}

// The retry count is set to 3 to show that a successful pick clears it. The delay of 400 must lie
// between the ends of the two picks.
TEST_F(TransferTest, ATubePickWaitsForThePickUpDelayAndCountsTheLane) {
    deck_in_simulation();
    m().core.pickup_delay = 400;
    m().core.tube_retry_count = 3;
    ASSERT_GT(pick(13, 1), 0);
    EXPECT_EQ(tube(13).get_tube_counter(1), 1);
    EXPECT_EQ(m().core.tube_pick_time, clock.tick());
    EXPECT_EQ(m().core.tube_retry_count, 0);
    const int32_t first = clock.tick();
    ASSERT_GT(pick(13, 1), 0);
    EXPECT_GT(m().core.tube_pick_time - first, 400);
}

// The first pick of a contact fail reports the chip as NOT_TESTED and leaves a put-back mark on
// the socket. With the mark set, the next pick hands over the real status and clears the mark, so
// a chip is seated again once and not endlessly.
TEST_F(TransferTest, AContactFailIsSeatedOnceMoreBeforeItLeavesTheSocket) {
    deck_in_simulation();
    set_socket(1, 1, FAIL_CONTINUITY);
    ASSERT_GT(pick(17, 1), 0);
    EXPECT_EQ(g().cup_status(1), NOT_TESTED);
    // Non-zero means that a put-back is due. The value is 17 for site 2 further down as well, so
    // it must not be read as the area of the site.
    EXPECT_EQ(m().core.socket_put_back(1, 1), 17);
    EXPECT_EQ(socket_status(1, 1), FAIL_CONTINUITY);  // the interface was not told

    // Seated again and failed again: now it leaves.
    ASSERT_GT(pick(17, 1), 0);
    EXPECT_EQ(g().cup_status(1), FAIL_CONTINUITY);
    EXPECT_EQ(m().core.socket_put_back(1, 1), 0);
    EXPECT_EQ(socket_status(1, 1), EMPTY);
}

// The limit itself is still allowed: with 2 set, 3 errors disable the socket and 2 do not. A 255
// chip disables it without any error. Each case has a site of its own, so none inherits a disabled
// socket.
TEST_F(TransferTest, ASocketWithTooManyErrorsOrA255ChipIsDisabled) {
    deck_in_simulation();
    m().PackageTable.set(rec::socket_error_limit, 2);
    struct Case {
        const char* name;
        int site_no, socket;
        int16_t status, errors;
        bool disabled;
    } cases[] = {
        {"errors above the limit", 1, 1, PASS, 3, true},
        {"errors at the limit", 3, 1, PASS, 2, false},
        {"255 chip", 4, 1, FAIL_255, 0, true},
        {"four-socket site", 2, 2, FAIL, 5, true},
        // The first take-out of a contact fail is seated again whatever its errors.
        {"contact fail to be seated again", 5, 1, FAIL_CONTINUITY, 9, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m().core.alarm_level = ALARM_NONE;
        set_socket(c.site_no, c.socket, c.status);
        site(c.site_no).ProgrammerErrorStatus_Count(c.socket, c.errors);
        ASSERT_GT(pick(areas::site_area(c.site_no), static_cast<int16_t>(c.socket)), 0);
        EXPECT_EQ(socket_status(c.site_no, c.socket) == DISABLED_9, c.disabled);
        EXPECT_EQ(site(c.site_no).Getstatus(c.socket) == DISABLED_9, c.disabled);
        EXPECT_EQ(m().core.alarm_level, c.disabled ? ALARM_TIMEOUT : ALARM_NONE);
    }
}

// When socket 1 is picked while socket 4 of the same site has a vacuum error, site_in_filling goes
// from 2 to 0. With socket 4 empty or passed it stays at 2.
TEST_F(TransferTest, AVacuumErrorAtASocketEndsTheFillingOfItsSite) {
    deck_in_simulation();
    // Contact fails to be seated again, so that the programmer interface is not asked.
    struct Case {
        int16_t other_socket;
        int16_t filling_after;
    } cases[] = {{ERROR_VACUUM, 0}, {EMPTY, 2}, {PASS, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.other_socket);
        m().MProgInterface.site_in_filling = 2;
        // The case before left a put-back mark here. Unless it is cleared, this pick would count
        // as the second take-out and the chip would really leave the socket.
        m().core.set_socket_put_back(2, 1, 0);
        set_socket(2, 1, FAIL_CONTINUITY);
        m().programmers.set_status(2, 4, c.other_socket);
        ASSERT_GT(pick(18, 1), 0);
        EXPECT_EQ(m().core.socket_put_back(2, 1), 17);
        EXPECT_EQ(m().MProgInterface.site_in_filling, c.filling_after);
    }
}

TEST_F(TransferTest, APausedPickChangesNothing) {
    deck_in_simulation();
    m().deck.show_area_device(pic, 1, 1, PASS);
    g().PauseRequest(1);
    // While paused, get_device keeps returning 0, so the run reaches its limit and gives -1.
    EXPECT_EQ(run([&] { return g().get_device(pic, 1, 1, 1); }, 300), -1);
    EXPECT_EQ(g().state().GetCycle, 1);  // paused at the end of its first step
    EXPECT_EQ(g().Get_Homed(), 0);
    EXPECT_EQ(tray(1).Getstatus(1), PASS);
    g().PauseRequest(0);
    ASSERT_GT(pick(1, 1), 0);
    EXPECT_EQ(g().cup_status(1), PASS);
}

TEST_F(TransferTest, APickAndAPlaceRunAcrossTheTickWrap) {
    deck_in_simulation();
    m().PackageTable.set(rec::socket_pre_open, 1);
    // The wrap falls into a different step each time, the simulated sensor deadlines included.
    for (int32_t before_wrap : {0, 1, 40, 150, 400, 900, 1500}) {
        SCOPED_TRACE(before_wrap);
        // The tick is a signed 32-bit count that turns from its maximum to its minimum. With 40
        // here that happens 41 milliseconds later, and a deadline set before the wrap must still
        // be recognised after it; a plain comparison of ticks would end such a wait too early or
        // far too late.
        clock.set_tick(std::numeric_limits<int32_t>::max() - before_wrap);
        set_socket(1, 1, PASS);
        EXPECT_EQ(pick_stages(17, 1), (Stages{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
        EXPECT_EQ(g().cup_status(1), PASS);
        EXPECT_EQ(socket_status(1, 1), EMPTY);
        EXPECT_EQ(place_stages(17, 1), (Stages{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
        EXPECT_EQ(socket_status(1, 1), PROGRAMMING);
    }
}

// A refusal must end both routines and not leave them waiting: each returns, sets its step back to
// 0 and raises the exchange alarm, while cup and place keep their status.
TEST_F(TransferTest, APickOrPlaceOverAPlaceInTheCrashZoneLowersNothingAndEndsWithAnAlarm) {
    deck_in_simulation();
    ASSERT_GT(move(kHomeX, kHomeY, kTravel, 0), 0);
    g().CRASHX(100);  // every place lies in the crash zone now
    g().CRASHY(100);
    m().deck.show_area_device(pic, 1, 1, PASS);
    double lowest = kTravel;
    // Samples Z before each call of the step. The final height alone would prove little, since a
    // cup that went down and came up again also ends at travel height.
    const auto watch = [&](auto step) {
        return run([&] {
            lowest = std::min(lowest, az().Current_Position());
            return step();
        });
    };
    const char* refused = "[Attention] Destination in CRASH-Area!!!! System will be terminated.";

    op.expect("CRASH-Area", 1);
    EXPECT_GT(watch([&] { return g().get_device(pic, 1, 1, 1); }), 0);
    EXPECT_EQ(g().cup_status(1), 0);        // no chip taken
    EXPECT_EQ(tray(1).Getstatus(1), PASS);  // and none left its place
    EXPECT_EQ(g().state().GetCycle, 0);
    EXPECT_EQ(m().core.alarm_level, ALARM_EXCHANGE);

    m().core.alarm_level = ALARM_NONE;
    g().set_cup_status(1, PASS);
    op.expect("CRASH-Area", 1);
    EXPECT_GT(watch([&] { return g().put_device(pic, 2, 1, 1, 1, Variant()); }), 0);
    EXPECT_EQ(g().cup_status(1), PASS);  // the chip is still on the cup
    EXPECT_EQ(tray(2).Getstatus(1), EMPTY);
    EXPECT_EQ(m().lot.chips_done, 0);
    EXPECT_EQ(g().state().PutCycle, 0);
    EXPECT_EQ(m().core.alarm_level, ALARM_EXCHANGE);

    EXPECT_EQ(lowest, kTravel);
    EXPECT_EQ(ax().Current_Position(), kHomeX);
    EXPECT_EQ(prompts(), (std::vector<std::string>{refused, refused}));
}

TEST_F(TransferTest, AMoveBlockedByAStoppedHomingIsNoArrival) {
    deck_in_simulation();
    // With the stop set, a routine has to wait in step 2. Taking the blocked move for an arrival
    // would lower the cup at the wrong place.
    g().stoppedWhileHoming(VB_TRUE);
    g().set_cup_status(1, PASS);
    EXPECT_EQ(run([&] { return g().put_device(pic, 2, 1, 1, 1, Variant()); }, 500), -1);
    EXPECT_EQ(g().state().PutCycle, 2);
    // PutCycle and GetCycle are separate, so the place keeps its step 2 while the pick is tried.
    // The cup is emptied for the pick and gets its chip back before the place goes on.
    g().set_cup_status(1, 0);
    EXPECT_EQ(run([&] { return g().get_device(pic, 1, 1, 1); }, 500), -1);
    EXPECT_EQ(g().state().GetCycle, 2);
    // Once the stop is cleared, both go on where they waited.
    g().stoppedWhileHoming(VB_FALSE);
    g().set_cup_status(1, PASS);
    EXPECT_GT(run([&] { return g().put_device(pic, 2, 1, 1, 1, Variant()); }), 0);
    EXPECT_EQ(tray(2).Getstatus(1), PASS);
}

TEST_F(TransferTest, APickOrPlaceWithoutCoordinatesEndsAtOnceAndTheGantryStays) {
    deck_in_simulation();
    // Without the tray object no coordinates can be computed, and both routines end in their first
    // call, hence the exact 1 below.
    m().trays[2].reset();
    const char* told = "[**** Alarm ****] Gantry: no object for tray";

    op.expect("Gantry: ", 1);
    EXPECT_EQ(pick(2, 1), 1);
    EXPECT_EQ(g().cup_status(1), 0);
    EXPECT_EQ(g().state().GetCycle, 0);
    EXPECT_EQ(m().core.alarm_level, ALARM_EXCHANGE);

    m().core.alarm_level = ALARM_NONE;
    g().set_cup_status(1, FAIL);
    op.expect("Gantry: ", 1);
    EXPECT_EQ(place(2, 1), 1);
    EXPECT_EQ(g().cup_status(1), FAIL);  // the chip is still on the cup
    EXPECT_EQ(m().lot.chips_failed, 0);
    EXPECT_EQ(g().state().PutCycle, 0);
    EXPECT_EQ(m().core.alarm_level, ALARM_EXCHANGE);

    EXPECT_EQ(g().Get_Homed(), 0);  // never asked to move
    EXPECT_EQ(prompts(), (std::vector<std::string>{told, told}));
}

// Three errors against a limit of 2 disable the socket while its failed chip is taken out. Both
// belong to the same chip, so the failure counter must read 1 and not 2.
TEST_F(TransferTest, ADisabledSocketOfAFourSocketSiteIsCountedOnce) {
    deck_in_simulation();
    m().settings.ProgrammerManufactury = "Pexo";
    m().PackageTable.set(rec::socket_error_limit, 2);
    set_socket(2, 2, FAIL);
    m().programmers.set_response(2, 2, 26);  // a programming failure
    site(2).ProgrammerErrorStatus_Count(2, 3);
    ASSERT_GT(pick(18, 2), 0);
    EXPECT_EQ(socket_status(2, 2), DISABLED_9);
    EXPECT_EQ(m().CStdJob->Statistic.socket_record().counter(2, ResultClass::Program, 2), 1);
}

// Clear picks at every socket. In simulation a pick holds what its place shows: an empty socket
// gives nothing, and no removal reaches the programmer interface or its counters.
TEST_F(TransferTest, ASimulatedPickFromAnEmptySocketTakesNothingOut) {
    deck_in_simulation();
    m().settings.ProgrammerManufactury = "Pexo";
    set_socket(1, 1, EMPTY);
    m().programmers.set_response(1, 1, 1);  // what the chip taken out before had
    m().core.set_socket_put_back(1, 1, 0);
    ASSERT_GT(pick(17, 1), 0);
    EXPECT_EQ(g().cup_status(1), EMPTY);
    EXPECT_EQ(socket_status(1, 1), EMPTY);
    // Had the removal been reported, the response left from the earlier chip would have been
    // counted as another pass.
    EXPECT_EQ(m().CStdJob->Statistic.socket_record().counter(1, ResultClass::Pass, 1), 0);
}

// ---- On the card and the board -----------------------------------------------------------------

class PickOnCardTest : public TransferTest {
protected:
    void SetUp() override {
        deck_on_card();
        auto& t = m().PackageTable;
        t.set(rec::pick_vacuum_wait, 100);
        t.set(rec::socket_pick_vacuum_wait, 100);
        t.set(rec::opener_press_time, 50);
    }
    // The Z heights at which the cup stood each time it finished a descent.
    std::vector<double> descents(int16_t from, int16_t device, int* result) {
        std::vector<double> out;
        int16_t last = 0;
        *result = run([&] {
            const int16_t r = g().get_device(pic, from, device, 1);
            const int16_t now = g().state().GetCycle;
            // Going from step 4 to 5 ends a descent. A repeated pick passes this point again,
            // which gives one entry per attempt; the rounding lets the heights be compared
            // exactly.
            if (last == 4 && now == 5) out.push_back(std::round(az().Current_Position() * 1000) / 1000);
            last = now;
            return r;
        });
        return out;
    }
};

TEST_F(PickOnCardTest, ATrayPickWithoutVacuumGoesDeeperThenMarksThePlace) {
    // Two retries make three descents, each 0.01 lower than the last. Only after the third is the
    // place marked and the pick ended with an empty cup.
    m().PackageTable.set(rec::deeper_retries, 2);
    m().deck.show_area_device(pic, 2, 3, PASS);
    int result = 0;
    const double z = inches(group_record(2, 3));
    EXPECT_EQ(descents(2, 3, &result), (std::vector<double>{z, z - 0.01, z - 0.02}));
    EXPECT_GT(result, 0);
    EXPECT_EQ(tray(2).Getstatus(3), ERROR_VACUUM);
    EXPECT_EQ(g().cup_status(1), 0);
    EXPECT_TRUE(board.line_high(51));  // vacuum off
}

TEST_F(PickOnCardTest, ElsewhereThePickIsRepeatedThenThePlaceIsGivenUp) {
    struct Case {
        int32_t attempts_record;
        size_t attempts;
    } cases[] = {{3, 3}, {1, 1}, {0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attempts_record);
        // The record includes the first attempt, so 3 gives three descents and not four; 0 still
        // gives one.
        m().PackageTable.set(rec::pick_attempts, c.attempts_record);
        m().deck.show_area_device(pic, 13, 1, NOT_TESTED);
        int result = 0;
        EXPECT_EQ(descents(13, 1, &result).size(), c.attempts);
        EXPECT_GT(result, 0);
        EXPECT_EQ(tube(13).Getstatus(1), ERROR_VACUUM);
        EXPECT_EQ(g().cup_status(1), 0);
        // The count has to be back at 0, or the next pick would start with some of its attempts
        // used up.
        EXPECT_EQ(g().state().lost_chip_retries, 0);
    }
}

TEST_F(PickOnCardTest, AnEmptySocketIsGivenUpWithAnAlarm) {
    m().PackageTable.set(rec::pick_attempts, 2);
    board.set_input(12, true);  // the opener comes down
    m().run.from_pos = 1;
    m().MProgInterface.site_in_filling = 18;
    set_socket(2, 1, PASS);
    ASSERT_GT(pick(18, 1), 0);
    EXPECT_EQ(m().core.alarm_level, ALARM_EXCHANGE);
    EXPECT_EQ(socket_status(2, 1), ERROR_VACUUM);
    EXPECT_EQ(site(2).Getstatus(1), ERROR_VACUUM);
    EXPECT_EQ(m().MProgInterface.site_in_filling, 0);  // a four-socket site
    EXPECT_EQ(g().cup_status(1), 0);
    EXPECT_TRUE(board.line_high(50));  // opener up again
}

TEST_F(PickOnCardTest, ASocketPickPressesTheOpenerAndHoldsTheChip) {
    board.set_input(12, true);
    board.set_input(10, true);  // vacuum as soon as it is switched on
    set_socket(1, 1, PASS);
    bool pressed_at_descent = false;
    int16_t last = 0;
    const int result = run([&] {
        const int16_t r = g().get_device(pic, 17, 1, 1);
        // The opener must be down when the descent ends. It is up again after the pick, so a check
        // at the end could not show this.
        if (last == 4 && g().state().GetCycle == 5) pressed_at_descent = !board.line_high(50);
        last = g().state().GetCycle;
        return r;
    });
    EXPECT_GT(result, 0);
    EXPECT_TRUE(pressed_at_descent);
    EXPECT_TRUE(board.line_high(50));
    EXPECT_FALSE(board.line_high(51));  // the cup holds the chip
    EXPECT_EQ(g().cup_status(1), PASS);
    EXPECT_EQ(socket_status(1, 1), EMPTY);
}

TEST_F(PickOnCardTest, AnOpenerThatDoesNotComeDownIsToldAndTheSuctionSkipped) {
    m().PackageTable.set(rec::pick_attempts, 1);
    board.set_input(10, true);  // vacuum would be there: the skipped suction must not find it
    set_socket(1, 1, PASS);
    op.expect("TimeOut at Socket Opener", 1);
    Stages stages = pick_stages(17, 1);
    // With input 12 off the opener never reports down, so steps 6 and 7, the suction, are left out
    // and the pick goes from 5 to 8. Only one attempt is allowed, so no step shows twice.
    EXPECT_EQ(stages, (Stages{0, 1, 2, 3, 4, 5, 8, 9, 10, 11}));
    EXPECT_EQ(prompts(), (std::vector<std::string>{"[Attention] TimeOut at Socket Opener. Please check Sensors!"}));
}

TEST_F(PickOnCardTest, AnOpenerThatDoesNotRiseIsToldEveryTwoSeconds) {
    board.set_input(10, true);
    board.set_input(12, true);
    set_socket(1, 1, PASS);
    // Stops the run at step 9, so that the opener input can be switched off just before step 10
    // waits for it.
    ASSERT_GT(run([&] {
                  g().get_device(pic, 17, 1, 1);
                  return g().state().GetCycle == 9 ? 1 : 0;
              }),
              0);
    board.set_input(11, false);  // the opener stays down
    op.default_button = 1;
    const int32_t start = clock.tick();
    EXPECT_EQ(run([&] { return g().get_device(pic, 17, 1, 1); }, 5000), -1);
    EXPECT_EQ(g().state().GetCycle, 10);
    const auto waited = clock.tick() - start;
    ASSERT_GT(waited, 4100);
    // Each two-second wait is over a millisecond late, so a prompt comes every 2001 ms: 4500 ms of
    // waiting would give 4500 / 2001, rounded down to 2.
    EXPECT_EQ(op.shown.size(), static_cast<size_t>(waited / 2001));
    for (const auto& p : op.shown) EXPECT_EQ(p.text, "TimeOut at Socket Opener. Please check Sensors!");
    board.set_input(11, true);
    // The same pick goes on from step 10 once the opener reports up, and the chip's status has
    // survived the wait.
    EXPECT_GT(pick(17, 1), 0);
    EXPECT_EQ(g().cup_status(1), PASS);
}

TEST_F(TransferTest, AStepTheGantrySkipsIsWrittenToTheEventLogToo) {
    create_in_simulation();  // no trays: tray 1 cannot be reached
    claim_diag("gantry: cup status skipped");
    op.expect("", 1);
    g().get_device(pic, 1, 1, 7);  // and cup 7 has no status to clear
    // A row counts only if it begins with the message, which rfind at position 0 tests, and
    // carries the comment Error.
    bool logged = false;
    for (const auto& row : log_rows())
        logged = logged || (row.event.rfind("gantry: cup status skipped", 0) == 0 && row.comment == "Error");
    EXPECT_TRUE(logged);
}

}  // namespace
