#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "core/Types.h"

struct MachineMotionIo;

namespace mod {

// The digital I/O board: nine 8-bit ports on three 8255 chips at 0x500 and, on the fourth
// chip, the byte channel to the board's controller. Lines are active low.
class Mquibo {
public:
    explicit Mquibo(MachineMotionIo& m) : m(m) {}

    // Board replies; 255 means the board gave no answer.
    static constexpr uint8_t kNoAnswer = 255;

    // Tables indexed by port number 1..13 (element 0 unused).
    std::array<int16_t, 14> port_table{};    // I/O address; ports 1..12 only
    std::array<uint8_t, 14> input_flags{};   // non-zero: the port is an input
    std::array<uint8_t, 14> output_image{};  // complement of the byte last read: set = line low
    uint32_t io_handle = 0;                  // 0: the driver is not open
    std::array<int16_t, 2> card_base{};      // cards 0 and 1; only card 0 is set up

    // Fills the tables, opens the driver, sets the ports up from the direction switches,
    // switches the gantry light on and the blue lamp off. True when the driver opened.
    vbool init_quibo();
    // Switches every output of ports 1 to 9 off and closes the driver.
    void close_quibo();

    // op 0 on, 1 off, 2 read, 3 toggle; returns the line level after the call (0 low, 1 high).
    int16_t port_bit(int16_t port, int16_t bit, int16_t op);
    // Point number port * 10 + bit.
    int16_t io_bit(int16_t number, int16_t mode);

    // One byte from / to a board address; addresses off the board read 0 and write nothing.
    uint8_t in_port(int16_t address);
    void out_port(int16_t address, uint8_t value);

    // One board command over the channel; 255 when the board did not answer (or when another
    // command is still in its handshake), 0 at once without the board.
    uint8_t xfer_quibo(uint8_t command);

    // 1 red, 2 green, 3 yellow, 4 lamps off, 5 blue lamp on, 6 blue lamp off.
    vbool totem_pole_lamp(int16_t command);
    vbool air_ok();
    void beep();
    vbool quibo_present();
    vbool send_command_110();
    vbool send_command_111();
    // Asks the board for its whole state and shows it; 1 when the board answered.
    int16_t get_quibo_DeviceStatus();

    void gantry_light_on();
    void gantry_light_off();
    void vision_light_on();
    // The programmer interface switches it off (MProgrammer), the service panels too.
    void vision_light_off();

    void init_card(int16_t card);
    std::string port_directions_text(int16_t card);
    void setup_card_ports(int16_t card);
    void setup_chip(int16_t chip);

    // Waits until more than n milliseconds have passed, processing pending window messages.
    void wait_ms(int32_t n) { wait(n, false); }
    // As wait_ms, but it ends at the program's end request: the wait of a window's function,
    // whose loop must hear it. The shutdown's own steps need wait_ms whole.
    void wait_ms_or_end(int32_t n) { wait(n, true); }

private:
    void wait(int32_t n, bool ends_at_request);
    // The channel chip's port A of a card, or 0 for a card that is not set up.
    int16_t channel_base(int16_t card) const;
    uint8_t read_direction_switches(int16_t card, bool settle);

    MachineMotionIo& m;
    bool in_transfer_ = false;
};

}  // namespace mod
