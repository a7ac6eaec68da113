#include "platform/Clock.h"

#include <ctime>
#include <thread>

namespace {
DateTime from_time_t(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

// Day of month beyond the month's end runs on into the next month.
std::chrono::sys_days day_of(const DateTime& d) {
    using namespace std::chrono;
    return sys_days{year{d.year} / month{static_cast<unsigned>(d.month)} / 1} + days{d.day - 1};
}
}  // namespace

int DateTime::weekday() const { return static_cast<int>(std::chrono::weekday{day_of(*this)}.c_encoding()) + 1; }

int64_t DateTime::epoch_seconds() const {
    return static_cast<int64_t>(day_of(*this).time_since_epoch().count()) * 86400 + hour * 3600 + minute * 60 + second;
}

DateTime DateTime::from_epoch_seconds(int64_t seconds) {
    using namespace std::chrono;
    const sys_seconds t{std::chrono::seconds{seconds}};
    const sys_days date = floor<days>(t);
    const year_month_day ymd{date};
    const hh_mm_ss time{t - date};
    return {static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
            static_cast<int>(static_cast<unsigned>(ymd.day())), static_cast<int>(time.hours().count()),
            static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count())};
}

int32_t RealClock::tick() const {
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    return static_cast<int32_t>(static_cast<uint32_t>(ms));
}

DateTime RealClock::now() const { return from_time_t(std::time(nullptr)); }

void RealClock::idle(int32_t ms) {
    // A real wait gives the processor back instead of spinning.
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms > 5 ? 1 : ms));
}

DateTime VirtualClock::now() const {
    return DateTime::from_epoch_seconds(start_.epoch_seconds() + elapsed_ms_ / 1000);
}
