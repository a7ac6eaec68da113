/*
 * Checks time, text and timer behaviour against a simulated clock, so results are exact and no
 * real time has to pass. The clock tests set or advance the tick by hand and read back ticks and
 * dates. The timer tests let the pump or a machine wait move the clock, then count how often the
 * handlers ran.
 */
#include <gtest/gtest.h>

#include <tuple>

#include "TestMachine.h"
#include "platform/Utf8.h"

TEST(ClockTest, TickDifferencesWrap) {
    VirtualClock c;
    c.set_tick(INT32_MAX - 5);
    // The tick goes from INT32_MAX - 5 past the top to INT32_MIN + 4, yet the elapsed time must
    // still come out as 10.
    int32_t start = c.tick();
    c.advance(10);
    EXPECT_LT(c.tick(), 0);
    EXPECT_EQ(Clock::elapsed(start, c.tick()), 10);
}

TEST(ClockTest, VirtualDateMovesWithTicks) {
    VirtualClock c({2026, 12, 31, 23, 59, 59});
    // 1500 ms takes 23:59:59 to half a second past midnight, so year, month and day all roll over
    // and the second reads 0.
    c.advance(1500);
    DateTime d = c.now();
    EXPECT_EQ(d.year, 2027);
    EXPECT_EQ(d.month, 1);
    EXPECT_EQ(d.day, 1);
    EXPECT_EQ(d.second, 0);
    EXPECT_EQ(d.weekday(), 6);  // 1 January 2027 is a Friday
}

TEST(ClockTest, EpochSecondsCountCalendarTimeBothWays) {
    struct Case {
        DateTime d;
        int64_t seconds;
        int weekday;
    };
    // Weekdays count from Sunday as 1, so Thursday 1 January 1970 gives 5.
    for (const Case& c : {
             Case{{1970, 1, 1, 0, 0, 0}, 0, 5},
             Case{{1969, 12, 31, 23, 59, 59}, -1, 4},
             Case{{2024, 2, 29, 12, 30, 15}, 1709209815, 5},
             Case{{2026, 3, 29, 2, 30, 0}, 1774751400, 1},  // the hour a summer-time change skips
             Case{{2038, 1, 19, 3, 14, 8}, int64_t{INT32_MAX} + 1, 3},
         }) {
        EXPECT_EQ(c.d.epoch_seconds(), c.seconds) << c.seconds;
        const DateTime back = DateTime::from_epoch_seconds(c.seconds);
        EXPECT_EQ(std::tie(back.year, back.month, back.day, back.hour, back.minute, back.second),
                  std::tie(c.d.year, c.d.month, c.d.day, c.d.hour, c.d.minute, c.d.second))
            << c.seconds;
        EXPECT_EQ(c.d.weekday(), c.weekday) << c.seconds;
    }
    // A day past the month's end runs on into the next month.
    EXPECT_EQ((DateTime{2025, 2, 29, 0, 0, 0}.epoch_seconds()), (DateTime{2025, 3, 1, 0, 0, 0}.epoch_seconds()));
}

TEST(Utf8Test, CountsAndCutsWholeCharacters) {
    // The characters take 1, 2, 3, 4 and 1 bytes: 11 bytes but 5 characters. A hex escape swallows
    // any hex digits after it, so the letter following one must not be a to f.
    const std::string mixed = "a\xc3\xa4\xe2\x82\xac\xf0\x9f\x94\xa7z";  // a, a-umlaut, euro, wrench, z
    struct Case {
        size_t n;
        std::string right;
    };
    EXPECT_EQ(utf8_length(mixed), 5u);
    EXPECT_EQ(utf8_length(""), 0u);
    // Asking for 9 of the 5 characters returns the whole string.
    for (const Case& c : {Case{0, ""}, Case{1, "z"}, Case{2, "\xf0\x9f\x94\xa7z"},
                          Case{4, "\xc3\xa4\xe2\x82\xac\xf0\x9f\x94\xa7z"}, Case{5, mixed}, Case{9, mixed}})
        EXPECT_EQ(utf8_right(mixed, c.n), c.right) << c.n;
}

TEST(PumpTest, TimersFireAtTheirIntervalAndCanBeSwitchedOff) {
    VirtualClock c;
    Pump p(c);
    MachineTimer fast, slow;
    int fast_count = 0, slow_count = 0;
    fast.interval = 100;
    fast.handler = [&] { ++fast_count; };
    slow.interval = 250;
    slow.handler = [&] {
        ++slow_count;
        // Switching itself off inside its own handler leaves slow with the single firing at 250
        // ms.
        p.enable(slow, false);
    };
    p.add(fast);
    p.add(slow);
    p.enable(fast, true);
    p.enable(slow, true);
    int32_t start = c.tick();
    while (Clock::elapsed(start, c.tick()) <= 1000) p.process_pending();
    EXPECT_EQ(fast_count, 10);
    EXPECT_EQ(slow_count, 1);
}

class WaitTest : public MachineTest {};

TEST_F(WaitTest, WaitMsRunsTimersAndTakesItsTime) {
    MachineTimer t;
    int fired = 0;
    t.interval = 200;
    t.handler = [&] { ++fired; };
    pump.add(t);
    pump.enable(t, true);
    int32_t start = clock.tick();
    m().Mquibo.wait_ms(1000);
    EXPECT_EQ(Clock::elapsed(start, clock.tick()), 1001);  // until more than 1000 ms have passed
    EXPECT_EQ(fired, 5);  // so the one due at 1000 ms fires too
    // The pump outlives this test body, while t and the counter its handler refers to do not.
    pump.remove(t);
}
