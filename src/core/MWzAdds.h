#pragma once
#include <cstdint>
#include <string>

#include "core/Types.h"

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

    vbool write_remote_status();
    void check_trays();

private:
    Machine& m;
};

}  // namespace mod
