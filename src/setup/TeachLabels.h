#pragma once
#include <array>
#include <cstdint>

namespace teach {

// Deck labels of the teach window (indexes of its place table) that its functions go to.
constexpr int16_t kParkLabel = 37, kVisionLabel = 17, kShuttleLabel = 14, kLabelStationLabel = 16;
// Deck labels of programmer sites 1..12 (element 0 unused).
constexpr std::array<int16_t, 13> kSiteLabels{0, 3, 4, 5, 8, 10, 11, 12, 13, 20, 21, 22, 23};

}  // namespace teach
