/*
 * Checks how the deck picture behaves when one drawing is asked for inside another, and which
 * settings add something to it. InterruptedCanvas passes its calls on to a RecordingCanvas and
 * runs a hook at the first shape or text, so a test can start a second drawing while the first is
 * surely under way. The tests then compare recorded operations: an empty list means the request
 * was left out, a longer one that more was drawn. Status and drawing are checked apart, because a
 * place must take its status even when its drawing is skipped.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "RunFixture.h"
#include "run/ProductionLoop.h"

namespace {

// A picture that runs something the first time it is drawn on, as a drawing that processes
// pending messages lets a timer draw in the middle of it.
class InterruptedCanvas final : public Canvas {
public:
    // Armed by a test before it draws. It is empty again once it has run, so the canvas interrupts
    // one drawing and after that merely records.
    std::function<void()> on_first_drawing;
    RecordingCanvas rec;

    // The settings and clear go straight through without the hook, so the interruption comes with
    // the first shape or text.
    void set_scale(double l, double t, double w, double h) override { rec.set_scale(l, t, w, h); }
    void set_draw_mode(DrawMode d) override { rec.set_draw_mode(d); }
    void set_fill_style(FillStyle s) override { rec.set_fill_style(s); }
    void set_fill_color(Rgb c) override { rec.set_fill_color(c); }
    void set_text_color(Rgb c) override { rec.set_text_color(c); }
    void set_line_width(int p) override { rec.set_line_width(p); }
    void clear(Rgb b) override { rec.clear(b); }
    void line(double a, double b, double c, double d, Rgb k) override { interrupt(), rec.line(a, b, c, d, k); }
    void box(double a, double b, double c, double d, Rgb k) override { interrupt(), rec.box(a, b, c, d, k); }
    void filled_box(double a, double b, double c, double d, Rgb k) override {
        interrupt(), rec.filled_box(a, b, c, d, k);
    }
    void circle(double x, double y, double r, Rgb k) override { interrupt(), rec.circle(x, y, r, k); }
    void arc(double x, double y, double r, double s, double e, Rgb k) override {
        interrupt(), rec.arc(x, y, r, s, e, k);
    }
    void print(double x, double y, const std::string& t) override { interrupt(), rec.print(x, y, t); }

private:
    // std::exchange empties the hook before it is called, so a hook that drew on this same canvas
    // could not start itself again. The hook finishes before the outer shape is recorded.
    void interrupt() {
        if (auto f = std::exchange(on_first_drawing, nullptr)) f();
    }
};

class RunPictureTest : public RunTest {
protected:
    void SetUp() override { deck(2); }
};

TEST_F(RunPictureTest, APlaceDrawnWhileAnotherDrawingRunsGetsItsStatusButNoDrawing) {
    for (const char* outer : {"one place", "whole deck"}) {
        SCOPED_TRACE(outer);
        InterruptedCanvas deck_picture;
        RecordingCanvas other;
        deck_picture.on_first_drawing = [&] { m().deck.show_area_device(other, 13, 2, PASS); };
        if (std::string(outer) == "one place")
            m().deck.show_area_device(deck_picture, 1, 1, FAIL);
        else
            m().Mrunning.show_all_areas(deck_picture);
        EXPECT_EQ(tube(13).Getstatus(2), PASS) << "the status is always set";
        // With a whole deck as the outer drawing only the status is checked, not what reached the
        // other canvas.
        if (std::string(outer) == "one place") {
            EXPECT_TRUE(other.ops.empty()) << "the drawing is left out";
            EXPECT_EQ(tray(1).Getstatus(1), FAIL);
        }
        // Takes the PASS off tube 13 again. Otherwise the second round would find the status left
        // by the first, and its check would prove nothing.
        tube(13).set_all_devices_same_status(EMPTY);

        // Afterwards a call draws again.
        m().deck.show_area_device(other, 13, 1, PASS);
        EXPECT_FALSE(other.ops.empty());
    }
}

TEST_F(RunPictureTest, AWholeDeckAskedForWhileOneIsDrawnIsLeftOut) {
    InterruptedCanvas deck_picture;
    RecordingCanvas other;
    deck_picture.on_first_drawing = [&] { m().Mrunning.show_all_areas(other); };
    m().Mrunning.show_all_areas(deck_picture);
    EXPECT_TRUE(other.ops.empty());
    EXPECT_FALSE(deck_picture.rec.ops.empty());
    // This canvas was refused above, so operations on it now show that the refusal ended together
    // with the outer drawing.
    m().Mrunning.show_all_areas(other);
    EXPECT_FALSE(other.ops.empty());
}

TEST_F(RunPictureTest, TheDeckShowsTheAreasOfTheConfiguration) {
    // What one setting adds to the drawing of the deck as it stands without it.
    struct Case {
        const char* name;
        // base runs before the first drawing and add between the two, so the comparison measures
        // the effect of add alone.
        std::function<void()> base, add;
        bool adds;
    };
    const auto none = [] {};
    // Tape advance comes three times because it depends on another setting: alone it adds nothing,
    // but with tray 3 disabled or in io_mode(2) it does.
    const std::vector<Case> cases{
        {"tubes as an output", [&] { io_mode(0); }, [&] { io_mode(5); }, true},
        {"precisor", none, [&] { m().settings.PrecisorInstalled = VB_TRUE; }, true},
        {"a COGNEX camera", none, [&] { m().settings.VisionSystem = "X-COGNEX-5"; }, true},
        {"another camera", none, [&] { m().settings.VisionSystem = "NONE"; }, false},
        {"shuttle on", none, [&] { m().setup.cached_options.shuttle_on = VB_TRUE; }, true},
        {"tape advance with tray 3 off", [&] { m().settings.DisableTray3 = VB_TRUE; },
         [&] { m().settings.TapeAdvanceInstalled = VB_TRUE; }, true},
        {"tape advance alone", none, [&] { m().settings.TapeAdvanceInstalled = VB_TRUE; }, false},
        {"tape advance and a tape mode", [&] { io_mode(2); }, [&] { m().settings.TapeAdvanceInstalled = VB_TRUE; },
         true},
        {"label station", none, [&] { m().settings.InkMarkerInstalled = VB_TRUE; }, true},
        {"variant B's crash zone", none, [&] { m().settings.Orvel_MODE = 'B'; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a new machine, or a setting from an earlier case would already be
        // in the first drawing and add nothing to the second.
        restart();
        deck(2);
        io_mode(0);
        c.base();
        RecordingCanvas before, after;
        m().Mrunning.show_all_areas(before);
        c.add();
        m().Mrunning.show_all_areas(after);
        EXPECT_EQ(after.ops.size() > before.ops.size(), c.adds);
    }
}

TEST_F(RunPictureTest, TheDeckPictureIsScaledInInches) {
    RecordingCanvas p;
    ProductionLoop::init_picture(p);
    ASSERT_EQ(p.ops.size(), 2u);
    // In the order of set_scale's parameters this is left 0, top -26.25, width 41.5 and height
    // 26.25, so the vertical range runs from -26.25 up to 0.
    EXPECT_NE(p.ops[1].find("0.000 -26.250 41.500 26.250"), std::string::npos) << p.ops[1];
}

}  // namespace
