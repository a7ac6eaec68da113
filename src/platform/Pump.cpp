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

bool Pump::fire_due_timers(int32_t& next_due) {
    int32_t now = clock_.tick();
    bool fired = false;
    next_due = INT32_MAX;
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
    if (fired) tell_watchers();  // the timers that fired are due again from now
    return fired;
}

namespace {
// The nesting depth must come down even when a handler throws, or removed timers would never
// be cleared from the list.
struct Depth {
    int& depth;
    std::vector<MachineTimer*>& timers;
    Depth(int& d, std::vector<MachineTimer*>& t) : depth(d), timers(t) { ++depth; }
    ~Depth() {
        if (--depth == 0) timers.erase(std::remove(timers.begin(), timers.end(), nullptr), timers.end());
    }
    Depth(const Depth&) = delete;
    Depth& operator=(const Depth&) = delete;
};
}  // namespace

void Pump::process_events() {
    const Depth depth(depth_, timers_);
    if (gui_events) gui_events();
    int32_t next_due = 0;
    fire_due_timers(next_due);
}

void Pump::process_pending() {
    const Depth depth(depth_, timers_);
    if (gui_events) gui_events();
    int32_t next_due = 0;
    const bool fired = fire_due_timers(next_due);
    const bool moved = moved_on_;
    moved_on_ = false;
    // Notes of a pass that fired a timer are stale: the handler may have changed what waits.
    const int32_t wake = clock_.take_wake();
    if (fired || moved) return;
    if (clock_.is_virtual()) {
        clock_.idle(wake > 0 ? std::min(wake, next_due) : 1);
        return;
    }
    // Nothing can move before the earliest noted deadline or due timer, unless an event comes.
    const int32_t ms = std::min(wake >= 0 ? wake : kUnnotedWaitMs, next_due);
    if (ms <= 0) return;
    if (wait_for_events)
        wait_for_events(ms);
    else
        clock_.idle(ms);
}
