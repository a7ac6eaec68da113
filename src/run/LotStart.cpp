/*
 * Starts a lot: start_run picks the routine for the mode in force, which builds a checklist, puts
 * it to the operator through ask_lot and then either continues the last lot or resets the areas
 * for a new one. A continued lot returns before any tray or tube is marked, so the recorded chips
 * stay. If the checklist was not shown, start_run returns early and the whole step is repeated on
 * a later pass. Otherwise it enters the load state, sets the tray cursors and the lot's counters,
 * and clears system_aborted last, because the steps before it still read that flag.
 */
#include <algorithm>
#include <string>

#include "areas/AreaTypes.h"
#include "areas/CArray.h"
#include "areas/CTrayLoader.h"
#include "areas/CTubes.h"
#include "areas/ProgrammerSite.h"
#include "run/MachineRun.h"
#include "jobs/CStdJob.h"
#include "devices/Cgantry.h"
#include "programmers/CProgrammer.h"
#include "run/Mrunning.h"
#include "run/ProductionLoop.h"

namespace mod {

namespace {
constexpr char kCR = '\r';
constexpr const char* kSixBlanks = "      ";
constexpr const char* kTitle = "Orvel  RUN";
constexpr int16_t kNewLot = 1;
constexpr int16_t kLastLot = 2;
constexpr int16_t kNotAsked = 0;  // the checklist could not be shown: nothing changed

// Sets the devices of every tray in use for the new lot and shows the trays.
template <class Mark>
void mark_trays(MachineRun& m, Canvas& picture, Mark mark) {
    for (int16_t k = TRAY_1; k <= areas::trays_in_use(m.settings.tray_count); ++k) {
        CArray* tray = m.trays[static_cast<size_t>(k)].get();
        if (!tray) continue;
        mark(*tray);
        tray->show_devices(picture);
    }
}

}  // namespace

// ---- Checklists -------------------------------------------------------------------------------

std::string LotStart::tray_lines_a() {
    std::string out;
    // With tray 3 disabled its line is left out. A tray without an object still gets a line, with
    // the texts 165 and 167.
    const int16_t last = m.settings.DisableTray3 ? 2 : 3;
    for (int16_t k = 1; k <= last; ++k) {
        CArray* tray = m.trays[static_cast<size_t>(k)].get();
        out += m.MWzAdds.res_text(static_cast<int16_t>(160 + k));  // res_text: 161 162 163
        out += m.MWzAdds.res_text(tray && tray->GetFunction() == 2 ? 164 : 165);
        out += kSixBlanks;
        out += m.MWzAdds.res_text(tray && tray->Array_present() ? 166 : 167);
        out += kCR;
    }
    out += kCR;
    return out;
}

std::string LotStart::tray_group_checklist() {
    std::string list;
    if (variant_b()) {
        CTrayLoader* loader = m.tray_loader.get();
        // The loader's checks answer 0 when the tray is found, hence the comparisons with 0 below.
        // Without a loader every line takes the not-found text.
        const auto found = [&](bool present) { return m.MWzAdds.res_text(present ? 183 : 184); };
        list += m.MWzAdds.res_text(180) + kSixBlanks +
                m.MWzAdds.res_text(loader && loader->TrayStackPresent() == 0 ? 181 : 182) + kCR;
        list += m.MWzAdds.res_text(161) + kSixBlanks + found(loader && loader->TrayOnePresent() == 0) + kCR;
        list += m.MWzAdds.res_text(162) + kSixBlanks + found(loader && loader->TrayTwoPresent() == 0) + kCR;
    } else {
        list += tray_lines_a();
    }
    for (int16_t t : {168, 169, 170, 171}) list += m.MWzAdds.res_text(t) + kCR;
    list += kCR;
    return list;
}

// A new job that was not aborted has no earlier lot to go on with, so it gets an OK box and any
// answer starts a new lot. In all other cases Yes means a new lot and No the last one: a new job
// with system_aborted set and answer No gives kLastLot.
int16_t LotStart::ask_lot(Canvas& /*picture*/, const std::string& checklist, bool clamp) {
    int16_t answer = 0;
    if (m.CStdJob->NewJob() && !m.settings.system_aborted) {
        answer = m.MWzAdds.message_box(checklist, MB_STYLE_OK, kTitle);
    } else {
        const std::string question = checklist + m.MWzAdds.res_text(172) + " - " + m.MWzAdds.res_text(173);
        answer = m.MWzAdds.message_box(question, MB_STYLE_YES_NO, kTitle);
    }
    // Done before the answer is looked at, so the trays are clamped again even when the box was
    // not shown.
    if (clamp) door_and_clamps_.clamp_trays_for_run();
    // Not shown (another message window is open) is no answer: neither lot may begin, the
    // lot's image copy stays, and the lot start asks again.
    if (answer == 0) return kNotAsked;
    // Has to be the same test as the one that chose the box: an OK answer would otherwise be
    // compared with MB_YES below.
    if (m.CStdJob->NewJob() && !m.settings.system_aborted) return kNewLot;
    return answer == MB_YES ? kNewLot : kLastLot;
}

int16_t LotStart::continue_lot() {
    // The argument is true only when the earlier run was not aborted, so system_aborted must still
    // hold its old value here.
    m.durable_lot.lot_continued(vb(!m.settings.system_aborted));
    // A socket whose programming an end of the program cut off is programmed again: no programmer
    // would ever send its result.
    m.MProgInterface.resume_programming();
    return kLastLot;
}

// The part of a new lot that all modes share; trays and tubes are marked by the caller beforehand.
// tape_pocket marks the pocket as holding a chip, and tube_count is handed on to the lot record.
int16_t LotStart::new_lot(Canvas& picture, bool tape_pocket, bool tube_count) {
    for (int16_t area = PROGRAMMER_1; area <= areas::last_site(m.settings.last_area); ++area) {
        ProgrammerSite* site = m.sites[static_cast<size_t>(area)].get();
        if (!site) continue;
        for (int16_t socket = 1; socket <= site->TotalDevice(); ++socket) {
            const int16_t status =
                m.CProgrammer ? m.CProgrammer->Getstatus(areas::programmer_of(area), socket) : int16_t{0};
            // Sockets that are disabled or in error stay so across lots. On a site of 4 sockets
            // with socket 3 at DISABLED_9, only 1, 2 and 4 become EMPTY.
            if (status == DISABLED_9 || status == ERROR_11 || status == ERROR_VACUUM) continue;
            site->ShowDevice(picture, socket, EMPTY);
        }
    }
    // NOT_TESTED is the status the tape planners require of the pocket, so the first chip can be
    // taken without waiting for a status change.
    if (tape_pocket && m.tape_area) m.tape_area->ShowDevice(picture, 1, NOT_TESTED);
    if (m.shuttle_cups_area)
        for (int cup : {1, 2}) m.shuttle_cups_area->ShowDevice(picture, cup, EMPTY);
    // Follows the resets of the sites, the pocket and the cups, so that the sync from the areas
    // does not pick up the last lot's values.
    m.MProgInterface.sync_status_from_areas();
    if (m.precisor_area) m.precisor_area->ShowDevice(picture, 1, EMPTY);
    m.durable_lot.lot_started(tube_count);
    return kNewLot;
}

int16_t LotStart::lot_start_trays(Canvas& picture) {
    const std::string list = tray_group_checklist();
    m.core.auto_confirm = VB_FALSE;
    const int16_t lot = ask_lot(picture, list, true);
    if (lot == kNotAsked) return kNotAsked;
    if (lot == kLastLot) return continue_lot();

    mark_trays(m, picture, [](CArray& tray) {
        const int16_t f = tray.GetFunction();
        // Trays of function 1 or 2 receive chips and begin empty; every other tray begins full of
        // chips still to be programmed.
        tray.set_all_devices_same_status(f == 1 || f == 2 ? EMPTY : NOT_TESTED);
    });
    return new_lot(picture, false, false);
}

int16_t LotStart::lot_start_trays_to_tubes(Canvas& picture) {
    const std::string list = tray_group_checklist();
    m.core.auto_confirm = VB_FALSE;
    const int16_t lot = ask_lot(picture, list, true);
    if (lot == kNotAsked) return kNotAsked;
    if (lot == kLastLot) return continue_lot();

    mark_trays(m, picture, [](CArray& tray) {
        const int16_t f = tray.GetFunction();
        // Only the supplying trays are marked, because the output goes to tubes. Trays of function
        // 1 or 2 keep their statuses, though mark_trays still redraws them.
        if (f != 1 && f != 2) tray.set_all_devices_same_status(NOT_TESTED);
    });
    return new_lot(picture, false, false);
}

int16_t LotStart::lot_start_tray_stacks(Canvas& picture) {
    std::string list;
    if (variant_b()) {
        CTrayLoader* loader = m.tray_loader.get();
        list +=
            m.MWzAdds.res_text(206) + m.MWzAdds.res_text(loader && loader->TrayStackPresent() == 0 ? 207 : 208) + kCR;
        list += m.MWzAdds.res_text(161) + m.MWzAdds.res_text(loader && loader->TrayOnePresent() == 0 ? 166 : 167) + kCR;
        list += m.MWzAdds.res_text(162) + m.MWzAdds.res_text(loader && loader->TrayTwoPresent() == 0 ? 166 : 167) + kCR;
        list += m.MWzAdds.res_text(209) + kCR;
    } else {
        list += tray_lines_a();
        list += m.MWzAdds.res_text(168) + kCR;
    }
    for (int16_t t : {185, 170, 171}) list += m.MWzAdds.res_text(t) + kCR;
    list += kCR;
    // Opened before the box so that the operator can handle the trays while it is up; ask_lot
    // closes the clamps again after the answer.
    if (!variant_b()) door_and_clamps_.release_trays_for_operator();
    const int16_t lot = ask_lot(picture, list, true);
    if (lot == kNotAsked) return kNotAsked;
    if (lot == kLastLot) return continue_lot();

    // Chips come from tubes or tape in these modes, so every tray is a destination and begins
    // empty, whatever its function.
    mark_trays(m, picture, [](CArray& tray) { tray.set_all_devices_same_status(EMPTY); });
    m.run.input_tray_chip_found = VB_TRUE;
    return new_lot(picture, true, false);
}

int16_t LotStart::lot_start_tubes(Canvas& picture) {
    std::string list;
    for (int16_t t : {210, 211, 212, 213}) list += m.MWzAdds.res_text(t) + kCR;
    list += kCR;
    m.core.auto_confirm = VB_FALSE;
    const int16_t lot = ask_lot(picture, list, false);
    if (lot == kNotAsked) return kNotAsked;
    if (lot == kLastLot) return continue_lot();

    reset_tubes(picture, true, false);
    return new_lot(picture, false, true);
}

int16_t LotStart::lot_start_tape_to_tubes(Canvas& picture) {
    std::string list;
    for (int16_t t : {214, 215, 216, 213}) list += m.MWzAdds.res_text(t) + kCR;
    list += kCR;
    const int16_t lot = ask_lot(picture, list, false);
    if (lot == kNotAsked) return kNotAsked;
    if (lot == kLastLot) return continue_lot();

    // The tape supplies the chips, so tubes of function 0 are emptied like the others, and
    // disabled tubes are included in the redraw.
    reset_tubes(picture, false, true);
    return new_lot(picture, true, true);
}

// with_input fills the enabled tubes of function 0 with untested chips; every other enabled tube
// has its pass and fail statuses emptied. disabled_too lets disabled tubes through, but only to be
// redrawn and have the vibrator switched on: their statuses are not changed.
void LotStart::reset_tubes(Canvas& picture, bool with_input, bool disabled_too) {
    for (int16_t area = TUBE_1; area <= TUBE_4; ++area) {
        CTubes* tube = m.tubes[static_cast<size_t>(area)].get();
        if (!tube || (!tube->Enabled() && !disabled_too)) continue;
        if (tube->Enabled()) {
            if (with_input && tube->GetTubeFunction() == 0) {
                tube->set_input_tube_status(NOT_TESTED);
            } else {
                tube->set_pass_tube_status(EMPTY);
                tube->set_fail_tube_status(EMPTY);
            }
        }
        tube->show_devices(picture);
        tube->vibrator_on();
    }
}

// ---- The lot start step -----------------------------------------------------------------------

int16_t LotStart::start_run(Canvas& picture) {
    RunState& r = m.run;
    m.Mquibo.totem_pole_lamp(LAMP_GREEN);
    // Stays kNewLot when no mode matches, so that case passes the kNotAsked test instead of asking
    // again forever.
    int16_t lot = kNewLot;
    if (mode_trays_to_trays())
        lot = lot_start_trays(picture);
    else if (mode_tubes_to_tubes())
        lot = lot_start_tubes(picture);
    else if (mode_tubes_to_trays() || mode_tape_to_trays())
        lot = lot_start_tray_stacks(picture);
    else if (mode_tape_to_tubes())
        lot = lot_start_tape_to_tubes(picture);
    else if (mode_trays_to_tubes())
        lot = lot_start_trays_to_tubes(picture);
    // The checklist was not shown: the lot start stays and asks on the next pass.
    if (lot == kNotAsked) return kLotStartAsksAgain;
    // Without a mode in force the state stays LotStart and the run ends.
    if (mode_row()) r.set_run_cycle(load_state());

    // Both cursors inside the trays in use, so that every search reaches every tray.
    const int16_t cursor = variant_b() || m.settings.DisableTray3 ? 2 : 3;
    // The lower limit of TRAY_1 covers a machine with no tray in use, as std::clamp needs an upper
    // bound not below its lower one. A cursor of 3 with two trays in use becomes 2.
    const int16_t highest = std::max<int16_t>(TRAY_1, areas::trays_in_use(m.settings.tray_count));
    r.last_output_tray = r.last_input_tray = std::clamp<int16_t>(cursor, 1, highest);

    r.lot_start_time = m.clock.now().epoch_seconds();
    m.lot.operator_wait_seconds = 0;
    // The chips already done at this start are kept as a base, since a continued lot need not
    // begin at 0.
    r.lot_start_done = m.lot.chips_done;

    m.deck.show_all_areas(picture);
    if (m.gantry) m.gantry->ShowGantryRealTime(picture, VB_TRUE);

    // Yes after an aborted run means that the operator gave up the old lot for a new one. The test
    // relies on system_aborted, so it must come before the flag is cleared.
    if (m.core.message_box_answer == MB_YES && m.settings.system_aborted) {
        m.Frunning.Clear_Click();
        m.Frunning.finish_enabled = true;
    }
    // Not reached when the checklist was not shown, so the next pass still knows of the abort and
    // asks the same question.
    m.settings.system_aborted = VB_FALSE;
    r.align_next_chip = VB_TRUE;
    return r.RunCycle;
}

}  // namespace mod
