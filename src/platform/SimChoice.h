#pragma once
#include <string_view>
#include <vector>

// A simulated device chosen on the command line: "sim" alone, or "sim:" and its faults
// separated by commas.
namespace sim_choice {

bool names_simulation(std::string_view choice);

// The faults after "sim:", in order. An empty one ("sim:", "a,,b", a comma at the end) stays
// in the list: every fault is named, and the device refuses one that is not.
std::vector<std::string_view> faults(std::string_view choice);

}  // namespace sim_choice
