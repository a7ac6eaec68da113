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
// and answers the RunCycle value it set: Move (a move is planned), NothingPlanned or, for the idle
// wait, Preposition. They keep no state of their own; the dispatcher's table names the state of
// each.
class Planners : public RunPart {
public:
    Planners(MachineRun& m, SiteChoice& site_choice, ChipAccounting& chip_accounting, Finders& finders)
        : RunPart(m), site_choice_(site_choice), chip_accounting_(chip_accounting), finders_(finders) {}

    // Tape and tube input planners.
    int16_t plan_tape_to_site(Canvas& picture);
    int16_t plan_tube_to_site(Canvas& picture);
    int16_t plan_tape_to_labeler(Canvas& picture);
    int16_t plan_tube_to_marker(Canvas& picture);
    int16_t plan_tape_to_marker(Canvas& picture);
    int16_t plan_tape_to_output_tray(Canvas& picture);

    // Move planners.
    int16_t plan_tray_to_site(Canvas& picture);
    int16_t plan_marker_to_output_tray(Canvas& picture);
    int16_t plan_marker_to_pass_tube(Canvas& picture);
    int16_t plan_site_to_output_tray(Canvas& picture);
    int16_t plan_site_to_pass_tube(Canvas& picture);
    int16_t plan_site_to_marker(Canvas& picture);
    int16_t plan_site_to_serial(Canvas& picture);
    int16_t plan_fail_to_tray(Canvas& picture);
    int16_t plan_fail_to_tube(Canvas& picture);
    int16_t plan_serial_to_marker(Canvas& picture);
    int16_t plan_serial_to_pass_tube(Canvas& picture);
    int16_t plan_serial_fail_to_tube(Canvas& picture);
    int16_t plan_serial_to_output_tray(Canvas& picture);
    int16_t plan_serial_fail_to_tray(Canvas& picture);
    int16_t plan_serial_to_labeler(Canvas& picture);
    int16_t plan_site_to_labeler(Canvas& picture);
    int16_t plan_labeler_to_pass_tube(Canvas& picture);
    int16_t plan_labeler_to_output_tray(Canvas& picture);
    int16_t plan_idle_wait(Canvas& picture);
    int16_t plan_tray_to_labeler(Canvas& picture);
    int16_t plan_tube_to_labeler(Canvas& picture);
    int16_t plan_tray_to_marker(Canvas& picture);

private:
    // The planned move's four words, and RunCycle Move.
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
