#include "windows/core/TimerWake.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace {
// Nothing but the pump moves a virtual clock (tests): while a window waits, its machine time
// passes at one ms per this many real ms, the pace it always had there.
constexpr int64_t kVirtualPace = 50;
}  // namespace

TimerWake::TimerWake(Pump& pump, std::function<bool()> may_pump, std::function<void()> after, QObject* parent)
    : QObject(parent), pump_(pump), may_pump_(std::move(may_pump)), after_(std::move(after)) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] { wake(); });
}

TimerWake::~TimerWake() { stop(); }

void TimerWake::start() {
    if (!active_) pump_.add_watcher(*this);
    active_ = true;
    arm();
}

void TimerWake::stop() {
    if (active_) pump_.remove_watcher(*this);
    active_ = false;
    timer_.stop();
}

void TimerWake::timers_changed() { arm(); }

void TimerWake::look_again() { arm(); }

void TimerWake::arm() {
    if (!active_) return;
    const int32_t in = pump_.next_due_in();
    if (in < 0) {
        timer_.stop();
        return;
    }
    const int64_t real_ms = pump_.clock().is_virtual() ? int64_t{in} * kVirtualPace : int64_t{in};
    timer_.start(static_cast<int>(std::min<int64_t>(real_ms, INT32_MAX)));
}

void TimerWake::wake() {
    if (!active_) return;
    // A handler of the window runs: its own waits pump the machine, and the window looks again
    // when a timer changes or the handler has ended.
    if (may_pump_ && !may_pump_()) return;
    // On a virtual clock the wake-up stands for the wait until the timer is due.
    Clock& clock = pump_.clock();
    const int32_t in = pump_.next_due_in();
    if (clock.is_virtual() && in > 0) clock.idle(in);
    pump_.process_pending();
    if (after_) after_();
    arm();
}
