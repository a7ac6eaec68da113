/*
 * Drives the unloader's two step cycles against a simulated board and motion card, and checks the
 * outputs, lift moves, prompts and tray count that result. UnloaderStep carries the stacking cycle
 * and EmptyStep the emptying cycle; calls work from the stored step, and a result of -1 with the
 * step back at 0 marks the end. The two cycles meet when a tray fills the stack, which starts the
 * emptying at its step 7.
 */
#include <gtest/gtest.h>

#include "TrayStackFixture.h"

namespace {

using Steps = std::vector<int16_t>;
using Names = std::vector<std::string>;

class UnloaderTest : public TrayStackTest {
protected:
    // The logs are cleared last, so a test sees only what its own run does and nothing from
    // create(). Input 14 reports the tray at position two, which the stacking cycle needs to
    // begin.
    void on_deck(bool tray_at_two = true) {
        on_card();
        create();
        board.set_input(14, tray_at_two);
        board.log.clear();
        board.commands.clear();
        card.forget_calls();
    }
    static constexpr const char* kFull =
        " \nOutput Traystack is full. \nPlease remove the Trays. \nWhen ready, click OK.";
};

// ---------------------------------------------------------------- stacking

TEST_F(UnloaderTest, StackingLaysTheTrayOneThicknessLowerPerTrayAndParks) {
    on_deck();
    struct Case {
        int16_t stacked_before;
        double target;
    };
    // Hold 5.0 in, trays 0.25 in thick.
    for (const Case c : {Case{0, 5.0}, Case{2, 4.5}, Case{4, 4.0}}) {
        SCOPED_TRACE(c.stacked_before);
        unloader().StackCounts(c.stacked_before);
        board.log.clear();
        card.forget_calls();
        Steps steps;
        EXPECT_EQ(run_unloader(&steps), -1);
        EXPECT_EQ(steps, (Steps{1, 2, 3, 4, 5, 6, 7, 8, 9, 0}));
        EXPECT_EQ(unloader().StackCounts(), c.stacked_before + 1);
        // The first move of all homes the lift first.
        EXPECT_EQ(lift_targets(5), (std::vector<double>{c.target, 0.5}));
        EXPECT_EQ(untimed(switches()), (Names{"66 on", "65 on", "66 off", "65 off"}));
        EXPECT_FALSE(on(64));
    }
    EXPECT_TRUE(op.shown.empty());
}

// A wait ends only when more than 200 ms have passed since StepTick: at exactly 200 the step
// stays, at 201 it moves on.
TEST_F(UnloaderTest, EachStackingStepWaitsMoreThanTheSettleTime) {
    on_deck();
    unloader().TrayLoader_Motor->set_homed(1);
    auto& u = unloader();
    ASSERT_TRUE(step_until([&] { return u.AutoloaderLoadNewFilledTray(); }, u.UnloaderStep, 2));
    for (int16_t step : {2, 3}) {
        SCOPED_TRACE(step);
        // Restarting the wait at the present tick makes the 200 ms exact, however much time
        // earlier calls have used.
        u.StepTick = clock.tick();
        clock.advance(200);
        u.AutoloaderLoadNewFilledTray();
        EXPECT_EQ(u.UnloaderStep, step);
        clock.advance(1);
        u.AutoloaderLoadNewFilledTray();
        EXPECT_EQ(u.UnloaderStep, step + 1);
    }
    // The holder went on only after the singulation had settled; the count grows only after
    // the lift has laid the tray down and settled.
    ASSERT_TRUE(step_until([&] { return u.AutoloaderLoadNewFilledTray(); }, u.UnloaderStep, 5));
    EXPECT_EQ(u.StackCounts(), 0);
    u.StepTick = clock.tick();
    clock.advance(200);
    u.AutoloaderLoadNewFilledTray();
    EXPECT_EQ(u.StackCounts(), 0);
    EXPECT_TRUE(on(66));
    clock.advance(1);
    u.AutoloaderLoadNewFilledTray();
    EXPECT_EQ(u.StackCounts(), 1);
    EXPECT_FALSE(on(66));
}

// The sensor is read before anything is switched or moved. The result is the same -1 as after a
// finished cycle, so it does not tell whether a tray was stacked.
TEST_F(UnloaderTest, NoTrayAtPositionTwoEndsAtOnceAndDoesNothing) {
    on_deck(false);
    EXPECT_EQ(unloader().AutoloaderLoadNewFilledTray(), -1);
    EXPECT_EQ(unloader().UnloaderStep, 0);
    EXPECT_TRUE(switches().empty());
    EXPECT_TRUE(card.calls_of("start_move").empty());
}

// With 5 trays counted, the next one reaches the limit of 6. Stacking then goes from step 6
// straight to 9, and the emptying runs its steps 7 to 10 and sets the count back to 0.
TEST_F(UnloaderTest, TheTrayThatFillsTheStackRaisesItForTheOperator) {
    on_deck();
    unloader().StackCounts(5);
    int16_t alarm_at_prompt = 0;
    double lift_at_prompt = 0;
    op.expect(kFull, 1);
    // Both values are read while the prompt is open, because by the end of the run the alarm is
    // cleared and the lift is parked.
    while_prompt_open([&] {
        alarm_at_prompt = m().core.alarm_level;
        lift_at_prompt = unloader().TrayCurrentPosition();
    });
    Steps steps, emptying;
    EXPECT_EQ(run_cycle(
                  [&] {
                      const int16_t r = unloader().AutoloaderLoadNewFilledTray();
                      if (emptying.empty() || emptying.back() != unloader().EmptyStep)
                          emptying.push_back(unloader().EmptyStep);
                      return r;
                  },
                  unloader().UnloaderStep, &steps),
              -1);
    EXPECT_EQ(steps, (Steps{1, 2, 3, 4, 5, 6, 9, 0}));
    EXPECT_EQ(emptying, (Steps{0, 7, 8, 9, 10, 0}));
    EXPECT_EQ(unloader().StackCounts(), 0);
    EXPECT_EQ(op.shown.at(0).caption, "Attention");
    EXPECT_EQ(alarm_at_prompt, ALARM_EXCHANGE);
    EXPECT_EQ(m().core.alarm_level, ALARM_NONE);
    EXPECT_EQ(lift_at_prompt, 9.0);
    // The sixth tray at 5.0 - 5 x 0.25, then up for removal and back to park.
    EXPECT_EQ(lift_targets(5), (std::vector<double>{3.75, 9.0, 0.5}));
    EXPECT_EQ(untimed(switches()), (Names{"66 on", "65 on", "66 off", "65 off"}));
}

// The limit is compared unrounded: a count of 2 is below 2.5, so that tray is just stacked, while
// 3 is above it and brings the prompt.
TEST_F(UnloaderTest, AStackLimitGivenAsAFractionFillsAtTheNextWholeTray) {
    in_simulation();
    create();
    unloader().MaxNumberOfTrays(2.5);
    unloader().StackCounts(1);
    EXPECT_EQ(run_unloader(), -1);
    EXPECT_EQ(unloader().StackCounts(), 2);
    op.expect("Output Traystack is full.", 1);
    EXPECT_EQ(run_unloader(), -1);
    EXPECT_EQ(unloader().StackCounts(), 0);
}

// ---------------------------------------------------------------- emptying

TEST_F(UnloaderTest, EmptyingAFullStackOnlyRaisesItAndParks) {
    on_deck();
    unloader().StackCounts(6);
    board.set_input(14, false);
    op.expect(kFull, 1);
    Steps steps;
    EXPECT_EQ(run_emptying(false, &steps), -1);
    EXPECT_EQ(steps, (Steps{7, 8, 9, 10, 0}));
    EXPECT_EQ(unloader().StackCounts(), 0);
    EXPECT_EQ(lift_targets(5), (std::vector<double>{9.0, 0.5}));
    EXPECT_TRUE(switches().empty());  // 64, 65, 66 were off already
}

// Called with true, the emptying first lays a tray down in its own steps 1 to 6. Unlike the
// stacking cycle it does so with input 14 off, here at 5.0 - 2 x 0.25 = 4.5.
TEST_F(UnloaderTest, EmptyingByHandLaysDownTheTrayFirstEvenWithoutOne) {
    on_deck(false);
    unloader().StackCounts(2);
    // Clamp left on by the last exchange: the emptying releases it first.
    m().Mquibo.io_bit(64, 0);
    board.log.clear();
    op.expect(kFull, 1);
    Steps steps;
    EXPECT_EQ(run_emptying(true, &steps), -1);
    EXPECT_EQ(steps, (Steps{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0}));
    EXPECT_EQ(lift_targets(5), (std::vector<double>{4.5, 9.0, 0.5}));
    EXPECT_EQ(unloader().StackCounts(), 0);
    // The argument gives the outputs' state before the log begins. A clear bit is an output that
    // is on, and in 0xEF only bit 4, for output 64, is clear.
    const auto s = switches(0xEF);  // 64 on before
    EXPECT_EQ(untimed(s), (Names{"64 off", "66 on", "65 on", "66 off", "65 off"}));
    // About a second between the singulation and the holder.
    const int32_t gap = Clock::elapsed(s[1].tick, s[2].tick);
    EXPECT_GT(gap, 500);
    EXPECT_LE(gap, 1502);
}

// The start is rounded to a whole second, and the wait ends at the first tick more than one second
// after that. From 10400 it counts from 10 s and ends at 11001, after 601 ms; from 10600 it counts
// from 11 s and ends at 12001, after 1401 ms.
TEST_F(UnloaderTest, TheEmptyingWaitsCountWholeSeconds) {
    in_simulation();
    create();
    auto& u = unloader();
    struct Case {
        const char* name;
        int32_t start;  // tick when the wait begins
        int32_t lasts;  // ms until it ends
    };
    const Case cases[] = {
        {"begun early in a second: rounded down, ends sooner", 10400, 601},
        {"begun late in a second: rounded up, ends later", 10600, 1401},
        {"across the tick's wrap", -300, 1301},
        {"at the top of the tick's range", INT32_MAX - 100, 1454},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        u.EmptyStep = 1;
        clock.set_tick(c.start);
        u.EmptyTrayStack(true);
        ASSERT_EQ(u.EmptyStep, 2);
        // The sum passes INT32_MAX in the last case, so it is formed unsigned, where wrapping is
        // defined; a signed overflow would be undefined.
        clock.set_tick(static_cast<int32_t>(static_cast<uint32_t>(c.start) + static_cast<uint32_t>(c.lasts - 1)));
        u.EmptyTrayStack(true);
        EXPECT_EQ(u.EmptyStep, 2);
        clock.advance(1);
        u.EmptyTrayStack(true);
        EXPECT_EQ(u.EmptyStep, 3);
    }
}

// The last regular steps, 9 of stacking and 10 of emptying, also lead straight to the end when
// entered directly. Stacking keeps the count of 3, while the emptying sets it to 0.
TEST_F(UnloaderTest, AStepOutsideEitherCycleEndsIt) {
    in_simulation();
    create();
    auto& u = unloader();
    for (int16_t step : {9, 10, 50, -1, -32768}) {
        SCOPED_TRACE(step);
        u.UnloaderStep = step;
        u.StackCounts(3);
        EXPECT_EQ(u.AutoloaderLoadNewFilledTray(), -1);
        EXPECT_EQ(u.UnloaderStep, 0);
        EXPECT_EQ(u.StackCounts(), 3);
    }
    for (int16_t step : {10, 11, -1}) {
        SCOPED_TRACE(step);
        u.EmptyStep = step;
        u.StackCounts(3);
        EXPECT_EQ(u.EmptyTrayStack(false), -1);
        EXPECT_EQ(u.EmptyStep, 0);
        EXPECT_EQ(u.StackCounts(), 0);
    }
}

// ---------------------------------------------------------------- properties and reset

TEST_F(UnloaderTest, NewUnitsStartEmptyAndTheCountRoundsHalvesToEven) {
    in_simulation();
    create();
    auto& u = unloader();
    EXPECT_EQ(u.StackCounts(), 0);
    EXPECT_EQ(u.MaxNumberOfTrays(), 6);
    EXPECT_EQ(u.TrayThick(), 0.25);
    EXPECT_EQ(u.ParkPosition(), 0.5);
    EXPECT_EQ(u.TrayHoldPosition(), 5.0);
    EXPECT_EQ(u.LiftUpPosition(), 9.0);
    struct Case {
        double given;
        int16_t stored;
    };
    for (const Case c : {Case{2.5, 2}, {3.5, 4}, {12.4, 12}, {-0.4, 0}, {40000, 0}}) {
        SCOPED_TRACE(c.given);
        u.StackCounts(0);
        u.StackCounts(c.given);
        EXPECT_EQ(u.StackCounts(), c.stored);
    }
    u.MaxNumberOfTrays(7.5);
    EXPECT_EQ(u.MaxNumberOfTrays(), 7.5);
}

TEST_F(UnloaderTest, TheResetSwitchesTheOutputsOffAndParksTheLift) {
    on_deck();
    // Writing 0 switches an output on. All three must be on first, since switching off an output
    // that is already off leaves nothing in the log.
    for (int16_t p : {64, 65, 66}) m().Mquibo.io_bit(p, 0);
    board.log.clear();
    unloader().UnloaderStep = 4;
    unloader().EmptyStep = 5;
    unloader().StackCounts(3);
    EXPECT_EQ(unloader().Reset_to_Normal_Status(), 0);
    const auto s = switches(0x8F);
    EXPECT_EQ(untimed(s), (Names{"64 off", "65 off", "66 off"}));
    EXPECT_GT(Clock::elapsed(s[1].tick, s[2].tick), 500);
    EXPECT_EQ(unloader().TrayCurrentPosition(), 0.5);
    EXPECT_EQ(lift_targets(5), (std::vector<double>{0.5}));
    // The cycles' state is left alone.
    EXPECT_EQ(unloader().UnloaderStep, 4);
    EXPECT_EQ(unloader().EmptyStep, 5);
    EXPECT_EQ(unloader().StackCounts(), 3);
}

}  // namespace
