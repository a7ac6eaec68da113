#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "TestMachine.h"
#include "areas/AreaTypes.h"
#include "areas/CArray.h"

namespace {

// The SSCommand numbers a prompt showed, left to right, and their captions.
std::vector<int> shown_buttons(const Prompt& p) {
    std::vector<int> out;
    for (int pos = 1; p.button_at(pos) != 0; ++pos) out.push_back(p.button_at(pos));
    return out;
}
std::vector<std::string> shown_captions(const Prompt& p) {
    std::vector<std::string> out;
    for (int b : shown_buttons(p)) out.push_back(p.buttons[static_cast<size_t>(b - 1)].caption);
    return out;
}

}  // namespace

class MessageWindowTest : public MachineTest {
protected:
    MessageWindowTest() { m().settings.language_offset = 1000; }
    ~MessageWindowTest() override { pump.remove(program); }

    // A machine timer of the test, as another part of the program would have one.
    void at_every(int32_t ms, std::function<void()> f) {
        program.interval = ms;
        program.handler = std::move(f);
        pump.add(program);
        pump.enable(program, false);
        pump.enable(program, true);
    }
    // Whether a routine that is not built yet was reached.
    bool reached(const std::string& routine) {
        for (const auto& r : m().not_built_calls())
            if (r.find(routine) != std::string::npos) return true;
        return false;
    }
    // Arms the tray watch with tray 1 in place but not yet seen, so that a pass of the watch
    // shows in tray_present[1].
    void tray_watch_ready() {
        m().settings.Orvel_MODE = 'A';
        m().core.hardware_simulation = VB_TRUE;  // sensors read active: tray 1 is in
        m().PackageTable.set(101, 0);            // trays to trays
        auto t = std::make_unique<CArray>(m());
        t->SetArrayRows(1);
        t->SetArrayCols(1);
        t->SetWhichArray(TRAY_1);
        t->SetArrayType(AREA_TRAY);
        m().trays[1] = std::move(t);
        m().core.tray_present = {VB_TRUE, VB_FALSE, VB_FALSE, VB_FALSE};
    }
    bool tray_watch_ran() const { return machine->core.tray_present[1] == VB_TRUE; }
    bool snapshot_written() const { return std::filesystem::exists(dir / "remote.sts"); }
    // Ticks of the window's timer (at the default interval) from start to now.
    int32_t ticks_since(int32_t start) const { return Clock::elapsed(start, clock.tick()) / 200; }

    MachineTimer program;
};

TEST_F(MessageWindowTest, EveryStyleAnswersByThePlaceOfTheButton) {
    struct Case {
        int16_t style;
        std::vector<int> buttons;
        std::vector<std::string> captions;
        std::vector<int16_t> answers;  // by place, left to right
    } cases[] = {
        {1, {1}, {"O&k"}, {1}},
        {2, {2, 3}, {"&Yes", "&No"}, {6, 7}},
        {3, {4, 5, 6}, {"&Abort", "&Retry", "&Ignore"}, {3, 4, 5}},
        {4, {2, 3}, {"&Retry", "S&top"}, {6, 7}},
        {5, {4, 5, 6}, {"&Retry", "&Ignore", "S&top"}, {3, 4, 5}},
    };
    for (const auto& c : cases) {
        for (size_t place = 1; place <= c.answers.size(); ++place) {
            op.expect("", static_cast<int>(place), 10);
            EXPECT_EQ(m().MWzAdds.message_box("Question", c.style, "Title"), c.answers[place - 1])
                << "style " << c.style << " place " << place;
            const Prompt& p = op.shown.back();
            EXPECT_EQ(shown_buttons(p), c.buttons) << "style " << c.style;
            EXPECT_EQ(shown_captions(p), c.captions) << "style " << c.style;
            EXPECT_EQ(p.text, "Question");
            EXPECT_EQ(p.caption, "Title");
            EXPECT_FALSE(m().core.message_box_open);
            EXPECT_FALSE(op.is_open());
        }
    }
}

TEST_F(MessageWindowTest, CaptionsFollowTheLanguage) {
    struct Case {
        int16_t offset;
        int16_t style;
        std::vector<std::string> captions;
    } cases[] = {
        {0, 2, {"Ja", "Nein"}},
        {2000, 2, {"OUI", "NON"}},
        {0, 3, {"Abbruch", "nocheinmal", "ignorieren"}},
        {2000, 5, {"retry", "ignore", "S&top"}},
        {0, 1, {"OK"}},
        {2000, 6, {"OK"}},
    };
    for (const auto& c : cases) {
        m().settings.language_offset = c.offset;
        m().core.auto_confirm = VB_TRUE;  // style 6 has no usable button
        op.expect("", 0);
        m().MWzAdds.message_box("x", c.style, "t");
        EXPECT_EQ(shown_captions(op.shown.back()), c.captions) << c.offset << "/" << c.style;
    }
}

TEST_F(MessageWindowTest, WindowsWithoutUsableButtonWaitForTheProgram) {
    // Style 6 shows only SSCommand7, which has no action; other styles show nothing.
    struct Case {
        int16_t style;
        std::vector<int> buttons;
    } cases[] = {{6, {7}}, {0, {}}, {7, {}}, {-1, {}}};
    for (const auto& c : cases) {
        int32_t start = clock.tick();
        at_every(3000, [&] { m().core.message_box_answer = 4; });
        op.expect("", 1);  // the operator presses the first place all the time: no effect
        EXPECT_EQ(m().MWzAdds.message_box("wait", c.style, "t"), 4) << "style " << c.style;
        EXPECT_GE(Clock::elapsed(start, clock.tick()), 3000);
        EXPECT_EQ(shown_buttons(op.shown.back()), c.buttons) << "style " << c.style;
        pump.remove(program);
    }
}

TEST_F(MessageWindowTest, SecondWindowIsRefusedWithoutShowingOrStoring) {
    int16_t inner = -1;
    at_every(500, [&] {
        if (inner == -1) inner = m().MWzAdds.message_box("second", 2, "other");
    });
    op.expect("first", 1, 2000);
    EXPECT_EQ(m().MWzAdds.message_box("first", 1, "one"), 1);
    EXPECT_EQ(inner, 0);
    ASSERT_EQ(op.shown.size(), 1u);
    EXPECT_EQ(m().core.message_box_text, "first");
    EXPECT_EQ(m().core.message_box_title, "one");
    EXPECT_EQ(m().core.message_box_style, 1);
}

TEST_F(MessageWindowTest, AutoConfirmAnswersOkOnTheTickThatReachesFive) {
    // Whatever the style, the answer is 1, given on the first tick on which tick_count
    // becomes 5: within 7 ticks.
    struct Case {
        int16_t tick_count;
        int ticks;
    } cases[] = {{0, 5}, {3, 2}, {4, 1}, {5, 7}, {6, 6}};
    for (int16_t style : {1, 2, 3, 6}) {
        for (const auto& c : cases) {
            m().FMessageBox.tick_count = c.tick_count;
            m().core.auto_confirm = VB_TRUE;
            op.expect("", 0);
            int32_t start = clock.tick();
            EXPECT_EQ(m().MWzAdds.message_box("auto", style, "t"), 1) << "style " << style;
            EXPECT_EQ(ticks_since(start), c.ticks) << "style " << style << " from " << c.tick_count;
            EXPECT_EQ(m().FMessageBox.tick_count, 5);
        }
    }
}

TEST_F(MessageWindowTest, TickCountCarriesOverBetweenWindows) {
    m().core.auto_confirm = VB_TRUE;
    op.expect("", 0);
    op.expect("", 0);
    int32_t start = clock.tick();
    m().MWzAdds.message_box("one", 2, "t");
    EXPECT_EQ(ticks_since(start), 5);
    start = clock.tick();
    m().MWzAdds.message_box("two", 2, "t");
    EXPECT_EQ(ticks_since(start), 7);
}

TEST_F(MessageWindowTest, ProgramClosesTheWindowOnlyAtTheClosingCheck) {
    // The answer set at 250 ms (after tick 1) is taken at tick 5.
    bool set = false;
    at_every(250, [&] {
        if (!set) m().core.message_box_answer = 7;
        set = true;
    });
    op.expect("", 0);
    int32_t start = clock.tick();
    EXPECT_EQ(m().MWzAdds.message_box("closed by the program", 1, "t"), 7);
    EXPECT_EQ(ticks_since(start), 5);
    EXPECT_FALSE(m().core.message_box_open);
}

TEST_F(MessageWindowTest, BackgroundWorkRunsOnItsTicks) {
    // Each tick advances a running station cycle by one step; the tray watch runs when
    // tick_count reaches 5 and the snapshot is written when it wraps to 0.
    tray_watch_ready();
    int labeler = 0, shuttle = 0;
    std::vector<int16_t> at_shuttle_step;
    m().station_cycle_hooks.labeler_cycle = [&] { ++labeler; };
    m().station_cycle_hooks.marker_shuttle_cycle = [&] {
        ++shuttle;
        at_shuttle_step.push_back(m().FMessageBox.tick_count);
    };
    m().run.shuttle_cycle_state = 3;
    m().run.label_station_cycle_state = 0;
    op.expect("", 1, 1050);  // about 5 ticks
    m().MWzAdds.message_box("busy", 1, "t");
    EXPECT_EQ(labeler, 0);
    EXPECT_EQ(at_shuttle_step, (std::vector<int16_t>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(tray_watch_ran());  // after the 5th tick
    EXPECT_FALSE(snapshot_written());
    m().run.label_station_cycle_state = 2;
    op.expect("", 1, 420);  // 2 more ticks: tick_count 6, then 0 with the snapshot
    m().MWzAdds.message_box("busy", 1, "t");
    EXPECT_EQ(labeler, 2);
    EXPECT_EQ(shuttle, 7);
    EXPECT_EQ(m().FMessageBox.tick_count, 0);
    EXPECT_TRUE(snapshot_written());
}

TEST_F(MessageWindowTest, TimerIsOffWhileItsTickRuns) {
    // A step that processes the pump, even for seconds, does not re-enter the tick.
    int depth = 0, deepest = 0, steps = 0;
    m().station_cycle_hooks.marker_shuttle_cycle = [&] {
        ++depth;
        deepest = std::max(deepest, depth);
        ++steps;
        m().Mquibo.wait_ms(1000);
        --depth;
    };
    m().run.shuttle_cycle_state = 1;
    op.expect("", 1, 3000);
    m().MWzAdds.message_box("busy", 1, "t");
    EXPECT_EQ(deepest, 1);
    EXPECT_GT(steps, 1);
}

TEST_F(MessageWindowTest, TimerIntervalZeroMeansNoBackgroundWork) {
    tray_watch_ready();
    m().settings.MsgBoxTimer = 0;
    m().core.auto_confirm = VB_TRUE;
    int steps = 0;
    m().station_cycle_hooks.marker_shuttle_cycle = [&] { ++steps; };
    m().run.shuttle_cycle_state = 1;
    op.expect("", 2, 5000);
    EXPECT_EQ(m().MWzAdds.message_box("only a button", 2, "t"), 7);
    EXPECT_EQ(steps, 0);
    EXPECT_EQ(m().FMessageBox.tick_count, 0);
    EXPECT_FALSE(tray_watch_ran());
    EXPECT_FALSE(snapshot_written());
}

TEST_F(MessageWindowTest, EveryCloseResetsTheTimeoutBases) {
    struct Case {
        const char* how;
        int button;
        vbool auto_confirm;
        vbool run_loop_active;
    } cases[] = {
        {"button", 1, VB_FALSE, VB_FALSE},
        {"button in a run", 1, VB_FALSE, VB_TRUE},
        {"auto_confirm", 0, VB_TRUE, VB_FALSE},
    };
    for (const auto& c : cases) {
        m().step_clocks = {11, 22, 33};
        m().core.auto_confirm = c.auto_confirm;
        m().run.run_loop_active = c.run_loop_active;
        op.expect("", c.button, 700);
        m().MWzAdds.message_box("x", 1, "t");
        const int32_t now = clock.tick();
        EXPECT_EQ(m().step_clocks.gantry_step_time, now) << c.how;
        EXPECT_EQ(m().step_clocks.shuttle_step_time, now) << c.how;
        EXPECT_EQ(m().step_clocks.other_step_time, now) << c.how;
    }
}

TEST_F(MessageWindowTest, WaitTimeCountsSecondBoundariesOnlyInARun) {
    struct Case {
        DateTime opened, closed;
        vbool run_loop_active;
        int32_t added;
    } cases[] = {
        {{2026, 1, 5, 8, 0, 0}, {2026, 1, 5, 8, 0, 0}, VB_TRUE, 0},
        {{2026, 1, 5, 8, 0, 0}, {2026, 1, 5, 8, 0, 59}, VB_TRUE, 59},
        {{2026, 1, 5, 23, 59, 58}, {2026, 1, 6, 0, 0, 3}, VB_TRUE, 5},
        {{2026, 12, 31, 23, 0, 0}, {2027, 1, 1, 0, 0, 0}, VB_TRUE, 3600},
        {{2026, 1, 5, 8, 0, 0}, {2026, 1, 5, 8, 0, 59}, VB_FALSE, 0},
    };
    for (const auto& c : cases) {
        m().lot.operator_wait_seconds = 100;
        m().run.run_loop_active = c.run_loop_active;
        m().FMessageBox.open_time = c.opened;
        clock.set_date(c.closed);
        m().FMessageBox.add_wait_time();
        EXPECT_EQ(m().lot.operator_wait_seconds, 100 + c.added);
    }
}

TEST_F(MessageWindowTest, WaitTimeOfAPromptInARun) {
    // Opened at 08:00:00.600 and answered 1.5 s later: two second boundaries crossed.
    clock.set_date({2026, 1, 5, 8, 0, 0});
    clock.advance(600);
    m().run.run_loop_active = VB_TRUE;
    bool pressed = false;
    at_every(1500, [&] {
        if (!pressed) m().core.message_box_answer = 6;  // seen at the closing check
        pressed = true;
    });
    m().FMessageBox.tick_count = 3;  // closing check on the 9th tick: 1800 ms
    op.expect("", 0);
    m().MWzAdds.message_box("x", 2, "t");
    EXPECT_EQ(m().lot.operator_wait_seconds, 2);
}

TEST_F(MessageWindowTest, LongTextsAreLeftAligned) {
    struct Case {
        std::string text;
        bool left;
    } cases[] = {
        {std::string(40, 'x'), false},
        {std::string(41, 'x'), true},
        {"", false},
        {[] {
             std::string s;
             for (int i = 0; i < 40; ++i) s += "\xc3\xa4";
             return s;
         }(),
         false},
        {[] {
             std::string s;
             for (int i = 0; i < 41; ++i) s += "\xc3\xa4";
             return s;
         }(),
         true},
    };
    for (const auto& c : cases) {
        op.expect("", 1);
        m().MWzAdds.message_box(c.text, 1, "t");
        EXPECT_EQ(op.shown.back().left_aligned, c.left) << c.text;
    }
}

TEST_F(MessageWindowTest, AnErrorWhileShownShowsTheWindowAgain) {
    claim_diag("message window: step failed");
    int failures_left = 1;
    m().station_cycle_hooks.marker_shuttle_cycle = [&] {
        if (failures_left > 0) {
            --failures_left;
            throw std::runtime_error("step failed");
        }
    };
    m().run.shuttle_cycle_state = 1;
    op.expect("again", 2, 500);
    op.expect("again", 2, 500);
    EXPECT_EQ(m().MWzAdds.message_box("again", 2, "t"), 7);
    EXPECT_EQ(op.shown.size(), 2u);
    EXPECT_FALSE(m().core.message_box_open);

    // An error that persists ends the prompt with no answer after a few showings.
    failures_left = 1000;
    for (int i = 0; i < 5; ++i) op.expect("again", 2, 500);
    EXPECT_EQ(m().MWzAdds.message_box("again", 2, "t"), 0);
    EXPECT_EQ(op.shown.size(), 5u);
    EXPECT_FALSE(m().core.message_box_open);
    EXPECT_FALSE(op.is_open());
    op.script.clear();
}

TEST_F(MessageWindowTest, WindowThatNothingClosesIsGivenUpByTheScript) {
    op.stuck_after_polls = 3000;
    op.expect("", 0);
    EXPECT_EQ(m().MWzAdds.message_box("nobody answers", 6, "t"), 0);
    ASSERT_EQ(op.stuck.size(), 1u);
    op.stuck.clear();
    EXPECT_FALSE(m().core.message_box_open);
}

// A message not shown as the program ends is one line of the error output, as the findings are:
// before, its lines were parted by raw carriage returns, so on a terminal each overwrote the
// start of the one before.
TEST_F(MessageWindowTest, AMessageNotShownAsTheProgramEndsIsOneLineOfTheErrorOutput) {
    claim_diag("message not shown, the program ends");
    m().core.request_shut_down(VB_FALSE, VB_TRUE);
    EXPECT_EQ(
        m().MWzAdds.message_box("Repair your Backup Log File first \n(log.bak)! ", MB_STYLE_OK, "Daily Log file: "), 0);
    EXPECT_EQ(m().MWzAdds.message_box("Cannot open LogFile (log<x>.?db).\rE#14\runable to open database file",
                                      MB_STYLE_OK, ""),
              0);
    EXPECT_EQ(diags, (std::vector<std::string>{
                         "message not shown, the program ends: Daily Log file: Repair your Backup Log File first / "
                         "(log.bak)!",
                         "message not shown, the program ends: Cannot open LogFile (log<x>.?db). / E#14 / unable to "
                         "open database file"}));
    EXPECT_TRUE(op.shown.empty());
}

TEST_F(MessageWindowTest, AnEndOfTheProgramClosesAnOpenPromptUnansweredAndShowsNoOther) {
    install_event_log(dir.path());
    claim_diag("message not shown, the program ends");
    // The operator would answer only much later; SIGTERM comes a second after the prompt opened.
    op.expect("Restart Programmers?", 1, 50000);
    at_every(1000, [this] {
        pump.enable(program, false);
        m().start_and_shut_down.on_termination_signal(SIGTERM);
    });
    const int32_t start = clock.tick();
    EXPECT_EQ(m().MWzAdds.message_box("Restart Programmers?", MB_STYLE_YES_NO, "Attention"), 0);
    EXPECT_LT(Clock::elapsed(start, clock.tick()), 2000);
    EXPECT_FALSE(m().FMessageBox.loaded());
    EXPECT_FALSE(op.is_open());
    EXPECT_EQ(m().core.message_box_open, VB_FALSE);

    // Nothing more is asked while the program ends.
    EXPECT_EQ(m().MWzAdds.message_box("Another question", MB_STYLE_YES_NO, "Attention"), 0);
    EXPECT_EQ(op.shown.size(), 1u);
}
