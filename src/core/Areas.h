#pragma once
#include <algorithm>
#include <cstdint>

// Area numbers: every place the gantry serves. 5, 6 and 10 name nothing.
enum AreaNumber : int16_t {
    TRAY_1 = 1,
    TRAY_2 = 2,
    TRAY_3 = 3,
    TRAY_4 = 4,
    PRECISOR = 7,
    VISION = 8,
    MARKER_1 = 9,   // the two cups of the marker shuttle
    TAPE_1 = 11,    // tape input pocket
    MARKER_2 = 12,  // label station on the deck
    TUBE_1 = 13,
    TUBE_2 = 14,
    TUBE_3 = 15,
    TUBE_4 = 16,
    PROGRAMMER_1 = 17,
    PROGRAMMER_24 = 40,
};

// What an area is. A programmer site is an area and the number of its programmer (1..24), which
// the programmers, the statistics and the operator's texts use; the settings' last area
// (TotalProgrammers + 16) is the area of the last site fitted.
namespace areas {

inline constexpr int kLastArea = PROGRAMMER_24;
inline constexpr int kProgrammers = PROGRAMMER_24 - PROGRAMMER_1 + 1;
// Trays. The deck has trays 1..4. The machine keeps its trays by number in a list with room for
// 1..kTrays: 5 and 6 are never made (their areas name nothing) yet are still told as trays. The
// trays in use are 1..the settings' tray count, never past that room.
inline constexpr int kTrays = 6;

constexpr bool is_tray(int area) { return area >= TRAY_1 && area <= TRAY_4; }
constexpr bool is_tray_slot(int tray) { return tray >= TRAY_1 && tray <= kTrays; }
constexpr int16_t trays_in_use(int tray_count) { return static_cast<int16_t>(std::clamp(tray_count, 0, kTrays)); }
constexpr bool is_tray_in_use(int tray, int tray_count) { return tray >= TRAY_1 && tray <= trays_in_use(tray_count); }
constexpr bool is_tube(int area) { return area >= TUBE_1 && area <= TUBE_4; }
// Tube 1..4 of a tube area, and back.
constexpr int16_t tube_number(int area) { return static_cast<int16_t>(area - TUBE_1 + 1); }
constexpr int16_t tube_area(int tube) { return static_cast<int16_t>(tube + TUBE_1 - 1); }

constexpr bool is_site(int area) { return area >= PROGRAMMER_1 && area <= PROGRAMMER_24; }
constexpr bool is_programmer(int programmer) { return programmer >= 1 && programmer <= kProgrammers; }
// The programmer number of a site's area, and the site's area of a programmer number; outside
// the sites these run on as numbers, as every caller has always counted.
constexpr int16_t programmer_of(int area) { return static_cast<int16_t>(area - PROGRAMMER_1 + 1); }
constexpr int16_t site_area(int programmer) { return static_cast<int16_t>(programmer + PROGRAMMER_1 - 1); }

// Programmers fitted for a last area, and the last site's area no table reaches past.
constexpr int16_t programmers_fitted(int last_area) { return programmer_of(last_area); }
constexpr int16_t last_site(int last_area) { return static_cast<int16_t>(std::min(last_area, kLastArea)); }

}  // namespace areas
