#include <gtest/gtest.h>

#include <algorithm>

#include "TrayStackFixture.h"

namespace {

using Steps = std::vector<int16_t>;
using Names = std::vector<std::string>;

// The deck around the loader on the simulated board: an input stack, trays at positions 1
// and 2, and a transfer that needs 800 ms to reach a position or to return home. Driven
// (output 61 on) it runs to position 1 while the tray stop (62) is on, else to position 2,
// taking the tray it meets along: from position 1 to 2, or the lowest tray of the stack to 1.
class LoaderTest : public TrayStackTest {
protected:
    struct Deck {
        int stack = 3;
        bool tray1 = true, tray2 = false;
        bool transfer_works = true;  // false: the transfer never arrives anywhere
        enum class At { Home, Travelling, Pos1, Pos2 } at = At::Home;
        bool driven = false;
        int32_t since = 0;
    } deck;
    MachineTimer world;
    static constexpr int32_t kTravelMs = 800;

    LoaderTest() {
        world.interval = 1;
        world.handler = [this] { update_world(); };
        pump.add(world);
    }
    ~LoaderTest() override { pump.remove(world); }

    void on_deck() {
        on_card();
        create();
        show_sensors();
        pump.enable(world, true);
        board.log.clear();
        board.commands.clear();
        card.forget_calls();
    }

    void update_world() {
        const int32_t now = clock.tick();
        const bool driven = on(CTrayLoader::kTransfer);
        if (driven != deck.driven) {
            deck.driven = driven;
            deck.since = now;
            deck.at = Deck::At::Travelling;
        }
        if (deck.at == Deck::At::Travelling && deck.transfer_works && Clock::elapsed(deck.since, now) >= kTravelMs) {
            if (!driven) {
                deck.at = Deck::At::Home;
            } else if (on(CTrayLoader::kTrayStop)) {
                deck.at = Deck::At::Pos1;
                if (deck.stack > 0 && !deck.tray1) {
                    --deck.stack;
                    deck.tray1 = true;
                }
            } else {
                deck.at = Deck::At::Pos2;
                if (deck.tray1 && !deck.tray2) {
                    deck.tray1 = false;
                    deck.tray2 = true;
                }
            }
        }
        show_sensors();
    }
    void show_sensors() {
        board.set_input(13, deck.tray1);
        board.set_input(14, deck.tray2);
        board.set_input(20, deck.stack > 0);
        board.set_input(21, deck.at == Deck::At::Home);
        board.set_input(22, deck.at == Deck::At::Pos1);
        board.set_input(23, deck.at == Deck::At::Pos2);
    }

    // Tower-lamp commands given to the board: yellow, green.
    Names lamps() {
        Names out;
        for (uint8_t c : board.commands) {
            if (c == 107) out.push_back("yellow");
            if (c == 108) out.push_back("green");
        }
        return out;
    }
};

// ---------------------------------------------------------------- whole exchanges

TEST_F(LoaderTest, InSimulationEveryStepRunsAndTwoTraysCount) {
    in_simulation();
    create();
    Steps steps;
    const int32_t start = clock.tick();
    EXPECT_EQ(run_loader(&steps), 2);
    EXPECT_EQ(steps, (Steps{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 0}));
    EXPECT_EQ(loader().TraysMoved, 2);
    // The lift went up, down to the hold position and back to park; both lifts stand parked.
    EXPECT_EQ(loader().TrayCurrentPosition(), 0.5);
    EXPECT_EQ(unloader().TrayCurrentPosition(), 0.5);
    // Three settle times of 200 ms at least, the unloader's 500 ms reset, the lift moves.
    EXPECT_GT(Clock::elapsed(start, clock.tick()), 500 + 3 * 200);
    EXPECT_TRUE(op.shown.empty());

    // The next call starts a new exchange.
    EXPECT_EQ(loader().AutoloaderLoadNewFilledTray(), 0);
    EXPECT_EQ(loader().LoaderStep, 1);
}

TEST_F(LoaderTest, OnTheDeckTheTrayGoesOnToPositionTwoAndANewOneComesFromTheStack) {
    on_deck();
    Steps steps;
    EXPECT_EQ(run_loader(&steps), 2);
    EXPECT_EQ(steps, (Steps{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 0}));
    EXPECT_TRUE(deck.tray1);
    EXPECT_TRUE(deck.tray2);
    EXPECT_EQ(deck.stack, 2);
    EXPECT_TRUE(op.shown.empty());

    // Outputs in their order (the reset finds every output off already): the transfer to
    // position 2 with the clamp of position 2, the singulation on the lift's way down, the
    // transfer to position 1 against the tray stop, the clamp of position 1.
    EXPECT_EQ(untimed(switches()),
              (Names{"61 on", "61 off", "64 on", "60 on", "60 off", "62 on", "61 on", "63 on", "61 off"}));
    // Left on by the exchange: the two clamps and the tray stop.
    EXPECT_TRUE(on(63));
    EXPECT_TRUE(on(64));
    EXPECT_TRUE(on(62));
    EXPECT_FALSE(on(61));
    EXPECT_FALSE(on(60));

    // The loader's lift: lift-up, hold, park; the unloader's lift was parked first.
    EXPECT_EQ(lift_targets(4), (std::vector<double>{6.0, 3.0, 0.5}));
    EXPECT_EQ(lift_targets(5), (std::vector<double>{0.5}));
    EXPECT_EQ(loader().TrayLoader_Motor->Get_Homed(), 1);

    // Each step after a lift stop waits more than the settle time.
    const auto s = switches();
    const auto at = [&](int16_t point, bool is_on) {
        return std::find_if(s.begin(), s.end(), [&](const Switch& x) { return x.point == point && x.on == is_on; })
            ->tick;
    };
    const auto moves = card.calls_of("start_move", 4);
    EXPECT_GT(Clock::elapsed(at(60, true), moves[1].tick), 200);  // singulate, settle, then down
    EXPECT_GT(Clock::elapsed(at(60, false), moves[2].tick), 200);
}

TEST_F(LoaderTest, AStackRefilledAtThePromptFeedsTheNextExchange) {
    on_deck();
    deck.stack = 1;
    EXPECT_EQ(run_loader(), 2);
    // The unloader has not taken tray 2 away: position 2 is taken.
    deck.tray2 = false;
    // The stack is empty now, but the tray at position 1 still moves on.
    Steps steps;
    op.expect("Input Traystack is empty.", 1);  // yes, refilled
    deck.stack = 0;
    // Refill during the prompt.
    while_prompt_open([&] { deck.stack = 2; });
    EXPECT_EQ(run_loader(&steps), 2);
    EXPECT_EQ(deck.stack, 1);
    EXPECT_EQ(lamps(), (Names{"yellow", "green"}));
}

// ---------------------------------------------------------------- empty stack

TEST_F(LoaderTest, AnEmptyStackAnsweredNoEndsWithMinusOneAndTheQuantityReached) {
    on_deck();
    deck.stack = 0;
    show_sensors();
    int16_t alarm_at_prompt = 0;
    op.expect("Input Traystack is empty. \nYES, new Trays inserted, continue. \nNO, do not load new Tray.", 2);
    while_prompt_open([&] { alarm_at_prompt = m().core.alarm_level; });
    EXPECT_EQ(loader().AutoloaderLoadNewFilledTray(), -1);
    EXPECT_EQ(loader().LoaderStep, 0);
    EXPECT_EQ(m().run.quantity_reached, 1);
    EXPECT_EQ(alarm_at_prompt, ALARM_FAULT);
    EXPECT_EQ(m().core.alarm_level, ALARM_NONE);
    EXPECT_EQ(op.shown.at(0).caption, "Attention");
    EXPECT_EQ(lamps(), (Names{"yellow", "green"}));
    // Nothing was switched and no lift moved.
    EXPECT_TRUE(switches().empty());
    EXPECT_TRUE(card.calls_of("start_move").empty());

    // The next call asks again; Yes goes on without looking at the stack again.
    op.expect("Input Traystack is empty.", 1);
    EXPECT_EQ(loader().AutoloaderLoadNewFilledTray(), 0);
    EXPECT_EQ(loader().LoaderStep, 1);
    EXPECT_EQ(op.shown.size(), 2u);
}

// ---------------------------------------------------------------- position 2 taken

TEST_F(LoaderTest, ATrayAtPositionTwoIsStackedByTheUnloaderFirst) {
    on_deck();
    deck.tray2 = true;
    // The unloader's stacking takes the tray from position 2 once its tray holder is on.
    MachineTimer unloader_takes;
    unloader_takes.interval = 1;
    unloader_takes.handler = [&] {
        if (on(CTrayUnLoader::kTrayHolder)) deck.tray2 = false;
    };
    pump.add(unloader_takes);
    pump.enable(unloader_takes, true);
    op.expect(" \nA Tray is on Position 2.  \nTray 1 can not be moved to Position 2. \nPlease remove Tray 2.", 1);
    int16_t alarm_at_prompt = 0;
    while_prompt_open([&] { alarm_at_prompt = m().core.alarm_level; });
    Steps steps;
    EXPECT_EQ(run_loader(&steps), 2);
    pump.remove(unloader_takes);
    EXPECT_EQ(steps, (Steps{1, 20, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 0}));
    EXPECT_EQ(alarm_at_prompt, ALARM_FAULT);
    EXPECT_EQ(unloader().StackCounts(), 1);
    EXPECT_EQ(lamps(), (Names{"yellow", "green"}));
    EXPECT_TRUE(deck.tray1 && deck.tray2);
}

TEST_F(LoaderTest, ATrayTakenAwayByHandEndsTheUnloadersPartAtOnce) {
    on_deck();
    deck.tray2 = true;
    op.expect("A Tray is on Position 2.", 1);
    while_prompt_open([&] { deck.tray2 = false; });
    Steps steps;
    EXPECT_EQ(run_loader(&steps), 2);
    EXPECT_EQ(steps, (Steps{1, 20, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 0}));
    EXPECT_EQ(unloader().StackCounts(), 0);
}

// ---------------------------------------------------------------- no tray, stack found empty

TEST_F(LoaderTest, WithoutATrayAtPositionOneTheFirstTransferIsLeftOut) {
    on_deck();
    deck.tray1 = false;
    Steps steps;
    EXPECT_EQ(run_loader(&steps), 1);
    EXPECT_EQ(steps, (Steps{1, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 0}));
    EXPECT_TRUE(deck.tray1);
    EXPECT_FALSE(deck.tray2);
}

TEST_F(LoaderTest, AStackThatEmptiesEndsTheExchangeAfterTheFirstTransfer) {
    on_deck();
    // The stack sensor sees the last tray only until the exchange has begun.
    ASSERT_TRUE(step_until([&] { return loader().AutoloaderLoadNewFilledTray(); }, loader().LoaderStep, 2));
    deck.stack = 0;
    Steps steps;
    EXPECT_EQ(run_loader(&steps), 1);
    EXPECT_EQ(steps, (Steps{3, 4, 13, 0}));
    EXPECT_TRUE(card.calls_of("start_move", 4).empty());
    EXPECT_FALSE(on(61));
}

// ---------------------------------------------------------------- time-outs

TEST_F(LoaderTest, TheTransferToPositionTwoMayTakeSixSecondsThenItIsReported) {
    on_card();
    for (const bool arrives : {true, false}) {
        SCOPED_TRACE(arrives ? "arrives after 5000 ms" : "never arrives");
        create();
        board.set_input(20, true);  // a stack
        board.set_input(13, true);  // tray 1
        board.set_input(23, false);
        auto& l = loader();
        ASSERT_TRUE(step_until([&] { return l.AutoloaderLoadNewFilledTray(); }, l.LoaderStep, 3));
        ASSERT_TRUE(on(61));
        const int32_t driven = l.StepTick;
        board.commands.clear();
        if (arrives) {
            clock.set_tick(driven + 5000);
            board.set_input(23, true);
            l.AutoloaderLoadNewFilledTray();
            EXPECT_EQ(l.TraysMoved, 1);
        } else {
            // Exactly 6000 ms still waits.
            clock.set_tick(driven + 6000);
            l.AutoloaderLoadNewFilledTray();
            EXPECT_EQ(l.LoaderStep, 3);
            clock.set_tick(driven + 6001);
            op.expect("Error moving a Trays.", 1);
            int16_t alarm = 0;
            while_prompt_open([&] { alarm = m().core.alarm_level; });
            l.AutoloaderLoadNewFilledTray();
            EXPECT_EQ(l.TraysMoved, 0);
            EXPECT_EQ(alarm, 4);
            EXPECT_EQ(m().core.alarm_level, ALARM_NONE);
            EXPECT_EQ(op.shown.back().caption, "Attention");
            EXPECT_GT(l.StepTick, driven + 6001);  // the home wait counts from after the message
        }
        EXPECT_EQ(lamps(), arrives ? Names{} : (Names{"yellow", "green"}));
        EXPECT_EQ(l.LoaderStep, 4);
        EXPECT_FALSE(on(61));
        EXPECT_FALSE(on(64));  // no tray seen at position 2
    }
}

TEST_F(LoaderTest, TheTransferHomeAndPositionOneWaitsEndSilentlyAfterSixSeconds) {
    on_deck();
    deck.transfer_works = false;
    deck.at = Deck::At::Travelling;  // stuck away from home
    deck.tray1 = false;              // straight to step 4
    show_sensors();
    auto& l = loader();
    // Step 4 measures from the stamp the previous exchange left; make it fresh.
    l.StepTick = clock.tick();
    ASSERT_TRUE(step_until([&] { return l.AutoloaderLoadNewFilledTray(); }, l.LoaderStep, 4));
    const int32_t since = l.StepTick;
    clock.set_tick(since + 6000);
    l.AutoloaderLoadNewFilledTray();
    EXPECT_EQ(l.LoaderStep, 4);
    clock.set_tick(since + 6001);
    l.AutoloaderLoadNewFilledTray();
    EXPECT_EQ(l.LoaderStep, 5);

    // Position 1 is never reached: the exchange ends without counting, the clamp stays off.
    ASSERT_TRUE(step_until([&] { return l.AutoloaderLoadNewFilledTray(); }, l.LoaderStep, 12));
    const int32_t driven = l.StepTick;
    clock.set_tick(driven + 6000);
    EXPECT_EQ(l.AutoloaderLoadNewFilledTray(), 0);
    EXPECT_EQ(l.LoaderStep, 12);
    clock.set_tick(driven + 6001);
    EXPECT_EQ(l.AutoloaderLoadNewFilledTray(), 0);
    EXPECT_EQ(l.LoaderStep, 13);
    EXPECT_EQ(l.AutoloaderLoadNewFilledTray(), 0);  // nothing moved
    EXPECT_EQ(l.LoaderStep, 0);
    EXPECT_FALSE(on(63));
    EXPECT_FALSE(on(61));
    EXPECT_TRUE(op.shown.empty());
}

TEST_F(LoaderTest, AStalledLiftIsStoppedAfterEightSecondsAndTheOperatorDecides) {
    on_deck();
    auto& l = loader();
    ASSERT_TRUE(step_until([&] { return l.AutoloaderLoadNewFilledTray(); }, l.LoaderStep, 5));
    // The lift homes, then sticks on its way up; freed at the prompt, it homes again and goes on.
    int16_t homed_at_prompt = -1;
    MachineTimer sticks;
    sticks.interval = 1;
    sticks.handler = [&] {
        if (!card.calls_of("start_move", 4).empty()) {
            card.stall(4, true);
            pump.enable(sticks, false);
        }
    };
    pump.add(sticks);
    pump.enable(sticks, true);
    op.expect("Motion Error on Servo: 4\r\nYES, HOME and continue\r\nNO, SHUT DOWN MACHINE !!", 1);
    while_prompt_open([&] {
        homed_at_prompt = l.TrayLoader_Motor->Get_Homed();
        card.stall(4, false);
    });
    const int32_t start = clock.tick();
    EXPECT_EQ(run_loader(), 2);
    pump.remove(sticks);
    EXPECT_GT(Clock::elapsed(start, clock.tick()), 8000);
    EXPECT_EQ(homed_at_prompt, 0);
    EXPECT_EQ(lift_targets(4), (std::vector<double>{6.0, 6.0, 3.0, 0.5}));
    EXPECT_EQ(log_rows().at(0).comment, "Error");
}

TEST_F(LoaderTest, SettleTimesAreStrict) {
    in_simulation();
    create();
    auto& l = loader();
    for (int16_t step : {6, 8}) {
        SCOPED_TRACE(step);
        l.LoaderStep = step;
        l.StepTick = clock.tick();
        clock.advance(200);
        l.AutoloaderLoadNewFilledTray();
        EXPECT_EQ(l.LoaderStep, step);
        clock.advance(1);
        l.AutoloaderLoadNewFilledTray();
        EXPECT_EQ(l.LoaderStep, step + 1);
    }
}

TEST_F(LoaderTest, AStepOutsideTheCycleEndsItWithTheTraysMoved) {
    in_simulation();
    create();
    for (int16_t step : {14, 19, 21, 99, -1, -32768}) {
        SCOPED_TRACE(step);
        loader().LoaderStep = step;
        loader().TraysMoved = 1;
        EXPECT_EQ(loader().AutoloaderLoadNewFilledTray(), 1);
        EXPECT_EQ(loader().LoaderStep, 0);
    }
}

// ---------------------------------------------------------------- lift

TEST_F(LoaderTest, HomingAlwaysRunsInFull) {
    on_deck();
    auto& lift = *loader().TrayLoader_Motor;
    EXPECT_GT(run([&] { return loader().AutoloaderPerform_home(); }), 1);
    EXPECT_EQ(lift.Get_Homed(), 1);
    // The lift's homing speeds: record 242 x 0.1 onto the sensor, x 1/15 off it again.
    const auto v = card.calls_of("v_move", 4);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_DOUBLE_EQ(v[0].args[0], 2000);
    EXPECT_NEAR(v[1].args[0], -20000.0 / 15, 1e-9);
    EXPECT_DOUBLE_EQ(v[0].args[1], 100000);
    // Homed already: the next homing runs on the card again instead of ending at once.
    card.forget_calls();
    EXPECT_GT(run([&] { return loader().AutoloaderPerform_home(); }), 1);
    EXPECT_EQ(lift.Get_Homed(), 1);
    EXPECT_FALSE(card.calls_of("v_move", 4).empty());
}

TEST_F(LoaderTest, LiftMovesHomeFirstAndArriveBeforeReturning) {
    on_deck();
    auto& l = loader();
    EXPECT_EQ(l.moveto(2.25), 0);
    EXPECT_EQ(l.TrayLoader_Motor->Get_Homed(), 1);
    EXPECT_EQ(l.TrayCurrentPosition(), 2.25);
    EXPECT_NEAR(card.actual(4) / 4000.0, 2.25, 0.08);
    EXPECT_EQ(l.MoveRelative(-0.1), 0);
    EXPECT_DOUBLE_EQ(l.TrayCurrentPosition(), 2.15);
    EXPECT_EQ(lift_targets(4).back(), 2.15);
    // The home sensor as the card reads it.
    card.wiring(4) = {1, -1e9, 1, {}, {}};
    EXPECT_EQ(l.HomeSensor(), 1);
    card.wiring(4) = {0, 0, 1, {}, {}};
    EXPECT_EQ(l.HomeSensor(), 0);
}

}  // namespace
