#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/Areas.h"

// A socket's result code (the response and reported tables) as the programmers' host gives it.
// Codes 16 to 19 and 36 are contact faults; every code from 16 up is a fail.
enum SocketResponse : int16_t {
    RESPONSE_NONE = 0,
    RESPONSE_PASS = 1,
    RESPONSE_CONTINUITY = 16,
    RESPONSE_LAST_CONTACT = 19,
    RESPONSE_FAIL = 26,
    RESPONSE_CONTACT_36 = 36,
};

// The programmer interface's system-wide tables, shared by the programmer object and the
// file-handshake routines. They outlive the programmer object.
//
// Per-socket tables are sized for programmers 0..P+1 and sockets 0..5 and cleared whenever P is
// set; only programmers 1..P and sockets 1..4 carry anything. An index outside the tables is
// refused: reads give nothing, writes are not done.
struct ProgrammerState {
    static constexpr int kSockets = 4;
    static constexpr int kMaxProgrammers = areas::kProgrammers;

    ProgrammerState() { set_programmer_count(0); }

    // Re-creates every per-programmer table empty for P programmers (0..24; others are refused).
    bool set_programmer_count(int p);
    int16_t programmer_count() const { return count_; }
    bool in_tables(int programmer, int socket) const {
        return programmer >= 0 && programmer <= count_ + 1 && socket >= 0 && socket <= kSockets + 1;
    }
    bool is_programmer(int programmer) const { return programmer >= 1 && programmer <= count_; }

    std::optional<int16_t> status(int programmer, int socket) const { return get(status_, programmer, socket); }
    std::optional<int16_t> response(int programmer, int socket) const { return get(response_, programmer, socket); }
    std::optional<int16_t> reported(int programmer, int socket) const { return get(reported_, programmer, socket); }
    bool set_status(int programmer, int socket, int16_t v) { return put(status_, programmer, socket, v); }
    bool set_response(int programmer, int socket, int16_t v) { return put(response_, programmer, socket, v); }
    bool set_reported(int programmer, int socket, int16_t v) { return put(reported_, programmer, socket, v); }

    // Per programmer 0..P+1.
    std::vector<std::string> program_names;  // 16 characters, blank-padded once set
    std::vector<int32_t> simulated_time;     // seconds, 0 = not simulated
    std::vector<int16_t> simulation_passes;
    std::vector<std::string> command_files;  // remote.bat of each programmer, as a path text
    std::vector<std::string> report_files;   // remote.rpt
    // Whether the paths above were built for programmer simulation; nothing until they are.
    std::optional<bool> paths_simulated;

    // Simulator start tick of programmers 0..24.
    std::array<int32_t, 25> simulation_start{};
    int16_t pass_percentage = 0;
    std::string stx_file;

    // The programmer read last by the poll and when; no tick until the first read.
    int16_t poll_programmer = 0;
    std::optional<int32_t> last_poll_tick;
    // The programmer whose sockets the run picture shows next; 0 counts as 1.
    int16_t display_programmer = 0;
    // The programmer selected on the poll window (read by the set-up window).
    int16_t selected_programmer = 0;

    // The simulator's generator: never seeded, so every start gives the same results.
    std::mt19937 random;
    // A uniform number in [0, 1).
    double uniform() { return static_cast<double>(random()) / 4294967296.0; }

private:
    using Table = std::vector<int16_t>;
    size_t index(int programmer, int socket) const {
        return static_cast<size_t>(programmer) * (kSockets + 2) + static_cast<size_t>(socket);
    }
    std::optional<int16_t> get(const Table& t, int programmer, int socket) const {
        if (!in_tables(programmer, socket)) return std::nullopt;
        return t[index(programmer, socket)];
    }
    bool put(Table& t, int programmer, int socket, int16_t v) {
        if (!in_tables(programmer, socket)) return false;
        t[index(programmer, socket)] = v;
        return true;
    }

    int16_t count_ = 0;
    Table status_, response_, reported_;
};
