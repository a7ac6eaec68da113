/*
 * Turns typed text into operations on the Quibo board and gives their results back as text. An
 * entry is trimmed, parsed and checked against its range before the board is touched; an empty
 * result means that nothing was done. Commands that wait run through waits_for_board, which holds
 * busy_ for their whole length. The waits process window messages, so another request can arrive
 * meanwhile, and busy_ is what turns it away.
 */
#include "motion_io/QuiboService.h"

#include <charconv>
#include <climits>
#include <functional>

#include "motion_io/MachineMotionIo.h"
#include "core/Running.h"

namespace {

std::string_view trim_white(std::string_view s) {
    constexpr std::string_view kWhite = " \t\n\v\f\r";
    const auto first = s.find_first_not_of(kWhite);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(kWhite) - first + 1);
}

// to_chars writes lower-case digits, which the loop raises: 255 gives FF.
std::string hex(long v) {
    char buf[24];
    const auto end = std::to_chars(buf, buf + sizeof buf, v, 16).ptr;
    std::string s(buf, end);
    for (char& c : s)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// A sign, for hex an optional 0x, then digits to the end; empty when anything else or too large.
std::optional<long> whole_number(std::string_view t, int base) {
    bool negative = false;
    if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    // A bare 0x keeps its prefix, so parsing stops at the x and the entry is refused instead of
    // counting as 0.
    if (base == 16 && t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) t.remove_prefix(2);
    if (t.empty() || t.front() == '+' || t.front() == '-') return std::nullopt;
    // The magnitude is parsed without its sign because that of LONG_MIN is one more than LONG_MAX;
    // that single value is returned directly, as it cannot be negated from a long.
    unsigned long long magnitude = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), magnitude, base);
    if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
    constexpr auto kMax = static_cast<unsigned long long>(LONG_MAX);
    if (negative) {
        if (magnitude > kMax + 1) return std::nullopt;
        return magnitude == kMax + 1 ? LONG_MIN : -static_cast<long>(magnitude);
    }
    if (magnitude > kMax) return std::nullopt;
    return static_cast<long>(magnitude);
}

}  // namespace

// Empty and Bad are kept apart so that callers can pass over a blank field in silence and still
// report a wrong one. A number outside lo to hi is Bad as well.
QuiboService::Field QuiboService::read_entry(std::string_view text, int base, long lo, long hi) {
    const std::string_view t = trim_white(text);
    if (t.empty()) return {Entry::Empty, 0};
    const auto v = whole_number(t, base);
    if (!v || *v < lo || *v > hi) return {Entry::Bad, 0};
    return {Entry::Ok, *v};
}

void QuiboService::refuse(int16_t what) { m.MWzAdds.message_box(m.MWzAdds.res_text(what), MB_STYLE_OK, "QUIBO"); }

// Shows the refusal for a bad entry only; an empty one also gives no value, but without a message.
std::optional<long> QuiboService::entered(std::string_view text, int base, long lo, long hi, int16_t refusal) {
    const Field f = read_entry(text, base, lo, hi);
    if (f.entry == Entry::Bad) refuse(refusal);
    if (f.entry != Entry::Ok) return std::nullopt;
    return f.value;
}

namespace {

std::string number(long v) { return std::to_string(v); }

}  // namespace

std::optional<std::string> QuiboService::in(std::string_view port) {
    if (busy_) return std::nullopt;
    const auto p = entered(port, 10, 1, 12, kPortRefusal);
    if (!p) return std::nullopt;
    // This is the raw byte, not the complement that port_bit works with: an active line shows as a
    // 0 bit.
    return hex(m.Mquibo.in_port(m.Mquibo.port_table[static_cast<size_t>(*p)]));
}

std::optional<std::string> QuiboService::out(std::string_view port, std::string_view byte) {
    if (busy_) return std::nullopt;
    const auto p = entered(port, 10, 1, 12, kPortRefusal);
    if (!p) return std::nullopt;
    // An empty or mistyped byte must not turn into 0, which would switch every output of the port on.
    // A longer number gives its low byte.
    const Field b = read_entry(byte, 16, 0, LONG_MAX);
    if (b.entry != Entry::Ok) {
        refuse(kByteRefusal);
        return std::nullopt;
    }
    // The byte goes out as typed, so 1FF writes 0xFF and switches the port's outputs off.
    // output_image is not touched here; port_bit reads the port anew before it changes a bit.
    m.Mquibo.out_port(m.Mquibo.port_table[static_cast<size_t>(*p)], static_cast<uint8_t>(b.value & 0xFF));
    return "0";
}

std::optional<std::string> QuiboService::xfer(std::string_view command) {
    // Checked here as well as in waits_for_board, so that a mistyped command brings up no message
    // while another one is running.
    if (busy_) return std::nullopt;
    const auto c = entered(command, 10, 0, 255, kCommandRefusal);
    if (!c) return std::nullopt;
    return waits_for_board([&] { return hex(m.Mquibo.xfer_quibo(static_cast<uint8_t>(*c))); });
}

std::optional<std::string> QuiboService::point(std::string_view port, std::string_view bit, int operation) {
    if (operation < 0 || busy_) return std::nullopt;
    const Field p = read_entry(port, 16, 1, 9);
    const Field b = read_entry(bit, 16, 0, 7);
    // Both fields are tested for empty before either is refused, so a wrong port stays without a
    // message until a bit is typed too.
    if (p.entry == Entry::Empty || b.entry == Entry::Empty) return std::nullopt;  // nothing typed yet
    if (p.entry == Entry::Bad) {
        refuse(kPointPortRefusal);
        return std::nullopt;
    }
    if (b.entry == Entry::Bad) {
        refuse(kBitRefusal);
        return std::nullopt;
    }
    return hex(m.Mquibo.port_bit(static_cast<int16_t>(p.value), static_cast<int16_t>(b.value),
                                 static_cast<int16_t>(operation)));
}

// Running holds busy_ until the command has returned. The callers without a check of their own
// rely on the test here.
std::optional<std::string> QuiboService::waits_for_board(const std::function<std::string()>& command) {
    if (busy_) return std::nullopt;
    const Running running(busy_);
    return command();
}

std::optional<std::string> QuiboService::lamp(int16_t command) {
    return waits_for_board([&] { return number(m.Mquibo.totem_pole_lamp(command)); });
}

std::optional<std::string> QuiboService::air() {
    // OFF also covers a board that gave no answer, because air_ok returns false for both.
    return waits_for_board([&] { return std::string(m.Mquibo.air_ok() ? "ON" : "OFF"); });
}

std::optional<std::string> QuiboService::gantry_light(bool on) {
    // A light is a plain point operation without a handshake, so busy_ is tested but not taken.
    if (busy_) return std::nullopt;
    if (on)
        m.Mquibo.gantry_light_on();
    else
        m.Mquibo.gantry_light_off();
    return "0";
}

std::optional<std::string> QuiboService::port_directions() {
    return waits_for_board([&] { return m.Mquibo.port_directions_text(0); });
}

void QuiboService::set_up_ports() {
    // The empty string only satisfies the command's type. Setting up also drives the output ports
    // high, so whatever was switched on goes off.
    waits_for_board([&] {
        m.Mquibo.init_card(0);
        return std::string();
    });
}

std::optional<std::string> QuiboService::status() {
    // The status message is shown inside the command, so busy_ stays taken until message_box
    // returns.
    return waits_for_board([&] { return number(m.Mquibo.get_quibo_DeviceStatus()); });
}

std::optional<std::string> QuiboService::presence() {
    return waits_for_board([&] { return number(m.Mquibo.quibo_present()); });
}
