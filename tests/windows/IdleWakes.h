#pragma once
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>

#include <functional>

#include "platform/Pump.h"

// What wakes the program while its windows wait for the operator: the timer events that reach
// the windows' Qt timers, and the passes of the pump that find a machine timer due. A wake-up
// that finds nothing due is one for nothing.
class IdleWakes final : public QObject {
public:
    explicit IdleWakes(Pump& pump) : pump_(pump), gui_events_(pump.gui_events) {
        QCoreApplication::instance()->installEventFilter(this);
        pump_.gui_events = [this] {
            if (pump_.next_due_in() == 0) ++due_passes;
            if (gui_events_) gui_events_();
        };
    }
    IdleWakes(const IdleWakes&) = delete;
    IdleWakes& operator=(const IdleWakes&) = delete;
    ~IdleWakes() override {
        QCoreApplication::instance()->removeEventFilter(this);
        pump_.gui_events = gui_events_;
    }

    int qt_timer_events = 0;
    int due_passes = 0;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Timer && qobject_cast<QTimer*>(watched)) ++qt_timer_events;
        return false;
    }

private:
    Pump& pump_;
    std::function<void()> gui_events_;
};
