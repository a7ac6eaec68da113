#pragma once
#include <string>
#include <vector>

#include "core/Canvas.h"

// A canvas that writes down every call as one line of text, for tests. Coordinates are printed
// with three decimals; a colour of the 16-colour palette as "c<n>", any other as "#rrggbb".
// Boxes and circles carry the fill in force: "box 1.000 -2.000 3.000 -4.000 c10 fill=cross c9".
class RecordingCanvas final : public Canvas {
public:
    void set_scale(double left, double top, double width, double height) override;
    void set_draw_mode(DrawMode mode) override;
    void set_fill_style(FillStyle style) override { fill_style_ = style; }
    void set_fill_color(Rgb color) override { fill_color_ = color; }
    void set_text_color(Rgb color) override { text_color_ = color; }
    void set_line_width(int pixels) override;

    void clear(Rgb background) override;
    void line(double x1, double y1, double x2, double y2, Rgb color) override;
    void box(double x1, double y1, double x2, double y2, Rgb color) override;
    void filled_box(double x1, double y1, double x2, double y2, Rgb color) override;
    void circle(double x, double y, double radius, Rgb color) override;
    void arc(double x, double y, double radius, double start, double end, Rgb color) override;
    void print(double x, double y, const std::string& text) override;

    std::vector<std::string> ops;
    // Only the calls whose line starts with one of the words given (e.g. {"box", "text"}).
    std::vector<std::string> only(const std::vector<std::string>& words) const;

    static std::string color_name(Rgb c);

private:
    std::string fill() const;
    FillStyle fill_style_ = FillStyle::Transparent;
    Rgb fill_color_{};
    Rgb text_color_{};
};
