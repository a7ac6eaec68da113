#include <gtest/gtest.h>

#include "GantryFixture.h"
#include "RecordingCanvas.h"

namespace {

using Ops = std::vector<std::string>;

class GantryDrawingTest : public GantryTest {
protected:
    void SetUp() override { create_in_simulation(); }
    RecordingCanvas pic;
};

TEST_F(GantryDrawingTest, TheMarkIsASquareDrawnInExclusiveOrAtAGivenPlace) {
    // The first erase after creation inverts a mark at (0, 0) that was never drawn.
    g().ShowGantry(pic, VB_TRUE, 3, 4);
    EXPECT_EQ(pic.ops, (Ops{"mode xor", "width 2", "box -1.000 1.000 1.000 -1.000 c15",
                            "box 2.000 -3.000 4.000 -5.000 c15", "width 1", "mode copy"}));
    EXPECT_EQ(g().state().gantry_record.drawn_x, 3);
    EXPECT_EQ(g().state().gantry_record.drawn_y, 4);

    // Drawn twice at one place the mark is gone again; moving it erases the old one first.
    pic.ops.clear();
    g().ShowGantry(pic, VB_FALSE, 3, 4);
    g().ShowGantry(pic, VB_TRUE, 10.5, -2);
    EXPECT_EQ(pic.only({"box"}), (Ops{"box 2.000 -3.000 4.000 -5.000 c15", "box 2.000 -3.000 4.000 -5.000 c15",
                                      "box 9.500 3.000 11.500 1.000 c15"}));
    // The real-time mark keeps its own place.
    EXPECT_EQ(g().state().gantry_record.rt_x, 0);
}

TEST_F(GantryDrawingTest, TheRealTimeMarkFollowsTheAxesWithTheCupsStatus) {
    // Not homed: nothing, not even the remembered place changes.
    g().ShowGantryRealTime(pic, VB_TRUE);
    EXPECT_TRUE(pic.ops.empty());
    ASSERT_GT(home(), 0);
    struct Case {
        const char* name;
        int16_t status;
        double x, y;
        Ops ops;
    } cases[] = {
        // Erases at (0, 0) from creation, draws at home.
        {"PASS",
         2,
         kHomeX,
         kHomeY,
         {"mode xor", "width 2", "box -1.000 1.000 1.000 -1.000 c15", "circle 0.000 0.000 0.500 c10",
          "box -0.500 -7.000 1.500 -9.000 c15", "circle 0.500 -8.000 0.500 c10", "width 1", "mode copy"}},
        // A FAIL_255 chip shows in FAIL's colour; the old circle goes in the colour it was drawn in.
        {"FAIL_255",
         255,
         12,
         10,
         {"mode xor", "width 2", "box -0.500 -7.000 1.500 -9.000 c15", "circle 0.500 -8.000 0.500 c10",
          "box 11.000 -9.000 13.000 -11.000 c15", "circle 12.000 -10.000 0.500 c12", "width 1", "mode copy"}},
        // So is a 255 circle erased, whatever the cup holds now. A code without a colour draws
        // in black, which changes nothing in exclusive-or.
        {"no colour",
         300,
         12,
         10,
         {"mode xor", "width 2", "box 11.000 -9.000 13.000 -11.000 c15", "circle 12.000 -10.000 0.500 c12",
          "box 11.000 -9.000 13.000 -11.000 c15", "circle 12.000 -10.000 0.500 c0", "width 1", "mode copy"}},
        {"PASS again",
         2,
         12,
         10,
         {"mode xor", "width 2", "box 11.000 -9.000 13.000 -11.000 c15", "circle 12.000 -10.000 0.500 c0",
          "box 11.000 -9.000 13.000 -11.000 c15", "circle 12.000 -10.000 0.500 c10", "width 1", "mode copy"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(move(c.x, c.y, kTravel, 0), 0);
        g().set_cup_status(1, c.status);
        pic.ops.clear();
        g().ShowGantryRealTime(pic, VB_TRUE);
        EXPECT_EQ(pic.ops, c.ops);
        EXPECT_EQ(g().state().gantry_record.rt_x, c.x);
        EXPECT_EQ(g().state().gantry_record.rt_y, c.y);
    }
}

TEST_F(GantryDrawingTest, TheCrashZoneIsACrossHatchedRedBoxToTheDecksCorner) {
    g().DrawCRASHZONE(pic);
    g().ShowGantry(pic, VB_FALSE, 3, 4);
    EXPECT_EQ(pic.only({"box"}), (Ops{"box 5.000 -4.000 -5.000 5.000 c4 fill=cross c4",
                                      // The hatch stays, in black.
                                      "box 2.000 -3.000 4.000 -5.000 c15 fill=cross c0"}));
}

}  // namespace
