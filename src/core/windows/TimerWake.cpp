#include "core/windows/TimerWake.h"

#include <utility>

namespace {
// While a handler of the window runs and pumps nothing itself (a prompt of its own is up), the
// window looks again this often, as it always did.
constexpr int kBusyRetryMs = 50;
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

void TimerWake::arm() {
    if (!active_) return;
    const int32_t in = pump_.next_due_in();
    if (in < 0)
        timer_.stop();
    else
        timer_.start(in);
}

void TimerWake::wake() {
    if (!active_) return;
    if (may_pump_ && !may_pump_()) {
        timer_.start(kBusyRetryMs);
        return;
    }
    // Nothing else moves a virtual clock while the window waits: the wake-up stands for the
    // wait until the timer is due.
    Clock& clock = pump_.clock();
    const int32_t in = pump_.next_due_in();
    if (clock.is_virtual() && in > 0) clock.idle(in);
    pump_.process_pending();
    if (after_) after_();
    arm();
}
