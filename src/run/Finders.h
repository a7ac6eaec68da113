#pragma once
#include <cstdint>

#include "run/RunPart.h"

class Canvas;
struct MachineRun;

namespace mod {

class SiteChoice;

// The source and destination finders: which tray or tube to ask for the next chip or place.
// The search inside a tray or tube is the area's own, which also moves its cursors.
class Finders : public RunPart {
public:
    Finders(MachineRun& m, SiteChoice& site_choice) : RunPart(m), site_choice_(site_choice) {}

    // Each writes an area and a place and answers the place; a place of 0 means nothing found.
    int16_t find_input_tray_chip(int16_t& area, int16_t& place);
    int16_t find_output_tray_place(int16_t& area, int16_t& place);
    int16_t find_fail_tray_place(int16_t& area, int16_t& place);
    int16_t find_input_tube_chip(Canvas& picture, int16_t& area, int16_t& place);
    int16_t find_pass_tube_place(Canvas& picture, int16_t& area, int16_t& place);
    int16_t find_fail_tube_place(Canvas& picture, int16_t& area, int16_t& place, int16_t fail_code);
    // True when an enabled fail tube has room for this code but its one-second lane spacing
    // has not passed yet: the search must be repeated later, the tubes are not full.
    vbool fail_tube_place_pending() const;
    int16_t next_area_to_finish() const;

private:
    // The siblings this part uses.
    SiteChoice& site_choice_;
};

}  // namespace mod
