#include <gtest/gtest.h>

#include "ShuttleFixture.h"
#include "stations/CLaser_Synrad.h"

namespace {

class SynradTest : public ShuttleTest {
protected:
    SynradTest() {
        on_card();
        create(5);
    }
    // Calls mark_chip every millisecond after its first call until it returns non-zero; the
    // time that took, or -1. `at_ms` runs before each call with the time since the first.
    template <class Each>
    int32_t run_mark(Each at_ms, int32_t limit_ms = 20000) {
        const int32_t start = clock.tick();
        if (shuttle().mark_chip() != 0) return 0;
        for (;;) {
            clock.advance(1);
            const int32_t t = Clock::elapsed(start, clock.tick());
            if (t > limit_ms) return -1;
            at_ms(t);
            if (shuttle().mark_chip() != 0) return t;
        }
    }
};

TEST_F(SynradTest, TheMarkStartsWhenTheMarkInputChangesOrAfter500ms) {
    struct Case {
        const char* name;
        bool switched_bit;  // SwitchMarkDoneBit: the mark input is 1.7, else 4.7
        int16_t changing_point;
        int32_t change_at;  // -1: never
        int32_t started_at;
    };
    const Case cases[] = {
        {"input unchanged: 500 ms still wait, 501 go on", false, 47, -1, 501},
        {"input 4.7 changes", false, 47, 120, 120},
        {"input 1.7 with the switched bit", true, 17, 80, 80},
        {"with the switched bit input 4.7 does not count", true, 47, 80, 501},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m().settings.SwitchMarkDoneBit = vb(c.switched_bit);
        board.set_input(17, false);
        board.set_input(47, false);
        ASSERT_FALSE(on(74));
        const int32_t started = run_mark([&](int32_t t) {
            if (t == c.change_at) board.set_input(c.changing_point, true);
        });
        EXPECT_EQ(started, c.started_at);
        // The request stays on while the mark runs.
        EXPECT_TRUE(on(74));
        m().Mquibo.io_bit(74, 1);
    }
}

// A mark left part-way (the marking test ended by Exit) is given up: the request goes off and
// the next mark is asked for anew.
TEST_F(SynradTest, AMarkGivenUpPartWayLeavesTheRequestOffAndTheNextMarkBeginsAfresh) {
    board.set_input(47, false);
    EXPECT_EQ(shuttle().mark_chip(), 0);
    ASSERT_EQ(shuttle().LaserSystem.get<CLaser_Synrad>()->mark_step(), 1);
    ASSERT_TRUE(on(74));
    shuttle().LaserSystem.abandon_marking();
    EXPECT_FALSE(on(74));
    EXPECT_EQ(shuttle().LaserSystem.get<CLaser_Synrad>()->mark_step(), 0);
    clock.advance(600);
    // Past the old start wait: the new mark still starts with its own request and wait.
    EXPECT_EQ(shuttle().mark_chip(), 0);
    EXPECT_TRUE(on(74));
    EXPECT_EQ(shuttle().LaserSystem.get<CLaser_Synrad>()->mark_step(), 1);
}

TEST_F(SynradTest, TheMarkIsDoneWhenTheMarkInputIsActiveAndGivenUpAfter9000ms) {
    board.set_input(47, false);
    ASSERT_EQ(run_mark([](int32_t) {}), 501);
    clock.advance(2000);
    EXPECT_EQ(shuttle().mark_chip_done(), VB_FALSE);
    EXPECT_TRUE(on(74));
    board.set_input(47, true);
    EXPECT_EQ(shuttle().mark_chip_done(), VB_TRUE);
    EXPECT_FALSE(on(74));

    // A laser that never reports: the request is taken back after 9000 ms from the start of
    // the mark, and the mark is never reported done.
    board.set_input(47, false);
    const int32_t start = clock.tick();
    ASSERT_EQ(run_mark([](int32_t) {}), 501);
    clock.advance(9000 - Clock::elapsed(start, clock.tick()));
    EXPECT_EQ(shuttle().mark_chip_done(), VB_FALSE);
    EXPECT_TRUE(on(74));
    clock.advance(1);
    EXPECT_EQ(shuttle().mark_chip_done(), VB_FALSE);
    EXPECT_FALSE(on(74));
    clock.advance(60000);
    EXPECT_EQ(shuttle().mark_chip_done(), VB_FALSE);
    EXPECT_FALSE(on(74));
}

TEST_F(SynradTest, InHardwareSimulationTheMarkStartsAfter500msAndEndsAtEveryThirdPoll) {
    in_simulation();
    EXPECT_EQ(run_mark([](int32_t) {}), 501);
    const vbool polls[] = {shuttle().mark_chip_done(), shuttle().mark_chip_done(), shuttle().mark_chip_done(),
                           shuttle().mark_chip_done(), shuttle().mark_chip_done(), shuttle().mark_chip_done()};
    const vbool expected[] = {VB_FALSE, VB_FALSE, VB_TRUE, VB_FALSE, VB_FALSE, VB_TRUE};
    EXPECT_TRUE(std::equal(std::begin(polls), std::end(polls), std::begin(expected)));
}

}  // namespace
