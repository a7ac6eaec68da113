/*
 * Puts new trays in place during a run, either by a prompt to the operator or by driving the tray
 * unloader and loader. Both ways first look for unfinished chips and warn about them, and both end
 * by updating the tray places and redrawing them. The manual way releases the trays, asks and
 * clamps them again; the automatic one parks the gantry, runs the unloader to its end and then the
 * loader.
 */
#include <algorithm>
#include <string>
#include <utility>

#include "areas/AreaTypes.h"
#include "areas/CArray.h"
#include "areas/CTrayLoader.h"
#include "areas/CTrayUnLoader.h"
#include "run/MachineRun.h"
#include "run/Mrunning.h"
#include "run/TrayWatchOff.h"

namespace mod {

namespace {
const std::string kCr = "\r";
// Longest the unloader may stand at one step before the exchange is given up as failed.
constexpr int32_t kUnloaderStallMs = 60000;

// Any status but these three counts as unfinished, a failed chip's too, which is why the manual
// exchange leaves the fail tray out of its check.
bool unfinished(int16_t status) { return status != EMPTY && status != PASS && status != NOT_PRESENT; }

bool has_unfinished_chip(CArray& tray) {
    for (int16_t k = 1; k <= tray.TotalDevice(); ++k)
        if (unfinished(tray.Getstatus(k))) return true;
    return false;
}

}  // namespace

vbool SupplyChecks::ask_new_input_trays(Canvas& picture) {
    int16_t level = ALARM_EXCHANGE;
    m.core.alarm_level = level;
    std::string text = m.MWzAdds.res_text(154);
    door_and_clamps_.release_trays_for_operator();

    const int16_t last = areas::trays_in_use(m.settings.tray_count);
    for (int16_t k = TRAY_1; k <= last; ++k) {
        CArray* tray = m.trays[static_cast<size_t>(k)].get();
        if (!tray || tray->GetFunction() == TRAY_FAIL || (k == 3 && m.settings.DisableTray3)) continue;
        if (has_unfinished_chip(*tray)) {
            level = ALARM_ALARM;
            text += kCr + m.MWzAdds.res_text(155);
            // One tray with unfinished chips is enough; going on would add the warning once more
            // for the next one.
            break;
        }
    }
    text += kCr + m.MWzAdds.res_text(153);
    const int16_t answer = alarm_prompt(level, text, MB_STYLE_YES_NO, kCaptionAttention);

    // Clamped before the answer is looked at, so that a No also leaves the trays held.
    door_and_clamps_.clamp_trays_for_run();
    m.Mquibo.totem_pole_lamp(LAMP_GREEN);
    if (answer != MB_YES) return VB_FALSE;

    for (int16_t k = TRAY_1; k <= last; ++k) {
        CArray* tray = m.trays[static_cast<size_t>(k)].get();
        if (!tray || tray->GetFunction() == TRAY_FAIL) continue;
        // With hardware the tray watch resets the places as the operator puts the trays in.
        if (m.core.hardware_simulation)
            tray->set_all_devices_same_status(tray->GetFunction() == TRAY_PASS ? EMPTY : NOT_TESTED);
        tray->show_devices(picture);
    }
    // Searched from the top down, so the highest pass tray wins: with trays 2 and 3 both taking
    // passed chips it is 3. Without a pass tray the old value stays.
    for (int16_t k = last; k >= TRAY_1; --k) {
        const CArray* tray = m.trays[static_cast<size_t>(k)].get();
        if (tray && tray->GetFunction() == TRAY_PASS) {
            m.run.last_output_tray = k;
            break;
        }
    }
    return VB_TRUE;
}

vbool SupplyChecks::exchange_trays_automatically(Canvas& picture) {
    // The guard lives to the end of the method, so each early return below also turns the tray
    // watch back on.
    const TrayWatchOff watch_off(m);
    chip_transfer_.park_gantry(picture, VB_FALSE);

    CArray* tray2 = m.trays[2].get();
    if (tray2 && tray2->Array_present() && has_unfinished_chip(*tray2)) {
        alarm_prompt(ALARM_ALARM, m.MWzAdds.res_text(155) + kCr + m.MWzAdds.res_text(153), MB_STYLE_OK, kCaptionAlarm);
        m.Mquibo.totem_pole_lamp(LAMP_GREEN);
    }

    if (CTrayUnLoader* unloader = m.tray_unloader.get()) {
        // Both step numbers are compared as a pair; a change in either restarts the stall time.
        const auto steps = [&] { return std::pair{unloader->UnloaderStep, unloader->EmptyStep}; };
        auto last = steps();
        int32_t since = m.get_tick();
        while (unloader->AutoloaderLoadNewFilledTray() == 0) {
            if (m.core.shutdown_request.pending) return VB_FALSE;
            if (steps() != last) {
                last = steps();
                since = m.get_tick();
            } else if (Clock::elapsed(since, m.get_tick()) > kUnloaderStallMs) {
                // A unit that no longer moves on: told, and no tray is loaded onto it.
                alarm_prompt(ALARM_ALARM, m.MWzAdds.res_text(187), MB_STYLE_OK, kCaptionAlarm);
                m.Mquibo.totem_pole_lamp(LAMP_GREEN);
                return VB_FALSE;
            }
            m.pump.process_pending();
        }
    }

    // The loader answers 0 both while it works and when it ended having moved no tray; back
    // at its idle step after it started means the latter.
    int16_t moved = 0;
    if (CTrayLoader* loader = m.tray_loader.get()) {
        bool started = !loader->idle();  // an exchange left unfinished goes on
        for (;;) {
            moved = loader->AutoloaderLoadNewFilledTray();
            if (moved != 0) break;
            if (!loader->idle())
                started = true;
            else if (started)
                break;
            if (m.core.shutdown_request.pending) return VB_FALSE;
            m.pump.process_pending();
        }
    }
    if (moved == 0) {
        alarm_prompt(ALARM_ALARM, m.MWzAdds.res_text(187), MB_STYLE_OK, kCaptionAlarm);
        m.Mquibo.totem_pole_lamp(LAMP_GREEN);
    }

    tray2 = m.trays[2].get();
    CArray* tray1 = m.trays[1].get();
    if (moved == 2 && tray2) {
        if (tray2->Array_present() && tray1) {
            // Tray 1's statuses must be copied before tray 1 is reset below, or tray 2 would lose
            // the results of its chips.
            for (int16_t k = 1; k <= tray2->TotalDevice(); ++k) tray2->Setstatus(k, tray1->Getstatus(k));
        } else {
            tray2->set_all_devices_same_status(NOT_PRESENT);
        }
        m.run.last_output_tray = 2;
        m.run.last_input_tray = 2;
    }
    if (tray2) tray2->show_devices(picture);

    vbool result = VB_FALSE;
    // With moved at 1 just tray 1 is renewed and tray 2 keeps its places; with 0 nothing is reset
    // and the answer stays VB_FALSE.
    if (moved >= 1 && tray1 && tray1->Array_present()) {
        // When the run goes from tape to trays the new tray is there to be filled, otherwise it
        // brings untested chips.
        tray1->set_all_devices_same_status(mode_tape_to_trays() ? EMPTY : NOT_TESTED);
        result = VB_TRUE;
    }
    if (tray1) tray1->show_devices(picture);
    return result;
}

}  // namespace mod
