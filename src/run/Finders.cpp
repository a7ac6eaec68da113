/*
 * Searches the trays and tubes for a chip to take or a free place to fill, and names the area that
 * should be finished next. Each tray finder passes its own rule to a shared rotation that starts
 * at a cursor kept in RunState; the tube finders do the same with a fixed-order scan that keeps no
 * cursor here. The rule decides by tray or tube function whether an area is asked at all, and the
 * area then does the inner search. A place above 0 is a hit, so callers must test the place before
 * they use the area.
 */
#include <algorithm>

#include "areas/AreaTypes.h"
#include "areas/CArray.h"
#include "areas/CTubes.h"
#include "areas/ProgrammerSite.h"
#include "run/MachineRun.h"
#include "jobs/CStdJob.h"
#include "programmers/CProgrammer.h"
#include "run/Mrunning.h"

// Which tray or tube to ask for the next chip or place. The search inside a tray or tube is
// the area's own, which also moves its cursors.
namespace mod {

namespace {

constexpr int16_t kTrayFunctionPass = 1;
// Every other function number counts as an output tube, which both the pass and the fail finder
// may ask.
constexpr int16_t kTubeFunctionInput = 0;

// Trays in rotation from the cursor: the cursor's tray first (so one tray is finished before
// the next is used), then downward, wrapping from 1 to the highest. A cursor outside
// 1..tray_count (0 before the first lot, or a tray switched off since) starts at the highest
// tray, so every tray is examined.
template <class Ask>
int16_t rotate_trays(MachineRun& m, int16_t& cursor, int16_t& area, int16_t& place, Ask ask) {
    const int16_t n = areas::trays_in_use(m.settings.tray_count);
    place = 0;
    if (n == 0) return 0;
    // The start is fixed before the loop, so moving the cursor on a hit cannot disturb the order.
    // With n = 3 and cursor 2 the trays are asked 2, 1, 3; with cursor 0 they are asked 3, 2, 1.
    const int16_t c = (cursor < 1 || cursor > n) ? n : cursor;
    for (int16_t k = 0; k < n; ++k) {
        const int16_t d = static_cast<int16_t>(c - k);
        area = d > 0 ? d : static_cast<int16_t>(n + d);
        place = ask(area);
        if (place > 0) {
            // Moved only on a hit: a search that finds nothing leaves the cursor, and so the next
            // starting tray, as it was.
            cursor = area;
            return place;
        }
    }
    place = 0;
    return 0;
}

// Null for a number that is no tray as well as for an empty slot, so each caller has to test the
// pointer.
CArray* tray(MachineRun& m, int16_t number) {
    return areas::is_tray(number) ? m.trays[static_cast<size_t>(number)].get() : nullptr;
}

bool tray3_is_pass(MachineRun& m) {
    const CArray* t3 = tray(m, TRAY_3);
    return t3 && t3->GetFunction() == kTrayFunctionPass;
}

}  // namespace

int16_t Finders::find_input_tray_chip(int16_t& area, int16_t& place) {
    const vbool flip = tray3_is_pass(m) ? VB_FALSE : VB_TRUE;
    return rotate_trays(m, m.run.last_input_tray, area, place, [&](int16_t number) -> int16_t {
        CArray* t = tray(m, number);
        if (!t || t->GetFunction() == TRAY_FAIL) return 0;
        return t->get_a_no_programmed_device(flip);
    });
}

int16_t Finders::find_output_tray_place(int16_t& area, int16_t& place) {
    // The condition groups as (tray 3 is pass and not disabled): a disabled tray 3 gives VB_TRUE
    // here, whereas the input search looks at its function alone.
    const vbool flip = tray3_is_pass(m) && !m.settings.DisableTray3 ? VB_FALSE : VB_TRUE;
    return rotate_trays(m, m.run.last_output_tray, area, place, [&](int16_t number) -> int16_t {
        CArray* t = tray(m, number);
        if (!t || t->GetFunction() == TRAY_FAIL) return 0;
        return t->get_a_empty_device(flip);
    });
}

int16_t Finders::find_fail_tray_place(int16_t& area, int16_t& place) {
    // The number is taken by reference because it is the caller's area: redirecting tray 4 to tray
    // 3 also changes the reported area and the stored cursor, so the place always belongs to the
    // tray named.
    return rotate_trays(m, m.run.last_fail_tray, area, place, [&](int16_t& number) -> int16_t {
        if (number == TRAY_4 && !m.settings.UseTray4) number = TRAY_3;
        CArray* t = tray(m, number);
        if (!t || t->GetFunction() != TRAY_FAIL) return 0;
        return t->get_a_empty_device(VB_FALSE);
    });
}

// Tubes are always asked in the order 13..16; area is left at the loop's end when none answers.
template <class Ask>
static int16_t search_tubes(MachineRun& m, int16_t& area, int16_t& place, Ask ask) {
    place = 0;
    // The caller's area is itself the loop counter, so after a miss it is one past TUBE_4 and must
    // not be used as an index.
    for (area = TUBE_1; area <= TUBE_4; ++area) {
        CTubes* tube = m.tubes[static_cast<size_t>(area)].get();
        if (!tube) continue;
        place = ask(*tube);
        if (place > 0) return place;
    }
    place = 0;
    return 0;
}

int16_t Finders::find_input_tube_chip(Canvas& picture, int16_t& area, int16_t& place) {
    return search_tubes(m, area, place, [&](CTubes& tube) -> int16_t {
        if (tube.GetTubeFunction() != kTubeFunctionInput) return 0;
        return tube.get_a_no_programmed_device(picture);
    });
}

int16_t Finders::find_pass_tube_place(Canvas& picture, int16_t& area, int16_t& place) {
    return search_tubes(m, area, place, [&](CTubes& tube) -> int16_t {
        if (!tube.Enabled() || tube.GetTubeFunction() == kTubeFunctionInput) return 0;
        return tube.get_a_empty_device_for_pass(picture);
    });
}

int16_t Finders::find_fail_tube_place(Canvas& picture, int16_t& area, int16_t& place, int16_t fail_code) {
    return search_tubes(m, area, place, [&](CTubes& tube) -> int16_t {
        if (!tube.Enabled() || tube.GetTubeFunction() == kTubeFunctionInput) return 0;
        return tube.get_a_empty_device_for_fail(picture, fail_code);
    });
}

// Applies the same enabled and function tests as find_fail_tube_place, so a wait is reported only
// for a tube which that search would really ask.
vbool Finders::fail_tube_place_pending() const {
    for (int16_t a = TUBE_1; a <= TUBE_4; ++a) {
        const CTubes* tube = m.tubes[static_cast<size_t>(a)].get();
        if (tube && tube->Enabled() && tube->GetTubeFunction() != kTubeFunctionInput && tube->fail_lane_spacing_wait())
            return VB_TRUE;
    }
    return VB_FALSE;
}

// Fixed precedence: label station, shuttle cups, serial site, then the programming site with the
// largest GetPTime. Answers 0 when none of them qualifies.
int16_t Finders::next_area_to_finish() const {
    if ((m.label_area && m.label_area->Getstatus(1) == PASS) ||
        m.run.label_station_cycle_state > number(LabelStationState::Idle))
        return MARKER_2;
    if (!m.CStdJob->UseTapeout() &&
        (site_choice_.marker_cup_with_pass() != 0 || m.run.shuttle_cycle_state > number(ShuttleState::Idle)))
        return MARKER_1;
    if (m.setup.cached_options.serial_site_valid) {
        const int16_t serial = serial_site_area();
        if (serial != 0 && m.CProgrammer && m.CProgrammer->Getstatus(areas::programmer_of(serial), 1) != EMPTY)
            return serial;
    }
    int16_t best_area = 0;
    int32_t best_time = 0;
    const int16_t last = areas::last_site(m.settings.last_area);
    for (int16_t a = PROGRAMMER_1; a <= last; ++a) {
        const auto& site = m.sites[static_cast<size_t>(a)];
        const int32_t t = site ? site->GetPTime() : 0;
        // Strictly greater, from a start of 0: a site with time 0 is never chosen, and of equal
        // times the lowest area wins. Times 5, 9, 9 on the first three sites choose the second.
        if (t > best_time) {
            best_time = t;
            best_area = a;
        }
    }
    return best_area;
}

}  // namespace mod
