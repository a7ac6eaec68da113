/*
 * Counts the chips the machine holds and derives from that what the run may still do: whether the
 * quantity is reached, how many chips may be started and whether the input is exhausted.
 * count_chips_in_process gathers one Count, and the label roll check and the Tray / Tube Stop
 * calculation both work from it, so it must be filled before either runs. The results go into the
 * shared RunState. Counting is more than a read, since the label check can open a dialog and stop
 * the job. The count of failed chips stands apart and changes nothing.
 */
#include <algorithm>

#include "areas/AreaTypes.h"
#include "core/MarkerSystem.h"
#include "areas/CArray.h"
#include "areas/CTubes.h"
#include "areas/ProgrammerSite.h"
#include "core/Canvas.h"
#include "run/MachineRun.h"
#include "jobs/CStdJob.h"
#include "devices/Cgantry.h"
#include "programmers/CProgrammer.h"
#include "run/Mrunning.h"
#include "run/ProductionLoop.h"
#include "stations/CStandAlloneSystem.h"

namespace mod {

namespace {
// Whole tubes added while the tube is behind the labels; a tube of no capacity adds nothing.
int32_t round_up_in_tubes(int32_t ahead, int32_t behind, int32_t capacity) {
    // With 5 ahead, 32 behind and a capacity of 10, (27 + 9) / 10 gives 3 tubes and the answer is
    // 35, the first whole-tube step that reaches 32.
    if (capacity <= 0 || ahead >= behind) return ahead;
    const int32_t tubes = (behind - ahead + capacity - 1) / capacity;
    return ahead + tubes * capacity;
}
// Room left in the pass tube lane that the next pass chip goes to, and the tube's capacity.
struct PassTube {
    bool found = false;
    int32_t left = 0, capacity = 0;
};

PassTube pass_tube_room(MachineRun& m, Finders& finders) {
    NullCanvas no_picture;
    Canvas& picture = m.core.run_picture ? *m.core.run_picture : no_picture;
    PassTube out;
    int16_t area = 0, lane = 0;
    // If no place is found, left and capacity stay 0 and found stays false; each caller picks its
    // own substitute.
    if (finders.find_pass_tube_place(picture, area, lane) > 0 && areas::is_tube(area) &&
        m.tubes[static_cast<size_t>(area)]) {
        const CTubes& tube = *m.tubes[static_cast<size_t>(area)];
        out.found = true;
        out.capacity = tube.GetTubeCounterMax();
        out.left = out.capacity - tube.get_tube_counter(lane);
    }
    return out;
}

// Null for a tray number not in use as well as for a tray not created; the callers then count 0
// places or chips.
const CArray* tray_of(const MachineRun& m, int16_t k) {
    return areas::is_tray_in_use(k, m.settings.tray_count) ? m.trays[static_cast<size_t>(k)].get() : nullptr;
}

// Chips on their way that the machine holds: in the sockets (unless only marking), on the
// shuttle's cups, on the gantry's cup and at the label station.
int32_t chips_held(const MachineRun& m) {
    int32_t n = 0;
    if (!m.setup.just_marking) {
        for (int16_t area = PROGRAMMER_1; area <= areas::last_site(m.settings.last_area); ++area) {
            const ProgrammerSite* site = m.sites[static_cast<size_t>(area)].get();
            if (!site || !m.CProgrammer) continue;
            for (int16_t socket = 1; socket <= site->TotalDevice(); ++socket)
                if (statuses::in_process_in_socket(m.CProgrammer->Getstatus(areas::programmer_of(area), socket))) ++n;
        }
    }
    if (m.setup.cached_options.shuttle_on && m.shuttle_cups_area)
        for (int cup : {1, 2}) {
            const int16_t s = m.shuttle_cups_area->Getstatus(cup);
            if (statuses::in_process_on_shuttle(s)) ++n;
        }
    if (m.gantry) {
        const int16_t cup = m.gantry->cup_status(1);
        if (statuses::in_process_on_cup(cup)) ++n;
    }
    // Any status but EMPTY counts here, while sockets, shuttle cups and gantry cup each have their
    // own test of which statuses are in process.
    if (m.settings.InkMarkerInstalled && m.label_area && m.label_area->Getstatus(1) != EMPTY) ++n;
    return n;
}

// What one count found, for its two halves.
struct Count {
    int32_t in_process = 0, total = 0, labels_in_loop = 0, extra_labels = 0;
    bool unit_used = false, label_roll = false;
};

// A label roll too short for the chips still to come stops the job for a change of roll.
void check_label_roll(MachineRun& m, const RunPart& q, Finders& finders, const Count& c) {
    RunState& r = m.run;
    const int32_t n = c.in_process, L = c.labels_in_loop, P = c.extra_labels;
    // Each case below sets a pair, and the roll is too short when ahead is less than reach.
    // Without a stop, a total of 100, 97 chips done, 5 labels in the loop and 1 extra compare 100
    // with 5 + 97 - 1 = 101, so the change is asked for; at 96 done it is not.
    int32_t ahead = 0, reach = 0;
    if (!r.tray_tube_stop) {
        ahead = c.total;
        reach = L + m.lot.chips_done - P;
    } else if (c.unit_used && q.tape_input_used()) {
        ahead = r.tray_tube_stop_target;
        reach = n + m.lot.chips_done - P;
    } else if (q.mode_tape_to_trays()) {
        const CArray* t = tray_of(m, r.last_output_tray);
        // With 2 empty places, 1 chip in process, 4 labels in the loop and no extra ones this is
        // -1, below the reach of 1. Two extra labels raise it to 1, which is enough.
        ahead = (t ? t->EmptyDevices() : 0) + n - L + P;
        reach = 1;
    } else if (q.trays_used()) {
        const CArray* t = tray_of(m, r.last_input_tray);
        ahead = (t ? t->NoProgrammedDevices() : 0) + n - L + P;
        reach = 1;
    } else {
        const PassTube p = pass_tube_room(m, finders);
        // Rounding brings ahead to at least L - P, so the check strikes only when it lands exactly
        // there. With no tube found, 1000 keeps the dialog away as long as L - P is below 1000.
        ahead = p.found ? round_up_in_tubes(p.left - n, L - P, p.capacity) : 1000;
        reach = L - P + 1;
    }
    if (ahead < reach && !m.CStdJob->AutoLoadJob() && P < L) {
        // With no dialog installed the lack is only noted, and the job is still stopped below.
        if (m.show_label_change_dialog)
            m.show_label_change_dialog();
        else
            m.note_not_built("FChangeLabel.show_modal");
        m.Frunning.SSRibbon1_enabled = false;
        m.CStdJob->set_Storno(1);
    }
}

// The chips that may still be started while the Tray / Tube Stop is in force; the input is
// exhausted once none may.
int32_t chips_to_start_at_stop(MachineRun& m, const RunPart& q, Finders& finders, const Count& c) {
    RunState& r = m.run;
    const int32_t n = c.in_process, L = c.labels_in_loop, P = c.extra_labels;
    if (c.unit_used && q.tape_input_used()) {
        // Exhausted exactly when the answer below is 0 or less. With 2 labels in the loop, a
        // target of 50 and no extra ones the limit is 54: at 54 chips in process and done the
        // answer is 1, at 55 it is 0. This case and the next assign the flag on every call, so it
        // can return to false; the last two only ever set it.
        r.input_exhausted = vb(n + m.lot.chips_done > 2 * L + r.tray_tube_stop_target - P);
        return (2 * L + r.tray_tube_stop_target + 1 - P) - (n + m.lot.chips_done);
    }
    if (q.mode_tape_to_trays()) {
        const CArray* t = tray_of(m, r.last_output_tray);
        const int32_t empty = t ? t->EmptyDevices() : 0;
        r.input_exhausted = vb(empty - n <= 1);
        return empty + 1 - n;
    }
    if (q.trays_used()) {
        const CArray* t = tray_of(m, r.last_input_tray);
        const int32_t not_tested = t ? t->NoProgrammedDevices() : 0;
        // A missing tray also counts as 0 untested chips and so exhausts the input.
        if (not_tested == 0) r.input_exhausted = VB_TRUE;
        return not_tested + 1;
    }
    const PassTube p = pass_tube_room(m, finders);
    // With no tube found this is 0, and the rounding leaves it so because the capacity is 0 too;
    // the input then counts as exhausted.
    int32_t v = p.found ? p.left - n : 0;
    if (c.label_roll) v = round_up_in_tubes(v, L - P, p.capacity);
    if (v == 0) r.input_exhausted = VB_TRUE;
    return v;
}

}  // namespace

int32_t ChipAccounting::count_chips_in_process() {
    RunState& r = m.run;
    Count c;
    c.in_process = chips_held(m);
    c.total = m.CStdJob->TotalChipsToDo();
    // For a total of 100, 6 chips in process and 94 done reach the quantity, although those 6 are
    // not yet delivered.
    r.quantity_reached = c.total <= c.in_process + m.lot.chips_done ? 1 : 0;

    c.unit_used = m.tape_output_unit && m.tape_output_unit->UnitUsed;
    c.label_roll = marker_system_info(marker_code()).mr_label && m.setup.cached_options.marking_enabled;
    c.labels_in_loop = m.MWzAdds.labels_in_loop();
    c.extra_labels = m.lot.extra_labels;
    if (c.label_roll) check_label_roll(m, *this, finders_, c);

    const int32_t to_start =
        r.tray_tube_stop ? chips_to_start_at_stop(m, *this, finders_, c) : c.total - (c.in_process + m.lot.chips_done);
    r.chips_to_start = to_start;
    // True for the last chip to start, and also once the number is 0 or negative.
    r.few_chips_left = vb(to_start <= 1);
    return c.in_process;
}

// Only the exact status FAIL counts. Unlike chips_held, this looks into the sockets even when the
// run is only marking.
int32_t ChipAccounting::count_failed_chips_on_the_way() const {
    int32_t n = 0;
    if (m.CProgrammer)
        for (int16_t area = PROGRAMMER_1; area <= areas::last_site(m.settings.last_area); ++area) {
            const ProgrammerSite* site = m.sites[static_cast<size_t>(area)].get();
            if (!site) continue;
            for (int16_t socket = 1; socket <= site->TotalDevice(); ++socket)
                n += m.CProgrammer->Getstatus(areas::programmer_of(area), socket) == FAIL ? 1 : 0;
        }
    if (m.gantry && m.gantry->cup_status(1) == FAIL) ++n;
    return n;
}

}  // namespace mod
