/*
 * Turns drawing calls given in user coordinates into QPainter work on an off-screen image. Each
 * shape raises the drawing count, opens a painter that lives only for that call, takes its mode,
 * pen and brush from begin, and places its points through to_px. Text skips begin: it takes the
 * stored text colour and a font sized from the image height, the same font for measuring as for
 * printing.
 */
#include "windows/core/QtCanvas.h"

#include <QFont>
#include <QFontMetricsF>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
QColor qcolor(Rgb c) { return QColor(c.r, c.g, c.b); }
}  // namespace

// A side is at least one pixel, since a QImage of zero size is null and text_extent divides by the
// sides. Until set_scale runs, one user unit is one pixel.
QtCanvas::QtCanvas(int width_px, int height_px)
    : image_(std::max(width_px, 1), std::max(height_px, 1), QImage::Format_RGB32),
      width_(image_.width()),
      height_(image_.height()) {
    image_.fill(Qt::black);
}

void QtCanvas::set_scale(double left, double top, double width, double height) {
    if (width == 0 || height == 0) return;  // a picture without extent keeps its scale
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
}

// Left and top land on pixel 0, and a negative extent flips its axis: with an image 400 high, top
// 100 and height -100, y 100 maps to 0 and y 0 to 400.
QPointF QtCanvas::to_px(double x, double y) const {
    return {(x - left_) * image_.width() / width_, (y - top_) * image_.height() / height_};
}

QRectF QtCanvas::rect_px(double x1, double y1, double x2, double y2) const {
    // A flipped axis or swapped corners would give a negative size; normalized puts the corners in
    // order.
    return QRectF(to_px(x1, y1), to_px(x2, y2)).normalized();
}

void QtCanvas::begin(QPainter& p, Rgb pen, bool fill_inside) const {
    p.setCompositionMode(mode_ == DrawMode::Xor ? QPainter::RasterOp_SourceXorDestination
                                                : QPainter::CompositionMode_SourceOver);
    // Width 1 is the cosmetic one-pixel pen.
    p.setPen(QPen(qcolor(pen), line_width_ > 1 ? line_width_ : 0));
    if (!fill_inside || fill_style_ == FillStyle::Transparent) {
        p.setBrush(Qt::NoBrush);
        return;
    }
    p.setBrush(QBrush(qcolor(fill_color_), fill_style_ == FillStyle::Solid ? Qt::SolidPattern : Qt::DiagCrossPattern));
}

void QtCanvas::clear(Rgb background) {
    ++drawings_;
    image_.fill(qcolor(background));
}

void QtCanvas::line(double x1, double y1, double x2, double y2, Rgb color) {
    ++drawings_;
    QPainter p(&image_);
    begin(p, color, false);
    p.drawLine(to_px(x1, y1), to_px(x2, y2));
}

void QtCanvas::box(double x1, double y1, double x2, double y2, Rgb color) {
    ++drawings_;
    QPainter p(&image_);
    begin(p, color, true);
    p.drawRect(rect_px(x1, y1, x2, y2));
}

void QtCanvas::filled_box(double x1, double y1, double x2, double y2, Rgb color) {
    ++drawings_;
    QPainter p(&image_);
    begin(p, color, false);
    // Must follow begin, which has just set no brush; the fill is solid whatever the fill style.
    p.setBrush(qcolor(color));
    p.drawRect(rect_px(x1, y1, x2, y2));
}

void QtCanvas::circle(double x, double y, double radius, Rgb color) {
    ++drawings_;
    QPainter p(&image_);
    // Xor keeps hard edges, so that the same circle drawn again restores the pixels.
    p.setRenderHint(QPainter::Antialiasing, mode_ == DrawMode::Copy);
    begin(p, color, true);
    // Aspect 1: the radius is measured along x and the circle stays round.
    const double r = std::fabs(radius * image_.width() / width_);
    p.drawEllipse(to_px(x, y), r, r);
}

void QtCanvas::arc(double x, double y, double radius, double start, double end, Rgb color) {
    ++drawings_;
    QPainter p(&image_);
    p.setRenderHint(QPainter::Antialiasing, mode_ == DrawMode::Copy);
    begin(p, color, false);
    const double r = std::fabs(radius * image_.width() / width_);
    const QPointF c = to_px(x, y);
    const QRectF bounds(c.x() - r, c.y() - r, 2 * r, 2 * r);
    // Qt counts angles in 1/16 degree, counter-clockwise on the screen, as the canvas does.
    const double deg = 180.0 / std::numbers::pi;
    // The second angle is a span, not an end: a start of 0 and an end of pi / 2 radians give 0 and
    // 1440.
    p.drawArc(bounds, static_cast<int>(std::lround(start * deg * 16)),
              static_cast<int>(std::lround((end - start) * deg * 16)));
}

QFont QtCanvas::text_font() const {
    QFont font("DejaVu Sans");
    // Readable at a window's size: no smaller than the type of the window's own controls,
    // unless a text asks for a share of it where the full type has no room.
    const int full = std::max(11, image_.height() / 32);
    // At an image height of 480 the full size is 15 pixels, and a scale of 0.5 gives 8.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(full * text_scale_))));
    return font;
}

void QtCanvas::text_extent(const std::string& text, double& width, double& height) const {
    const QFontMetricsF metrics(text_font());
    width = metrics.horizontalAdvance(QString::fromStdString(text)) * std::abs(width_) / image_.width();
    height = metrics.height() * std::abs(height_) / image_.height();
}

void QtCanvas::print(double x, double y, const std::string& text) {
    ++drawings_;
    QPainter p(&image_);
    p.setCompositionMode(mode_ == DrawMode::Xor ? QPainter::RasterOp_SourceXorDestination
                                                : QPainter::CompositionMode_SourceOver);
    const QFont font = text_font();
    p.setFont(font);
    p.setPen(qcolor(text_color_));
    const QPointF at = to_px(x, y);
    // drawText takes the baseline, so adding the ascent in pixels makes y the top of the text,
    // even on a flipped axis.
    p.drawText(QPointF(at.x(), at.y() + QFontMetricsF(font).ascent()), QString::fromStdString(text));
}
