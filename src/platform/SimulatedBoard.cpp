/*
 * Answers port reads and writes as four 8255 chips would, and plays the controller behind the
 * fourth. A read returns the level on a port's lines, which is the output latch or the outside
 * pins as the chip's control byte directs. A write changes a latch or the control byte, and on the
 * fourth chip controller_watch then compares the strobe, port C bit 0, with its last level. The
 * rising edge takes the command from port A and raises busy; the falling edge puts the answer
 * there and drops busy.
 */
#include "platform/SimulatedBoard.h"

#include "platform/Clock.h"

namespace {
constexpr int kChannelChip = 3;
constexpr int kPortA = 0, kPortB = 1, kPortC = 2;
}  // namespace

bool SimulatedBoard::claim(uint32_t& error) {
    if (open_error_ == 0) return true;
    error = open_error_;
    return false;
}

void SimulatedBoard::set_main_air(bool present) {
    machine_state = present ? static_cast<uint8_t>(machine_state | 0x10) : static_cast<uint8_t>(machine_state & ~0x10);
}

// Point 25 is port 2, bit 5. A port outside 1 to 9 or a bit above 7 is ignored.
void SimulatedBoard::set_input(int point, bool active) {
    const int port = point / 10, bit = point % 10;
    if (port < 1 || port > 9 || bit > 7) return;
    auto& in = inputs_[static_cast<size_t>(port)];
    in = active ? static_cast<uint8_t>(in & ~(1u << bit)) : static_cast<uint8_t>(in | (1u << bit));
}

// Port 7 is the first port of chip 2, counted from 0: 6 / 3 = 2 and 6 % 3 = 0. The controller
// looks at the strobe only in write, so a strobe changed here goes unnoticed until the next write
// to its chip.
void SimulatedBoard::set_latch(int port, uint8_t value) {
    if (port < 1 || port > 12) return;
    chips_[static_cast<size_t>((port - 1) / 3)].latch[static_cast<size_t>((port - 1) % 3)] = value;
}

uint8_t SimulatedBoard::latch(int port) const {
    if (port < 1 || port > 12) return 0;
    return chips_[static_cast<size_t>((port - 1) / 3)].latch[static_cast<size_t>((port - 1) % 3)];
}

bool SimulatedBoard::line_high(int point) const {
    const int port = point / 10, bit = point % 10;
    if (port < 1 || port > 12 || bit > 7) return true;
    return (level((port - 1) / 3, (port - 1) % 3) >> bit) & 1;
}

bool SimulatedBoard::busy_line() const {
    if (held_busy_) return *held_busy_;
    return step_ == Step::Took;
}

uint8_t SimulatedBoard::relay_bits() const {
    uint8_t r = 0;
    if (tower_ == Tower::Red) r |= 0x01;
    if (tower_ == Tower::Yellow) r |= 0x02;
    if (tower_ == Tower::Green) r |= 0x04;
    if (blue_) r |= 0x08;
    return r;
}

uint8_t SimulatedBoard::pins(int chip, int port) const {
    if (chip < kChannelChip) return inputs_[static_cast<size_t>(chip * 3 + port + 1)];
    switch (port) {
        case kPortA: return driving_ ? *driving_ : 0xFF;  // floats high unless the controller drives it
        case kPortB: return switches_;
        default: return static_cast<uint8_t>(0xEF | (busy_line() ? 0x10 : 0x00));  // unused lines pulled high
    }
}

uint8_t SimulatedBoard::level(int chip, int port) const {
    const Chip& c = chips_[static_cast<size_t>(chip)];
    const uint8_t out = c.latch[static_cast<size_t>(port)];
    const uint8_t in = pins(chip, port);
    switch (port) {
        case kPortA: return a_input(c.control) ? in : out;
        case kPortB: return b_input(c.control) ? in : out;
        default: {
            const uint8_t upper = c_upper_input(c.control) ? in : out;
            const uint8_t lower = c_lower_input(c.control) ? in : out;
            return static_cast<uint8_t>((upper & 0xF0) | (lower & 0x0F));
        }
    }
}

// While the lower half of port C is an input, as after power-up, the line is pulled high, which
// agrees with the initial last_strobe_.
bool SimulatedBoard::strobe() const { return level(kChannelChip, kPortC) & 0x01; }

uint8_t SimulatedBoard::read(uint16_t address) {
    const int offset = address - kBoardBase;
    const int chip = offset / 4, reg = offset % 4;
    // The control register of an 8255 cannot be read back.
    const uint8_t v = reg == 3 ? 0xFF : level(chip, reg);
    if (recording) log.push_back({false, address, v, clock_ ? clock_->tick() : 0});
    return v;
}

void SimulatedBoard::write(uint16_t address, uint8_t value) {
    if (recording) log.push_back({true, address, value, clock_ ? clock_->tick() : 0});
    const int offset = address - kBoardBase;
    const int chip = offset / 4, reg = offset % 4;
    Chip& c = chips_[static_cast<size_t>(chip)];
    if (reg < 3) {
        c.latch[static_cast<size_t>(reg)] = value;
    } else if (value & 0x80) {
        // A mode set clears every output latch.
        c.control = value;
        c.latch = {};
    } else {
        // Bit set/reset of one port C line.
        const int bit = (value >> 1) & 7;
        // On the fourth chip 0x01 sets bit 0, the strobe, and 0x00 clears it; 0x09 would set bit
        // 4.
        uint8_t& pc = c.latch[kPortC];
        pc = (value & 1) ? static_cast<uint8_t>(pc | (1u << bit)) : static_cast<uint8_t>(pc & ~(1u << bit));
    }
    if (chip == kChannelChip) controller_watch();
}

// The controller takes a command on the rising edge of the strobe and puts its reply on
// port A at the falling edge that follows, dropping the busy line to say it is there.
void SimulatedBoard::controller_watch() {
    const bool s = strobe();
    const bool rose = s && !last_strobe_, fell = !s && last_strobe_;
    // Kept up to date even while busy is held, so that releasing the line does not turn an old
    // strobe change into a new edge.
    last_strobe_ = s;
    if (held_busy_) return;  // a dead controller
    if (rose && step_ != Step::Took) {
        const Chip& c = chips_[kChannelChip];
        // With port A still set as an input the driver puts nothing on the lines, and the
        // controller takes 0xFF.
        command_ = a_input(c.control) ? 0xFF : c.latch[kPortA];
        driving_.reset();
        if (recording) commands.push_back(command_);
        step_ = Step::Took;
    } else if (fell && step_ == Step::Took) {
        driving_ = answer(command_);
        step_ = Step::Replied;
    }
}

// The identity goes out in two bytes: 0x1234 answers 95 with 0x34 and 96 with 0x12. The tower
// commands replace one another, while the blue lamp switches independently of them.
uint8_t SimulatedBoard::answer(uint8_t command) {
    switch (command) {
        case 93: return version;
        case 95: return static_cast<uint8_t>(identity & 0xFF);
        case 96: return static_cast<uint8_t>(identity >> 8);
        case 97: return supply;
        case 98: return block_mode;
        case 99:
        case 100:
        case 101:
        case 102:
        case 103:
        case 104: return switch_positions[static_cast<size_t>(command - 99)];
        case 105: return machine_state;
        case 106: tower_ = Tower::Red; return 0;
        case 107: tower_ = Tower::Yellow; return 0;
        case 108: tower_ = Tower::Green; return 0;
        case 109: blue_ = true; return 0;
        case 112: blue_ = false; return 0;
        case 113: tower_ = Tower::Off; return 0;
        case 114: return relay_bits();
        default: return 0;  // 110, 111, 150 and commands the controller does not know
    }
}
