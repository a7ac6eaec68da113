#include "run/RunFigures.h"

#include <algorithm>
#include <cmath>

#include "core/Areas.h"
#include "jobs/JobHelpers.h"
#include "platform/Clock.h"

namespace {
constexpr double kEndTimeCreepSeconds = 8.64;  // a ten-thousandth of a day
constexpr double kRateFallPerRefresh = 0.05;
}  // namespace

int32_t RunFigures::percent_done(int32_t chips_done, int32_t total_to_do) {
    if (total_to_do < 1 || chips_done >= total_to_do) return 100;
    return static_cast<int32_t>(int64_t{chips_done} * 100 / total_to_do);
}

double RunFigures::estimate(const Inputs& in) {
    const double lot_seconds =
        static_cast<double>(chips_of_lot(in)) * static_cast<double>(net_seconds(in)) / done_in_lot(in);
    return static_cast<double>(in.lot_start_time) + in.operator_wait_seconds + lot_seconds;
}

RunFigures::Shown RunFigures::refresh(const Inputs& in) {
    Shown s;
    s.percent = percent_done(in.chips_done, in.total_to_do);
    s.percent_gauge = std::min(s.percent, 100);
    const int32_t d = done_in_lot(in);

    // Too few chips for a rate while the first sockets are still being filled: no times yet,
    // but the estimate is kept up quietly so that it does not jump once it shows.
    if (d > areas::programmers_fitted(in.last_area) && in.lot_start_time != 0 && d != 0) {
        new_end_time = estimate(in);
        // A shown time from before this lot (none yet, or the last lot's) is no base to creep
        // from: it would trail the real estimate for hours.
        if (s.percent > 50 || new_end_time < shown_end_time || shown_end_time < static_cast<double>(in.lot_start_time))
            shown_end_time = new_end_time;
        else
            shown_end_time = std::min(shown_end_time + kEndTimeCreepSeconds, new_end_time);
        s.times_shown = true;
        s.start_time = in.lot_start_time;
        s.end_time = std::llround(shown_end_time);
    } else if (d != 0) {
        shown_end_time = estimate(in);
    }

    if (in.loop_running) {
        const int64_t n = net_seconds(in);
        if (n != 0) rate_now = static_cast<double>(d) * 3600.0 / static_cast<double>(n);
        saved_rate = rate_now;
    } else {
        rate_now = saved_rate;
    }
    if (rate_now >= shown_rate || s.percent > 50 || d > 20)
        shown_rate = rate_now;
    else
        shown_rate -= kRateFallPerRefresh;
    s.rate_gauge = static_cast<int32_t>(std::clamp(shown_rate, 0.0, static_cast<double>(kRateGaugeMax)));

    if (in.door_contacts_on) {
        s.shield_colour = 0;
    } else {
        s.shield_colour = shield_blink ? 15 : 0;
        shield_blink = !shield_blink;
    }
    return s;
}

std::string RunFigures::times_text(const Shown& s, const std::string& pattern, int language_offset) {
    std::string start, end;
    if (s.times_shown) {
        start = jobs::format_date(DateTime::from_epoch_seconds(s.start_time), pattern, language_offset);
        end = jobs::format_date(DateTime::from_epoch_seconds(s.end_time), pattern, language_offset);
    }
    return start + "  " + std::to_string(s.percent) + "%  " + end;
}
