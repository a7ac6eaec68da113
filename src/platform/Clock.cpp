#include "platform/Clock.h"

#include <ctime>
#include <thread>

namespace {
DateTime from_time_t(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}
}  // namespace

int DateTime::weekday() const {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = 12;
    std::time_t t = timegm(&tm);
    std::tm out{};
    gmtime_r(&t, &out);
    return out.tm_wday + 1;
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
    std::tm tm{};
    tm.tm_year = start_.year - 1900;
    tm.tm_mon = start_.month - 1;
    tm.tm_mday = start_.day;
    tm.tm_hour = start_.hour;
    tm.tm_min = start_.minute;
    tm.tm_sec = start_.second;
    std::time_t t = timegm(&tm) + static_cast<std::time_t>(elapsed_ms_ / 1000);
    std::tm out{};
    gmtime_r(&t, &out);
    return {out.tm_year + 1900, out.tm_mon + 1, out.tm_mday, out.tm_hour, out.tm_min, out.tm_sec};
}
