/*
 * Checks that a move works as a sequence of cycles which the caller drives by repeating
 * move_inches. The helpers put a homed axis at a known place on the simulated card, call it on to
 * cycle 3, where completion is waited for, and turn card counts back into inches. From there the
 * tests stall the card, shift the virtual clock and script the operator's answers to reach
 * time-outs, prompts, renewed homing and shutdown requests. A pending shutdown request and the
 * list of shown prompts live in shared state, so tests that loop over cases clear them where they
 * would affect the next case.
 */
#include <gtest/gtest.h>

#include <climits>

#include "AxisFixture.h"

namespace {

using gantry_axes::R;
using gantry_axes::X;
using gantry_axes::Y;
using gantry_axes::Z;

// The whole text of the prompt for servo 0. The log entry is compared with it exactly, so line
// ends and spacing count.
const char* const kXPrompt = "Motion Error on Servo: 0\r\nYES, HOME and continue\r\nNO, SHUT DOWN MACHINE !!";

class MoveTest : public AxisTest {
protected:
    // A homed axis on the card standing at `at` inches.
    std::unique_ptr<Cservor> homed_on_card(gantry_axes::Which w, double at) {
        // Card and axis must agree before a move. The card is set in counts, which are direction
        // times inches times the gear ratio record, and the axis gets the same place in inches.
        // The calls made up to here are then forgotten, so a test that looks at the card's calls
        // sees those of its own moves.
        auto a = axis(w);
        const auto& c = a->config();
        card.set_position(c.MeiAxisNumber, c.MechanicalDirection * at * m().PackageTable[c.GearRatioRecipePtr]);
        a->set_current_position(at);
        a->set_homed(1);
        card.forget_calls();
        return a;
    }
    // Calls until the move is waited for (cycle 3).
    void start(Cservor& a, double to) {
        // A homed axis gets to cycle 3 on its third call, so ten are ample, and the bound keeps a
        // stuck axis from looping for good. A failed ASSERT leaves this helper but not the test
        // that called it.
        for (int i = 0; i < 10 && a.GetMotionCycle() != 3; ++i) a.move_inches(to);
        ASSERT_EQ(a.GetMotionCycle(), 3);
    }
    double card_inches(const Cservor& a) {
        // Inverse of the conversion in homed_on_card: dividing by direction and gear ratio gives
        // inches again, with the sign of the direction taken out.
        const auto& c = a.config();
        return card.actual(c.MeiAxisNumber) / (c.MechanicalDirection * m().PackageTable[c.GearRatioRecipePtr]);
    }
};

TEST_F(MoveTest, AMoveStepsThroughItsCyclesAndHomesFirstWhenNeeded) {
    in_simulation();
    struct Case {
        const char* name;
        bool homed;
        std::vector<int16_t> cycles;  // after each call until the move has started
    } cases[] = {
        {"homed", true, {1, 2, 3}},
        {"not homed", false, {1, 1, 2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto x = axis(X);
        x->set_homed(c.homed ? 1 : 0);
        std::vector<int16_t> seen;
        // An unhomed axis spends one more call in cycle 1, because homing comes before the move
        // proper. Until the move has finished the result stays 0.
        for (size_t i = 0; i < c.cycles.size(); ++i) {
            EXPECT_EQ(x->move_inches(3.0), 0);
            seen.push_back(x->GetMotionCycle());
        }
        EXPECT_EQ(seen, c.cycles);
        EXPECT_EQ(x->Get_Homed(), 1);
        // Later calls continue the move, whatever they ask for.
        EXPECT_GT(run([&] { return x->move_inches(7.0); }), 1);
        EXPECT_EQ(x->Current_Position(), 3.0);
        EXPECT_EQ(x->GetMotionCycle(), 0);
    }
}

TEST_F(MoveTest, AHomedAxisWithinTheDeadBandIsThereAtOnceButAnUnhomedOneHomes) {
    on_card();
    auto z = homed_on_card(Z, 0.7);
    // The target is 0.0008 inch away, near enough to report arrival with 1 on the first call and
    // to leave the card alone. Once the homed flag is gone, a target right at the current position
    // gives 0 instead, and homing shows itself by the stop rate set on axis 2.
    EXPECT_EQ(z->move_inches(0.7008), 1);
    EXPECT_TRUE(card.calls.empty());
    z->set_homed(0);
    EXPECT_EQ(z->move_inches(0.7), 0);
    z->move_inches(0.7);
    EXPECT_FALSE(card.calls_of("set_stop_rate", 2).empty());  // homing began
}

TEST_F(MoveTest, TargetsBeyondALimitAreToldOnceAndClampedToTheLimit) {
    on_card();
    struct Case {
        gantry_axes::Which which;
        double from, to, limit;
        const char* text;
    } cases[] = {
        {Y, 1.0, 25.0, 16.0,
         "Maximum Servo Position exceeded! Gantry Y\rTried:25Limit:16\rOperation will continue proceeding to the "
         "Limit..."},
        {Z, 0.5, -0.25, -0.1,
         "Minimum Servo Position exceeded! SMAC Cup1 Z\rTried:-0.25Limit:-0.1\rOperation will continue proceeding to "
         "the Limit..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        op.shown.clear();
        auto a = homed_on_card(c.which, c.from);
        op.expect(c.text, 1);
        // The warning must come once although the same excessive target is passed on every call. Y
        // asked for 25.0 goes to 16.0 and Z asked for -0.25 goes to -0.1; the clamped value is
        // also what requested_position holds.
        EXPECT_GT(run([&] { return a->move_inches(c.to); }), 3);
        ASSERT_EQ(op.shown.size(), 1u);
        EXPECT_EQ(op.shown[0].caption, "**** Alarm ****");
        EXPECT_EQ(a->state().requested_position, c.limit);
        EXPECT_EQ(a->Current_Position(), c.limit);
        clock.advance(1000);  // a lift counts as there a little before it stops
        EXPECT_NEAR(card_inches(*a), c.limit, 1e-9);
    }
}

// An axis number with the time its move may take and the way it reacts when that time has run out.
struct TimeoutCase {
    int16_t axis;
    int32_t limit_ms;  // 0: none
    bool prompts;      // else homes again without a prompt
};

TEST_F(MoveTest, EachAxisWaitsItsOwnTimeForCompletion) {
    on_card();
    const TimeoutCase cases[] = {{0, 5000, true}, {1, 5000, true},  {2, 4000, false}, {3, 4000, false},
                                 {4, 8000, true}, {5, 16000, true}, {6, 0, false},    {7, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.axis);
        // One Z object serves for all the axis numbers. It is renumbered after the set-up, so the
        // card needs the position again under the new number: 0.2 inch at 20000 counts per inch is
        // 4000 counts.
        auto a = homed_on_card(Z, 0.2);
        a->MeiAxisNumber(c.axis);
        card.set_position(c.axis, 0.2 * 20000);
        card.stall(c.axis, true);
        start(*a, 1.0);
        const int32_t began = a->state().move_start_tick;
        // The limit itself is still in time. At exactly 5000 ms axis 0 stays in cycle 3, and one
        // more millisecond brings the time-out. Axes without a limit are tried after ten minutes
        // instead.
        clock.set_tick(static_cast<int32_t>(began + (c.limit_ms > 0 ? c.limit_ms : 600000)));
        a->move_inches(1.0);
        EXPECT_EQ(a->GetMotionCycle(), 3);
        EXPECT_TRUE(op.shown.empty());
        clock.advance(1);
        if (c.prompts) op.expect("Motion Error on Servo: " + std::to_string(c.axis) + "\r\n", 2);
        a->move_inches(1.0);
        if (c.limit_ms == 0) {
            EXPECT_EQ(a->GetMotionCycle(), 3);
        } else if (c.prompts) {
            EXPECT_EQ(op.shown.size(), 1u);
            // The error is the axis number plus one, so that axis 0 also gives a nonzero value.
            EXPECT_EQ(a->TheError(), c.axis + 1);
        } else {
            EXPECT_TRUE(op.shown.empty());
            EXPECT_EQ(a->GetMotionCycle(), 4);
            EXPECT_EQ(a->TheError(), 0);
        }
        card.stall(c.axis, false);
        op.shown.clear();
        // The answer No leaves a shutdown request pending, and moves then return at once without
        // touching the card. Without this reset the next axis could not start.
        m().core.shutdown_request = {};
    }
}

// Starting at INT32_MAX - 2500, the tick wraps about halfway through the 5000 ms wait; the other
// case passes midnight after two seconds. Both must prompt at the same 5001 ms.
TEST_F(MoveTest, TimeOutsRunOnTheTickAcrossMidnightAndTickWrap) {
    struct Case {
        const char* name;
        DateTime date;
        int32_t tick;
    } cases[] = {
        {"two seconds before midnight", {2026, 1, 5, 23, 59, 58}, 1000},
        {"tick about to wrap", {2026, 1, 5, 12, 0, 0}, INT32_MAX - 2500},
    };
    on_card();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clock.set_date(c.date);
        clock.set_tick(c.tick);
        auto x = homed_on_card(X, 1.0);
        card.stall(0, true);
        start(*x, 3.0);
        op.expect(kXPrompt, 2);
        const int32_t began = clock.tick();
        int32_t prompted_at = -1;
        for (int i = 0; i < 20000 && op.shown.empty(); ++i) {
            // Read before the call, so that prompted_at is the time of the very call that brought
            // the prompt.
            const int32_t now = clock.tick();
            x->move_inches(3.0);
            if (!op.shown.empty()) prompted_at = Clock::elapsed(began, now);
            clock.advance(1);
        }
        EXPECT_EQ(prompted_at, 5001);
        card.stall(0, false);
        op.shown.clear();
        m().core.shutdown_request = {};
    }
}

TEST_F(MoveTest, TheDoorStopHoldsTheTimeOut) {
    on_card();
    auto x = homed_on_card(X, 1.0);
    card.stall(0, true);
    start(*x, 3.0);
    m().core.door_stop = VB_TRUE;
    // 20000 calls one millisecond apart last four times the limit of 5000 ms, yet no prompt may
    // come while the door stop is set.
    for (int i = 0; i < 20000; ++i) {
        x->move_inches(3.0);
        clock.advance(1);
    }
    EXPECT_TRUE(op.shown.empty());
    // The loop advances the clock after its last call, so that call was made one tick earlier. The
    // wait counts from there: 5000 ms later is in time, 5001 ms is not.
    const int32_t last_door_call = clock.tick() - 1;
    m().core.door_stop = VB_FALSE;
    clock.set_tick(last_door_call + 5000);
    x->move_inches(3.0);
    EXPECT_TRUE(op.shown.empty());
    op.expect(kXPrompt, 2);
    clock.advance(1);
    x->move_inches(3.0);
    EXPECT_EQ(op.shown.size(), 1u);
}

TEST_F(MoveTest, AnXTimeOutAnsweredYesHomesAndThenReachesTheTarget) {
    on_card();
    m().Mquibo.totem_pole_lamp(2);
    auto x = homed_on_card(X, 1.0);
    card.stall(0, true);
    start(*x, 3.0);
    op.expect(kXPrompt, 1, 5);
    int16_t alarm_at_prompt = -1;
    SimulatedBoard::Tower lamp_at_prompt{};
    bool stopped_at_prompt = false;
    // These values are taken while the prompt is open because the alarm level is back to none
    // after the answer, and homing and moving change the axis state. Lifting the stall here lets
    // the new homing succeed.
    while_prompt_open([&] {
        alarm_at_prompt = m().core.alarm_level;
        lamp_at_prompt = board.tower();
        stopped_at_prompt = card.axis_state(0) == MotionCard::E_STOP_EVENT;
        card.stall(0, false);  // the technician frees the axis
    });
    EXPECT_GT(run([&] { return x->move_inches(3.0); }), 5000);

    ASSERT_EQ(op.shown.size(), 1u);
    EXPECT_EQ(op.shown[0].style, 2);
    EXPECT_EQ(op.shown[0].caption, "**** Alarm ****");
    EXPECT_EQ(alarm_at_prompt, ALARM_FAULT);
    EXPECT_EQ(lamp_at_prompt, SimulatedBoard::Tower::Red);
    EXPECT_TRUE(stopped_at_prompt);
    EXPECT_EQ(m().core.alarm_level, ALARM_NONE);
    EXPECT_EQ(board.tower(), SimulatedBoard::Tower::Red);  // stays red
    // Homed again on the way, and then at the target rather than at the home point.
    EXPECT_FALSE(card.calls_of("v_move", 0).empty());
    EXPECT_EQ(x->Get_Homed(), 1);
    EXPECT_EQ(x->Current_Position(), 3.0);
    EXPECT_NEAR(card_inches(*x), 3.0, 1e-9);
    EXPECT_EQ(x->TheError(), 1);  // the fault stays visible to the caller
    const auto log = log_rows();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].event, kXPrompt);
    EXPECT_EQ(log[0].comment, "Error");
    // The entry of the homing's end names no axis for X.
    EXPECT_EQ(log[1].event.find("Motion"), std::string::npos);
    EXPECT_EQ(log[1].comment, "Error");
}

TEST_F(MoveTest, AnXTimeOutAnsweredNoAsksForTheShutdownAndNothingMovesAnyMore) {
    on_card();
    auto x = homed_on_card(X, 1.0);
    auto y = homed_on_card(Y, 1.0);
    card.stall(0, true);
    start(*x, 3.0);
    op.expect(kXPrompt, 2);
    EXPECT_GT(run([&] { return x->move_inches(3.0); }), 5000);
    ASSERT_EQ(op.shown.size(), 1u);
    EXPECT_EQ(m().core.shutdown_request.pending, VB_TRUE);
    EXPECT_EQ(m().core.shutdown_request.with_programmers, VB_FALSE);
    EXPECT_EQ(m().core.shutdown_request.end_program, VB_TRUE);
    // The axis is still there; the application performs the shutdown later.
    for (const auto& routine : m().not_built_calls()) EXPECT_EQ(routine.find("shut_down"), std::string::npos);
    EXPECT_EQ(x->Get_Homed(), 0);
    EXPECT_EQ(x->TheError(), 1);
    card.forget_calls();
    // With the shutdown pending, moves and homing return 1 at once on both axes and send nothing
    // to the card. Here 1 does not mean arrival; TheError, still 1 for X, tells the difference.
    EXPECT_EQ(x->move_inches(3.0), 1);
    EXPECT_EQ(y->move_inches(5.0), 1);
    EXPECT_EQ(y->perform_home(), 1);
    EXPECT_TRUE(card.calls.empty());
    EXPECT_EQ(x->TheError(), 1);
}

TEST_F(MoveTest, AZTimeOutHomesAgainThenReportsAndGoesOnToTheTarget) {
    on_card();
    m().Mquibo.totem_pole_lamp(3);  // yellow before the fault
    auto z = homed_on_card(Z, 0.2);
    card.stall(2, true);
    start(*z, 1.0);
    op.expect("Motion Error on SMAC Cup1 Z1 Axis.\r", 1, 5);
    int16_t alarm_at_prompt = -1;
    while_prompt_open([&] { alarm_at_prompt = m().core.alarm_level; });
    std::vector<int16_t> cycles;
    const int calls = run([&] {
        const int16_t r = z->move_inches(1.0);
        if (cycles.empty() || cycles.back() != z->GetMotionCycle()) cycles.push_back(z->GetMotionCycle());
        if (z->GetMotionCycle() == 4) card.stall(2, false);
        return r;
    });
    EXPECT_GT(calls, 4000);
    // Cycles 4 to 6 lie between the time-out and the second start of the move, which passes
    // through 2 and 3 again. Unlike X, the axis ends with TheError at 0.
    EXPECT_EQ(cycles, (std::vector<int16_t>{3, 4, 5, 6, 2, 3, 0}));
    ASSERT_EQ(op.shown.size(), 1u);
    EXPECT_EQ(op.shown[0].caption, "Attention");
    EXPECT_EQ(op.shown[0].style, 1);
    EXPECT_EQ(alarm_at_prompt, ALARM_ALARM);
    EXPECT_EQ(m().core.alarm_level, ALARM_NONE);
    EXPECT_EQ(board.tower(), SimulatedBoard::Tower::Yellow);  // the lamp it had
    EXPECT_EQ(z->TheError(), 0);
    EXPECT_EQ(z->Current_Position(), 1.0);
    clock.advance(1000);
    EXPECT_NEAR(card_inches(*z), 1.0, 1e-9);
    const auto log = log_rows();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].event, "Motion Error on SMAC Cup1 Z1 Axis.\r");
    EXPECT_EQ(log[0].comment, "Error");
}

TEST_F(MoveTest, AnRTimeOutIsReportedWithItsOwnText) {
    on_card();
    auto r = homed_on_card(R, 0.0);
    card.stall(3, true);
    start(*r, 0.5);
    op.expect("Motion Error on SMAC Cup1 R1 Axis.\r", 1);
    EXPECT_GT(run([&] {
                  // The stall is lifted before the call that works on cycle 4, so homing finds a
                  // free axis.
                  if (r->GetMotionCycle() == 4) card.stall(3, false);
                  return r->move_inches(0.5);
              }),
              4000);
    EXPECT_EQ(op.shown.size(), 1u);
    EXPECT_EQ(r->Current_Position(), 0.5);
    ASSERT_EQ(log_rows().size(), 1u);
    EXPECT_EQ(log_rows()[0].event, "Motion Error on SMAC Cup1 R1 Axis.\r");
}

}  // namespace
