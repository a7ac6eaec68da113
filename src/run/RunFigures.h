#pragma once
#include <cstdint>
#include <string>

// The figures of the run window: percentage done, start and estimated end time of the lot,
// chips per hour and the blink of the door warning. The estimates are smoothed from call to
// call, so one object lives as long as the program, not as long as the window.
class RunFigures {
public:
    struct Inputs {
        int32_t chips_done = 0;
        int32_t lot_start_done = 0;  // chips_done at the lot start
        int32_t total_to_do = 0;     // the job's TotalChipsToDo
        int64_t lot_start_time = 0;  // seconds since 1970; 0 while no lot has started
        int64_t now = 0;             // seconds since 1970
        int32_t operator_wait_seconds = 0;
        int16_t last_area = 16;  // 16 + programmer sites
        bool loop_running = false;
        bool door_contacts_on = true;
    };
    struct Shown {
        int32_t percent = 0;
        int32_t percent_gauge = 0;
        bool times_shown = false;  // start and end time are on display
        int64_t start_time = 0;    // seconds since 1970
        int64_t end_time = 0;
        int32_t rate_gauge = 0;     // chips per hour on the gauge
        int16_t shield_colour = 0;  // 16-colour palette: 0 black (invisible), 15 white
    };

    // Chips done in this lot, chips of this lot, net production seconds.
    static int32_t done_in_lot(const Inputs& in) { return in.chips_done - in.lot_start_done; }
    static int32_t chips_of_lot(const Inputs& in) { return in.total_to_do - in.lot_start_done; }
    // Calendar seconds (64-bit, no wrap), not ticks.
    static int64_t net_seconds(const Inputs& in) { return in.now - in.lot_start_time - in.operator_wait_seconds; }
    // Percentage of the job's chips done, whole, 100 once the total is reached.
    static int32_t percent_done(int32_t chips_done, int32_t total_to_do);

    // One refresh: moves the smoothed values on and answers what to show.
    Shown refresh(const Inputs& in);

    // Label2: start time, percentage and end time; times in the pattern of the operator texts.
    static std::string times_text(const Shown& s, const std::string& pattern, int language_offset);

    // The gauge of chips per hour ends here; a higher rate shows as full.
    static constexpr int32_t kRateGaugeMax = 3000;

    // Kept from call to call (seconds since 1970, chips per hour).
    double shown_end_time = 0;
    double new_end_time = 0;
    double rate_now = 0;
    double saved_rate = 0;
    double shown_rate = 0;
    bool shield_blink = false;

private:
    // Lot start plus the waits plus the lot's chips at the lot's rate so far.
    static double estimate(const Inputs& in);
};
