#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "run/RunFigures.h"

namespace {

// A lot of 100 chips started at 08:00 on a machine with two programmer sites.
class RunFiguresTest : public ::testing::Test {
protected:
    void SetUp() override {
        start = DateTime{2026, 12, 14, 8, 0, 0}.epoch_seconds();
        in.lot_start_time = start;
        in.lot_start_done = 0;
        in.total_to_do = 100;
        in.last_area = 18;
        in.loop_running = true;
    }
    // d chips of the lot done after `seconds`, of which `waited` in prompts.
    RunFigures::Shown at(int32_t d, int64_t seconds, int32_t waited = 0) {
        in.chips_done = in.lot_start_done + d;
        in.now = start + seconds;
        in.operator_wait_seconds = waited;
        return f.refresh(in);
    }
    int64_t start = 0;
    RunFigures::Inputs in;
    RunFigures f;
};

TEST(RunFiguresPercent, CountsTheJobsChipsAndStopsAtAHundred) {
    struct Case {
        int32_t done, total, percent;
    } cases[] = {{0, 10, 0}, {3, 7, 42}, {99, 100, 99}, {10, 10, 100}, {12, 10, 100}, {5, 0, 100}, {0, -1, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.done << " of " << c.total);
        EXPECT_EQ(RunFigures::percent_done(c.done, c.total), c.percent);
    }
}

TEST_F(RunFiguresTest, TheLotsFiguresLeaveOutTheChipsBeforeItAndTheOperatorsWaits) {
    in.lot_start_done = 40;  // a continued job: 60 chips in this lot
    in.chips_done = 55;
    in.now = start + 900;
    in.operator_wait_seconds = 300;
    EXPECT_EQ(RunFigures::done_in_lot(in), 15);
    EXPECT_EQ(RunFigures::chips_of_lot(in), 60);
    EXPECT_EQ(RunFigures::net_seconds(in), 600);
    const RunFigures::Shown s = f.refresh(in);
    EXPECT_EQ(s.percent, 55) << "the percentage counts the whole job";
    ASSERT_TRUE(s.times_shown);
    // 60 chips at 15 per 600 s take 2400 s, after the 300 s already waited.
    EXPECT_EQ(s.end_time, start + 300 + 2400);
    EXPECT_EQ(s.start_time, start);
    EXPECT_EQ(s.rate_gauge, 90);  // 15 chips in 600 net seconds
}

TEST_F(RunFiguresTest, NoTimesUntilMoreChipsAreDoneThanThereAreSites) {
    for (int32_t d : {0, 1, 2}) {
        const RunFigures::Shown s = at(d, 600);
        EXPECT_FALSE(s.times_shown) << d;
        EXPECT_EQ(RunFigures::times_text(s, "mm/dd  hh:mm", 1000), "  " + std::to_string(d) + "%  ");
    }
    // The quiet estimate of the last call: 2 chips in 600 s, 100 in 30000 s.
    EXPECT_DOUBLE_EQ(f.shown_end_time, static_cast<double>(start + 30000));

    const RunFigures::Shown s = at(3, 600);
    EXPECT_TRUE(s.times_shown);
    EXPECT_EQ(RunFigures::times_text(s, "mm/dd  hh:mm", 1000), "12/14  08:00  3%  12/14  13:33");
}

TEST_F(RunFiguresTest, NoLotStartedShowsNoTimes) {
    in.lot_start_time = 0;
    in.now = start;
    in.chips_done = 10;
    EXPECT_FALSE(f.refresh(in).times_shown);
}

TEST_F(RunFiguresTest, AnEarlierEstimateShowsAtOnceALaterOneCreepsUntilHalfTheJobIsDone) {
    // The first estimate of a lot shows at once, whatever an earlier lot left.
    f.shown_end_time = static_cast<double>(start - 50000);
    at(10, 1000);  // 100 chips in 10000 s
    EXPECT_EQ(f.shown_end_time, static_cast<double>(start + 10000));
    EXPECT_EQ(at(10, 500).end_time, start + 5000) << "earlier: at once";

    // Later (10 chips took 1000 s again): 8.64 s per refresh.
    EXPECT_EQ(at(10, 1000).end_time, start + 5009);
    EXPECT_DOUBLE_EQ(f.shown_end_time, static_cast<double>(start + 5000) + 8.64);
    EXPECT_EQ(at(10, 1000).end_time, start + 5017);
    EXPECT_DOUBLE_EQ(f.new_end_time, static_cast<double>(start + 10000));

    // Creeping never passes the new estimate.
    at(10, 502);  // estimate start + 5020
    EXPECT_DOUBLE_EQ(f.shown_end_time, static_cast<double>(start + 5020));

    // More than half the job done: the new estimate shows whatever its direction.
    EXPECT_EQ(at(51, 5100).end_time, start + 10000);
}

TEST_F(RunFiguresTest, TheRateRisesAtOnceAndFallsSlowlyEarlyInALot) {
    EXPECT_EQ(at(10, 360).rate_gauge, 100);
    EXPECT_DOUBLE_EQ(f.shown_rate, 100.0);
    // The lot slows down: at most 20 chips and at most half done, so 0.05 per refresh.
    at(10, 720);
    EXPECT_DOUBLE_EQ(f.rate_now, 50.0);
    EXPECT_DOUBLE_EQ(f.shown_rate, 99.95);
    at(10, 720);
    EXPECT_DOUBLE_EQ(f.shown_rate, 99.90);
    // More than 20 chips of the lot: the gauge follows at once.
    at(21, 3600);
    EXPECT_DOUBLE_EQ(f.shown_rate, 21.0);
}

TEST_F(RunFiguresTest, IdleTheGaugeKeepsTheLastRateOfTheLoop) {
    at(10, 360);
    in.loop_running = false;
    // Hours later, stopped: the rate measured while running stays.
    const RunFigures::Shown s = at(10, 36000);
    EXPECT_EQ(s.rate_gauge, 100);
    EXPECT_DOUBLE_EQ(f.rate_now, 100.0);
}

TEST_F(RunFiguresTest, ZeroNetSecondsKeepsThePreviousRate) {
    at(10, 360);
    const RunFigures::Shown s = at(12, 60, 60);  // every second spent in prompts
    EXPECT_DOUBLE_EQ(f.rate_now, 100.0);
    EXPECT_EQ(s.rate_gauge, 100);
}

TEST_F(RunFiguresTest, TheRateGaugeStaysInsideItsRange) {
    // Waits noted beyond the time elapsed give a negative rate: shown as none.
    EXPECT_EQ(at(5, 100, 400).rate_gauge, 0);
    EXPECT_EQ(at(100, 1).rate_gauge, RunFigures::kRateGaugeMax);
}

TEST_F(RunFiguresTest, TheShieldWarningBlinksOnlyWithTheDoorContactsOff) {
    in.door_contacts_on = false;
    EXPECT_EQ(at(0, 1).shield_colour, 0);
    EXPECT_EQ(at(0, 2).shield_colour, 15);
    EXPECT_EQ(at(0, 3).shield_colour, 0);
    EXPECT_EQ(at(0, 4).shield_colour, 15);
    in.door_contacts_on = true;
    EXPECT_EQ(at(0, 5).shield_colour, 0);
    EXPECT_EQ(at(0, 6).shield_colour, 0);
}

}  // namespace
