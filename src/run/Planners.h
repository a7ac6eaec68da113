#pragma once
#include <cstdint>

#include "run/RunPart.h"

class Canvas;
struct MachineRun;

namespace mod {

class SiteChoice;
class ChipAccounting;
class Finders;

// The planners: one RunCycle state each. A planner asks the finders and the site choice for a
// source and a destination, writes the planned move and the availability flag of its kind,
// and answers the RunCycle value it set: 1 (a move is planned), 21 (nothing planned) or 27.
// They keep no state of their own.
class Planners : public RunPart {
public:
    Planners(MachineRun& m, SiteChoice& site_choice, ChipAccounting& chip_accounting, Finders& finders)
        : RunPart(m), site_choice_(site_choice), chip_accounting_(chip_accounting), finders_(finders) {}

    // Tape and tube input planners.
    int16_t plan_tape_to_site(Canvas& picture);         // 3
    int16_t plan_tube_to_site(Canvas& picture);         // 5
    int16_t plan_tape_to_labeler(Canvas& picture);      // 30
    int16_t plan_tube_to_marker(Canvas& picture);       // 32
    int16_t plan_tape_to_marker(Canvas& picture);       // 33
    int16_t plan_tape_to_output_tray(Canvas& picture);  // 34

    // Move planners.
    int16_t plan_tray_to_site(Canvas& picture);            // 4
    int16_t plan_marker_to_output_tray(Canvas& picture);   // 6
    int16_t plan_marker_to_pass_tube(Canvas& picture);     // 7
    int16_t plan_site_to_output_tray(Canvas& picture);     // 12
    int16_t plan_site_to_pass_tube(Canvas& picture);       // 14
    int16_t plan_site_to_marker(Canvas& picture);          // 10
    int16_t plan_site_to_serial(Canvas& picture);          // 11
    int16_t plan_fail_to_tray(Canvas& picture);            // 13
    int16_t plan_fail_to_tube(Canvas& picture);            // 15
    int16_t plan_serial_to_marker(Canvas& picture);        // 16
    int16_t plan_serial_to_pass_tube(Canvas& picture);     // 17
    int16_t plan_serial_fail_to_tube(Canvas& picture);     // 18
    int16_t plan_serial_to_output_tray(Canvas& picture);   // 19
    int16_t plan_serial_fail_to_tray(Canvas& picture);     // 20
    int16_t plan_serial_to_labeler(Canvas& picture);       // 22
    int16_t plan_site_to_labeler(Canvas& picture);         // 23
    int16_t plan_labeler_to_pass_tube(Canvas& picture);    // 24
    int16_t plan_labeler_to_output_tray(Canvas& picture);  // 25
    int16_t plan_idle_wait(Canvas& picture);               // 26
    int16_t plan_tray_to_labeler(Canvas& picture);         // 28
    int16_t plan_tube_to_labeler(Canvas& picture);         // 29
    int16_t plan_tray_to_marker(Canvas& picture);          // 31

private:
    // The planned move's four words, and RunCycle 1.
    int16_t plan_move(int16_t from_area, int16_t from_pos, int16_t goto_area, int16_t goto_pos);
    int16_t plan_nothing();
    // Planners' shared halves: the destination search of their kind for a fixed source.
    int16_t plan_to_output_tray(int16_t from_area, int16_t from_pos);
    int16_t plan_to_pass_tube(Canvas& picture, int16_t from_area, int16_t from_pos);
    int16_t plan_to_fail_tube(Canvas& picture, int16_t from_area, int16_t from_pos, int16_t fail_code);
    // The accounting, then whether an input planner may take a new chip.
    bool may_take_new_chip(bool from_tape);

    // The siblings this part uses.
    SiteChoice& site_choice_;
    ChipAccounting& chip_accounting_;
    Finders& finders_;
};

}  // namespace mod
