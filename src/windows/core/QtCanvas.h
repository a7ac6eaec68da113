/*
 * Keeps the drawing state apart from the pixels: the setters only store, and a drawing call reads
 * what is stored as it runs. Mode, colours, line width and scale must therefore be set before the
 * shape they are meant for, and changing them later leaves drawn pixels alone.
 */
#pragma once
#include <cstdint>
#include <QFont>
#include <QImage>
#include <QPainter>

#include "core/Canvas.h"

// A canvas that draws on an off-screen image; a window shows the image. The user scale maps
// onto the whole image.
class QtCanvas final : public Canvas {
public:
    QtCanvas(int width_px, int height_px);

    void set_scale(double left, double top, double width, double height) override;
    void set_draw_mode(DrawMode mode) override { mode_ = mode; }
    void set_fill_style(FillStyle style) override { fill_style_ = style; }
    void set_fill_color(Rgb color) override { fill_color_ = color; }
    void set_text_color(Rgb color) override { text_color_ = color; }
    void set_line_width(int pixels) override { line_width_ = pixels; }
    // A share of zero or less goes back to the full size.
    void set_text_scale(double share) override { text_scale_ = share > 0 ? share : 1.0; }

    void clear(Rgb background) override;
    void line(double x1, double y1, double x2, double y2, Rgb color) override;
    void box(double x1, double y1, double x2, double y2, Rgb color) override;
    void filled_box(double x1, double y1, double x2, double y2, Rgb color) override;
    void circle(double x, double y, double radius, Rgb color) override;
    void arc(double x, double y, double radius, double start, double end, Rgb color) override;
    void print(double x, double y, const std::string& text) override;
    void text_extent(const std::string& text, double& width, double& height) const override;

    // Refers to the live image, so later drawings show through it; a caller that wants to keep a
    // picture takes a copy.
    const QImage& image() const { return image_; }
    // Counts the drawings made so far: a view that saw this count has nothing new to compare.
    uint64_t drawings() const { return drawings_; }

private:
    QPointF to_px(double x, double y) const;
    QRectF rect_px(double x1, double y1, double x2, double y2) const;
    void begin(QPainter& p, Rgb pen, bool fill_inside) const;
    QFont text_font() const;

    // Declared before width_ and height_, because the constructor initialises them from the
    // image's size.
    QImage image_;
    uint64_t drawings_ = 0;
    // width_ and height_ are divisors in to_px, so set_scale refuses zero for either; negative
    // values are allowed.
    double left_ = 0, top_ = 0, width_ = 1, height_ = 1;
    DrawMode mode_ = DrawMode::Copy;
    FillStyle fill_style_ = FillStyle::Transparent;
    Rgb fill_color_{};
    Rgb text_color_{};
    int line_width_ = 1;
    double text_scale_ = 1.0;
};
