#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "DemoDirectory.h"
#include "FakeFormPlace.h"
#include "FakeTeachHand.h"
#include "TestMachine.h"
#include "core/Canvas.h"
#include "jobs/ShareFiles.h"
#include "machine/StartWindow.h"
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

// The bundled demo ships the travel times that the teach window's Get Movetimes measures on its
// deck in hardware simulation, so that its lots choose the sites by them; they must be what the
// program measures for that deck. ORVEL_DEMO_TRAVEL_TIMES=<file> writes the measured table there.
class DemoTravelTimesTest : public MachineTest {
protected:
    DemoTravelTimesTest() {
        clock.jump_to_deadlines = true;
        install_demo(dir.path());
        std::filesystem::remove(dir / "share" / "STAT" / "runtime.dta");
        restart();
        claim_diag("no set-up window is installed");
    }
};

TEST_F(DemoTravelTimesTest, AreWhatGetMovetimesMeasuresOnTheDemoDeck) {
    StartWindow start(m());
    FakeFormPlace place(0, 0, {7200, 6000}, {19200, 14400});
    start.load(place);
    ASSERT_EQ(m().core.travel_time_file, "M:\\STAT\\runtime.dta");
    m().core.initialised = m().start_and_shut_down.initialize_system();
    ASSERT_EQ(m().core.initialised, VB_TRUE);
    NullCanvas picture;
    GantryTeach teach(m(), picture);
    teach.load();
    op.expect("really ALL Positions saved?", 1);  // Yes
    teach.SSCommand11_Click();
    const std::string measured = read_file(share::native(m(), m().core.travel_time_file));
    ASSERT_FALSE(measured.empty());
    if (const char* out = std::getenv("ORVEL_DEMO_TRAVEL_TIMES")) write_file(out, measured);
    EXPECT_EQ(read_file(source_dir() / "demo" / "share" / "STAT" / "runtime.dta"), measured);
}
