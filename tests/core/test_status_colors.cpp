#include <gtest/gtest.h>

#include "TestMachine.h"
#include "core/Canvas.h"
#include "core/StatusColors.h"

using StatusColorsTest = MachineTest;

TEST_F(StatusColorsTest, EveryStatusIsDrawnInItsColour) {
    init_status_colors();
    struct Case {
        int status;
        Rgb rgb;
    } cases[] = {
        {0, {128, 128, 128}},                                                            // EMPTY: dark grey
        {1, {255, 255, 0}},                                                              // TESTTING: yellow
        {2, {0, 255, 0}},                                                                // PASS: green
        {3, {255, 0, 0}},                                                                // FAIL: red
        {4, {255, 0, 255}},                                                              // magenta
        {5, {0, 0, 255}},                                                                // NOT_TESTED: blue
        {6, {255, 255, 0}},                                                              // PROGRAMMING: yellow
        {7, {0, 0, 0}},                                                                  // NOT_PRESENT: black
        {8, {0, 0, 0}},                                                                  // DISABLED
        {9, {0, 0, 0}},                                                                  // DISABLED
        {10, {128, 128, 128}},                                                           // NOT_LOADING: dark grey
        {11, {255, 255, 255}},                                                           // ERROR: white
        {12, {255, 0, 255}},                                                             // ERROR_VACUUM: magenta
        {13, {255, 255, 255}},                                                           // ERROR: white
        {14, {0, 255, 0}},                                                               // LASER_MARKED: green
        {15, {128, 128, 128}},                                                           // AVAILABLE: dark grey
        {16, {0, 0, 0}},                                                                 // FAIL 16: not set, black
        {17, {255, 255, 255}},                                                           // FAIL_CONTINUITY: white
        {18, {0, 0, 0}},       {19, {0, 0, 0}}, {20, {0, 0, 0}},    {255, {255, 0, 0}},  // FAIL_255 looks like FAIL
        {-1, {0, 0, 0}},       {21, {0, 0, 0}}, {32767, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        const Rgb got = qb_color(status_color(c.status));
        EXPECT_TRUE(got == c.rgb) << "status " << c.status << ": " << int(got.r) << "," << int(got.g) << ","
                                  << int(got.b);
    }
}

// Text on a picture keeps its colour where it reads by perceived brightness, else takes the
// bright counterpart, else white or black.
TEST(ReadableColorTest, TextColoursReadOnTheirBackground) {
    struct Case {
        int color, background, readable;
    } cases[] = {
        {2, 0, 10},   // dark green on black: bright green
        {10, 0, 10},  // bright green on black stays
        {7, 0, 7},    // light grey on black stays
        {1, 0, 15},   // dark blue on black: bright blue is still too dark, white
        {14, 15, 0},  // yellow on white: black
        {0, 15, 0},   // black on white stays
        {4, 15, 4},   // dark red on white stays
        {2, 7, 0},    // dark green on light grey: black
    };
    for (const auto& c : cases)
        EXPECT_EQ(readable_color(c.color, c.background), c.readable) << c.color << " on " << c.background;
}
