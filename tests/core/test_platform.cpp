#include <gtest/gtest.h>

#include "TestMachine.h"

TEST(ClockTest, TickDifferencesWrap) {
    VirtualClock c;
    c.set_tick(INT32_MAX - 5);
    int32_t start = c.tick();
    c.advance(10);
    EXPECT_LT(c.tick(), 0);
    EXPECT_EQ(Clock::elapsed(start, c.tick()), 10);
}

TEST(ClockTest, VirtualDateMovesWithTicks) {
    VirtualClock c({2026, 12, 31, 23, 59, 59});
    c.advance(1500);
    DateTime d = c.now();
    EXPECT_EQ(d.year, 2027);
    EXPECT_EQ(d.month, 1);
    EXPECT_EQ(d.day, 1);
    EXPECT_EQ(d.second, 0);
    EXPECT_EQ(d.weekday(), 6);  // 1 January 2027 is a Friday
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
    pump.remove(t);
}
