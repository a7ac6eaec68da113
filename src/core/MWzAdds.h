#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "core/Types.h"
#include "core/Variant.h"

class Machine;

namespace mod {

// Shared helpers: settings reads, operator texts and the system's message window.
class MWzAdds {
public:
    explicit MWzAdds(Machine& m) : m(m) {}

    std::string read_ini_value(const std::string& section, const std::string& key, const std::string& def,
                               int16_t size, const std::string& file);
    std::string read_setting(const std::string& key, const std::string& def, int16_t size);

    // The operator text of that number in the configured language; a missing text gives the
    // number followed by "=???".
    std::string res_text(int16_t number);
    // Shows the message window and returns the answer code; 0 when another window is open.
    int16_t message_box(const std::string& text, int16_t style, const std::string& title);

    // Labels printed ahead into the label loop (package record 341).
    int16_t labels_in_loop();
    // True when the programmers are driven through the file handshake: the make is exactly
    // "Pexo".
    vbool is_pexo();
    // Position (from 1) of the first character of the last occurrence of find in text,
    // overlapping occurrences included; 0 when find does not occur.
    int16_t last_match_end(std::string_view text, std::string_view find);
    // The text with every "." removed.
    std::string strip_dots(std::string_view text);
    // a when a < b, else b; a when the two cannot be compared.
    Variant min_of(const Variant& a, const Variant& b);
    // a when a > b, else b; a when the two cannot be compared.
    Variant max_of(const Variant& a, const Variant& b);

    vbool write_remote_status();
    void check_trays();

private:
    Machine& m;
};

}  // namespace mod
