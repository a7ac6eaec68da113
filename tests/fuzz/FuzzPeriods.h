#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "FuzzSupport.h"

// The period totals on their own terms, for the harnesses of the job's close: a job record and
// a period record are 1276 bytes, 28 of head and then 312 counters.
namespace fuzz {

constexpr size_t kStatRecord = 1276, kStatHead = 28;

// The record a period file holds: its first record, cut or padded with zero bytes.
inline std::string as_period(std::string_view file) {
    std::string r(file.substr(0, kStatRecord));
    r.resize(kStatRecord, '\0');
    return r;
}

// The period file's record with the job record's counters added, its head kept; nothing when a
// sum leaves 32 bits.
inline std::optional<std::string> period_with_job(std::string_view file, std::string_view job) {
    std::string period = as_period(file);
    for (size_t at = kStatHead; at < kStatRecord; at += 4) {
        const int64_t sum = int64_t{le32(period, at)} + le32(job, at);
        if (sum < INT32_MIN || sum > INT32_MAX) return std::nullopt;
        put_le32(period, at, static_cast<int32_t>(sum));
    }
    return period;
}

// The device code of a whole job record (bytes 8 to 15, up to a zero byte), as far as it names
// the period files: its first six characters.
inline std::string device_code(std::string_view record) {
    const std::string_view field = record.substr(8, 8);
    return std::string(field.substr(0, std::min(field.find('\0'), size_t{6})));
}

// A device code that names files in their directory: no separator, drive, "..", or control
// character (an empty one names files too).
inline bool plain_code(std::string_view s) {
    if (s == "." || s.find("..") != std::string_view::npos) return false;
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == ':') return false;
    return true;
}

// The endings of the period files (day of the year, week counted from the Mondays, month letter
// and year, year) of the rig's day, Sunday 13 December 2026, and of the Monday after it.
inline const std::array<std::string, 4> kRigDayPeriods{"347", "W50", "L26", "_26"};
inline const std::array<std::string, 4> kNextDayPeriods{"348", "W51", "L26", "_26"};

}  // namespace fuzz
