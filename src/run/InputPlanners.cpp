/*
 * Plans the move of a new chip from an input tube or the tape pocket to a site, a shuttle cup, the
 * label station or an output tray. Each planner first asks may_take_new_chip, then looks for both
 * ends of the move, writes them to the from and goto fields of RunState and sets the run cycle to
 * Move. If either end is missing it sets NothingPlanned, and the found flags tell later choices
 * what was lacking. The from and goto fields can be partly overwritten by a failed plan, so they
 * describe a move only in state Move.
 */
#include "areas/AreaTypes.h"
#include "areas/CArray.h"
#include "run/MachineRun.h"
#include "run/Mrunning.h"

namespace mod {

namespace {
constexpr int16_t kTapePocket = TAPE_1;
constexpr int16_t kShuttleCups = MARKER_1;
constexpr int16_t kLabelStation = MARKER_2;

int16_t planned(RunState& r) { return r.set_run_cycle(RunCycleState::Move); }
int16_t nothing(RunState& r) { return r.set_run_cycle(RunCycleState::NothingPlanned); }
}  // namespace

// The count comes first, even when the answer will be no, so that the two flags are read after it.
// A busy tape feeder blocks tape plans only; tube plans go on.
bool Planners::may_take_new_chip(bool from_tape) {
    chip_accounting_.count_chips_in_process();
    const RunState& r = m.run;
    if (r.quantity_reached == 1 || r.input_exhausted) return false;
    // The feeder is still advancing the tape.
    return !(from_tape && r.tape_feed_state != number(TapeFeedState::Idle));
}

namespace {
int16_t pocket_status(MachineRun& m) { return m.tape_area ? m.tape_area->Getstatus(1) : int16_t{0}; }
// Answers 0 both for no empty cup and for no shuttle area, so the planners need only test for a
// place above 0.
int16_t empty_cup(MachineRun& m) {
    return m.shuttle_cups_area ? m.shuttle_cups_area->get_a_empty_device(VB_FALSE) : int16_t{0};
}
}  // namespace

int16_t Planners::plan_tube_to_site(Canvas& picture) {
    RunState& r = m.run;
    if (!may_take_new_chip(false)) return nothing(r);
    site_choice_.choose_site_to_load(r.goto_area, r.goto_pos);
    // Searched even when no site was free, so that one pass can clear both flags.
    finders_.find_input_tube_chip(picture, r.from_area, r.from_pos);
    if (r.from_pos > 0 && r.goto_area > 0 && r.goto_pos > 0) {
        r.input_tube_chip_found = VB_TRUE;
        r.site_free_found = VB_TRUE;
        return planned(r);
    }
    // Only the flag of the missing end is cleared; the other keeps its earlier value. A chip at
    // place 4 with no free site clears site_free_found and leaves input_tube_chip_found alone.
    if (r.from_pos <= 0) r.input_tube_chip_found = VB_FALSE;
    if (r.goto_area <= 0) r.site_free_found = VB_FALSE;
    return nothing(r);
}

int16_t Planners::plan_tube_to_marker(Canvas& picture) {
    RunState& r = m.run;
    if (!may_take_new_chip(false)) return nothing(r);
    r.goto_pos = empty_cup(m);
    finders_.find_input_tube_chip(picture, r.from_area, r.from_pos);
    if (r.from_pos > 0 && r.goto_pos > 0) {
        r.goto_area = kShuttleCups;
        r.input_tube_chip_found = VB_TRUE;
        r.site_free_found = VB_TRUE;
        return planned(r);
    }
    // A missing cup clears no flag here, unlike a missing site in plan_tube_to_site.
    if (r.from_pos <= 0) r.input_tube_chip_found = VB_FALSE;
    return nothing(r);
}

int16_t Planners::plan_tape_to_site(Canvas& /*picture*/) {
    RunState& r = m.run;
    if (!may_take_new_chip(true)) return nothing(r);
    site_choice_.choose_site_to_load(r.goto_area, r.goto_pos);
    // The pocket must hold a chip that is still NOT_TESTED. When only this fails no flag changes,
    // since a site was free.
    if (pocket_status(m) == NOT_TESTED && r.goto_area > 0) {
        r.site_free_found = VB_TRUE;
        r.from_area = kTapePocket;
        r.from_pos = 1;
        return planned(r);
    }
    if (r.goto_area <= 0) r.site_free_found = VB_FALSE;
    return nothing(r);
}

int16_t Planners::plan_tape_to_marker(Canvas& /*picture*/) {
    RunState& r = m.run;
    if (!may_take_new_chip(true)) return nothing(r);
    r.goto_pos = empty_cup(m);
    if (pocket_status(m) == NOT_TESTED && r.goto_pos > 0) {
        r.site_free_found = VB_TRUE;
        r.from_area = kTapePocket;
        r.from_pos = 1;
        r.goto_area = kShuttleCups;
        return planned(r);
    }
    return nothing(r);
}

int16_t Planners::plan_tape_to_output_tray(Canvas& /*picture*/) {
    RunState& r = m.run;
    if (!may_take_new_chip(true)) return nothing(r);
    finders_.find_output_tray_place(r.goto_area, r.goto_pos);
    // An idle feeder means a chip is ready: the pocket's status is not looked at.
    if (r.goto_pos > 0) {
        r.output_place_found = VB_TRUE;
        r.from_area = kTapePocket;
        r.from_pos = 1;
        return planned(r);
    }
    // This flag follows the search both ways, but is left alone when may_take_new_chip has already
    // refused.
    r.output_place_found = VB_FALSE;
    return nothing(r);
}

int16_t Planners::plan_tape_to_labeler(Canvas& /*picture*/) {
    RunState& r = m.run;
    if (!may_take_new_chip(true)) return nothing(r);
    // Place 1 of the label station must be EMPTY before a chip is sent there; no found flag is
    // touched on either outcome.
    if (m.label_area && m.label_area->Getstatus(1) == EMPTY && pocket_status(m) == NOT_TESTED) {
        r.from_area = kTapePocket;
        r.from_pos = 1;
        r.goto_area = kLabelStation;
        r.goto_pos = 1;
        return planned(r);
    }
    return nothing(r);
}

}  // namespace mod
