/*
 * Converts between calendar fields and a count of seconds, and supplies both clocks' time of day
 * from it. The real clock takes its date from the system's local time and its tick from a steady
 * counter, so setting the system time leaves running waits alone. The virtual clock adds its
 * elapsed time to a start date by way of epoch seconds.
 */
#include "platform/Clock.h"

#include <ctime>
#include <thread>

namespace {
DateTime from_time_t(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

// Civil calendar in 64-bit day counts, so that any date a damaged file can hold converts
// without overflow. Days are counted from 1 January 1970.
int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
    // Years run from March, which puts the leap day last: 1 March 1970 has doy 0 and gives day 59.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civil_from_days(int64_t z, DateTime& out) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Takes out the leap days before dividing; the last term keeps an era's final day, 146096, in
    // year 399 instead of 400.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp < 10 ? mp + 3 : mp - 9;
    out.year = static_cast<int>(yoe + era * 400 + (m <= 2));
    out.month = static_cast<int>(m);
    out.day = static_cast<int>(d);
}

// Day of month beyond the month's end runs on into the next month.
int64_t day_of(const DateTime& d) { return days_from_civil(d.year, d.month, 1) + d.day - 1; }

// Rounds down, not toward zero: second -1 falls on day -1 with rest 86399, 23:59:59.
int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
}  // namespace

int DateTime::weekday() const {
    // 1 January 1970 was a Thursday (5 when Sunday is 1).
    const int64_t w = (day_of(*this) + 4) % 7;
    // The remainder is negative for days before -4: day -5 gives -1, then 6, so 7.
    return static_cast<int>(w < 0 ? w + 7 : w) + 1;
}

int64_t DateTime::epoch_seconds() const { return day_of(*this) * 86400 + hour * 3600 + minute * 60 + second; }

DateTime DateTime::from_epoch_seconds(int64_t seconds) {
    const int64_t days = floor_div(seconds, 86400);
    const int64_t rest = seconds - days * 86400;
    DateTime out;
    civil_from_days(days, out);
    out.hour = static_cast<int>(rest / 3600);
    out.minute = static_cast<int>(rest % 3600 / 60);
    out.second = static_cast<int>(rest % 60);
    return out;
}

int32_t RealClock::tick() const {
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    // Keeps the low 32 bits, so ticks wrap about every 49.7 days; compare them through elapsed or
    // reached.
    return static_cast<int32_t>(static_cast<uint32_t>(ms));
}

DateTime RealClock::now() const { return from_time_t(std::time(nullptr)); }

void RealClock::idle(int32_t ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Part seconds are dropped: 1999 ms adds 1. set_tick leaves this date unchanged.
DateTime VirtualClock::now() const { return DateTime::from_epoch_seconds(start_.epoch_seconds() + elapsed_ms_ / 1000); }
