/*
 * Passes each drawing call on to a QtCanvas, so a test sees the real picture, and keeps boxes,
 * filled boxes and texts as rectangles that InchRect can compare. Lines, circles and arcs are
 * drawn but leave no record. A text's extent is asked of the picture at the moment of the print,
 * so a later change of scale or text size does not alter its record. Records pile up in call order
 * until forget() empties them; clear() reaches only the picture.
 */
#pragma once
#include <algorithm>
#include <string>
#include <vector>

#include "windows/core/QtCanvas.h"

// A rectangle in machine inches (Y up).
struct InchRect {
    double left = 0, lower = 0, right = 0, upper = 0;
    // Touching edges count as meeting: a box that ends at x = 2 meets one that starts at x = 2.
    bool meets(const InchRect& o) const {
        return left <= o.right && o.left <= right && lower <= o.upper && o.lower <= upper;
    }
    // With margin 0 an edge may lie on the edge of o; a larger margin asks for that much free
    // space on all four sides.
    bool inside(const InchRect& o, double margin = 0) const {
        return left >= o.left + margin && right <= o.right - margin && lower >= o.lower + margin &&
               upper <= o.upper - margin;
    }
    // The least distance from this rectangle to the edges of o, which holds it.
    double margin_in(const InchRect& o) const {
        // Turns negative when a side sticks out: right = 5.5 in an o that ends at 5 gives -0.5 or
        // less.
        return std::min({left - o.left, o.right - right, lower - o.lower, o.upper - upper});
    }
};

// Draws on a real picture and writes down, in machine inches, every box and every text with
// the extent the picture's font gives it.
class MeasuringCanvas final : public Canvas {
public:
    struct Item {
        std::string text;  // empty for a box
        InchRect at;
        Rgb color;
    };

    MeasuringCanvas(int width_px, int height_px) : pic(width_px, height_px) {}

    void set_scale(double left, double top, double width, double height) override {
        pic.set_scale(left, top, width, height);
    }
    void set_draw_mode(DrawMode mode) override { pic.set_draw_mode(mode); }
    void set_fill_style(FillStyle style) override { pic.set_fill_style(style); }
    void set_fill_color(Rgb color) override { pic.set_fill_color(color); }
    void set_text_color(Rgb color) override {
        text_color_ = color;
        pic.set_text_color(color);
    }
    void set_line_width(int pixels) override { pic.set_line_width(pixels); }
    void set_text_scale(double share) override { pic.set_text_scale(share); }
    void clear(Rgb background) override { pic.clear(background); }
    void line(double x1, double y1, double x2, double y2, Rgb color) override { pic.line(x1, y1, x2, y2, color); }
    void box(double x1, double y1, double x2, double y2, Rgb color) override {
        pic.box(x1, y1, x2, y2, color);
        boxes.push_back({"", rect(x1, y1, x2, y2), color});
    }
    void filled_box(double x1, double y1, double x2, double y2, Rgb color) override {
        pic.filled_box(x1, y1, x2, y2, color);
        strips.push_back({"", rect(x1, y1, x2, y2), color});
    }
    void circle(double x, double y, double radius, Rgb color) override { pic.circle(x, y, radius, color); }
    void arc(double x, double y, double radius, double start, double end, Rgb color) override {
        pic.arc(x, y, radius, start, end, color);
    }
    void print(double x, double y, const std::string& text) override {
        pic.print(x, y, text);
        double w = 0, h = 0;
        pic.text_extent(text, w, h);
        // The canvas y is the top of the text, which extends downwards by h: printed at y = -3
        // with h = 0.25 it lies from 2.75 to 3. print takes no color, so the last one set is
        // recorded.
        texts.push_back({text, {x, -y - h, x + w, -y}, text_color_});
    }
    void text_extent(const std::string& text, double& width, double& height) const override {
        pic.text_extent(text, width, height);
    }

    void forget() {
        boxes.clear();
        strips.clear();
        texts.clear();
    }

    QtCanvas pic;
    std::vector<Item> boxes, strips, texts;

private:
    // The canvas takes y negated: back to machine inches.
    static InchRect rect(double x1, double y1, double x2, double y2) {
        // The corners may come in either order, and negating y turns them over, so both axes are
        // sorted: y1 = -5 and y2 = -2 give lower 2 and upper 5.
        return {std::min(x1, x2), std::min(-y1, -y2), std::max(x1, x2), std::max(-y1, -y2)};
    }
    Rgb text_color_{};
};
