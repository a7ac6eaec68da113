#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Pump.h"

struct MachineProgrammers;

// The logic of the poll window FProgrammer, a window that is never shown and exists to host the
// background poll of the programmers: each event of Timer1 reads the next programmer's report
// and shows one programmer's sockets on the run picture. The run loop calls the same handler
// when the shared countdown says the timer has been starved.
class ProgrammerPoll {
public:
    explicit ProgrammerPoll(MachineProgrammers& m);
    ProgrammerPoll(const ProgrammerPoll&) = delete;
    ProgrammerPoll& operator=(const ProgrammerPoll&) = delete;

    // Loaded when its timer is first used.
    void load();
    // Ends the timer's events.
    void unload();
    bool loaded() const { return loaded_; }

    // The timer event; also called directly by the run loop.
    void Timer1_Timer();

    // Interval in ms; 0 (or less) gives no events.
    void set_interval(int32_t ms);
    int32_t interval() const { return Timer1.interval; }
    // Switches the timer on or off.
    void set_enabled(bool on);
    bool enabled() const { return enabled_; }
    // The tick of the timer's next event; nothing while it gives none.
    std::optional<int32_t> next_poll() const {
        return Timer1.enabled() ? std::optional<int32_t>(Timer1.due()) : std::nullopt;
    }

    // The window's list: "Programmer  n" for programmers 1..P; disabled when there are none.
    std::vector<std::string> programmer_list;
    bool list_enabled = false;
    int selected_index = -1;

    static constexpr const char* kCaption = "Programmer Interface";

    // Passes of the run loop until it calls the poll itself (set to 2000 by every poll), and the
    // ms between the last two polls.
    int16_t poll_countdown = 0;
    int32_t poll_interval = 0;

private:
    void apply();

    MachineProgrammers& m;
    MachineTimer Timer1;
    bool loaded_ = false;
    bool enabled_ = false;
    int32_t last_tick_ = 0;
};
