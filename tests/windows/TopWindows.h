#pragma once
#include <QApplication>
#include <QCoreApplication>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <functional>

// The program's windows as a window test finds them on the screen, and a guard for a test that
// waits in an event loop of the program.
namespace top_windows {

// The window of type T that shows, if any.
template <class T>
T* visible_top() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* w = qobject_cast<T*>(top); w && w->isVisible()) return w;
    return nullptr;
}

// Runs fn on the modal window of type T once it shows, unless watch has gone by then.
template <class T>
void when_modal(QObject* watch, std::function<void(T*)> fn) {
    QTimer::singleShot(0, watch, [watch, fn] {
        auto* modal = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!modal) return when_modal<T>(watch, fn);
        fn(modal);
    });
}

// Ends every event loop with 1 once ms have passed, so that a loop that never ends fails the
// test instead of holding it; fired() tells that it did.
class LoopGuard {
public:
    explicit LoopGuard(int ms) {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            fired_ = true;
            QCoreApplication::exit(1);
        });
        timer_.start(ms);
    }
    bool fired() const { return fired_; }

private:
    QTimer timer_;
    bool fired_ = false;
};

}  // namespace top_windows
