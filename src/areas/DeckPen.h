#pragma once
#include <string>

#include "core/Canvas.h"

// The deck picture's extent in machine inches: x 0 to kDeckWidth, y -kDeckHeight to 0.
constexpr double kDeckWidth = 41.5, kDeckHeight = 26.25;
// The deck picture's background, a palette colour.
constexpr int kDeckBackground = 0;

// Draws on a deck picture in machine inches: every y is drawn negated, so the deck's Y axis
// points up the picture. Colours are numbers of the 16-colour palette.
class DeckPen {
public:
    explicit DeckPen(Canvas& c) : c_(c) {}

    void box(double x1, double y1, double x2, double y2, int color) { c_.box(x1, -y1, x2, -y2, qb_color(color)); }
    void filled_box(double x1, double y1, double x2, double y2, int color) {
        c_.filled_box(x1, -y1, x2, -y2, qb_color(color));
    }
    void circle(double x, double y, double r, int color) { c_.circle(x, -y, r, qb_color(color)); }
    void arc(double x, double y, double r, double start, double end, int color) {
        c_.arc(x, -y, r, start, end, qb_color(color));
    }
    void text_color(int color) { c_.set_text_color(qb_color(color)); }
    void text_color(Rgb color) { c_.set_text_color(color); }
    // The numbers beside places in their colour, or in one that reads on the deck.
    void number_color(int color) { text_color(readable_color(color, kDeckBackground)); }
    void fill(FillStyle style) { c_.set_fill_style(style); }
    void fill_color(int color) { c_.set_fill_color(qb_color(color)); }
    void print(double x, double y, const std::string& text) { c_.print(x, -y, text); }

private:
    Canvas& c_;
};
