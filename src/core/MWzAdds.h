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

    std::string res_text(int16_t number);
    vbool is_pexo();
    int16_t labels_in_loop();
    int16_t message_box(const std::string& text, int16_t style, const std::string& title);

private:
    Machine& m;
};

}  // namespace mod
