#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "platform/Clock.h"
#include "platform/Pump.h"

namespace {

class ClockJumpTest : public ::testing::Test {
protected:
    ClockJumpTest() { clock.jump_to_deadlines = true; }
    VirtualClock clock{DateTime{}, 1000};
    Pump pump{clock};
    int32_t waited() const { return Clock::elapsed(1000, clock.tick()); }
};

TEST_F(ClockJumpTest, WithoutANoteEachIdlePassMovesOneMillisecond) {
    MachineTimer t;
    t.interval = 500;
    pump.add(t);
    pump.enable(t, true);
    pump.process_pending();
    EXPECT_EQ(waited(), 1) << "a wait that tells nothing is never jumped over";
    pump.remove(t);
}

TEST_F(ClockJumpTest, AnIdlePassJumpsToTheEarliestNoteButNeverPastADueTimer) {
    int fired = 0;
    MachineTimer t;
    t.interval = 500;
    t.handler = [&] { ++fired; };
    pump.add(t);
    pump.enable(t, true);

    clock.wake_at(1000 + 400);
    clock.wake_at(1000 + 300);  // the earliest of the pass counts
    pump.process_pending();
    EXPECT_EQ(waited(), 300);

    clock.wake_at(1000 + 5000);
    pump.process_pending();
    EXPECT_EQ(waited(), 500) << "the timer's due tick bounds the jump";
    EXPECT_EQ(fired, 0);
    pump.process_pending();
    EXPECT_EQ(fired, 1) << "the timer fires at its tick";
    EXPECT_EQ(waited(), 500) << "a pass that fired a timer moves no time";

    clock.wake_at(1000 + 200);  // already past: the next millisecond
    pump.process_pending();
    EXPECT_EQ(waited(), 501);
    pump.process_pending();
    EXPECT_EQ(waited(), 502) << "notes last one pass";
    pump.remove(t);
}

// A call after a step machine moved on does not wait: the next step may go on at once. One after
// nothing moved waits to the earliest note, once; between two passes the loop never waits.
TEST_F(ClockJumpTest, OnlyACallAfterNothingMovedWaits) {
    int16_t state = 0;
    const auto step = [&](bool moves) {
        const StepWatch watch(pump, state);
        if (moves) ++state;
    };
    struct Case {
        const char* name;
        bool moves;
        int32_t note;   // ms from now, 0: none
        int32_t waits;  // ms
    } cases[] = {
        {"moved on", true, 0, 0},
        {"moved on, with a note", true, 300, 0},
        {"nothing moved", false, 0, 1},
        {"nothing moved, a note", false, 300, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t start = clock.tick();
        step(c.moves);
        if (c.note) clock.wake_at(Clock::after(start, c.note));
        pump.process_pending();
        EXPECT_EQ(Clock::elapsed(start, clock.tick()), c.waits);
        pump.process_events();
        EXPECT_EQ(Clock::elapsed(start, clock.tick()), c.waits) << "between two passes";
    }
}

// The real clock likewise: it is put to sleep only when nothing moved.
TEST(PumpWait, ASleepingClockSleepsOnlyWhenNothingMoved) {
    struct CountingClock final : Clock {
        int32_t t = 0;
        int sleeps = 0;
        int32_t tick() const override { return t; }
        DateTime now() const override { return {}; }
        void idle(int32_t ms) override {
            ++sleeps;
            t += ms;
        }
    } clock;
    Pump pump{clock};
    int16_t state = 0;
    for (int i = 0; i < 3; ++i) {
        const StepWatch watch(pump, state);
        ++state;
    }
    pump.process_pending();
    EXPECT_EQ(clock.sleeps, 0);
    pump.process_pending();
    EXPECT_EQ(clock.sleeps, 1);
    pump.moved_on();
    pump.process_pending();
    EXPECT_EQ(clock.sleeps, 1);
}

TEST_F(ClockJumpTest, NotesAcrossTheWrapOfTheTickJumpTheRightWay) {
    clock.set_tick(INT32_MAX - 10);
    clock.wake_at(Clock::after(INT32_MAX - 10, 40));
    pump.process_pending();
    EXPECT_EQ(clock.tick(), Clock::after(INT32_MAX - 10, 40));
}

TEST_F(ClockJumpTest, AClockThatDoesNotJumpTakesNoNotes) {
    clock.jump_to_deadlines = false;
    clock.wake_at(1000 + 300);
    pump.process_pending();
    EXPECT_EQ(waited(), 1);
}

// A real clock takes the notes as a virtual one does, and a wait on hardware inputs notes the
// input-poll period; a virtual clock's simulated inputs need no polling.
TEST_F(ClockJumpTest, ARealClockTakesNotesAndAWaitOnInputsPollsThem) {
    RealClock real;
    EXPECT_EQ(real.take_wake(), -1) << "nothing noted";
    real.wake_at(Clock::after(real.tick(), 60000));
    real.wake_at(Clock::after(real.tick(), 30000));
    const int32_t in = real.take_wake();
    EXPECT_GT(in, 29000);
    EXPECT_LE(in, 30000);
    EXPECT_EQ(real.take_wake(), -1) << "notes last one pass";
    real.wake_at(Clock::after(real.tick(), -5));
    EXPECT_EQ(real.take_wake(), 0) << "a tick already past: no wait";
    real.wake_at(Clock::after(real.tick(), 60000));
    real.poll_inputs();
    EXPECT_LE(real.take_wake(), Clock::kInputPollMs);

    clock.poll_inputs();
    EXPECT_EQ(clock.take_wake(), -1);
}

// On a real clock the pump sleeps until the earliest noted tick or due timer, through the
// window's wait when windows exist, so that an event ends it early; never for a fixed tick.
TEST(PumpWait, ARealClockWaitsForTheEarliestNoteOrTimerOrAnEvent) {
    RealClock real;
    Pump pump{real};
    std::vector<int32_t> waits;
    pump.wait_for_events = [&](int32_t ms) { waits.push_back(ms); };
    MachineTimer t;
    t.interval = 5000;
    pump.add(t);
    pump.enable(t, true);
    struct Case {
        const char* name;
        int32_t note;  // ms from now, -1: none
        int32_t low, high;
    } cases[] = {
        {"a note before the timer", 300, 290, 300},
        {"the timer before a note", 60000, 4900, 5000},
        {"nothing noted: looked at again after a while", -1, Pump::kUnnotedWaitMs - 10, Pump::kUnnotedWaitMs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        waits.clear();
        if (c.note >= 0) real.wake_at(Clock::after(real.tick(), c.note));
        pump.process_pending();
        ASSERT_EQ(waits.size(), 1u);
        EXPECT_GE(waits[0], c.low);
        EXPECT_LE(waits[0], c.high);
    }
    waits.clear();
    real.wake_at(Clock::after(real.tick(), -1));
    pump.process_pending();
    EXPECT_TRUE(waits.empty()) << "a noted tick already past: no wait at all";
    pump.remove(t);
}

}  // namespace

namespace {

struct CountingWatcher final : PumpWatcher {
    int told = 0;
    void timers_changed() override { ++told; }
};

// The moment a window waiting on the pump must wake: the earliest enabled timer, across the
// wrap of the tick, and every change of it told.
TEST(PumpNextDue, TellsTheEarliestEnabledTimerAndEveryChangeOfIt) {
    VirtualClock clock{DateTime{}, INT32_MAX - 100};  // the tick wraps on the way
    Pump pump{clock};
    CountingWatcher watcher;
    pump.add_watcher(watcher);
    MachineTimer slow, fast;
    slow.interval = 500;
    fast.interval = 300;
    int fired = 0;
    fast.handler = [&] { ++fired; };
    pump.add(slow);
    pump.add(fast);
    EXPECT_EQ(pump.next_due_in(), -1) << "no timer enabled";

    pump.enable(slow, true);
    EXPECT_EQ(pump.next_due_in(), 500);
    pump.enable(fast, true);
    EXPECT_EQ(pump.next_due_in(), 300);
    EXPECT_EQ(watcher.told, 2);
    pump.enable(fast, true);  // already on: nothing changes
    EXPECT_EQ(watcher.told, 2);

    clock.advance(350);
    EXPECT_EQ(pump.next_due_in(), 0) << "overdue counts as due now";
    pump.process_pending();
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(watcher.told, 3) << "a timer that fired is due again later";
    EXPECT_EQ(pump.next_due_in(), 150);

    pump.enable(slow, false);
    EXPECT_EQ(watcher.told, 4);
    EXPECT_EQ(pump.next_due_in(), 300);
    pump.remove(fast);
    EXPECT_EQ(watcher.told, 5);
    EXPECT_EQ(pump.next_due_in(), -1);

    pump.remove_watcher(watcher);
    pump.add(fast);
    EXPECT_EQ(watcher.told, 5) << "a watcher that left is told nothing";
    pump.remove(fast);
    pump.remove(slow);
}

}  // namespace
