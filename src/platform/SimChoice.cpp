/*
 * Recognises the choice of a simulated device and splits its fault list at the commas.
 */
#include "platform/SimChoice.h"

namespace sim_choice {

bool names_simulation(std::string_view choice) { return choice == "sim" || choice.substr(0, 4) == "sim:"; }

std::vector<std::string_view> faults(std::string_view choice) {
    std::vector<std::string_view> out;
    // "sim" alone has no faults, and substr(4) would throw on it.
    if (choice.size() <= 3) return out;
    std::string_view rest = choice.substr(4);
    for (;;) {
        const size_t comma = rest.find(',');
        out.push_back(rest.substr(0, comma));
        if (comma == std::string_view::npos) return out;
        rest = rest.substr(comma + 1);
    }
}

}  // namespace sim_choice
