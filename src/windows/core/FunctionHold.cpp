#include "windows/core/FunctionHold.h"

#include <QEvent>
#include <QKeyEvent>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace {
// Kept on the window itself, so that two machines in one process never see each other's.
constexpr const char* kHeld = "orvel_function_hold";
}  // namespace

FunctionHold::FunctionHold(QWidget* window, std::vector<QWidget*> live) : window_(window) {
    for (QWidget* w : live)
        if (w) live_.emplace_back(w);
    if (!window) return;
    outer_ = !holds(window);
    window->setProperty(kHeld, true);
    window->installEventFilter(this);
    hold_below(window);
}

FunctionHold::~FunctionHold() {
    for (const QPointer<QWidget>& w : held_)
        if (w) w->setEnabled(true);
    if (window_) {
        window_->removeEventFilter(this);
        if (outer_) window_->setProperty(kHeld, QVariant());
    }
}

bool FunctionHold::holds(const QWidget* window) { return window && window->property(kHeld).toBool(); }

void FunctionHold::reapply() {
    if (window_) hold_below(window_);
}

bool FunctionHold::is_live(const QWidget* w) const {
    return std::any_of(live_.begin(), live_.end(), [w](const QPointer<QWidget>& l) { return l == w; });
}

bool FunctionHold::holds_live(const QWidget* w) const {
    return std::any_of(live_.begin(), live_.end(), [w](const QPointer<QWidget>& l) { return l && w->isAncestorOf(l); });
}

void FunctionHold::hold_below(QWidget* parent) {
    for (QObject* o : parent->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        // Another window (a prompt of the function) is not this window's control.
        if (!w || w->isWindow() || is_live(w)) continue;
        if (holds_live(w)) {
            hold_below(w);
            continue;
        }
        // What was disabled already stays so; only what this hold disabled is given back.
        if (w->testAttribute(Qt::WA_ForceDisabled)) continue;
        w->setEnabled(false);
        if (std::find(held_.begin(), held_.end(), w) == held_.end()) held_.emplace_back(w);
    }
}

bool FunctionHold::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_) {
        if (event->type() == QEvent::Close) {
            event->ignore();
            return true;
        }
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) return true;
    }
    return QObject::eventFilter(watched, event);
}
