#pragma once
#include <array>
#include <cstdint>

namespace teach {

// The teach window's deck labels by the place each stands for: the index of its row in the
// window's place table, and the number the set-up keeps of the selected place. The programmer
// sites are the labels of kSiteLabels and GantryTeach::site_label.
enum PlaceLabel : int16_t {
    kTray1Label = 0,
    kTube1Label = 1,
    kPrecisorLabel = 2,
    kTray3Label = 6,
    kTube2Label = 7,
    kTray2Label = 9,
    kShuttleLabel = 14,
    kTapeLabel = 15,
    kLabelStationLabel = 16,
    kVisionLabel = 17,
    kTube3Label = 18,
    kTube4Label = 19,
    kTray4Label = 36,
    kParkLabel = 37,
};

// Deck labels of programmer sites 1..12 (element 0 unused).
constexpr std::array<int16_t, 13> kSiteLabels{0, 3, 4, 5, 8, 10, 11, 12, 13, 20, 21, 22, 23};
// Deck labels of tubes 1..4 (element 0 unused).
constexpr std::array<int16_t, 5> kTubeLabels{0, kTube1Label, kTube2Label, kTube3Label, kTube4Label};

}  // namespace teach
