#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/PortIo.h"

class Clock;

// A model of the I/O board for tests and demonstrations: four 8255 chips at 0x500 (mode 0
// only), the first three with nine digital ports whose input lines tests set per point, the
// fourth carrying the direction switches and the byte channel to the board's controller,
// which answers every board command. Lines are levels: true = high.
class SimulatedBoard final : public PortIo {
public:
    explicit SimulatedBoard(const Clock* clock = nullptr) : clock_(clock) {}

    // One port access, as the driver made it.
    struct Access {
        bool write = false;
        uint16_t address = 0;
        uint8_t value = 0;
        int32_t tick = 0;  // 0 without a clock
        bool operator==(const Access&) const = default;
    };
    std::vector<Access> log;
    // Every command the controller took, in order.
    std::vector<uint8_t> commands;
    // Keeps log and commands; for tests. The board the program runs on records nothing.
    bool recording = true;

    // Faults.
    void fail_open(uint32_t error) { open_error_ = error; }  // 0: opens
    // Holds the busy line: high = a silent board, low = a board that never takes a command;
    // nullopt lets the controller drive it.
    void hold_busy(std::optional<bool> level) { held_busy_ = level; }
    void set_main_air(bool present);

    // What the machine's wiring puts on the lines.
    void set_direction_switches(uint8_t byte) { switches_ = byte; }
    // An input point (port * 10 + bit) becomes active (line low) or inactive (high).
    void set_input(int point, bool active);
    // Another program changes an output latch behind the driver's back.
    void set_latch(int port, uint8_t value);

    // Looking at the board.
    bool line_high(int point) const;  // the level on the point's line
    uint8_t control_word(int chip) const { return chips_[static_cast<size_t>(chip)].control; }
    uint8_t latch(int port) const;  // ports 1 to 12
    bool busy_line() const;

    // The controller's own state.
    enum class Tower { Off, Red, Yellow, Green };
    Tower tower() const { return tower_; }
    bool blue_lamp() const { return blue_; }
    uint8_t relay_bits() const;

    // Answers of the controller (defaults for a healthy board).
    uint8_t version = 0x21;
    uint16_t identity = 0x1234;
    uint8_t supply = 0x3E;  // bits 1 to 5: every supply good
    uint8_t block_mode = 0x01;
    std::array<uint8_t, 6> switch_positions{};
    uint8_t machine_state = 0x10;  // bit 4: main air present

protected:
    bool claim(uint32_t& error) override;
    void release() override {}
    uint8_t read(uint16_t address) override;
    void write(uint16_t address, uint8_t value) override;

private:
    struct Chip {
        uint8_t control = 0x9B;  // all inputs after power-up
        std::array<uint8_t, 3> latch{};
    };
    static bool a_input(uint8_t c) { return c & 0x10; }
    static bool b_input(uint8_t c) { return c & 0x02; }
    static bool c_upper_input(uint8_t c) { return c & 0x08; }
    static bool c_lower_input(uint8_t c) { return c & 0x01; }

    uint8_t pins(int chip, int port) const;   // what the outside world drives (inputs)
    uint8_t level(int chip, int port) const;  // what the port's lines carry
    bool strobe() const;
    void controller_watch();
    uint8_t answer(uint8_t command);

    const Clock* clock_;
    uint32_t open_error_ = 0;
    std::array<Chip, 4> chips_{};
    std::array<uint8_t, 10> inputs_{0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};  // ports 1..9
    uint8_t switches_ = 0xC3;  // ports 1 to 4 inputs, as the machine is wired

    // Controller.
    enum class Step { Idle, Took, Replied };
    Step step_ = Step::Idle;
    bool last_strobe_ = true;
    uint8_t command_ = 0;
    std::optional<uint8_t> driving_;  // the reply on port A while the controller drives it
    std::optional<bool> held_busy_;
    Tower tower_ = Tower::Off;
    bool blue_ = false;
};
