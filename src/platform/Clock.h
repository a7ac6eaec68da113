#pragma once
#include <chrono>
#include <cstdint>

// Calendar date and time of the machine's local clock.
struct DateTime {
    int year = 2000, month = 1, day = 1;  // month 1..12, day 1..31
    int hour = 0, minute = 0, second = 0;
    int weekday() const;  // 1 = Sunday .. 7 = Saturday
    bool same_date(const DateTime& o) const { return year == o.year && month == o.month && day == o.day; }

    // Seconds since 1 January 1970 00:00:00 of the same clock: differences of two times are
    // their distance in seconds, with no time-zone or daylight-saving shift between them.
    int64_t epoch_seconds() const;
    static DateTime from_epoch_seconds(int64_t seconds);
};

// The millisecond tick and the time of day behind every wait and time-out.
class Clock {
public:
    virtual ~Clock() = default;
    // Signed 32-bit milliseconds that wrap like the platform counter.
    virtual int32_t tick() const = 0;
    virtual DateTime now() const = 0;
    // Called by the pump when a wait finds nothing to do: a real clock sleeps ms, a virtual
    // clock moves on by ms.
    virtual void idle(int32_t /*ms*/) {}
    virtual bool is_virtual() const { return false; }

    // A wait that knows the tick at which it ends notes it here each time it looks. When the
    // pump finds nothing due, a real clock sleeps until the earliest tick noted since the pump
    // last looked (or until an event comes), and a virtual clock moves there (never past a due
    // timer) instead of by 1 ms; with nothing noted a virtual clock moves 1 ms, so a wait that
    // notes nothing is never jumped over on its own.
    virtual void wake_at(int32_t /*deadline*/) const {}
    // A wait on real hardware inputs (a sensor, the motion card, a serial reply) notes that it
    // must look again: a real clock wakes the loop for it after kInputPollMs. Simulated inputs
    // change only through the program's own steps and their noted times, so a virtual clock
    // notes nothing.
    virtual void poll_inputs() const {}
    static constexpr int32_t kInputPollMs = 10;
    // Ms from now to the earliest tick noted, -1 when nothing was noted. Clears the notes. A
    // virtual clock gives at least 1 (a tick already past: the next millisecond), a real
    // clock 0 for a tick already past.
    virtual int32_t take_wake() { return -1; }

    // Wrapping deadline: the tick ms milliseconds after start.
    static int32_t after(int32_t start, int32_t ms) {
        return static_cast<int32_t>(static_cast<uint32_t>(start) + static_cast<uint32_t>(ms));
    }
    // True once now has reached the deadline (valid while they lie less than 2^31 ms apart).
    static bool reached(int32_t deadline, int32_t now) { return elapsed(deadline, now) >= 0; }

    // Wrapping difference later - earlier.
    static int32_t elapsed(int32_t earlier, int32_t later) {
        return static_cast<int32_t>(static_cast<uint32_t>(later) - static_cast<uint32_t>(earlier));
    }
};

class RealClock final : public Clock {
public:
    int32_t tick() const override;
    DateTime now() const override;
    void idle(int32_t ms) override;
    void wake_at(int32_t deadline) const override {
        if (!wake_noted_ || elapsed(deadline, wake_) > 0) wake_ = deadline;
        wake_noted_ = true;
    }
    void poll_inputs() const override { wake_at(after(tick(), kInputPollMs)); }
    int32_t take_wake() override {
        if (!wake_noted_) return -1;
        wake_noted_ = false;
        const int32_t in = elapsed(tick(), wake_);
        return in < 0 ? 0 : in;
    }

private:
    mutable int32_t wake_ = 0;
    mutable bool wake_noted_ = false;
};

// Time that moves only when told to: tests and benchmarks give the same result every run.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(DateTime start = {2026, 1, 5, 8, 0, 0}, int32_t start_tick = 1000)
        : start_(start), tick_(start_tick), start_tick_(start_tick) {}
    int32_t tick() const override { return tick_; }
    DateTime now() const override;
    void idle(int32_t ms) override { advance(ms); }
    bool is_virtual() const override { return true; }
    // Off, every idle pass moves 1 ms: a test that acts between passes (opens a door in the
    // middle of a move) sees every millisecond. Whole simulated lots switch it on.
    bool jump_to_deadlines = false;
    void wake_at(int32_t deadline) const override {
        if (!jump_to_deadlines) return;
        if (!wake_noted_ || elapsed(deadline, wake_) > 0) wake_ = deadline;
        wake_noted_ = true;
    }
    int32_t take_wake() override {
        if (!wake_noted_) return -1;
        wake_noted_ = false;
        const int32_t in = elapsed(tick_, wake_);
        return in < 1 ? 1 : in;
    }

    void advance(int32_t ms) {
        tick_ = static_cast<int32_t>(static_cast<uint32_t>(tick_) + static_cast<uint32_t>(ms));
        elapsed_ms_ += ms;
    }
    void set_tick(int32_t t) { tick_ = t; }
    void set_date(DateTime d) {
        start_ = d;
        elapsed_ms_ = 0;
    }

private:
    DateTime start_;
    int32_t tick_;
    int32_t start_tick_;
    int64_t elapsed_ms_ = 0;
    mutable int32_t wake_ = 0;
    mutable bool wake_noted_ = false;
};
