#pragma once
#include <QObject>
#include <QTimer>

#include <functional>

#include "platform/Pump.h"

// Drives the machine's timers while a window waits for the operator: one single-shot Qt timer
// armed for the moment the pump's next enabled timer is due, and none while no timer is
// enabled, so an idle program does not wake for nothing.
class TimerWake final : public QObject, private PumpWatcher {
public:
    // may_pump: false while a handler of the window runs (its own waits pump the machine);
    // after: what the window shows again once the machine's timers have run.
    TimerWake(Pump& pump, std::function<bool()> may_pump, std::function<void()> after, QObject* parent = nullptr);
    TimerWake(const TimerWake&) = delete;
    TimerWake& operator=(const TimerWake&) = delete;
    ~TimerWake() override;

    void start();
    void stop();
    // After a handler that kept the window from pumping has ended.
    void look_again();
    bool active() const { return active_; }

private:
    void timers_changed() override;
    void arm();
    void wake();

    Pump& pump_;
    std::function<bool()> may_pump_;
    std::function<void()> after_;
    QTimer timer_;
    bool active_ = false;
};
