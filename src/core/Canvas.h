#pragma once
#include <cstdint>
#include <string>

// A colour as red, green and blue.
struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Colour n (0..15) of the standard 16-colour palette; a number outside it gives black.
Rgb qb_color(int n);

// Brightness of a colour as the eye sees it, 0 (black) to 255 (white).
double perceived_brightness(Rgb c);

// Palette colour n for text on the palette colour background: n itself when the two differ
// enough in perceived brightness, else n's bright counterpart (n + 8 for 1..7) when that
// does, else white or black.
int readable_color(int n, int background);

enum class DrawMode { Copy, Xor };
enum class FillStyle { Solid, Transparent, DiagonalCross };

// A picture the machine draws on, in user units (inches on the deck pictures). The scale maps
// user x from `left` to `left + width` across the picture and user y from `top` (upper edge) to
// `top + height` (lower edge). Callers that draw machine positions pass y negated, so the deck's
// Y axis points up the picture.
//
// Boxes and circles are outlined in the colour given and their inside is filled with the current
// fill style and fill colour (transparent by default); a filled box is solid in its colour. Text
// is printed with its upper-left corner at the point, in the current text colour.
class Canvas {
public:
    virtual ~Canvas() = default;

    virtual void set_scale(double left, double top, double width, double height) = 0;
    virtual void set_draw_mode(DrawMode mode) = 0;
    virtual void set_fill_style(FillStyle style) = 0;
    virtual void set_fill_color(Rgb color) = 0;
    virtual void set_text_color(Rgb color) = 0;
    // Width of the lines drawn from now on, in pixels (1 after creation).
    virtual void set_line_width(int pixels) = 0;
    // Size of the text printed and measured from now on, as a share of the picture's own type
    // (1 after creation); a picture without a font has nothing to size.
    virtual void set_text_scale(double share) { (void)share; }

    virtual void clear(Rgb background) = 0;
    virtual void line(double x1, double y1, double x2, double y2, Rgb color) = 0;
    virtual void box(double x1, double y1, double x2, double y2, Rgb color) = 0;
    virtual void filled_box(double x1, double y1, double x2, double y2, Rgb color) = 0;
    virtual void circle(double x, double y, double radius, Rgb color) = 0;
    // Angles in radians, 0 along +x, counter-clockwise as seen on the picture; aspect 1.
    virtual void arc(double x, double y, double radius, double start, double end, Rgb color) = 0;
    virtual void print(double x, double y, const std::string& text) = 0;
    // Width and height of the text as print draws it, in user units; 0 on a picture without
    // a font.
    virtual void text_extent(const std::string& text, double& width, double& height) const {
        (void)text;
        width = height = 0;
    }
};

// A picture that is not shown anywhere: every drawing is dropped.
class NullCanvas final : public Canvas {
public:
    void set_scale(double, double, double, double) override {}
    void set_draw_mode(DrawMode) override {}
    void set_fill_style(FillStyle) override {}
    void set_fill_color(Rgb) override {}
    void set_text_color(Rgb) override {}
    void set_line_width(int) override {}
    void clear(Rgb) override {}
    void line(double, double, double, double, Rgb) override {}
    void box(double, double, double, double, Rgb) override {}
    void filled_box(double, double, double, double, Rgb) override {}
    void circle(double, double, double, Rgb) override {}
    void arc(double, double, double, double, double, Rgb) override {}
    void print(double, double, const std::string&) override {}
};
