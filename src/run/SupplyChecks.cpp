/*
 * Checks whether the run still has usable sockets, input chips and output places, and asks the
 * operator when something has run out. check_supplies drives it: first the sockets, then the cases
 * of the I/O mode through ModeSupplies, then chips lost in the shuttle's cups, and last the lot
 * quantity. The tray and tube handlers search again before they ask, so a stale flag alone raises
 * no question. Flags in the run state carry the outcome from one check to the next, while
 * prompt_unanswered_ tells a declined question from one that was not shown. A result of 0 ends the
 * run.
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
#include "run/ProductionLoop.h"
#include "stations/CStandAlloneSystem.h"

namespace mod {

// Sets the alarm level before the box opens and returns the answer. It can raise
// prompt_unanswered_ but not clear it; check_supplies and ModeSupplies do that, so the handlers
// need no third return value beside true and false.
int16_t SupplyChecks::alarm_prompt(int16_t level, const std::string& text, int16_t style, int16_t caption) {
    m.core.alarm_level = level;
    const int16_t answer = m.MWzAdds.message_box(text, style, m.MWzAdds.res_text(caption));  // res_text: 1 37
    // A window that was not shown (another one is open) gave no answer: ask on a later check.
    if (answer == 0) prompt_unanswered_ = true;
    return answer;
}

// Switches disabled tubes too; only slots without a tube object are passed over.
void SupplyChecks::all_vibrators(bool on) {
    for (int16_t area = TUBE_1; area <= TUBE_4; ++area)
        if (CTubes* tube = m.tubes[static_cast<size_t>(area)].get()) on ? tube->vibrator_on() : tube->vibrator_off();
}

// ---- Handlers ---------------------------------------------------------------------------------

vbool SupplyChecks::check_sockets_usable(Canvas& /*picture*/) {
    // One usable socket ends the search with false; true means that none was found and the alarm
    // was raised. Missing sites are skipped, and without a programmer object all of them are, so
    // that case ends in the alarm too.
    for (int16_t area = PROGRAMMER_1; area <= areas::last_site(m.settings.last_area); ++area) {
        const ProgrammerSite* site = m.sites[static_cast<size_t>(area)].get();
        if (!site || !m.CProgrammer) continue;
        for (int16_t socket = 1; socket <= site->TotalDevice(); ++socket) {
            const int16_t s = m.CProgrammer->Getstatus(areas::programmer_of(area), socket);
            // The comparison relies on the numeric order of the status values: everything up to
            // PROGRAMMING counts as usable, and FAIL_CONTINUITY is admitted by name. A status
            // added to that list must be placed with this in mind.
            if (s <= PROGRAMMING || s == FAIL_CONTINUITY) return VB_FALSE;
        }
    }
    alarm_prompt(ALARM_ALARM, m.MWzAdds.res_text(230), MB_STYLE_OK, kCaptionAttention);
    m.Mquibo.totem_pole_lamp(LAMP_GREEN);
    return VB_TRUE;
}

vbool SupplyChecks::handle_input_trays_empty(Canvas& picture) {
    for (int16_t k = TRAY_1; k <= areas::trays_in_use(m.settings.tray_count); ++k) {
        CArray* tray = m.trays[static_cast<size_t>(k)].get();
        // Chips in a fail tray are no input. For the trays that remain, the argument below is
        // false for a pass tray and true for any other.
        if (!tray || tray->GetFunction() == TRAY_FAIL) continue;
        if (tray->get_a_no_programmed_device(vb(tray->GetFunction() != TRAY_PASS)) > 0) return VB_TRUE;
    }
    chip_transfer_.park_gantry(picture, VB_TRUE);
    // The automatic exchange needs both variant_b() and no_auto_tray_loader unset; if either
    // condition fails, the operator is asked.
    const bool manual = !variant_b() || m.setup.no_auto_tray_loader;
    const vbool ok = manual ? ask_new_input_trays(picture) : exchange_trays_automatically(picture);
    // A question that was not shown is asked again on a later check, the input is not over.
    if (!ok && !prompt_unanswered_) m.run.input_exhausted = VB_TRUE;
    return ok;
}

vbool SupplyChecks::handle_output_trays_full(Canvas& picture) {
    const CArray* tray3 = areas::is_tray_in_use(TRAY_3, m.settings.tray_count) ? m.trays[TRAY_3].get() : nullptr;
    // False only when tray 3 is in use, is a pass tray and is not disabled. With tray 3 out of
    // use, for example, tray3 is null and flip is true. The one value then serves the search of
    // all pass trays.
    const vbool flip = vb(!(tray3 && tray3->GetFunction() == TRAY_PASS && !m.settings.DisableTray3));
    for (int16_t k = TRAY_1; k <= areas::trays_in_use(m.settings.tray_count); ++k) {
        CArray* tray = m.trays[static_cast<size_t>(k)].get();
        if (!tray || tray->GetFunction() != TRAY_PASS) continue;
        if (tray->get_a_empty_device(flip) > 0) return VB_TRUE;
    }
    chip_transfer_.park_gantry(picture, VB_TRUE);
    const bool manual = !variant_b() || m.setup.no_auto_tray_loader;
    const vbool ok = manual ? ask_new_input_trays(picture) : exchange_trays_automatically(picture);
    // A question that was not shown is asked again on a later check, the input is not over.
    if (!ok && !prompt_unanswered_) m.run.input_exhausted = VB_TRUE;
    return ok;
}

vbool SupplyChecks::handle_fail_tray_full(Canvas& picture) {
    // A single free place in one fail tray returns before the gantry is parked or a clamp opened.
    for (int16_t k = TRAY_1; k <= areas::trays_in_use(m.settings.tray_count); ++k) {
        CArray* tray = m.trays[static_cast<size_t>(k)].get();
        if (tray && tray->GetFunction() == TRAY_FAIL && tray->get_a_empty_device(VB_FALSE) > 0) return VB_TRUE;
    }
    chip_transfer_.park_gantry(picture, VB_TRUE);
    m.core.alarm_level = ALARM_EXCHANGE;
    // The trays are released before the box opens, so that the operator can change them while it
    // is up. They are clamped again before the answer is looked at, because after an unshown
    // question the run goes on with the same trays.
    door_and_clamps_.release_trays_for_operator();
    const int16_t answer = alarm_prompt(ALARM_EXCHANGE, m.MWzAdds.res_text(152), MB_STYLE_YES_NO, kCaptionAttention);
    door_and_clamps_.clamp_trays_for_run();
    m.Mquibo.totem_pole_lamp(LAMP_GREEN);
    if (answer != MB_YES) return VB_FALSE;
    // Yes marks each fail tray in use as empty, not just the one that filled up, so the operator
    // must have cleared them all.
    for (int16_t k = TRAY_1; k <= areas::trays_in_use(m.settings.tray_count); ++k) {
        CArray* tray = m.trays[static_cast<size_t>(k)].get();
        if (!tray || tray->GetFunction() != TRAY_FAIL) continue;
        tray->set_all_devices_same_status(EMPTY);
        tray->show_devices(picture);
    }
    return VB_TRUE;
}

vbool SupplyChecks::handle_pass_tubes_full(Canvas& picture) {
    // Tube function 0 marks an input tube; any other value makes the tube an output here.
    for (int16_t area = TUBE_1; area <= TUBE_4; ++area) {
        CTubes* tube = m.tubes[static_cast<size_t>(area)].get();
        if (tube && tube->Enabled() && tube->GetTubeFunction() != 0 && tube->get_a_empty_device_for_pass(picture) > 0)
            return VB_TRUE;
    }
    chip_transfer_.park_gantry(picture, VB_TRUE);
    m.core.alarm_level = ALARM_EXCHANGE;
    all_vibrators(false);
    const int16_t answer = alarm_prompt(ALARM_EXCHANGE, m.MWzAdds.res_text(231), MB_STYLE_YES_NO, kCaptionAttention);
    m.Mquibo.totem_pole_lamp(LAMP_GREEN);
    if (answer != MB_YES) return VB_FALSE;
    // As with the fail trays, one Yes covers all enabled output tubes at once.
    for (int16_t area = TUBE_1; area <= TUBE_4; ++area) {
        CTubes* tube = m.tubes[static_cast<size_t>(area)].get();
        if (!tube || !tube->Enabled() || tube->GetTubeFunction() == 0) continue;
        tube->set_pass_tube_status(EMPTY);
        tube->show_devices(picture);
    }
    all_vibrators(true);
    return VB_TRUE;
}

vbool SupplyChecks::handle_fail_tubes_full(Canvas& picture) {
    for (int16_t area = TUBE_1; area <= TUBE_4; ++area) {
        CTubes* tube = m.tubes[static_cast<size_t>(area)].get();
        if (tube && tube->Enabled() && tube->GetTubeFunction() != 0 &&
            tube->get_a_empty_device_for_fail(picture, 0) > 0)
            return VB_TRUE;
    }
    chip_transfer_.park_gantry(picture, VB_TRUE);
    all_vibrators(false);
    const int16_t answer = alarm_prompt(ALARM_ALARM, m.MWzAdds.res_text(138), MB_STYLE_YES_NO, kCaptionAttention);
    m.Mquibo.totem_pole_lamp(LAMP_GREEN);
    if (answer != MB_YES) return VB_FALSE;
    for (int16_t area = TUBE_1; area <= TUBE_4; ++area) {
        CTubes* tube = m.tubes[static_cast<size_t>(area)].get();
        if (!tube || !tube->Enabled() || tube->GetTubeFunction() == 0) continue;
        tube->set_fail_tube_status(EMPTY);
        tube->show_devices(picture);
    }
    all_vibrators(true);
    return VB_TRUE;
}

vbool SupplyChecks::handle_input_tubes_empty(Canvas& picture) {
    RunState& r = m.run;
    // Search and refill share this walk, so the tubes marked full again are exactly those that
    // were searched: enabled, with function 0.
    const auto input_tubes = [&](auto&& each) {
        for (int16_t area = TUBE_1; area <= TUBE_4; ++area) {
            CTubes* tube = m.tubes[static_cast<size_t>(area)].get();
            if (tube && tube->Enabled() && tube->GetTubeFunction() == 0) each(*tube);
        }
    };
    bool found = false;
    // Once a chip is found, the short circuit keeps the remaining tubes from being queried.
    input_tubes([&](CTubes& tube) { found = found || tube.get_a_no_programmed_device(picture) > 0; });
    if (found) return VB_TRUE;

    // Nothing is measured here: the places are simply assumed to hold untested chips again.
    const auto refill = [&] {
        input_tubes([&](CTubes& tube) {
            tube.set_input_tube_status(NOT_TESTED);
            tube.show_devices(picture);
        });
    };
    // Silent retries come before the question. With a limit of 2 and the count at 0, the first two
    // empty searches refill and return true, and the third asks. The count is not reset in this
    // method.
    if (m.core.tube_retry_count < m.PackageTable[55]) {
        ++m.core.tube_retry_count;
        refill();
        all_vibrators(true);
        r.align_next_chip = VB_TRUE;
        return VB_TRUE;
    }
    all_vibrators(false);
    chip_transfer_.park_gantry(picture, VB_FALSE);
    const int16_t answer = alarm_prompt(ALARM_EXCHANGE, m.MWzAdds.res_text(232), MB_STYLE_YES_NO, kCaptionAttention);
    m.Mquibo.totem_pole_lamp(LAMP_GREEN);
    vbool ok = VB_FALSE;
    if (answer == MB_YES) {
        refill();
        ok = VB_TRUE;
    } else if (answer == MB_NO) {
        // Only a plain No ends the input. An answer of 0 leaves the flag alone and returns false,
        // which supply() then reads as unanswered.
        r.input_exhausted = VB_TRUE;
    }
    // Runs after every answer, since the tubes may still be needed when the question was declined
    // or not shown.
    all_vibrators(true);
    r.align_next_chip = VB_TRUE;
    return ok;
}

// ---- The check --------------------------------------------------------------------------------

namespace {

// The supply cases of the I/O mode in force, one check: each prompt that the operator has not
// answered yet is asked again at a later check.
class ModeSupplies {
public:
    // Built anew for each check. prompt_unanswered is a reference to the flag that alarm_prompt
    // sets, so an unshown question inside a handler is visible here as soon as the handler
    // returns.
    ModeSupplies(SupplyChecks& checks, MachineRun& m, bool& prompt_unanswered, SiteChoice& site_choice,
                 StationCycles& station_cycles, Canvas& picture)
        : c(checks),
          m(m),
          r(m.run),
          prompt_unanswered(prompt_unanswered),
          site_choice(site_choice),
          station_cycles(station_cycles),
          picture(picture),
          unit_used(m.tape_output_unit && m.tape_output_unit->UnitUsed) {}

    // False when the run must end.
    bool check() {
        // The first mode that applies decides; if none does, nothing is checked and the run goes
        // on.
        if (c.mode_trays_to_trays()) return trays_to_trays();
        if (c.mode_tape_to_trays()) return tape_to_trays();
        if (c.mode_tubes_to_tubes()) return tubes_to_tubes();
        if (c.mode_tape_to_tubes()) return tape_to_tubes();
        if (c.mode_trays_to_tubes()) return trays_to_tubes();
        if (c.mode_tubes_to_trays()) return tubes_to_trays();
        return true;
    }

private:
    // A full place: solved clears the flag, declined ends the run, unanswered asks again later.
    bool full(vbool& flag, vbool solved) {
        // The handler has already run as the argument, so prompt_unanswered is up to date at this
        // point.
        if (solved) {
            flag = VB_FALSE;
            prompt_unanswered = false;
            return true;
        }
        // The flag of the full place stays set, so the next check asks again. prompt_unanswered
        // must be cleared, or a No to a later question in the same check would pass for
        // unanswered.
        if (prompt_unanswered) {
            prompt_unanswered = false;
            return true;
        }
        return false;
    }

    // An input or output case: solved sets the found flag, declined marks the input exhausted.
    void supply(vbool& found, vbool solved) {
        if (solved) {
            found = VB_TRUE;
            prompt_unanswered = false;
        } else if (prompt_unanswered) {
            prompt_unanswered = false;
        } else {
            // Unlike in full(), a refusal does not end the run at once: chips already in process
            // can still be finished.
            r.input_exhausted = VB_TRUE;
        }
    }

    void pass_on_site_in_filling() {
        if (m.MProgInterface.site_in_filling > 0 && m.CProgrammer)
            m.CProgrammer->RemoveChip(m.MProgInterface.site_in_filling, 0);
    }

    // The handler is called only while the flag is set; with the flag clear the case counts as
    // solved.
    bool fail_tray_solved() { return !r.fail_tray_full || full(r.fail_tray_full, c.handle_fail_tray_full(picture)); }
    bool fail_tubes_solved() { return !r.fail_tube_full || full(r.fail_tube_full, c.handle_fail_tubes_full(picture)); }
    bool pass_tubes_solved() { return !r.pass_tube_full || full(r.pass_tube_full, c.handle_pass_tubes_full(picture)); }

    bool trays_to_trays() {
        if (!fail_tray_solved()) return false;
        if (!r.input_tray_chip_found && !r.input_exhausted) {
            // Without a cups area there is no cup to wait for, so the cups count as empty.
            const bool cups_empty = !m.shuttle_cups_area || (m.shuttle_cups_area->Getstatus(1) == EMPTY &&
                                                             m.shuttle_cups_area->Getstatus(2) == EMPTY);
            // New input trays are asked for only when no chip is left in sockets, cups or label
            // station. One chip still programming is enough to put the question off to a later
            // check.
            const bool nothing_in_process = site_choice.count_pass_sockets() == 0 &&
                                            site_choice.site_programming() == 0 && cups_empty &&
                                            !station_cycles.label_station_busy() && site_choice.site_waiting() == 0;
            if (nothing_in_process)
                supply(r.input_tray_chip_found, c.handle_input_trays_empty(picture));
            else
                pass_on_site_in_filling();
        }
        if (!r.output_place_found && !r.input_exhausted)
            supply(r.output_place_found, c.handle_input_trays_empty(picture));
        return true;
    }

    bool tape_to_trays() {
        if (!fail_tray_solved()) return false;
        // With the tape output unit in use, free tray places do not matter, but the fail tray
        // above is still checked.
        if (!unit_used && !r.output_place_found && !r.input_exhausted)
            supply(r.output_place_found, c.handle_output_trays_full(picture));
        return true;
    }

    bool tubes_to_tubes() {
        if (!fail_tubes_solved()) return false;
        if (!pass_tubes_solved()) return false;
        if (!r.input_tube_chip_found && !r.input_exhausted)
            supply(r.input_tube_chip_found, c.handle_input_tubes_empty(picture));
        return true;
    }

    bool tape_to_tubes() {
        if (!fail_tubes_solved()) return false;
        // Fail tubes are needed even with the tape output unit; only the pass tubes drop out.
        if (!unit_used && !pass_tubes_solved()) return false;
        return true;
    }

    bool trays_to_tubes() {
        if (!fail_tubes_solved()) return false;
        if (!unit_used && !pass_tubes_solved()) return false;
        if (!r.input_tray_chip_found && !r.input_exhausted)
            supply(r.input_tray_chip_found, c.handle_input_trays_empty(picture));
        else
            pass_on_site_in_filling();
        return true;
    }

    bool tubes_to_trays() {
        if (!fail_tray_solved()) return false;
        if (!r.output_place_found && !r.input_exhausted)
            supply(r.output_place_found, c.handle_output_trays_full(picture));
        // input_exhausted is read afresh here: if the operator has just declined the output
        // question, the input question is not asked as well.
        if (!r.input_tube_chip_found && !r.input_exhausted)
            supply(r.input_tube_chip_found, c.handle_input_tubes_empty(picture));
        return true;
    }

    SupplyChecks& c;
    MachineRun& m;
    RunState& r;
    bool& prompt_unanswered;
    SiteChoice& site_choice;
    StationCycles& station_cycles;
    Canvas& picture;
    // Stays false when there is no tape output unit.
    const bool unit_used;
};

// Chips that the shuttle's cups lost: the operator says whether they are still there.
void ask_shuttle_vacuum_errors(MachineRun& m, Canvas& picture) {
    CArray* cups = m.shuttle_cups_area.get();
    if (!m.setup.cached_options.shuttle_on || !cups) return;
    if (cups->Getstatus(1) != ERROR_VACUUM && cups->Getstatus(2) != ERROR_VACUUM) return;
    const int16_t answer = m.MWzAdds.message_box(m.MWzAdds.res_text(190), MB_STYLE_YES_NO,
                                                 m.MWzAdds.res_text(kCaptionAlarm));  // res_text: 37
    m.Mquibo.totem_pole_lamp(LAMP_GREEN);
    // Any other answer leaves the cups in ERROR_VACUUM, so the question returns at the next check.
    // Yes passes PASS for the cup, No passes EMPTY.
    if (answer == MB_YES || answer == MB_NO) {
        for (int16_t cup : {1, 2})
            if (m.shuttle_cups_area->Getstatus(cup) == ERROR_VACUUM)
                m.deck.show_area_device(picture, MARKER_1, cup, answer == MB_YES ? int16_t{PASS} : int16_t{EMPTY});
    }
}

}  // namespace

int16_t SupplyChecks::check_supplies(Canvas& picture) {
    RunState& r = m.run;
    int16_t result = r.set_run_cycle(RunCycleState::NothingPlanned);
    // A value left from an earlier check would make a refusal look like an unshown question.
    prompt_unanswered_ = false;

    if (!r.site_free_found) {
        if (check_sockets_usable(picture)) {
            if (!prompt_unanswered_) return 0;
            // The run ends only once the operator has been told why.
            prompt_unanswered_ = false;
            // site_free_found is still false, so the next check searches the sockets again and
            // repeats the alarm.
            return number(RunCycleState::NothingPlanned);
        }
        r.site_free_found = VB_TRUE;
    }

    if (!ModeSupplies(*this, m, prompt_unanswered_, site_choice_, station_cycles_, picture).check()) return 0;

    const int32_t n = chip_accounting_.count_chips_in_process();
    ask_shuttle_vacuum_errors(m, picture);

    // The machine is empty only when no chip that left the input is still on its way, failed
    // ones included: a lot that ended with one in a socket would lose it at the next lot start.
    const bool machine_empty = n == 0 && chip_accounting_.count_failed_chips_on_the_way() == 0;
    const int32_t total = m.CStdJob->TotalChipsToDo();
    // Chips in process count towards the target. With 100 to do, 97 done and 3 in process,
    // quantity_reached becomes 1, but the lot start waits because 100 is more than 97.
    if (total <= m.lot.chips_done + n) {
        r.quantity_reached = 1;
        if (total <= m.lot.chips_done) {
            // The target is met, but a failed chip may still be on its way although n is 0; the
            // lot start waits for it.
            if (!machine_empty) return number(RunCycleState::NothingPlanned);
            result = r.set_run_cycle(RunCycleState::LotStart);
        }
    } else {
        r.quantity_reached = 0;
    }

    // Both conditions are needed: input can be exhausted while chips are still being processed,
    // and an empty machine may simply be waiting for input.
    if (machine_empty && r.input_exhausted) m.Frunning.SSCommand2_Click();
    return result;
}

}  // namespace mod
