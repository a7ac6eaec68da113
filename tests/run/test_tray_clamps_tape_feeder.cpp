#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "BoardFixture.h"
#include "areas/AreaTypes.h"
#include "areas/CArray.h"
#include "RecordingCanvas.h"
#include "core/Variant.h"

namespace {

constexpr int kClampA = 73, kClampB1 = 63, kClampB2 = 64;
constexpr int kTapeAdvance = 77;

class TrayClampTest : public BoardTest {
protected:
    void SetUp() override { start_board(); }
    bool on(int point) const { return !board.line_high(point); }
    void set_all(const std::vector<int>& points, bool state) {
        for (int p : points) m().Mquibo.io_bit(static_cast<int16_t>(p), state ? 0 : 1);
    }
};

TEST_F(TrayClampTest, EachVariantDrivesItsOwnClampsAndLeavesTheOthersAlone) {
    struct Case {
        const char* name;
        char variant;
        bool clamps_fitted;  // UseTrayClamps
        bool no_auto_loader;
        std::vector<int> driven;
    };
    const std::vector<Case> cases{
        {"A with clamps", 'A', true, false, {kClampA}},
        {"A with clamps, loader flag ignored", 'A', true, true, {kClampA}},
        {"A without clamps", 'A', false, true, {}},
        {"B without the automatic loader", 'B', false, true, {kClampB1, kClampB2}},
        {"B without loader, clamp setting ignored", 'B', true, true, {kClampB1, kClampB2}},
        {"B with the automatic loader", 'B', true, false, {}},
        {"any variant but exactly A is B", 'C', true, true, {kClampB1, kClampB2}},
        {"an empty variant is B", ' ', true, true, {kClampB1, kClampB2}},
    };
    const std::vector<int> all{kClampA, kClampB1, kClampB2};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m().settings.Orvel_MODE = c.variant;
        m().settings.UseTrayClamps = vb(c.clamps_fitted);
        m().setup.no_auto_tray_loader = vb(c.no_auto_loader);
        auto driven = [&](int p) { return std::find(c.driven.begin(), c.driven.end(), p) != c.driven.end(); };

        set_all(all, false);
        m().Mrunning.clamp_trays_for_run();
        for (int p : all) EXPECT_EQ(on(p), driven(p)) << "clamp, output " << p;

        set_all(all, true);
        m().Mrunning.release_trays_for_operator();
        for (int p : all) EXPECT_EQ(on(p), !driven(p)) << "release, output " << p;
    }
    EXPECT_TRUE(m().not_built_calls().empty());
}

// The tape pocket (area 11) on the simulated board, its place 1 holding a chip.
class TapeFeederTest : public BoardTest {
protected:
    void SetUp() override {
        start_board();
        m().settings.language_offset = 1000;
        auto pocket = std::make_unique<CArray>(m());
        pocket->SetWhichArray(11);
        pocket->SetArrayType(AREA_TAPE);
        pocket->SetArrayRows(1);
        pocket->SetArrayCols(1);
        pocket->SetHalfDeviceWidth(0.2);
        pocket->SetHalfDeviceHieght(0.2);
        pocket->Setstatus(1, NOT_TESTED);
        m().tape_area = std::move(pocket);
    }

    int16_t place() { return m().tape_area->Getstatus(1); }
    int16_t step() { return m().run.tape_feed_state; }
    bool advance_on() const { return !board.line_high(kTapeAdvance); }
    // One call; "T" for true, "F" for false, "" for empty.
    std::string cycle() {
        const Variant r = m().Mrunning.station_cycles.tape_feed_cycle(picture);
        if (r.kind() == Variant::Kind::Empty) return "";
        return r.number() != 0 ? "T" : "F";
    }
    // Runs a whole feed from step 0 and checks that it ends with a ready chip.
    void feed_through() {
        cycle();
        ASSERT_EQ(step(), 1);
        cycle();
        clock.advance(201);
        cycle();
        clock.advance(1001);
        ASSERT_EQ(cycle(), "T");
        ASSERT_EQ(place(), NOT_TESTED);
    }

    RecordingCanvas picture;
};

TEST_F(TapeFeederTest, AReadyChipKeepsTheCycleWaiting) {
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(cycle(), "");
        clock.advance(500);
    }
    EXPECT_EQ(step(), 0);
    EXPECT_FALSE(advance_on());
    EXPECT_EQ(place(), NOT_TESTED);
    EXPECT_TRUE(board.commands.empty());
}

TEST_F(TapeFeederTest, ATakenChipAdvancesTheTapeOnThePulseAndSettleTimes) {
    m().tape_area->Setstatus(1, EMPTY);
    // Time in ms after the call before, expected step after the call, output, result.
    struct Call {
        int32_t after;
        int16_t step;
        bool output;
        const char* result;
    };
    const std::vector<Call> calls{
        {0, 1, false, ""},     // the chip is gone: feed
        {5, 2, true, ""},      // the advance output goes on
        {200, 2, true, ""},    // exactly 200 ms: still on
        {1, 3, false, ""},     // past 200 ms: off
        {1000, 3, false, ""},  // exactly 1000 ms after off: not ready yet
        {1, 0, false, "T"},    // past it: the next chip is ready
        {1, 0, false, ""},     // and waits for the gantry
    };
    for (size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(i);
        clock.advance(calls[i].after);
        EXPECT_EQ(cycle(), calls[i].result);
        EXPECT_EQ(step(), calls[i].step);
        EXPECT_EQ(advance_on(), calls[i].output);
    }
    EXPECT_EQ(place(), NOT_TESTED);
    // The ready chip is drawn on the picture given.
    EXPECT_FALSE(picture.ops.empty());
}

TEST_F(TapeFeederTest, TheFeedTimesHoldAcrossTheWrapOfTheTick) {
    clock.set_tick(INT32_MAX - 100);
    m().tape_area->Setstatus(1, EMPTY);
    cycle();
    cycle();
    ASSERT_EQ(step(), 2);
    clock.advance(150);  // the tick wraps during the pulse
    cycle();
    EXPECT_EQ(step(), 2) << "150 ms is not past the 200 ms pulse";
    clock.advance(51);
    cycle();
    EXPECT_EQ(step(), 3);
    clock.advance(1000);
    EXPECT_EQ(cycle(), "");
    clock.advance(1);
    EXPECT_EQ(cycle(), "T");
}

TEST_F(TapeFeederTest, AFeedInterruptedByTheEndOfARunGoesOnFromItsStep) {
    m().tape_area->Setstatus(1, EMPTY);
    cycle();
    cycle();
    ASSERT_EQ(step(), 2);
    clock.advance(60000);  // no calls between two runs
    cycle();
    EXPECT_EQ(step(), 3);
    EXPECT_FALSE(advance_on());
}

TEST_F(TapeFeederTest, PickErrorsInARowAskTheOperatorFromTheSecondOn) {
    // Watches the alarm level while a prompt is open.
    int16_t alarm_seen = 0;
    MachineTimer watch;
    watch.interval = 1;
    watch.handler = [&] {
        if (m().core.message_box_open) alarm_seen = m().core.alarm_level;
    };
    pump.add(watch);
    pump.enable(watch, true);
    m().Mquibo.totem_pole_lamp(2);  // green: the lamp to come back

    struct Pick {
        int16_t status;  // what the gantry left in the pocket
        bool asked;
    };
    const std::vector<Pick> picks{
        {ERROR_VACUUM, false},  // first error: the tape only advances once more
        {ERROR_VACUUM, true},   // second in a row: asked, Yes
        {ERROR_VACUUM, true},   // the count stays up: asked again
        {EMPTY, false},         // a good pick resets it
        {ERROR_VACUUM, false}, {ERROR_VACUUM, true},
    };
    for (size_t i = 0; i < picks.size(); ++i) {
        SCOPED_TRACE(i);
        if (picks[i].asked) op.expect("Tape empty or has Error. More Chips needed?", 1);
        const size_t before = op.shown.size();
        alarm_seen = 0;
        m().tape_area->Setstatus(1, picks[i].status);
        feed_through();
        EXPECT_EQ(op.shown.size() - before, picks[i].asked ? 1u : 0u);
        if (picks[i].asked) {
            EXPECT_EQ(op.shown.back().caption, "Attention");
            EXPECT_EQ(op.shown.back().style, 2);
            EXPECT_EQ(alarm_seen, ALARM_ALARM);
        }
        EXPECT_EQ(m().core.alarm_level, ALARM_NONE);
        EXPECT_EQ(board.tower(), SimulatedBoard::Tower::Green);
        EXPECT_EQ(m().run.quantity_reached, 0);
    }
    pump.remove(watch);
}

TEST_F(TapeFeederTest, NoMoreChipsWindsTheLotDown) {
    m().Mquibo.totem_pole_lamp(1);  // red before the question
    m().tape_area->Setstatus(1, ERROR_VACUUM);
    feed_through();
    m().tape_area->Setstatus(1, ERROR_VACUUM);
    op.expect("More Chips needed?", 2);
    EXPECT_EQ(cycle(), "F");
    EXPECT_EQ(m().run.quantity_reached, 1);
    EXPECT_EQ(m().run.input_exhausted, VB_TRUE);
    EXPECT_EQ(step(), 0);
    EXPECT_EQ(place(), ERROR_VACUUM);
    EXPECT_FALSE(advance_on());
    EXPECT_EQ(m().core.alarm_level, ALARM_NONE);
    EXPECT_EQ(m().core.lamp_state, 1);
    EXPECT_EQ(board.tower(), SimulatedBoard::Tower::Red);
}

TEST_F(TapeFeederTest, WithoutATapePocketNothingHappens) {
    m().tape_area.reset();
    clock.advance(5000);
    EXPECT_EQ(cycle(), "");
    EXPECT_EQ(step(), 0);
    EXPECT_FALSE(advance_on());
}

}  // namespace
