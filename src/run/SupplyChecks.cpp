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

int16_t SupplyChecks::alarm_prompt(int16_t level, const std::string& text, int16_t style, int16_t caption) {
    m.core.alarm_level = level;
    const int16_t answer = m.MWzAdds.message_box(text, style, m.MWzAdds.res_text(caption));  // res_text: 1 37
    // A window that was not shown (another one is open) gave no answer: ask on a later check.
    if (answer == 0) prompt_unanswered_ = true;
    return answer;
}

void SupplyChecks::all_vibrators(bool on) {
    for (int16_t area = 13; area <= 16; ++area)
        if (CTubes* tube = m.tubes[static_cast<size_t>(area)].get()) on ? tube->vibrator_on() : tube->vibrator_off();
}

// ---- Handlers ---------------------------------------------------------------------------------

vbool SupplyChecks::check_sockets_usable(Canvas& /*picture*/) {
    for (int16_t area = 17; area <= std::min<int16_t>(m.settings.last_area, 40); ++area) {
        const ProgrammerSite* site = m.sites[static_cast<size_t>(area)].get();
        if (!site || !m.CProgrammer) continue;
        for (int16_t socket = 1; socket <= site->TotalDevice(); ++socket) {
            const int16_t s = m.CProgrammer->Getstatus(static_cast<int16_t>(area - 16), socket);
            if (s <= PROGRAMMING || s == FAIL_CONTINUITY) return VB_FALSE;
        }
    }
    alarm_prompt(ALARM_ALARM, m.MWzAdds.res_text(230), MB_STYLE_OK, kCaptionAttention);
    m.Mquibo.totem_pole_lamp(LAMP_GREEN);
    return VB_TRUE;
}

vbool SupplyChecks::handle_input_trays_empty(Canvas& picture) {
    for (int16_t k = 1; k <= m.settings.tray_count && k <= 6; ++k) {
        CArray* tray = m.trays[static_cast<size_t>(k)].get();
        if (!tray || tray->GetFunction() == TRAY_FAIL) continue;
        if (tray->get_a_no_programmed_device(vb(tray->GetFunction() != TRAY_PASS)) > 0) return VB_TRUE;
    }
    owner().park_gantry(picture, VB_TRUE);
    const bool manual = !variant_b() || m.setup.no_auto_tray_loader;
    const vbool ok = manual ? ask_new_input_trays(picture) : exchange_trays_automatically(picture);
    // A question that was not shown is asked again on a later check, the input is not over.
    if (!ok && !prompt_unanswered_) m.run.input_exhausted = VB_TRUE;
    return ok;
}

vbool SupplyChecks::handle_output_trays_full(Canvas& picture) {
    const CArray* tray3 = m.settings.tray_count >= 3 ? m.trays[3].get() : nullptr;
    const vbool flip = vb(!(tray3 && tray3->GetFunction() == TRAY_PASS && !m.settings.DisableTray3));
    for (int16_t k = 1; k <= m.settings.tray_count && k <= 6; ++k) {
        CArray* tray = m.trays[static_cast<size_t>(k)].get();
        if (!tray || tray->GetFunction() != TRAY_PASS) continue;
        if (tray->get_a_empty_device(flip) > 0) return VB_TRUE;
    }
    owner().park_gantry(picture, VB_TRUE);
    const bool manual = !variant_b() || m.setup.no_auto_tray_loader;
    const vbool ok = manual ? ask_new_input_trays(picture) : exchange_trays_automatically(picture);
    // A question that was not shown is asked again on a later check, the input is not over.
    if (!ok && !prompt_unanswered_) m.run.input_exhausted = VB_TRUE;
    return ok;
}

vbool SupplyChecks::handle_fail_tray_full(Canvas& picture) {
    for (int16_t k = 1; k <= m.settings.tray_count && k <= 6; ++k) {
        CArray* tray = m.trays[static_cast<size_t>(k)].get();
        if (tray && tray->GetFunction() == TRAY_FAIL && tray->get_a_empty_device(VB_FALSE) > 0) return VB_TRUE;
    }
    owner().park_gantry(picture, VB_TRUE);
    m.core.alarm_level = ALARM_EXCHANGE;
    owner().release_trays_for_operator();
    const int16_t answer = alarm_prompt(ALARM_EXCHANGE, m.MWzAdds.res_text(152), MB_STYLE_YES_NO, kCaptionAttention);
    owner().clamp_trays_for_run();
    m.Mquibo.totem_pole_lamp(LAMP_GREEN);
    if (answer != MB_YES) return VB_FALSE;
    for (int16_t k = 1; k <= m.settings.tray_count && k <= 6; ++k) {
        CArray* tray = m.trays[static_cast<size_t>(k)].get();
        if (!tray || tray->GetFunction() != TRAY_FAIL) continue;
        tray->set_all_devices_same_status(EMPTY);
        tray->show_devices(picture);
    }
    return VB_TRUE;
}

vbool SupplyChecks::handle_pass_tubes_full(Canvas& picture) {
    for (int16_t area = 13; area <= 16; ++area) {
        CTubes* tube = m.tubes[static_cast<size_t>(area)].get();
        if (tube && tube->Enabled() && tube->GetTubeFunction() != 0 && tube->get_a_empty_device_for_pass(picture) > 0)
            return VB_TRUE;
    }
    owner().park_gantry(picture, VB_TRUE);
    m.core.alarm_level = ALARM_EXCHANGE;
    all_vibrators(false);
    const int16_t answer = alarm_prompt(ALARM_EXCHANGE, m.MWzAdds.res_text(231), MB_STYLE_YES_NO, kCaptionAttention);
    m.Mquibo.totem_pole_lamp(LAMP_GREEN);
    if (answer != MB_YES) return VB_FALSE;
    for (int16_t area = 13; area <= 16; ++area) {
        CTubes* tube = m.tubes[static_cast<size_t>(area)].get();
        if (!tube || !tube->Enabled() || tube->GetTubeFunction() == 0) continue;
        tube->set_pass_tube_status(EMPTY);
        tube->show_devices(picture);
    }
    all_vibrators(true);
    return VB_TRUE;
}

vbool SupplyChecks::handle_fail_tubes_full(Canvas& picture) {
    for (int16_t area = 13; area <= 16; ++area) {
        CTubes* tube = m.tubes[static_cast<size_t>(area)].get();
        if (tube && tube->Enabled() && tube->GetTubeFunction() != 0 &&
            tube->get_a_empty_device_for_fail(picture, 0) > 0)
            return VB_TRUE;
    }
    owner().park_gantry(picture, VB_TRUE);
    all_vibrators(false);
    const int16_t answer = alarm_prompt(ALARM_ALARM, m.MWzAdds.res_text(138), MB_STYLE_YES_NO, kCaptionAttention);
    m.Mquibo.totem_pole_lamp(LAMP_GREEN);
    if (answer != MB_YES) return VB_FALSE;
    for (int16_t area = 13; area <= 16; ++area) {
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
    const auto input_tubes = [&](auto&& each) {
        for (int16_t area = 13; area <= 16; ++area) {
            CTubes* tube = m.tubes[static_cast<size_t>(area)].get();
            if (tube && tube->Enabled() && tube->GetTubeFunction() == 0) each(*tube);
        }
    };
    bool found = false;
    input_tubes([&](CTubes& tube) { found = found || tube.get_a_no_programmed_device(picture) > 0; });
    if (found) return VB_TRUE;

    const auto refill = [&] {
        input_tubes([&](CTubes& tube) {
            tube.set_input_tube_status(NOT_TESTED);
            tube.show_devices(picture);
        });
    };
    if (m.core.tube_retry_count < m.PackageTable[55]) {
        ++m.core.tube_retry_count;
        refill();
        all_vibrators(true);
        r.align_next_chip = VB_TRUE;
        return VB_TRUE;
    }
    all_vibrators(false);
    owner().park_gantry(picture, VB_FALSE);
    const int16_t answer = alarm_prompt(ALARM_EXCHANGE, m.MWzAdds.res_text(232), MB_STYLE_YES_NO, kCaptionAttention);
    m.Mquibo.totem_pole_lamp(LAMP_GREEN);
    vbool ok = VB_FALSE;
    if (answer == MB_YES) {
        refill();
        ok = VB_TRUE;
    } else if (answer == MB_NO) {
        r.input_exhausted = VB_TRUE;
    }
    all_vibrators(true);
    r.align_next_chip = VB_TRUE;
    return ok;
}

// ---- The check --------------------------------------------------------------------------------

int16_t SupplyChecks::check_supplies(Canvas& picture) {
    RunState& r = m.run;
    r.RunCycle = 21;
    int16_t result = 21;
    prompt_unanswered_ = false;

    if (!r.site_free_found) {
        if (check_sockets_usable(picture)) {
            if (!prompt_unanswered_) return 0;
            // The run ends only once the operator has been told why.
            prompt_unanswered_ = false;
            return 21;
        }
        r.site_free_found = VB_TRUE;
    }

    // A full place: solved clears the flag, declined ends the run, unanswered asks again later.
    const auto full = [&](vbool& flag, vbool solved) {
        if (solved) {
            flag = VB_FALSE;
            prompt_unanswered_ = false;
            return true;
        }
        if (prompt_unanswered_) {
            prompt_unanswered_ = false;
            return true;
        }
        return false;
    };
    // An input or output case: solved sets the found flag, declined marks the input exhausted.
    const auto supply = [&](vbool& found, vbool solved) {
        if (solved) {
            found = VB_TRUE;
            prompt_unanswered_ = false;
        } else if (prompt_unanswered_) {
            prompt_unanswered_ = false;
        } else {
            r.input_exhausted = VB_TRUE;
        }
    };
    const bool unit_used = m.tape_output_unit && m.tape_output_unit->UnitUsed;
    const auto pass_on_site_in_filling = [&] {
        if (m.MProgInterface.site_in_filling > 0 && m.CProgrammer)
            m.CProgrammer->RemoveChip(m.MProgInterface.site_in_filling, 0);
    };

    if (mode_trays_to_trays()) {
        if (r.fail_tray_full && !full(r.fail_tray_full, handle_fail_tray_full(picture))) return 0;
        if (!r.input_tray_chip_found && !r.input_exhausted) {
            const bool cups_empty = !m.shuttle_cups_area || (m.shuttle_cups_area->Getstatus(1) == EMPTY &&
                                                             m.shuttle_cups_area->Getstatus(2) == EMPTY);
            const bool nothing_in_process = owner().count_pass_sockets() == 0 && owner().site_programming() == 0 &&
                                            cups_empty && !owner().label_station_busy() && owner().site_waiting() == 0;
            if (nothing_in_process)
                supply(r.input_tray_chip_found, handle_input_trays_empty(picture));
            else
                pass_on_site_in_filling();
        }
        if (!r.output_place_found && !r.input_exhausted)
            supply(r.output_place_found, handle_input_trays_empty(picture));
    } else if (mode_tape_to_trays()) {
        if (r.fail_tray_full && !full(r.fail_tray_full, handle_fail_tray_full(picture))) return 0;
        if (!unit_used && !r.output_place_found && !r.input_exhausted)
            supply(r.output_place_found, handle_output_trays_full(picture));
    } else if (mode_tubes_to_tubes()) {
        if (r.fail_tube_full && !full(r.fail_tube_full, handle_fail_tubes_full(picture))) return 0;
        if (r.pass_tube_full && !full(r.pass_tube_full, handle_pass_tubes_full(picture))) return 0;
        if (!r.input_tube_chip_found && !r.input_exhausted)
            supply(r.input_tube_chip_found, handle_input_tubes_empty(picture));
    } else if (mode_tape_to_tubes()) {
        if (r.fail_tube_full && !full(r.fail_tube_full, handle_fail_tubes_full(picture))) return 0;
        if (!unit_used && r.pass_tube_full && !full(r.pass_tube_full, handle_pass_tubes_full(picture))) return 0;
    } else if (mode_trays_to_tubes()) {
        if (r.fail_tube_full && !full(r.fail_tube_full, handle_fail_tubes_full(picture))) return 0;
        if (!unit_used && r.pass_tube_full && !full(r.pass_tube_full, handle_pass_tubes_full(picture))) return 0;
        if (!r.input_tray_chip_found && !r.input_exhausted)
            supply(r.input_tray_chip_found, handle_input_trays_empty(picture));
        else
            pass_on_site_in_filling();
    } else if (mode_tubes_to_trays()) {
        if (r.fail_tray_full && !full(r.fail_tray_full, handle_fail_tray_full(picture))) return 0;
        if (!r.output_place_found && !r.input_exhausted)
            supply(r.output_place_found, handle_output_trays_full(picture));
        if (!r.input_tube_chip_found && !r.input_exhausted)
            supply(r.input_tube_chip_found, handle_input_tubes_empty(picture));
    }

    const int32_t n = owner().count_chips_in_process();

    if (m.setup.cached_options.shuttle_on && m.shuttle_cups_area &&
        (m.shuttle_cups_area->Getstatus(1) == ERROR_VACUUM || m.shuttle_cups_area->Getstatus(2) == ERROR_VACUUM)) {
        const int16_t answer = m.MWzAdds.message_box(m.MWzAdds.res_text(190), MB_STYLE_YES_NO,
                                                     m.MWzAdds.res_text(kCaptionAlarm));  // res_text: 37
        m.Mquibo.totem_pole_lamp(LAMP_GREEN);
        if (answer == MB_YES || answer == MB_NO) {
            for (int16_t cup : {1, 2})
                if (m.shuttle_cups_area->Getstatus(cup) == ERROR_VACUUM)
                    owner().show_area_device(picture, 9, cup, answer == MB_YES ? int16_t{PASS} : int16_t{EMPTY});
        }
    }

    // The machine is empty only when no chip that left the input is still on its way, failed
    // ones included: a lot that ended with one in a socket would lose it at the next lot start.
    const bool machine_empty = n == 0 && owner().count_failed_chips_on_the_way() == 0;
    const int32_t total = m.CStdJob->TotalChipsToDo();
    if (total <= m.lot.chips_done + n) {
        r.quantity_reached = 1;
        if (total <= m.lot.chips_done) {
            if (!machine_empty) return 21;
            r.RunCycle = 0;
            result = 0;
        }
    } else {
        r.quantity_reached = 0;
    }

    if (machine_empty && r.input_exhausted) m.Frunning.SSCommand2_Click();
    return result;
}

}  // namespace mod
