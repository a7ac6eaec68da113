/*
 * Turns drawing calls into text lines appended to ops, so a test can compare a picture as a list
 * of strings. Coordinates go through pts, which puts a space before each number, and colours
 * through color_name. Fill style, fill colour and text colour add no line of their own: they are
 * held as state and written into the boxes, circles and texts drawn later, so they have to be set
 * before the shape they are meant for.
 */
#include "RecordingCanvas.h"

#include <cmath>
#include <cstdio>

namespace {
std::string num(double v) {
    if (std::fabs(v) < 0.0005) v = 0.0;  // no "-0.000"
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    return buf;
}
std::string pts(std::initializer_list<double> vs) {
    std::string s;
    for (double v : vs) s += " " + num(v);
    return s;
}
}  // namespace

std::string RecordingCanvas::color_name(Rgb c) {
    // The lowest matching number wins if two palette entries have the same colour.
    for (int n = 0; n < 16; ++n)
        if (qb_color(n) == c) return "c" + std::to_string(n);
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
    return buf;
}

std::string RecordingCanvas::fill() const {
    // The result starts with its own space, so box and circle can append it directly; with a
    // transparent fill their line simply ends at the outline colour.
    switch (fill_style_) {
        case FillStyle::Transparent: return "";
        case FillStyle::Solid: return " fill=solid " + color_name(fill_color_);
        case FillStyle::DiagonalCross: return " fill=cross " + color_name(fill_color_);
    }
    return "";
}

void RecordingCanvas::set_scale(double left, double top, double width, double height) {
    ops.push_back("scale" + pts({left, top, width, height}));
}

void RecordingCanvas::set_draw_mode(DrawMode mode) { ops.push_back(mode == DrawMode::Xor ? "mode xor" : "mode copy"); }

void RecordingCanvas::set_line_width(int pixels) { ops.push_back("width " + std::to_string(pixels)); }

void RecordingCanvas::clear(Rgb background) { ops.push_back("clear " + color_name(background)); }

void RecordingCanvas::line(double x1, double y1, double x2, double y2, Rgb color) {
    ops.push_back("line" + pts({x1, y1, x2, y2}) + " " + color_name(color));
}

void RecordingCanvas::box(double x1, double y1, double x2, double y2, Rgb color) {
    ops.push_back("box" + pts({x1, y1, x2, y2}) + " " + color_name(color) + fill());
}

void RecordingCanvas::filled_box(double x1, double y1, double x2, double y2, Rgb color) {
    ops.push_back("filled_box" + pts({x1, y1, x2, y2}) + " " + color_name(color));
}

void RecordingCanvas::circle(double x, double y, double radius, Rgb color) {
    ops.push_back("circle" + pts({x, y, radius}) + " " + color_name(color) + fill());
}

void RecordingCanvas::arc(double x, double y, double radius, double start, double end, Rgb color) {
    ops.push_back("arc" + pts({x, y, radius, start, end}) + " " + color_name(color));
}

void RecordingCanvas::print(double x, double y, const std::string& text) {
    ops.push_back("text" + pts({x, y}) + " " + color_name(text_color_) + " \"" + text + "\"");
}

std::vector<std::string> RecordingCanvas::only(const std::vector<std::string>& words) const {
    std::vector<std::string> out;
    // The space is part of the match, so "box" must be the whole first word: it picks "box 1.000
    // ..." but not "filled_box 1.000 ...". The break keeps a line from being listed twice when a
    // word is given twice.
    for (const auto& op : ops)
        for (const auto& w : words)
            if (op.compare(0, w.size() + 1, w + " ") == 0) {
                out.push_back(op);
                break;
            }
    return out;
}
