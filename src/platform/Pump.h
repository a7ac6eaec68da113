#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/Clock.h"

// A machine timer: an interval, an on/off switch and a handler, fired by the pump.
// A handler that must not re-enter switches its own timer off while it runs.
// A timer leaves its pump when it is destroyed.
class Pump;
class MachineTimer {
public:
    MachineTimer() = default;
    MachineTimer(const MachineTimer&) = delete;
    MachineTimer& operator=(const MachineTimer&) = delete;
    ~MachineTimer();

    int32_t interval = 100;
    std::function<void()> handler;

    bool enabled() const { return enabled_; }
    void set_enabled(bool on, int32_t now);
    // The tick at which it fires next, while it is enabled.
    int32_t due() const { return due_; }

private:
    friend class Pump;
    bool enabled_ = false;
    int32_t due_ = 0;
    Pump* pump_ = nullptr;
};

// Told by the pump each time the moment its next timer is due may have changed (a timer
// switched on or off, added or removed, or fired), so that a window waiting for that moment
// looks again.
class PumpWatcher {
public:
    virtual void timers_changed() = 0;

protected:
    ~PumpWatcher() = default;
};

// "Process pending window messages": fires due machine timers and, with windows, lets the
// GUI process its events. A call with nothing due waits: a real clock until the next noted
// deadline or due timer or until an event comes; a virtual clock moves time forward to it, so
// busy waits finish.
class Pump {
public:
    explicit Pump(Clock& clock) : clock_(clock) {}
    Pump(const Pump&) = delete;
    Pump& operator=(const Pump&) = delete;
    ~Pump();

    void add(MachineTimer& t);
    void remove(MachineTimer& t);
    void enable(MachineTimer& t, bool on) { t.set_enabled(on, clock_.tick()); }

    // Ms from now until the earliest enabled timer is due (0 when one is due now), or -1 when
    // no timer is enabled. A timer's interval counts from when it was switched on or last fired.
    int32_t next_due_in() const;
    void add_watcher(PumpWatcher& w);
    void remove_watcher(PumpWatcher& w);

    // Fires due timers and lets the GUI process its events; then, when no timer fired and no
    // step machine moved on since the last call, waits: the loop waits only when nothing can
    // move, and then until the next noted deadline or due timer (a virtual clock jumps there).
    void process_pending();
    // The same without the wait: what a loop does between two of its passes.
    void process_events();
    // A step machine moved on: the next process_pending does not wait.
    void moved_on() { moved_on_ = true; }
    // Installed by the application when windows exist.
    std::function<void()> gui_events;
    // With windows: waits at most ms for the next window event and processes what came.
    // Without, a real clock sleeps the whole ms.
    std::function<void(int32_t ms)> wait_for_events;
    // The longest a real clock sleeps when no wait noted its deadline and no timer is due
    // sooner: such a wait is still looked at, if late.
    static constexpr int32_t kUnnotedWaitMs = 100;

    Clock& clock() { return clock_; }

private:
    friend class MachineTimer;
    void tell_watchers();
    // Fires the due timers; true when one fired. next_due: ms until the next one is due.
    bool fire_due_timers(int32_t& next_due);

    Clock& clock_;
    std::vector<MachineTimer*> timers_;
    std::vector<PumpWatcher*> watchers_;
    int depth_ = 0;
    bool moved_on_ = false;
};

// Watches the state word of one step machine over one call: a call that leaves it changed
// moved the machine on, and the pump is told so.
template <class State>
class StepWatch {
public:
    StepWatch(Pump& pump, const State& state) : pump_(pump), state_(state), before_(state) {}
    ~StepWatch() {
        if (state_ != before_) pump_.moved_on();
    }
    StepWatch(const StepWatch&) = delete;
    StepWatch& operator=(const StepWatch&) = delete;

private:
    Pump& pump_;
    const State& state_;
    const State before_;
};
