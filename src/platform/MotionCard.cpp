/*
 * Builds the motion card that a choice text names and words the card's result codes. An empty
 * choice or "hardware" gives the card without a controller; a simulation choice gives a simulated
 * card, to which the listed faults are applied one after another. The first bad item ends the work
 * with a null pointer and a reason in error, and the partly configured card is destroyed with its
 * unique_ptr.
 */
#include "platform/MotionCard.h"

#include <charconv>
#include <cstdint>

#include "platform/SimChoice.h"
#include "platform/SimulatedCard.h"

std::string MotionCard::message_text(int16_t code) {
    switch (code) {
        case 0: return "DSP_OK: no error";
        case 1: return "DSP_NOT_FOUND: no controller answers at the I/O address";
        case 2: return "DSP_NOT_INITIALIZED: the controller has not been initialized";
        case 3: return "DSP_INVALID_AXIS: axis number out of range";
        case 4: return "DSP_ILLEGAL_CALL: the controller refused the call";
        case 5: return "DSP_TIMEOUT: the controller did not answer in time";
        case 6: return "DSP_OUT_OF_FRAMES: the frame buffer is full";
        case 7: return "DSP_ILLEGAL_PARAMETER: a parameter is out of range";
        case 8: return "DSP_AMP_FAULT: the amplifier reports a fault";
        case 9: return "DSP_ERROR_LIMIT: the following error exceeded its limit";
        case 10: return "DSP_NO_EXTERNAL_BUFFER: no external buffer present";
        case 11: return "DSP_FIRMWARE_VERSION: firmware and library versions differ";
        case 12: return "DSP_ILLEGAL_IO: the I/O port is not available";
        default: return "DSP_UNKNOWN_ERROR: code " + std::to_string(code);
    }
}

int16_t NoMotionCard::error_msg(int16_t code, std::string& buffer) {
    buffer = message_text(code);
    // Pads a short text with spaces and cuts a long one, so the buffer has kMessageSize characters
    // whatever the code.
    buffer.resize(kMessageSize, ' ');
    return 0;
}

namespace {
// The whole text must be the number: "3x", " 3", "+3" and an empty text fail, as does a value too
// large for int.
bool parse_int(std::string_view s, int& out) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}
}  // namespace

// On success error keeps whatever it held before, so the returned pointer tells whether the choice
// was accepted.
std::unique_ptr<MotionCard> MotionCard::make(const std::string& choice, const Clock& clock, std::string& error) {
    if (choice.empty() || choice == "hardware") return std::make_unique<NoMotionCard>();
    if (!sim_choice::names_simulation(choice)) {
        error = "unknown motion card \"" + choice + "\" (hardware or sim[:faults])";
        return nullptr;
    }
    auto card = std::make_unique<SimulatedCard>(clock);
    // The program runs for days on it: the test record would grow without end.
    card->recording = false;
    for (const std::string_view item : sim_choice::faults(choice)) {
        if (item.empty()) {
            error = "an empty motion card fault in \"" + choice + "\" (init=N, stall=AXIS, error-limit=AXIS)";
            return nullptr;
        }
        const size_t eq = item.find('=');
        const std::string_view key = item.substr(0, eq);
        int n = 0;
        // The missing '=' is tested first because npos + 1 wraps to 0 and would parse the whole
        // item as the value. The number is checked before the key, so a bare "stall" is told that
        // it needs a number.
        if (eq == std::string_view::npos || !parse_int(item.substr(eq + 1), n)) {
            error = "motion card fault \"" + std::string(item) + "\" needs a number";
            return nullptr;
        }
        // Handled ahead of the axis check, since its value is a result code that may be negative
        // or above the last axis. A later init replaces an earlier one.
        if (key == "init") {
            if (n < INT16_MIN || n > INT16_MAX) {
                error = "motion card fault \"" + std::string(item) + "\": a code from -32768 to 32767";
                return nullptr;
            }
            card->dsp_init_result = static_cast<int16_t>(n);
            continue;
        }
        // Checked before the narrowing, so that 65536 does not pass for axis 0.
        if (n < 0 || n >= kAxes) {
            error = "motion card fault \"" + std::string(item) + "\": axis 0 to 7";
            return nullptr;
        }
        if (key == "stall") {
            card->stall(static_cast<int16_t>(n), true);
        } else if (key == "error-limit") {
            card->error_limit_on_motion(static_cast<int16_t>(n));
        } else {
            error = "unknown motion card fault \"" + std::string(item) + "\" (init=N, stall=AXIS, error-limit=AXIS)";
            return nullptr;
        }
    }
    return card;
}
