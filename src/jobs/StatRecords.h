#pragma once
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

// The fixed binary records of the statistics files, kept as their exact bytes (little-endian
// integers, 8-byte texts) so what is read is what is written.

namespace stat_layout {
inline int32_t get_i32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}
inline void put_i32(uint8_t* p, int32_t v) {
    auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}
inline int32_t clamp_sum(int64_t a, int64_t b) {
    int64_t s = a + b;
    return static_cast<int32_t>(s > INT32_MAX ? INT32_MAX : s < INT32_MIN ? INT32_MIN : s);
}
// An 8-byte text field: the word, one zero byte, blanks; a longer word is cut at 8 bytes.
inline void put_text8(uint8_t* p, const std::string& s) {
    for (size_t i = 0; i < 8; ++i) p[i] = i < s.size() ? static_cast<uint8_t>(s[i]) : i == s.size() ? 0 : ' ';
}
// The word of a text field: the bytes up to the first zero byte.
inline std::string get_text8(const uint8_t* p) {
    std::string s;
    for (int i = 0; i < 8 && p[i] != 0; ++i) s += static_cast<char>(p[i]);
    return s;
}
}  // namespace stat_layout

// Result classes; the value is the group of the socket counter record, the job record's class
// is the value - 1 (COUNT has none there).
enum class ResultClass : int { Count = 0, Pass, Continuity, BlankCheck, Program, Verify, IdCheck, None };

// The class a programmer's result code counts into.
ResultClass result_class(int code);

// One record of the job status file and of every period totals file.
struct JobStatRecord {
    static constexpr size_t kSize = 1276;
    static constexpr int kSlots = 13;
    std::array<uint8_t, kSize> bytes{};

    static constexpr size_t counter_offset(int socket, ResultClass c, int slot) {
        return 28 + 4 * (static_cast<size_t>(slot) + 13 * (static_cast<size_t>(c) - 1) +
                         78 * (static_cast<size_t>(socket) - 1));
    }
    static bool valid(int socket, ResultClass c, int slot) {
        return socket >= 1 && socket <= 4 && c >= ResultClass::Pass && c <= ResultClass::IdCheck && slot >= 0 &&
               slot < kSlots;
    }

    std::string state() const { return stat_layout::get_text8(&bytes[0]); }
    void set_state(const std::string& s) { stat_layout::put_text8(&bytes[0], s); }
    std::string device_code() const { return stat_layout::get_text8(&bytes[8]); }
    void set_device_code(const std::string& s) { stat_layout::put_text8(&bytes[8], s); }
    int32_t reject_count() const { return stat_layout::get_i32(&bytes[16]); }
    void set_reject_count(int32_t v) { stat_layout::put_i32(&bytes[16], v); }
    int32_t start_time() const { return stat_layout::get_i32(&bytes[20]); }
    void set_start_time(int32_t v) { stat_layout::put_i32(&bytes[20], v); }
    int32_t change_time() const { return stat_layout::get_i32(&bytes[24]); }
    void set_change_time(int32_t v) { stat_layout::put_i32(&bytes[24], v); }

    // Counters outside the record read 0 and are not written.
    int32_t counter(int socket, ResultClass c, int slot) const {
        return valid(socket, c, slot) ? stat_layout::get_i32(&bytes[counter_offset(socket, c, slot)]) : 0;
    }
    void set_counter(int socket, ResultClass c, int slot, int32_t v) {
        if (valid(socket, c, slot)) stat_layout::put_i32(&bytes[counter_offset(socket, c, slot)], v);
    }
    // Counting stops at the top of the range instead of wrapping.
    void add(int socket, ResultClass c, int slot, int32_t v) {
        set_counter(socket, c, slot, stat_layout::clamp_sum(counter(socket, c, slot), v));
    }

    // The 312 counters in file order.
    static constexpr int kCounters = 312;
    int32_t counter_at(int i) const { return stat_layout::get_i32(&bytes[28 + 4 * static_cast<size_t>(i)]); }
    void set_counter_at(int i, int32_t v) { stat_layout::put_i32(&bytes[28 + 4 * static_cast<size_t>(i)], v); }

    // A new job record: "Stopped", the device code without surrounding blanks, everything else 0.
    static JobStatRecord fresh(const std::string& device_code);
};

// The one record of the socket counter file of a package.
struct SocketStatRecord {
    static constexpr size_t kSize = 1882;
    static constexpr int kSlots = 13;
    std::array<uint8_t, kSize> bytes{};

    static constexpr size_t block(int socket) { return 10 + 468 * (static_cast<size_t>(socket) - 1); }
    static constexpr size_t counter_offset(int socket, ResultClass c, int slot) {
        return block(socket) + 52 * static_cast<size_t>(c) + 4 * static_cast<size_t>(slot);
    }
    static constexpr size_t date_offset(int socket, int slot) {
        return block(socket) + 364 + 8 * static_cast<size_t>(slot);
    }
    static bool valid(int socket, int slot) { return socket >= 1 && socket <= 4 && slot >= 0 && slot < kSlots; }

    std::string state() const { return stat_layout::get_text8(&bytes[0]); }
    void set_state(const std::string& s) { stat_layout::put_text8(&bytes[0], s); }
    int16_t state_number() const { return static_cast<int16_t>(bytes[8] | bytes[9] << 8); }
    void set_state_number(int16_t v) {
        bytes[8] = static_cast<uint8_t>(static_cast<uint16_t>(v));
        bytes[9] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
    }

    int32_t counter(int socket, ResultClass c, int slot) const {
        return valid(socket, slot) && c <= ResultClass::IdCheck
                   ? stat_layout::get_i32(&bytes[counter_offset(socket, c, slot)])
                   : 0;
    }
    void set_counter(int socket, ResultClass c, int slot, int32_t v) {
        if (valid(socket, slot) && c <= ResultClass::IdCheck)
            stat_layout::put_i32(&bytes[counter_offset(socket, c, slot)], v);
    }
    void add(int socket, ResultClass c, int slot, int32_t v) {
        set_counter(socket, c, slot, stat_layout::clamp_sum(counter(socket, c, slot), v));
    }
    // Reset date: days since 30 December 1899 as an 8-byte floating-point number.
    double reset_date(int socket, int slot) const {
        if (!valid(socket, slot)) return 0;
        uint64_t u = 0;
        for (int i = 0; i < 8; ++i)
            u |= static_cast<uint64_t>(bytes[date_offset(socket, slot) + static_cast<size_t>(i)]) << (8 * i);
        double d;
        std::memcpy(&d, &u, sizeof d);
        return d;
    }
    void set_reset_date(int socket, int slot, double d) {
        if (!valid(socket, slot)) return;
        uint64_t u;
        std::memcpy(&u, &d, sizeof u);
        for (int i = 0; i < 8; ++i)
            bytes[date_offset(socket, slot) + static_cast<size_t>(i)] = static_cast<uint8_t>(u >> (8 * i));
    }
};
