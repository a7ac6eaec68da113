/*
 * Drives the I/O board at two levels: single points on ports 1 to 9, and one-byte commands to the
 * board's controller over ports 10 to 12. init_quibo has to run first, because it fills the
 * address table and learns from the direction switches which ports are inputs. Point operations
 * read the port, change one bit and write it back, while commands go through the handshake in
 * xfer_quibo. The waits process window messages, so other code can run in the middle of a
 * sequence; in_transfer_ keeps a second command off the channel meanwhile.
 */
#include "motion_io/Mquibo.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "motion_io/MachineMotionIo.h"
#include "platform/PortIo.h"

namespace mod {

namespace {
constexpr int16_t kFirstPointPort = 1, kLastPointPort = 9;
constexpr uint8_t kChannelIdle = 0x8A;     // A out, B in, C upper in, C lower out
constexpr uint8_t kChannelReading = 0x9A;  // the same with port A in
// Only C0 differs between the two in the lower half of port C; the upper half is input, so the
// high bits drive nothing.
constexpr uint8_t kStrobeLow = 0xF0, kStrobeHigh = 0x01;
constexpr int32_t kHandshakeLimit = 5000;
// Direction switch bit of ports 1 to 8.
constexpr std::array<uint8_t, 9> kDirectionBit{0, 0x01, 0x02, 0x80, 0x40, 0x20, 0x10, 0x08, 0x04};

std::string hex(unsigned v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%X", v);
    return buf;
}
}  // namespace

vbool Mquibo::init_quibo() {
    card_base[0] = 0x500;
    // Each chip takes four addresses, three ports and a control register, and the last term skips
    // the register: port 3 is at 0x502, port 4 at 0x504, port 10 at 0x50C.
    for (int p = 1; p <= 12; ++p)
        port_table[static_cast<size_t>(p)] = static_cast<int16_t>(0x500 + (p - 1) + (p - 1) / 3);

    io_handle = m.port_io ? m.port_io->open() : 0;
    if (io_handle == 0) {
        const uint32_t reason = m.port_io ? m.port_io->last_error() : PortIo::kInitialiseError;
        if (reason == PortIo::kParameterError)
            m.MWzAdds.message_box(m.MWzAdds.res_text(933), MB_STYLE_OK, m.MWzAdds.res_text(1));
        else if (reason == PortIo::kInitialiseError)
            m.MWzAdds.message_box(m.MWzAdds.res_text(934), MB_STYLE_OK, "Quibo");
        else
            m.MWzAdds.message_box(m.MWzAdds.res_text(935), MB_STYLE_OK, m.MWzAdds.res_text(1));
    }
    // This reads the switches with settling pauses and its text is dropped; init_card then reads
    // them again and programs the chips. The lights come last because they need ports that are set
    // up.
    port_directions_text(0);
    wait_ms(1);
    init_card(0);
    wait_ms(1);
    gantry_light_on();
    totem_pole_lamp(BLUE_LAMP_OFF);
    wait_ms(1);
    return vb(io_handle != 0);
}

void Mquibo::close_quibo() {
    // port_bit leaves input ports unwritten, so the loop can run over all nine ports without
    // asking for their direction.
    for (int16_t bit = 0; bit <= 7; ++bit)
        for (int16_t port = kFirstPointPort; port <= kLastPointPort; ++port) port_bit(port, bit, 1);
    if (m.port_io) m.port_io->close(io_handle);
    io_handle = 0;
}

uint8_t Mquibo::in_port(int16_t address) {
    uint8_t v = 0;
    if (!m.port_io) return v;
    m.port_io->in(io_handle, static_cast<uint16_t>(address), v);
    // A step that waits on the board's inputs looks again after the input-poll period.
    m.clock.poll_inputs();
    return v;
}

void Mquibo::out_port(int16_t address, uint8_t value) {
    if (m.port_io) m.port_io->out(io_handle, static_cast<uint16_t>(address), value);
}

int16_t Mquibo::port_bit(int16_t port, int16_t bit, int16_t op) {
    if (m.core.hardware_simulation) return 0;
    // Ports 10 to 12 carry the board channel: no point operation may disturb it.
    if (port < kFirstPointPort || port > kLastPointPort || bit < 0 || bit > 7) return 1;
    const auto p = static_cast<size_t>(port);
    const auto mask = static_cast<uint8_t>(1u << bit);
    const int16_t address = port_table[p];

    // The image is taken afresh from the port, so a write keeps the other seven bits as they are
    // on the board now. A byte of 0xFE gives image 0x01: bit 0 is on, and a read returns 0.
    output_image[p] = static_cast<uint8_t>(~in_port(address));
    if (op == 2) return (output_image[p] & mask) ? 0 : 1;
    // An input port is not written, and the answer is 1 whatever its line reads.
    if (input_flags[p] != 0) return 1;

    // A set image bit means the point is on, so toggling turns into op 1, off; a clear one turns
    // into op 0.
    if (op == 3) op = (output_image[p] & mask) ? 1 : 0;
    if (op == 0)
        output_image[p] |= mask;
    else if (op == 1)
        output_image[p] &= static_cast<uint8_t>(~mask);

    out_port(address, static_cast<uint8_t>(~output_image[p]));
    // The result comes from reading the port back, not from the value just written.
    output_image[p] = static_cast<uint8_t>(~in_port(address));
    return (output_image[p] & mask) ? 0 : 1;
}

int16_t Mquibo::io_bit(int16_t number, int16_t mode) {
    return port_bit(static_cast<int16_t>(number / 10), static_cast<int16_t>(number % 10), mode);
}

uint8_t Mquibo::xfer_quibo(uint8_t command) {
    if (!m.core.io_board_present) return 0;
    // One channel, one handshake: a request from inside the waits of a running transfer
    // cannot wait for it, so it is refused.
    if (in_transfer_) return kNoAnswer;
    in_transfer_ = true;
    // The destructor clears the flag however the function is left; a flag left set would refuse
    // every later command.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{in_transfer_};

    const int16_t port_a = port_table[10], port_c = port_table[12];
    const auto control = static_cast<int16_t>(port_a + 3);
    bool timed_out = false;
    // Reads port C and waits 1 ms until the busy line (C4) reads level, for at most 5 s.
    auto wait_busy = [&](int level) {
        // The level is compared before the time, so a line that changes by the last look still
        // counts. After a timeout the remaining steps run all the same, which returns the channel
        // to idle; with three waits a silent board can take about 15 seconds.
        const int32_t start = m.get_tick();
        for (;;) {
            const int c4 = (in_port(port_c) >> 4) & 1;
            wait_ms(1);
            if (c4 == level) return;
            if (Clock::elapsed(start, m.get_tick()) >= kHandshakeLimit) {
                timed_out = true;
                return;
            }
        }
    };

    wait_busy(0);
    out_port(port_c, kStrobeLow);
    wait_ms(1);
    out_port(port_a, command);
    wait_ms(1);
    out_port(port_c, kStrobeHigh);
    wait_ms(4);
    wait_busy(1);
    // Port A turns to input only after the board has raised busy, and the reply is read once busy
    // has dropped again.
    out_port(control, kChannelReading);
    wait_ms(1);
    out_port(port_c, kStrobeLow);
    wait_ms(1);
    in_port(port_c);
    wait_busy(0);
    const uint8_t reply = in_port(port_a);
    wait_ms(1);
    // Port A must be an output again before the next command byte is written to it.
    out_port(control, kChannelIdle);
    wait_ms(1);
    out_port(port_c, kStrobeLow);
    return timed_out ? kNoAnswer : reply;
}

vbool Mquibo::totem_pole_lamp(int16_t command) {
    static constexpr std::array<uint8_t, 7> kBoardCommand{0, 106, 108, 107, 113, 109, 112};
    if (command < 1 || command > 6) return VB_TRUE;
    // Only commands 1 to 4 are remembered, and only without an alarm, so an alarm's lamp or the
    // blue lamp does not replace the stored state. Green ends the alarm further down, after this
    // test, so the green that ends one is not stored.
    if (command <= LAMPS_OFF && m.core.alarm_level == ALARM_NONE) m.core.lamp_state = command;
    const uint8_t reply = xfer_quibo(kBoardCommand[static_cast<size_t>(command)]);
    if (command == LAMP_GREEN) m.core.alarm_level = ALARM_NONE;
    return vb(reply != kNoAnswer);
}

vbool Mquibo::air_ok() {
    if (m.core.hardware_simulation) return VB_TRUE;
    const uint8_t reply = xfer_quibo(105);
    // A silent board's 255 has every bit set: that is no answer, not air.
    return vb(reply != kNoAnswer && (reply & 0x10));
}

void Mquibo::beep() {
    if (m.PackageTable[251] < 1) return;
    totem_pole_lamp(BLUE_LAMP_ON);
    wait_ms(10);
    totem_pole_lamp(BLUE_LAMP_OFF);
}

vbool Mquibo::quibo_present() { return vb(xfer_quibo(150) != kNoAnswer); }
vbool Mquibo::send_command_110() { return vb(xfer_quibo(110) != kNoAnswer); }
vbool Mquibo::send_command_111() { return vb(xfer_quibo(111) != kNoAnswer); }

int16_t Mquibo::get_quibo_DeviceStatus() {
    unsigned block = xfer_quibo(98);
    unsigned identity = 0, state = 0, machine = 0, relays = 0, version = 0;
    std::array<unsigned, 7> sw{};
    int16_t result = 0;
    // The remaining commands are sent only if the first was answered; otherwise each could run
    // into its own timeouts. The message then shows FF for the block mode and zeros for the rest.
    if (block != kNoAnswer) {
        const unsigned low = xfer_quibo(95);
        // Low byte first: replies 0x34 and 0x12 make 0x1234.
        identity = (low + 256u * xfer_quibo(96)) & 0xFFFF;
        state = xfer_quibo(97);
        for (int i = 1; i <= 6; ++i) sw[static_cast<size_t>(i)] = xfer_quibo(static_cast<uint8_t>(98 + i));
        machine = xfer_quibo(105);
        relays = xfer_quibo(114);
        version = xfer_quibo(93);
        result = 1;
    }
    auto bit = [&](int n) { return hex((state >> n) & 1); };
    std::string text = "block_mode=" + hex(block) + ",identity =" + hex(identity) + ",stata = " + hex(state) +
                       ",pc_at_5vdc =" + bit(1) + ",pc_at_p12vdc =" + bit(2) + ",pc_at_n12vdc = " + bit(3) +
                       ",block_12vdc = " + bit(4) + ",block_24vdc =" + bit(5) + "sw1 = " + hex(sw[1]);
    for (int i = 2; i <= 6; ++i) text += ",sw" + std::to_string(i) + " = " + hex(sw[static_cast<size_t>(i)]);
    text += ",stata =" + hex(machine) + ",air_ok =" + hex((machine >> 4) & 1) + ",relay_bits = " + hex(relays) +
            ",version_8751_code =" + hex(version) + ",get_quibo_DeviceStatus = " + hex(static_cast<unsigned>(result));
    m.MWzAdds.message_box(text, MB_STYLE_OK, "");
    return result;
}

void Mquibo::gantry_light_on() { port_bit(9, 0, 0); }
void Mquibo::gantry_light_off() { port_bit(9, 0, 1); }
void Mquibo::vision_light_on() { port_bit(9, 4, 0); }
void Mquibo::vision_light_off() { port_bit(9, 4, 1); }

// For card 0 this is 0x500 + 12 = 0x50C, the same address as port 10. Callers must stop at 0,
// since the addresses they write are counted from it.
int16_t Mquibo::channel_base(int16_t card) const {
    if (card < 0 || card > 1 || card_base[static_cast<size_t>(card)] == 0) return 0;
    return static_cast<int16_t>(card_base[static_cast<size_t>(card)] + 12);
}

uint8_t Mquibo::read_direction_switches(int16_t card, bool settle) {
    const int16_t a = channel_base(card);
    const auto b = static_cast<int16_t>(a + 1), c = static_cast<int16_t>(a + 2), control = static_cast<int16_t>(a + 3);
    out_port(control, kChannelIdle);
    if (settle) wait_ms(1);
    out_port(a, 0xF0);
    if (settle) wait_ms(1);
    out_port(c, 0x00);
    if (settle) wait_ms(1);
    const uint8_t switches = in_port(b);
    if (settle) wait_ms(1);
    // The flag keeps the switch's own mask, not 1: switches 0x81 give port 1 the value 0x01 and
    // port 3 the value 0x80. Port 9 has no switch and is always an output.
    for (size_t p = 1; p <= 8; ++p) input_flags[p] = switches & kDirectionBit[p];
    input_flags[9] = 0;
    return switches;
}

void Mquibo::init_card(int16_t card) {
    if (channel_base(card) == 0) return;
    // The flags must be fresh before setup_card_ports, which builds the chips' control bytes from
    // them.
    read_direction_switches(card, false);
    setup_card_ports(card);
}

std::string Mquibo::port_directions_text(int16_t card) {
    if (channel_base(card) == 0) return {};
    read_direction_switches(card, true);
    std::string text;
    for (size_t p = 1; p <= 9; ++p) {
        if (p > 1) text += ",";
        text += hex(input_flags[p]);
    }
    return text;
}

void Mquibo::setup_card_ports(int16_t card) {
    const int16_t a = channel_base(card);
    if (a == 0) return;
    for (int16_t chip = 0; chip <= 2; ++chip) setup_chip(chip);
    out_port(static_cast<int16_t>(a + 3), kChannelIdle);
    wait_ms(1);
    out_port(static_cast<int16_t>(a + 2), 0x00);
}

void Mquibo::setup_chip(int16_t chip) {
    if (chip < 0 || chip > 2) return;
    // Chip 0 holds ports 1 to 3, chip 1 ports 4 to 6 and chip 2 ports 7 to 9.
    const size_t first = static_cast<size_t>(chip) * 3 + 1;
    for (size_t p = first; p < first + 3; ++p) {
        output_image[p] = 0;
        if (input_flags[p] != 0) input_flags[p] = 1;
    }
    // 0x80 marks an 8255 mode byte with all ports as outputs, and each input adds its bits; the
    // third port needs two, one for each half of port C. With ports 1 and 3 as inputs the byte is
    // 0x80 + 0x10 + 0x09 = 0x99.
    uint8_t control = 0x80;
    if (input_flags[first]) control |= 0x10;
    if (input_flags[first + 1]) control |= 0x02;
    if (input_flags[first + 2]) control |= 0x09;
    out_port(static_cast<int16_t>(port_table[first] + 3), control);
    // Setting the mode clears the 8255's output latches, and low means on, so all lines are driven
    // high at once to switch the outputs off.
    for (size_t p = first; p < first + 3; ++p) out_port(port_table[p], 0xFF);
}

// A negative n returns at once, while 0 still waits for the tick to advance. Handlers run by
// process_pending may call back into this class, so callers must not assume that its state stood
// still.
void Mquibo::wait(int32_t n, bool ends_at_request) {
    int32_t last = m.get_tick();
    if (n < 0) return;
    // Summed pass by pass in 64 bits: the difference of two ticks wraps after 2^31 ms, and a
    // wait near that long would then never see its end.
    int64_t waited = 0;
    do {
        if (ends_at_request && m.core.program_ending()) return;
        // Ends once more than n ms have passed.
        m.clock.wake_at(Clock::after(last, static_cast<int32_t>(std::min<int64_t>(n - waited + 1, INT32_MAX))));
        m.pump.process_pending();
        const int32_t now = m.get_tick();
        waited += Clock::elapsed(last, now);
        last = now;
    } while (waited <= n);
}

}  // namespace mod
