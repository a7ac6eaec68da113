#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "DeckBuilder.h"
#include "FakeTeachHand.h"
#include "GantryFixture.h"
#include "areas/ProgrammerSite.h"
#include "motion_io/IoPointMap.h"
#include "setup/HeightTeach.h"
#include "setup/SocketTeach.h"
#include "setup/TeachLabels.h"

namespace {

constexpr int kCupVacuumSensor = 10;  // input point

}  // namespace

// The surface search on the simulated card and board: the cup's vacuum sensor holds once the
// cup comes down to a surface, which a watch on the Z axis stands in for. Travel height 0.2 in,
// the Z axis's lower limit -0.1 in (record 23).
class HeightTeachTest : public GantryTest {
protected:
    HeightTeachTest() {
        create_on_card();
        g().CRASHX(-1);
        g().CRASHY(-1);
        EXPECT_GT(home(), 0);
        to_travel_height();
        watch.interval = 1;
        watch.handler = [this] {
            const double z = card_inches(az());
            lowest = std::min(lowest, z);
            if (surface) board.set_input(kCupVacuumSensor, z <= *surface + 1e-9);
        };
        pump.add(watch);
        pump.enable(watch, true);
        board.set_input(kCupVacuumSensor, false);
    }
    ~HeightTeachTest() override { pump.remove(watch); }

    // The cup at (10, 8) at travel height, the axes settled.
    void to_travel_height() {
        EXPECT_GT(move(10, 8, kTravel, 0), 0);
        m().Mquibo.wait_ms(500);
        lowest = 1;
    }
    bool output_on(int16_t point) { return m().Mquibo.io_bit(point, 2) == 0; }

    FakeHand hand;
    bool running = true;
    HeightTeach heights{m(), hand, running};
    std::optional<double> surface;  // none: nothing under the cup
    double lowest = 1;
    MachineTimer watch;
};

TEST_F(HeightTeachTest, TheSearchFindsTheFirstStepAtTheSurfaceAndEndsAtTravelHeight) {
    surface = 0.1015;  // steps of 0.004 from 0.2: 0.104 is above it, 0.100 the first at it
    const std::optional<double> found = heights.find_surface();
    ASSERT_TRUE(found.has_value());
    EXPECT_NEAR(*found, 0.100, 1e-9);
    EXPECT_GT(lowest, 0.100 - 0.004);  // no step below the surface
    m().Mquibo.wait_ms(500);
    EXPECT_NEAR(card_inches(az()), kTravel, 1e-6);
    EXPECT_FALSE(output_on(io::kCupVacuum));
    EXPECT_FALSE(output_on(io::kCupBlowOff));
    EXPECT_FALSE(output_on(io::kSocketOpener));
}

TEST_F(HeightTeachTest, ASearchThatFindsNothingReportsNothing) {
    struct Case {
        const char* what;
        bool lowering_allowed, in_crash_zone, running;
        double lowest_above;  // the cup never went below this
    };
    // Nothing under the cup: the search ends at the axis's lower limit. A cup that may not go
    // down, or a gantry that refuses the place, never leaves travel height. A stop ends the
    // search after its first step.
    const Case cases[] = {
        {"nothing below", true, false, true, -0.1 - 0.005},
        {"crash zone told", false, false, true, kTravel - 1e-6},
        {"gantry refuses", true, true, true, kTravel - 1e-6},
        {"stopped", true, false, false, kTravel - 0.004 - 1e-3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hand.lowering_allowed = c.lowering_allowed;
        hand.at = c.in_crash_zone ? TeachPosition{3, 3, 0, 0, 0} : TeachPosition{10, 8, 0, 0, 0};
        g().CRASHX(c.in_crash_zone ? kCrashX : -1);
        g().CRASHY(c.in_crash_zone ? kCrashY : -1);
        running = c.running;
        to_travel_height();
        if (c.in_crash_zone) op.expect("CRASH-Area", 1);
        if (c.lowest_above < 0) op.expect("Minimum Servo Position exceeded", 1);
        EXPECT_EQ(heights.find_surface(), std::nullopt);
        EXPECT_GT(lowest, c.lowest_above);
        EXPECT_FALSE(output_on(io::kCupVacuum));
    }
}

TEST_F(HeightTeachTest, TheApproachStopsAtTheFirstStepAtItsLimitOrAtAStop) {
    heights.approach(0.15);  // steps of 0.009 from 0.2: 0.155, then 0.146
    m().Mquibo.wait_ms(500);
    EXPECT_NEAR(card_inches(az()), 0.146, 1e-6);
    to_travel_height();
    running = false;
    heights.approach(0.0);  // one step, then the stop ends it
    m().Mquibo.wait_ms(500);
    EXPECT_NEAR(card_inches(az()), 0.191, 1e-6);
}

// A height below the axis's travel (-0.1 in): the approach ends at the limit, told once. Before,
// each step below the limit was told again, down to the height asked for.
TEST_F(HeightTeachTest, AnApproachBeyondTheAxisTravelEndsAtItsLimitToldOnce) {
    op.expect("Minimum Servo Position exceeded! SMAC Cup1 Z", 1);
    heights.approach(-1.0);
    m().Mquibo.wait_ms(500);
    EXPECT_NEAR(card_inches(az()), -0.1, 1e-6);
    EXPECT_EQ(op.shown.size(), 1u);
}

// The edited place changes while the cup goes down (before, each step followed it): the search
// and the approach stay where they began.
TEST_F(HeightTeachTest, TheSearchAndTheApproachStayAtThePlaceTheyBeganAt) {
    surface = 0.1015;
    MachineTimer reaim;
    reaim.interval = 1;
    reaim.handler = [this] {
        if (card_inches(az()) < kTravel - 0.001) hand.at = TeachPosition{14, 12, 0, 0, 0};
    };
    pump.add(reaim);
    pump.enable(reaim, true);
    struct Case {
        const char* what;
        std::function<void()> lower;
    };
    const Case cases[] = {
        {"search", [this] { EXPECT_TRUE(heights.find_surface().has_value()); }},
        {"approach", [this] { heights.approach(0.15); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hand.at = TeachPosition{10, 8, 0, 0, 0};
        to_travel_height();
        c.lower();
        m().Mquibo.wait_ms(500);
        EXPECT_NEAR(card_inches(ax()), 10, 1e-6);
        EXPECT_NEAR(card_inches(ay()), 8, 1e-6);
        EXPECT_EQ(hand.at.x, 14);  // the place did change meanwhile
    }
    pump.remove(reaim);
}

// The all-sockets teach over sites 1 to 4 in hardware simulation (the cup holds a chip).
class SocketTeachTest : public GantryTest {
protected:
    SocketTeachTest() {
        create_in_simulation();
        m().settings.last_area = 20;
        create_programmer_sites(m());
    }
    FakeHand hand;
    bool running = true, stop = false;
    HeightTeach heights{m(), hand, running};
    SocketTeach sockets{m(), hand, heights, running};
};

TEST_F(SocketTeachTest, EachSiteWithItsFirstSocketOnIsTaughtUntilAStop) {
    m().sites[18]->Setstatus(1, 9);  // site 2's first socket is switched off
    hand.on_teach_height = [this] { EXPECT_TRUE(hand.answering); };
    sockets.teach_all(stop);
    const std::vector<int16_t> taught{teach::kSiteLabels[1], teach::kSiteLabels[3], teach::kSiteLabels[4]};
    EXPECT_EQ(hand.selected, taught);
    EXPECT_EQ(hand.height_teaches, 3);
    EXPECT_EQ(hand.xy_teaches, 0);  // no camera
    EXPECT_FALSE(hand.answering);
    EXPECT_EQ(m().core.auto_confirm, VB_FALSE);
    EXPECT_FALSE(running);

    // A stop during a site's teach ends the run before the next site; with a camera each site
    // gets its X/Y taught twice and is selected again afterwards.
    m().settings.VisionSystem = "COGNEX";
    hand = FakeHand{};
    hand.on_teach_height = [this] { stop = true; };
    running = true;
    sockets.teach_all(stop);
    EXPECT_EQ(hand.selected, (std::vector<int16_t>{teach::kSiteLabels[1], teach::kSiteLabels[1]}));
    EXPECT_EQ(hand.xy_teaches, 2);
    EXPECT_FALSE(running);
}
