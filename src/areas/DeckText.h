#pragma once
#include <array>
#include <string>
#include <vector>

class Canvas;

// Room for texts on a deck picture, measured with the picture's own font, in machine inches
// with Y up (as DeckPen takes them).

struct DeckRect {
    double left = 0, lower = 0, right = 0, upper = 0;

    double width() const { return right - left; }
    double height() const { return upper - lower; }
    bool meets(const DeckRect& o) const {
        return left <= o.right && o.left <= right && lower <= o.upper && o.lower <= upper;
    }
    bool inside(const DeckRect& o) const {
        return left >= o.left && right <= o.right && lower >= o.lower && upper <= o.upper;
    }
    DeckRect inset(double by) const { return {left + by, lower + by, right - by, upper - by}; }
    // The smallest rectangle that holds both.
    DeckRect joined(const DeckRect& o) const;
};

// A text and the upper-left corner it is printed at.
struct PlacedText {
    std::string text;
    double x = 0, y = 0;
};

// Shares of the picture's type a text may take where the full type has no room, largest
// first: at the run window's size the last is seven pixels, the least that still reads.
inline constexpr std::array<double, 5> kTextScales{1.0, 0.9, 0.8, 0.7, 0.6};

// Width and height of text in a share of the type; the picture is left at its full type.
void text_extent_at(Canvas& picture, double share, const std::string& text, double& width, double& height);

// What a text printed with its upper-left corner at (x, y) covers.
inline DeckRect text_rect(double x, double y, double width, double height) { return {x, y - height, x + width, y}; }

// Sets lines of text one under the other, in their order, into the regions of the first
// layout that holds them all (a layout's regions, which must not overlap, filled in turn), in
// the largest share of the type that lets every line fit. Each line's corner is set; returns
// the share. Where no share fits, the smallest one in the first region of the first layout.
// On a picture without a font the lines stand `pitch` apart.
double stack_texts(Canvas& picture, const std::vector<std::vector<DeckRect>>& layouts, std::vector<PlacedText>& lines,
                   double pitch);
