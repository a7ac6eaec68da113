#pragma once
#include <array>
#include <cstdint>

// Colour numbers (standard 16-colour palette) of the device status codes 0..20. The table never
// changes while the program runs, so it is a constant.
inline constexpr std::array<int16_t, 21> StatusColors{8,  14, 10, 12, 13, 9, 14, 0, 0, 0, 8,
                                                      15, 13, 15, 10, 8,  0, 15, 0, 0, 0};

// The table is complete before anything is drawn: there is nothing left to fill at start-up.
inline void init_status_colors() {}

// Every place is coloured through this lookup: 255 (FAIL_255) takes the colour of FAIL (3),
// and any other code outside the table is drawn black like the codes the table leaves unset.
inline int16_t status_color(int code) {
    if (code == 255) code = 3;
    if (code < 0 || code >= static_cast<int>(StatusColors.size())) return 0;
    return StatusColors[static_cast<size_t>(code)];
}
