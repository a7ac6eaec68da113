#include <gtest/gtest.h>

#include <set>

#include "FakeTeachHand.h"
#include "TestMachine.h"
#include "setup/GantryTeach.h"
#include "setup/TeachLabels.h"
#include "setup/TravelTimes.h"

// The travel times with the teach window stood in for: the way to each deck label takes its
// own time, so each stored time tells which place was visited.
class TravelTimesTest : public MachineTest {
protected:
    TravelTimesTest() {
        hand.on_select = [this](int16_t label) { clock.advance(way(label)); };
        auto& s = m().settings;
        s.last_area = 18;
        s.VisionSystem = "none";
        s.UseTray4 = VB_FALSE;
    }
    static int32_t way(int16_t label) { return 100 + 20 * label; }

    FakeHand hand;
    bool running = true;
    TravelTimes travel{m(), hand, running};
};

TEST_F(TravelTimesTest, EachTimeIsStoredUnderTheAreaOfThePlaceVisited) {
    const int16_t start = teach::kSiteLabels[2];  // site 2, area 18
    travel.measure_from(start, 18);
    std::set<int> measured;
    for (size_t k = 1; k + 1 < hand.selected.size(); k += 2) {
        const int16_t label = hand.selected[k];
        ASSERT_EQ(hand.selected[k + 1], start);
        const int area = GantryTeach::kPlaces[static_cast<size_t>(label)].area;
        measured.insert(area);
        const int32_t half = (way(label) + way(start)) / 2;
        EXPECT_EQ(m().core.travel_time(18, area), half) << GantryTeach::kPlaces[static_cast<size_t>(label)].name;
        // The places below the sites hold the way back too.
        if (area < 17) {
            EXPECT_EQ(m().core.travel_time(area, 18), half) << area;
        }
    }
    // Sites 1 and 2 and the trays 1 to 3; no tubes, tray 4, camera ("none" in any case),
    // precisor, stations or tape.
    EXPECT_EQ(measured, (std::set<int>{17, 18, 1, 2, 3}));
    EXPECT_EQ(m().core.travel_time(17, 18), 0);  // a site's row is its own
}

TEST_F(TravelTimesTest, AStopEndsTheMeasureBeforeTheNextPlace) {
    int selects = 0;
    hand.on_select = [&](int16_t) {
        if (++selects == 3) running = false;
    };
    travel.measure_from(teach::kSiteLabels[1], 17);
    EXPECT_EQ(selects, 3);  // the start, one place, back to the start
}
