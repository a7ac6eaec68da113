#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

struct MachineMotionIo;

// The I/O board service window without its window: checks what the technician typed into the
// port, byte, command and point boxes and talks to the board only with entries in range. An
// entry out of range is refused with a message saying what the box takes. Each action answers
// the text its result box shows, or nothing when the box stays as it is. A board command waits
// for the board's handshake; meanwhile (busy) every action is refused, so that nothing else
// reaches the board in the middle of it.
class QuiboService {
public:
    explicit QuiboService(MachineMotionIo& m) : m(m) {}

    enum class Entry { Empty, Bad, Ok };
    struct Field {
        Entry entry = Entry::Empty;
        long value = 0;
    };
    // A whole number in base (10 or 16, the latter with an optional 0x) from the text, within
    // lo..hi. Blanks around it are ignored; a box holding only blanks holds no entry yet.
    static Field read_entry(std::string_view text, int base, long lo, long hi);

    // The refusals' text numbers.  // res_text: 3207 3208 3209 3210 3211
    static constexpr int16_t kPortRefusal = 3207;
    static constexpr int16_t kByteRefusal = 3208;
    static constexpr int16_t kCommandRefusal = 3209;
    static constexpr int16_t kPointPortRefusal = 3210;
    static constexpr int16_t kBitRefusal = 3211;

    // IN: the byte read from the port, in hex.
    std::optional<std::string> in(std::string_view port);
    // OUT: writes the byte to the port; the byte box then shows "0".
    std::optional<std::string> out(std::string_view port, std::string_view byte);
    // A board command: its answer in hex.
    std::optional<std::string> xfer(std::string_view command);
    // A single point: the operation's answer in hex; nothing until both boxes hold something.
    std::optional<std::string> point(std::string_view port, std::string_view bit, int operation);

    // The buttons that talk to the board without an entry, each with the text its result box
    // shows: a tower lamp command (-1 when the board answered, else 0), main air ("ON" or
    // "OFF"), the gantry light ("0"), the port directions, their set-up (no text), the board's
    // status (after its message) and the board's presence (-1 or 0).
    std::optional<std::string> lamp(int16_t command);
    std::optional<std::string> air();
    std::optional<std::string> gantry_light(bool on);
    std::optional<std::string> port_directions();
    void set_up_ports();
    std::optional<std::string> status();
    std::optional<std::string> presence();

    // A board command runs.
    bool busy() const { return busy_; }

private:
    // Runs a command that waits for the board's handshake, refused while another does.
    std::optional<std::string> waits_for_board(const std::function<std::string()>& command);
    void refuse(int16_t what);
    // The number of a box holding one within lo..hi; an empty box is passed over without a word.
    std::optional<long> entered(std::string_view text, int base, long lo, long hi, int16_t refusal);

    MachineMotionIo& m;
    bool busy_ = false;
};
