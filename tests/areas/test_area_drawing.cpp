/*
 * Checks what the work areas draw, operation by operation. RecordingCanvas keeps each drawing call
 * as text with its coordinates and colour; a test sets up an array or a tube, draws it and
 * compares the list, or only some kinds of operation. The picture's Y is the deck's Y negated, so
 * a pocket at deck y 10 is drawn at -10. The machine's settings, package table and options decide
 * colours, captions and whether something is drawn, so they are set before the drawing.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "TestMachine.h"
#include "areas/AreaTypes.h"
#include "areas/CArray.h"
#include "areas/CTrayUnLoader.h"
#include "areas/CTubes.h"
#include "RecordingCanvas.h"
#include "core/StatusColors.h"

namespace {

using Ops = std::vector<std::string>;

// Builds areas and tubes with fixed measures, so that the expected coordinates can be worked out
// by hand. Tests start in variant A; those for variant B switch over themselves.
class AreaDrawingTest : public MachineTest {
protected:
    void SetUp() override { m().settings.Orvel_MODE = 'A'; }

    std::unique_ptr<CArray> area(int16_t number, int16_t type, int16_t rows, int16_t cols, double x, double y,
                                 double dx, double dy, const std::string& name, int16_t function = TRAY_OFF) {
        auto a = std::make_unique<CArray>(m());
        a->SetArrayRows(rows);
        a->SetArrayCols(cols);
        a->SetDeviceXDistance(dx);
        a->SetDeviceYDistance(dy);
        a->SetHalfDeviceWidth(0.3);
        a->SetHalfDeviceHieght(0.2);
        a->SetArrayFunction(function);
        a->SetWhichArray(number);
        a->SetArrayName(name);
        a->SetArrayType(type);
        a->SetDevice1_X(x);
        a->SetDevice1_Y(y);
        return a;
    }
    std::unique_ptr<CArray> tray(int16_t number, int16_t function) {
        // The three rows run along X and the two columns along Y: positions 1 to 3 lie at x 2, 3
        // and 4 on y 9.5, positions 4 to 6 on y 10. The Y given is thus that of the last line of
        // pockets, not of position 1.
        return area(number, AREA_TRAY, 3, 2, 2.0, 10.0, 1.0, 0.5, "Tray " + std::to_string(number), function);
    }
    std::unique_ptr<CTubes> tube(int16_t function, int16_t type = 1, int16_t lanes = 4) {
        m().PackageTable.set(249, lanes);
        m().PackageTable.set(250, 5000);
        m().PackageTable.set(220, function);
        m().PackageTable.set(231, 25);
        m().Mglobals.update_package_globals();
        auto t = std::make_unique<CTubes>(m());
        t->SetChip1_X(20.0);
        t->SetChip1_Y(8.0);
        t->SetHalfChipWidth(0.25);
        t->SetHalfChipHieght(0.3);
        // The tube is given the numbers of the table entries, 220 and 231, not their values: its
        // function and the 25 chips of a lane are looked up there.
        t->TubeFunctionPointer(220);
        t->SetTubeCountsPtr(231);
        t->SetWhichTube(1);
        t->SetXRows(lanes);
        t->SetTubeType(type);
        t->Enabled(VB_TRUE);
        return t;
    }
    RecordingCanvas pic;
};

TEST_F(AreaDrawingTest, StatusColoursComeThroughOneLookup) {
    const std::vector<int16_t> table = {8, 14, 10, 12, 13, 9, 14, 0, 0, 0, 8, 15, 13, 15, 10, 8, 0, 15, 0, 0, 0};
    for (int code = 0; code <= 20; ++code) EXPECT_EQ(status_color(code), table[static_cast<size_t>(code)]) << code;
    EXPECT_EQ(status_color(255), 12);  // FAIL_255 looks like FAIL
    // Codes outside the table give 0; 254 and 256 show that the exception is for 255 and not for
    // its neighbours.
    for (int code : {-1, 21, 254, 256, 32767}) EXPECT_EQ(status_color(code), 0) << code;
    EXPECT_EQ(status_caption(16), "FAIL 16");
    EXPECT_EQ(status_caption(1), "TESTTING");
    EXPECT_EQ(status_caption(17), "");
}

TEST_F(AreaDrawingTest, TrayOutlineColourAndInsetFollowItsFunction) {
    struct Case {
        int16_t function;
        Ops ops;
    };
    // The frame stands one pitch outside the pocket centres: x from 2 - 1 = 1 to 4 + 1 = 5, y from
    // 9.5 - 0.5 = 9 to 10 + 0.5 = 10.5. Only the input tray has a second box, 0.1 inside the
    // first. The caption strip is cleared in colour 0 before the text is written on it.
    const std::vector<Case> cases = {
        {TRAY_INPUT,
         {"box 1.000 -9.000 5.000 -10.500 c10", "box 1.100 -9.100 4.900 -10.400 c9",
          "filled_box 1.000 -10.600 5.000 -11.501 c0", "text 1.000 -11.400 c10 \"Tray 1  \""}},
        {TRAY_PASS,
         {"box 1.000 -9.000 5.000 -10.500 c10", "filled_box 1.000 -10.600 5.000 -11.501 c0",
          "text 1.000 -11.400 c10 \"Tray 1  \""}},
        {TRAY_FAIL,
         {"box 1.000 -9.000 5.000 -10.500 c12", "filled_box 1.000 -10.600 5.000 -11.501 c0",
          "text 1.000 -11.400 c12 \"Tray 1  \""}},
        {TRAY_OFF,
         {"box 1.000 -9.000 5.000 -10.500 c14", "filled_box 1.000 -10.600 5.000 -11.501 c0",
          "text 1.000 -11.400 c14 \"Tray 1  \""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.function);
        pic.ops.clear();
        tray(TRAY_1, c.function)->show_Array(pic);
        EXPECT_EQ(pic.ops, c.ops);
    }
}

TEST_F(AreaDrawingTest, TrayPositionsInTheirStatusColoursWithTheirNumbers) {
    auto t = tray(TRAY_1, TRAY_INPUT);
    // Through the status table these give the colours 9, 10, 12, 8, 12 and 13. Positions count
    // from 1 and the vector from 0, hence k - 1 below.
    const std::vector<int16_t> statuses = {5, 2, 3, 0, 255, 12};
    for (int k = 1; k <= 6; ++k) t->Setstatus(k, statuses[static_cast<size_t>(k - 1)]);
    t->show_devices(pic);
    // Each number level with its pocket, in the middle of the margin between the input tray's
    // inner line (1.1..4.9) and the pocket; in colour 2 made to read on the black deck. This
    // picture has no font.
    EXPECT_EQ(pic.ops, (Ops{"filled_box 2.300 -9.700 1.700 -9.300 c9", "filled_box 3.300 -9.700 2.700 -9.300 c10",
                            "filled_box 4.300 -9.700 3.700 -9.300 c12", "filled_box 2.300 -10.200 1.700 -9.800 c8",
                            "filled_box 3.300 -10.200 2.700 -9.800 c12", "filled_box 4.300 -10.200 3.700 -9.800 c13",
                            "text 1.400 -9.500 c10 \"1\"", "text 4.600 -10.000 c10 \" 6 \""}));
    pic.ops.clear();
    // ShowDevice sets the status and draws that one pocket alone: position 4 turns from colour 8
    // to 12, and the numbers are not drawn again.
    t->ShowDevice(pic, 4, FAIL);
    EXPECT_EQ(pic.ops, (Ops{"filled_box 2.300 -10.200 1.700 -9.800 c12"}));
    EXPECT_EQ(t->Getstatus(4), FAIL);
}

TEST_F(AreaDrawingTest, SwitchedOffTraysDrawNothing) {
    struct Case {
        int16_t tray;
        vbool disable3, use4;
        bool drawn;
    };
    // With both settings at 0 tray 3 is drawn and tray 4 is not: the one has to be switched off,
    // the other switched on. -1 is true for a vbool.
    for (const auto& c : std::vector<Case>{
             {TRAY_3, -1, 0, false}, {TRAY_3, 0, 0, true}, {TRAY_4, 0, 0, false}, {TRAY_4, 0, -1, true}}) {
        SCOPED_TRACE(testing::Message() << "tray " << c.tray << " disable3 " << c.disable3 << " use4 " << c.use4);
        m().settings.DisableTray3 = c.disable3;
        m().settings.UseTray4 = c.use4;
        pic.ops.clear();
        auto t = tray(c.tray, TRAY_FAIL);
        t->show_Array(pic);
        t->show_devices(pic);
        EXPECT_EQ(pic.ops.empty(), !c.drawn);
    }
}

TEST_F(AreaDrawingTest, TrayTwoOfVariantBShowsTheUnloaderStack) {
    m().settings.Orvel_MODE = 'B';
    auto t = tray(TRAY_2, TRAY_INPUT);
    t->Getstatus(1);  // PASS would spare the caption strip on any other tray
    t->Setstatus(1, PASS);
    t->Getstatus(1);
    t->show_Array(pic);
    // The caption strip is cleared although position 1 holds PASS. This test makes no unloader,
    // and the stack then reads 0/0.
    EXPECT_EQ(pic.only({"filled_box", "text"}),
              (Ops{"filled_box 1.000 -10.600 5.000 -11.501 c0", "text 1.000 -11.400 c10 \"Tray 2 (Stack: 0/0)\""}));
}

TEST_F(AreaDrawingTest, TheStackCaptionFollowsTheUnloader) {
    m().settings.Orvel_MODE = 'B';
    m().tray_unloader = std::make_unique<CTrayUnLoader>(m());
    auto t = tray(TRAY_2, TRAY_INPUT);
    struct Case {
        int16_t stacked;
        double limit;
        const char* caption;
    };
    // The tray is made once, and its caption follows the unloader at each drawing. A whole limit
    // shows without decimals, while 7.5 keeps its fraction.
    for (const Case c :
         {Case{0, 6, "Tray 2 (Stack: 0/6)"}, {5, 12, "Tray 2 (Stack: 5/12)"}, {2, 7.5, "Tray 2 (Stack: 2/7.5)"}}) {
        SCOPED_TRACE(c.caption);
        m().tray_unloader->StackCounts(c.stacked);
        m().tray_unloader->MaxNumberOfTrays(c.limit);
        pic.ops.clear();
        t->show_Array(pic);
        EXPECT_EQ(pic.only({"text"}), (Ops{std::string("text 1.000 -11.400 c10 \"") + c.caption + "\""}));
    }
}

TEST_F(AreaDrawingTest, PrecisorIsOutlinedByItsNestWhenTaughtInsideIt) {
    struct Case {
        char variant;
        double x, y;
        const char* box;
    };
    // Each axis is judged by itself. In variant A a point inside the nest, its far edges 20.0 and
    // 22.3 included, takes the nest's own start, 15.5 or 17.5. Outside, the box starts 0.3 before
    // the point: x 20.1 gives 19.8 while y 18.0 still gives 17.5. In variant B the nest starts at
    // x 15.7 and the distance in X is 0.5, so 21.5 gives 21.0. The box stays 4.5 by 4.8.
    const std::vector<Case> cases = {
        {'A', 16.0, 18.0, "box 15.500 -17.500 20.000 -22.300 c14"},
        {'A', 20.0, 22.3, "box 15.500 -17.500 20.000 -22.300 c14"},
        {'A', 10.0, 5.0, "box 9.700 -4.700 14.200 -9.500 c14"},
        {'A', 20.1, 18.0, "box 19.800 -17.500 24.300 -22.300 c14"},
        {'A', 16.0, 22.4, "box 15.500 -22.100 20.000 -26.900 c14"},
        {'B', 16.0, 18.0, "box 15.700 -17.500 20.200 -22.300 c14"},
        {'B', 21.5, 18.0, "box 21.000 -17.500 25.500 -22.300 c14"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box);
        m().settings.Orvel_MODE = c.variant;
        pic.ops.clear();
        area(PRECISOR, AREA_PRECISOR, 1, 1, c.x, c.y, 0.9, 0.9, "Precisor")->show_Array(pic);
        ASSERT_FALSE(pic.ops.empty());
        EXPECT_EQ(pic.ops[0], c.box);
    }
}

TEST_F(AreaDrawingTest, VisionStationDrawsRingsOnlyWithACamera) {
    auto v = area(VISION, AREA_VISION, 1, 1, 26.0, 13.5, 0.9, 0.9, "Vision");
    m().settings.VisionSystem = "NONE";
    v->show_devices(pic);
    EXPECT_TRUE(pic.only({"arc", "filled_box"}).empty());
    // The outline needs no camera: it stands 2.0 to each side of the centre.
    v->show_Array(pic);
    EXPECT_EQ(pic.only({"box"}), (Ops{"box 24.000 -11.500 28.000 -15.500 c14"}));

    pic.ops.clear();
    m().settings.VisionSystem = "COGNEX";
    v->Setstatus(1, FAIL);  // the status does not show
    v->show_device(pic, 1);
    // Three rings of radius 0.9, 0.7 and 0.5, each in two halves: first the three from 0 to 3.14,
    // then the three from 3.14 to 6.28.
    EXPECT_EQ(pic.ops, (Ops{"arc 26.000 -13.500 0.900 0.000 3.140 c13", "arc 26.000 -13.500 0.700 0.000 3.140 c12",
                            "arc 26.000 -13.500 0.500 0.000 3.140 c11", "arc 26.000 -13.500 0.900 3.140 6.280 c13",
                            "arc 26.000 -13.500 0.700 3.140 6.280 c12", "arc 26.000 -13.500 0.500 3.140 6.280 c11"}));
}

TEST_F(AreaDrawingTest, MarkerShuttleCupsAndTheirTravelFrame) {
    auto cups = area(MARKER_1, AREA_MARKER_SHUTTLE, 1, 2, 37.0, 21.0, 0.9, 1.5, "Laser");
    cups->Setstatus(1, PASS);
    cups->show_devices(pic);  // the shuttle is not fitted: cups are not drawn, numbers are
    EXPECT_EQ(pic.ops, (Ops{"text 34.210 -19.500 c10 \"1\"", "text 33.580 -21.000 c10 \" 2 \""}));

    pic.ops.clear();
    m().setup.cached_options.has_shuttle = VB_TRUE;
    cups->show_device(pic, 1);
    // A cup is two circles with the pocket filled over them. Position 1 lies at y 19.5, one pitch
    // of 1.5 before the 21.0 given.
    EXPECT_EQ(pic.ops, (Ops{"circle 37.200 -19.450 0.700 c14", "circle 37.200 -19.450 0.650 c14",
                            "filled_box 37.300 -19.700 36.700 -19.300 c10"}));

    pic.ops.clear();
    cups->show_Array(pic);
    // The inner box holds both cups with half a pitch to spare: 19.5 - 0.75 = 18.75 to 21 + 0.75 =
    // 21.75. The outer frame stands 0.3 around it on three sides and runs 4.0 further on the
    // fourth, to 25.75.
    EXPECT_EQ(pic.ops, (Ops{"box 35.800 -18.450 38.200 -25.750 c14", "box 36.100 -18.750 37.900 -21.750 c14",
                            "filled_box 36.100 -21.850 37.900 -22.751 c0", "text 36.100 -18.450 c14 \"Laser  \""}));
}

TEST_F(AreaDrawingTest, TapePocketRunsOffTheBottomOfTheDeck) {
    auto tape = area(TAPE_1, AREA_TAPE, 1, 1, 38.5, 2.5, 1.1, 2.0, "Tape");
    tape->show_Array(pic);
    tape->show_devices(pic);
    // On one side the frame reaches half the pitch of 2.0 past the pocket, 2.5 + 1.0 = 3.5; on the
    // other it ends at +0.9, beyond deck y 0.
    EXPECT_EQ(pic.ops, (Ops{"box 38.000 0.900 39.000 -3.500 c14", "filled_box 38.000 -3.600 39.000 -4.501 c0",
                            "text 38.000 -4.700 c14 \"Tape  \"", "filled_box 38.800 -2.700 38.200 -2.300 c8"}));
}

TEST_F(AreaDrawingTest, LabelStationShowsItsStampUpOrDown) {
    auto label = area(MARKER_2, AREA_LABEL_STATION, 1, 1, 16.0, 13.5, 0.9, 0.9, "Label");
    // Drawn last and the same in both states; only the stamp, between the station's outline and
    // these lines, changes.
    const Ops tail = {"box 18.000 -11.500 22.100 -15.500 c14", "box 18.100 -11.700 21.900 -15.400 c14",
                      "filled_box 14.000 -15.600 22.100 -16.501 c0", "text 14.000 -16.400 c14 \"Label  \""};
    label->show_Array(pic);
    Ops up = {"box 14.000 -11.500 22.100 -15.500 c14", "circle 16.000 -13.500 1.500 c14"};
    up.insert(up.end(), tail.begin(), tail.end());
    EXPECT_EQ(pic.ops, up);

    // In simulation a chip waiting at the station shows the stamp down.
    pic.ops.clear();
    m().core.hardware_simulation = VB_TRUE;
    label->Setstatus(1, NOT_TESTED);
    label->show_Array(pic);
    // The lowered stamp is four boxes closing in on the station's centre line: 3.0, 2.35 and 1.45
    // high, and the last, with both edges at -13.5, a mere line.
    Ops down = {"box 14.000 -11.500 22.100 -15.500 c14", "box 14.500 -12.000 17.600 -15.000 c14",
                "box 14.550 -12.300 17.650 -14.650 c14", "box 14.600 -12.750 17.750 -14.200 c14",
                "box 14.660 -13.500 17.770 -13.500 c14"};
    down.insert(down.end(), tail.begin(), tail.end());
    EXPECT_EQ(pic.ops, down);

    pic.ops.clear();
    label->show_devices(pic);
    EXPECT_EQ(pic.ops, (Ops{"filled_box 16.300 -13.700 15.700 -13.300 c9"}));
}

TEST_F(AreaDrawingTest, TubeLanesAreHatchedStripsColouredByFunction) {
    struct Case {
        const char* name;
        int16_t function, type, lanes;
        std::vector<int> colors;
    };
    // Colours are listed from lane 1. Type 2 gives the first lane of a FAIL tube colour 15, and
    // function -2 splits four lanes into two in 12 and two in 10.
    const std::vector<Case> cases = {
        {"input", 0, 1, 4, {9, 9, 9, 9}},
        {"PASS", 1, 1, 4, {10, 10, 10, 10}},
        {"FAIL", 2, 1, 4, {12, 12, 12, 12}},
        {"FAIL sorting", 2, 2, 2, {15, 12}},
        {"PASS and FAIL -2", -2, 1, 4, {12, 12, 10, 10}},
        {"switched off", 4, 1, 4, {10, 10, 10, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pic.ops.clear();
        auto t = tube(c.function, c.type, c.lanes);
        t->show_tube(pic);
        Ops expected;
        for (int lane = 1; lane <= c.lanes; ++lane) {
            double x = 0, y = 0;
            // The x comes from the tube itself, which ties each strip to its lane's own position,
            // 0.25 to each side. In Y a strip runs from 8.0 + 0.3 = 8.3 to 0.
            t->get_coordinates(lane, x, y);
            char buf[128];
            std::snprintf(buf, sizeof buf, "box %.3f -8.300 %.3f 0.000 c%d fill=cross c%d", x - 0.25, x + 0.25,
                          c.colors[static_cast<size_t>(lane - 1)], c.colors[static_cast<size_t>(lane - 1)]);
            expected.push_back(buf);
        }
        EXPECT_EQ(pic.ops, expected);
        pic.box(0, 0, 1, 1, qb_color(1));  // the fill is transparent again afterwards
        // A hatching left on would add its fill= words to this box.
        EXPECT_EQ(pic.ops.back(), "box 0.000 0.000 1.000 1.000 c1");
    }
}

TEST_F(AreaDrawingTest, TubeLaneShowsChipsLeftOrChipsPut) {
    struct Case {
        int16_t function;
        const char* count_text;
    };
    // An input lane shows the chips left, 25 - 7 = 18, the others the chips put, 7.
    for (const auto& c : std::vector<Case>{{0, "\" 18 \""}, {1, "\" 7 \""}, {-1, "\" 7 \""}}) {
        SCOPED_TRACE(c.function);
        auto t = tube(c.function);
        for (int i = 0; i < 7; ++i) t->tube_counts_inc(3);
        pic.ops.clear();
        t->ShowDevice(pic, 3, FAIL);
        // The chip lies around lane 3's x 21 and y 8. The strip in colour 0 is cleared before the
        // number is written, so that an earlier number does not show through.
        EXPECT_EQ(pic.ops,
                  (Ops{"filled_box 21.250 -8.300 20.750 -7.700 c12", "filled_box 21.950 -6.000 24.250 -4.900 c0",
                       std::string("text 21.950 -6.000 c15 ") + c.count_text}));
    }
    auto off = tube(0);
    off->Enabled(VB_FALSE);
    pic.ops.clear();
    off->show_tube(pic);
    off->show_devices(pic);
    off->ShowDevice(pic, 1, EMPTY);
    EXPECT_TRUE(pic.ops.empty());
    EXPECT_EQ(off->Getstatus(1), EMPTY);  // the status changes all the same
}

}  // namespace
