#include "platform/Pump.h"

#include <algorithm>
#include <climits>

void MachineTimer::set_enabled(bool on, int32_t now) {
    if (on == enabled_) return;
    if (on) due_ = Clock::after(now, interval);
    enabled_ = on;
    if (pump_) pump_->tell_watchers();
}

MachineTimer::~MachineTimer() {
    if (pump_) pump_->remove(*this);
}

Pump::~Pump() {
    for (MachineTimer* t : timers_)
        if (t) t->pump_ = nullptr;
}

void Pump::add(MachineTimer& t) {
    if (t.pump_ && t.pump_ != this) t.pump_->remove(t);
    if (std::find(timers_.begin(), timers_.end(), &t) == timers_.end()) timers_.push_back(&t);
    t.pump_ = this;
    if (t.enabled_) tell_watchers();
}

void Pump::remove(MachineTimer& t) {
    auto it = std::find(timers_.begin(), timers_.end(), &t);
    if (it != timers_.end()) *it = nullptr;  // compacted when no handler is running
    if (t.pump_ == this) t.pump_ = nullptr;
    if (it != timers_.end() && t.enabled_) tell_watchers();
}

int32_t Pump::next_due_in() const {
    const int32_t now = clock_.tick();
    int32_t next = -1;
    for (const MachineTimer* t : timers_) {
        if (!t || !t->enabled_) continue;
        const int32_t left = std::max<int32_t>(0, Clock::elapsed(now, t->due_));
        if (next < 0 || left < next) next = left;
    }
    return next;
}

void Pump::add_watcher(PumpWatcher& w) {
    if (std::find(watchers_.begin(), watchers_.end(), &w) == watchers_.end()) watchers_.push_back(&w);
}

void Pump::remove_watcher(PumpWatcher& w) {
    watchers_.erase(std::remove(watchers_.begin(), watchers_.end(), &w), watchers_.end());
}

void Pump::tell_watchers() {
    if (watchers_.empty()) return;
    // A copy: a watcher may leave while it is told.
    const std::vector<PumpWatcher*> watchers = watchers_;
    for (PumpWatcher* w : watchers)
        if (std::find(watchers_.begin(), watchers_.end(), w) != watchers_.end()) w->timers_changed();
}

void Pump::process_pending() {
    // The nesting depth must come down even when a handler throws, or removed timers
    // would never be cleared from the list.
    struct Depth {
        Pump& p;
        explicit Depth(Pump& pump) : p(pump) { ++p.depth_; }
        ~Depth() {
            if (--p.depth_ == 0)
                p.timers_.erase(std::remove(p.timers_.begin(), p.timers_.end(), nullptr), p.timers_.end());
        }
    } depth(*this);
    if (gui_events) gui_events();

    int32_t now = clock_.tick();
    bool fired = false;
    int32_t next_due = INT32_MAX;
    // Index loop: a handler may add timers or nest another process_pending().
    for (size_t i = 0; i < timers_.size(); ++i) {
        MachineTimer* t = timers_[i];
        if (!t || !t->enabled_) continue;
        int32_t left = Clock::elapsed(now, t->due_);
        if (left <= 0) {
            t->due_ = static_cast<int32_t>(static_cast<uint32_t>(now) +
                                           static_cast<uint32_t>(std::max<int32_t>(1, t->interval)));
            fired = true;
            if (t->handler) t->handler();
            now = clock_.tick();
        } else {
            next_due = std::min(next_due, left);
        }
    }
    // Notes of a pass that fired a timer are stale: the handler may have changed what waits.
    const int32_t wake = clock_.take_wake();
    if (fired)
        tell_watchers();  // the timers that fired are due again from now
    else
        clock_.idle(wake > 0 ? std::min(wake, next_due) : 1);
}
