#include "windows/core/QtOperator.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QScreen>
#include <QSocketNotifier>

#include <algorithm>
#include <iostream>
#include <utility>
#include <vector>

#include "platform/TerminationSignals.h"

// The program's windows in the order they were last shown or activated, for finding the window
// a prompt belongs to where nothing is active (a display without a window manager activates
// no window).
class QtOperator::RecentWindows final : public QObject {
public:
    RecentWindows() {
        if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(this);
    }

    // The window that asked: the modal window on top, else the active window, else the one
    // shown or activated last that is still shown; null when none is.
    QWidget* asking(const QWidget* prompt) const {
        for (QWidget* w : {QApplication::activeModalWidget(), QApplication::activeWindow()})
            if (w && w != prompt && w->isVisible()) return w;
        for (auto it = order_.rbegin(); it != order_.rend(); ++it)
            if (*it && *it != prompt && (*it)->isVisible()) return *it;
        return nullptr;
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if ((e->type() == QEvent::Show || e->type() == QEvent::WindowActivate) && o->isWidgetType()) {
            auto* w = static_cast<QWidget*>(o);
            const Qt::WindowType type = w->windowType();
            if (w->isWindow() && type != Qt::Popup && type != Qt::ToolTip && type != Qt::SplashScreen) {
                std::erase_if(order_, [w](const QPointer<QWidget>& p) { return !p || p == w; });
                order_.emplace_back(w);
            }
        }
        return false;
    }

private:
    std::vector<QPointer<QWidget>> order_;
};

namespace {

// Centres the window on the one that asked, or on the screen, and keeps it on that screen.
void place_over(QWidget& window, const QWidget* asking) {
    const QScreen* screen = asking ? asking->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    QRect r(QPoint(0, 0), window.frameGeometry().size());
    r.moveCenter(asking ? asking->frameGeometry().center() : area.center());
    r.moveLeft(std::clamp(r.left(), area.left(), std::max(area.left(), area.right() + 1 - r.width())));
    r.moveTop(std::clamp(r.top(), area.top(), std::max(area.top(), area.bottom() + 1 - r.height())));
    window.move(r.topLeft());
}

}  // namespace

bool QtOperator::shows_nothing() {
    const QString platform = QGuiApplication::platformName();
    return platform == "offscreen" || platform == "minimal";
}

// Each further line of the text indented under the first.
std::string QtOperator::error_output_text(const Prompt& p) {
    const std::string caption = p.title();
    std::string out = caption.empty() ? "orvel: " : "orvel: [" + caption + "] ";
    for (size_t i = 0; i < p.text.size(); ++i) {
        const char c = p.text[i];
        if (c != '\r' && c != '\n') {
            out += c;
            continue;
        }
        if (c == '\r' && i + 1 < p.text.size() && p.text[i + 1] == '\n') ++i;
        out += "\n  ";
    }
    return out + "\n";
}

QtOperator::QtOperator()
    : error_output([](const std::string& text) { std::cerr << text << std::flush; }),
      recent_(std::make_unique<RecentWindows>()) {}
QtOperator::~QtOperator() = default;

void QtOperator::open(const Prompt& p) {
    if (error_output && shows_nothing()) error_output(error_output_text(p));
    prompt_ = p;
    clicked_ = 0;
    window_ = std::make_unique<FMessageBox>();
    window_->show_prompt(p);
    // Placed before it shows and again once its frame is known.
    QWidget* asking = recent_->asking(window_.get());
    place_over(*window_, asking);
    QObject::connect(window_.get(), &FMessageBox::button_clicked, [this](int number) { clicked_ = number; });
    window_->setWindowModality(Qt::ApplicationModal);
    window_->show();
    place_over(*window_, asking);
    window_->raise();
    window_->activateWindow();
}

int QtOperator::poll_button() {
    if (clicked_ == 0) return 0;
    const int number = clicked_;
    clicked_ = 0;
    for (int position = 1; prompt_.button_at(position) != 0; ++position)
        if (prompt_.button_at(position) == number) return position;
    return 0;
}

void QtOperator::close() {
    // Never called from the window's own signal: clicks are only recorded there.
    window_.reset();
    clicked_ = 0;
}

void QtOperator::show_alone(const Prompt& p) {
    open(p);
    bool signalled = false;
    std::unique_ptr<QSocketNotifier> wake;
    if (const int fd = termination_signals::wake_fd(); fd >= 0) {
        wake = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(wake.get(), &QSocketNotifier::activated, [&signalled] {
            termination_signals::drain();
            signalled = termination_signals::take() != 0 || signalled;
        });
    }
    while (!signalled && poll_button() == 0 && window_ && window_->isVisible())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    close();
}

void QtOperator::open_door_dialog(const DoorDialog& d) {
    door_clicked_ = 0;
    door_window_ = std::make_unique<DoorClose>();
    door_window_->show_dialog(d);
    QObject::connect(door_window_.get(), &DoorClose::ok_clicked, [this] { door_clicked_ = kDoorOk; });
    QObject::connect(door_window_.get(), &DoorClose::close_box_clicked, [this] { door_clicked_ = kDoorCloseBox; });
    door_window_->setWindowModality(Qt::ApplicationModal);
    door_window_->show();
    door_window_->raise();
    door_window_->activateWindow();
}

void QtOperator::update_door_dialog(const DoorDialog& d) {
    if (door_window_) door_window_->show_dialog(d);
}

int QtOperator::poll_door_dialog() { return std::exchange(door_clicked_, 0); }

void QtOperator::close_door_dialog() {
    // Never called from the window's own signal: clicks are only recorded there.
    door_window_.reset();
    door_clicked_ = 0;
}
