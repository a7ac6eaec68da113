#include "windows/core/QtFormPlace.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace {
constexpr float kTwipsPerPixel = 15.0f;

// The screen of the routines is the primary one, so a window parked beyond its corner and
// brought back is measured against the same screen both times.
QRect screen_rect() {
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry() : QRect(0, 0, 800, 600);
}
}  // namespace

float QtFormPlace::left() const {
    return static_cast<float>(w_->frameGeometry().x() - screen_rect().x()) * kTwipsPerPixel;
}
float QtFormPlace::top() const {
    return static_cast<float>(w_->frameGeometry().y() - screen_rect().y()) * kTwipsPerPixel;
}
float QtFormPlace::width() const { return static_cast<float>(w_->frameGeometry().width()) * kTwipsPerPixel; }
float QtFormPlace::height() const { return static_cast<float>(w_->frameGeometry().height()) * kTwipsPerPixel; }
float QtFormPlace::screen_width() const { return static_cast<float>(screen_rect().width()) * kTwipsPerPixel; }
float QtFormPlace::screen_height() const { return static_cast<float>(screen_rect().height()) * kTwipsPerPixel; }

void QtFormPlace::move(float left, float top) {
    const QRect s = screen_rect();
    w_->move(s.x() + static_cast<int>(std::lround(left / kTwipsPerPixel)),
             s.y() + static_cast<int>(std::lround(top / kTwipsPerPixel)));
}
