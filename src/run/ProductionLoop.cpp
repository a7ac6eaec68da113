#include "run/ProductionLoop.h"

#include <array>
#include <exception>
#include <string>

#include "areas/AreaTypes.h"
#include "areas/CArray.h"
#include "areas/DeckPen.h"
#include "areas/CTrayUnLoader.h"
#include "areas/CTubes.h"
#include "core/BusyPointer.h"
#include "core/Canvas.h"
#include "run/MachineRun.h"
#include "jobs/CStdJob.h"
#include "devices/Cgantry.h"
#include "run/TrayWatchOff.h"
#include "stations/CLaserLoader.h"
#include "stations/CStandAlloneSystem.h"

namespace {
constexpr int16_t kHandlerDue = 1100;  // a countdown below this runs its handler
constexpr int32_t kAutosaveMs = 61111;
constexpr int32_t kStopSeriesMs = 2500;
constexpr int16_t kStopPressesToEnd = 5;
// Longest the shuttle may take to reach a get-chip position or to finish its cycle, and the
// longest a transfer that puts a chip down may stand still.
constexpr int32_t kShuttleWaitLimitMs = 60000;
// Longest the label station may stand still while it finishes its chip at the program's end: its
// lift's own limit.
constexpr int32_t kLabelStationWaitLimitMs = 10000;
constexpr int16_t kDone = 101;
constexpr int32_t kHelpTopic = 90;
// A tray stack that has not moved on for this long is given up.
constexpr int32_t kStallLimitMs = 60000;
// res_text: 492 953 954
}  // namespace

void ProductionLoop::init_picture(Canvas& picture) {
    picture.set_draw_mode(DrawMode::Copy);
    picture.set_scale(0, -kDeckHeight, kDeckWidth, kDeckHeight);
}

// A shuttle that never gets there is given up: the operator and the event log are told.
template <class Done>
void ProductionLoop::shuttle_steps_until(Canvas& picture, int16_t text, const char* logged, Done done) {
    const int32_t start = m.get_tick();
    while (!done()) {
        if (Clock::elapsed(start, m.get_tick()) > kShuttleWaitLimitMs) {
            m.event_log.log_event(m.clock.now(), m.core.run_number, logged, "Error");
            m.MWzAdds.message_box(m.MWzAdds.res_text(text), MB_STYLE_OK, m.MWzAdds.res_text(492));
            return;
        }
        m.Mrunning.marker_shuttle_cycle(picture);
        m.pump.process_pending();
    }
}

void ProductionLoop::SSCommand3_Click(Canvas& picture) {
    if (m.CStdJob->Storno() == 1) return;
    stop_press_count_ = 0;
    const bool pexo = file_handshake();
    buttons.run_accepted(pexo);
    if (!m.Mquibo.air_ok()) {
        m.MWzAdds.message_box(m.MWzAdds.res_text(12), 1, m.MWzAdds.res_text(1));
        buttons.run_refused_no_air(pexo);
        return;
    }
    // Whatever way the run is left from here, an error included, the machine is put back to
    // rest; the error is passed on once that is done.
    std::exception_ptr failure;
    try {
        prepare(picture, pexo);
        passes = 0;
        while (loop_flag_ != 0) pass(picture);
    } catch (...) {
        failure = std::current_exception();
    }
    wind_up(picture, pexo, failure);
}

void ProductionLoop::prepare(Canvas& picture, bool pexo) {
    RunState& r = m.run;
    r.quantity_reached = 0;
    if (m.Mrunning.tape_input_used() && m.tape_area) m.tape_area->Setstatus(1, NOT_TESTED);
    r.label_apply_state = number(ApplyState::Idle);
    if (!r.tray_tube_stop) r.input_exhausted = VB_FALSE;
    if (m.gantry) {
        m.gantry->PauseRequest(0);
        m.gantry->stoppedWhileHoming(VB_FALSE);
        m.gantry->SetSingleStepMode(VB_FALSE);
    }
    m.Mquibo.totem_pole_lamp(LAMP_GREEN);
    m.event_log.log_event(m.clock.now(), m.core.run_number, m.MWzAdds.res_text(336), "normal");
    if (m.Mrunning.tubes_used())
        for (int16_t area = TUBE_1; area <= TUBE_4; ++area)
            if (auto& tube = m.tubes[static_cast<size_t>(area)]) tube->vibrator_on();
    // A chip still waiting for its label (a label failure kept it there) stays: the station's
    // cycle starts over with it, or asks again the question that was left unanswered.
    if (m.setup.cached_options.ink_marker_on && m.label_area && m.label_area->Getstatus(1) != PASS) {
        if (m.label_area->Getstatus(1) == NOT_TESTED) {
            const auto at = static_cast<LabelStationState>(r.label_station_cycle_state);
            const bool asked = at == LabelStationState::VacuumPrompt || at == LabelStationState::WaitAnswer;
            r.label_station_cycle_state = number(asked ? LabelStationState::VacuumPrompt : LabelStationState::Idle);
        } else {
            m.label_area->Setstatus(1, EMPTY);
            r.label_station_cycle_state = number(LabelStationState::Idle);
        }
    }
    m.FProgrammer.set_enabled(false);
    switch_Timer2(false);
    {
        const BusyPointer busy(m);
        if (m.Mrunning.shuttle_on() && !m.core.hardware_simulation && m.shuttle)
            shuttle_steps_until(picture, 954, "Run started with the marker shuttle away from its get-chip positions",
                                [&] { return m.shuttle->IsAtAnyGetChipPosition() != 0; });
        m.Mrunning.park_gantry(picture, VB_FALSE);
    }
    if (pexo) {
        m.CStdJob->SetStatFileToRunning();
        m.MWzAdds.write_remote_status();
    }
    m.Mrunning.clamp_trays_for_run();
    loop_flag_ = 1;
    r.run_loop_active = VB_TRUE;
    last_image_save_ = m.get_tick();
    if (stopped_once_) m.lot.operator_wait_seconds += static_cast<int32_t>(m.clock.now().epoch_seconds() - stop_time_);
    m.FProgrammer.set_enabled(true);
    switch_Timer2(true);
}

// Each step goes on past a failure of the one before it; the first failure of the run (the
// loop's, or else the wind-up's) is passed on at the end, and the others are reported here.
void ProductionLoop::wind_up(Canvas& picture, bool pexo, std::exception_ptr failure) {
    RunState& r = m.run;
    loop_flag_ = 0;
    r.run_loop_active = VB_FALSE;
    const auto step = [&](const char* what, auto&& f) {
        try {
            f();
        } catch (...) {
            if (!failure) {
                failure = std::current_exception();
                return;
            }
            std::string why = "unknown error";
            try {
                throw;
            } catch (const std::exception& e) {
                why = e.what();
            } catch (...) {
            }
            m.report_fault(std::string("run: after the loop, ") + what + ": " + why);
        }
    };
    const BusyPointer busy(m);
    stopped_once_ = true;
    stop_time_ = m.clock.now().epoch_seconds();
    finish_enabled = false;
    step("pause", [&] {
        if (m.gantry) m.gantry->PauseRequest(0);
    });
    step("chip on the cup", [&] { put_down_chip_in_hand(picture); });
    step("label station", [&] { deliver_label_station_chip(picture); });
    step("park", [&] { m.Mrunning.park_gantry(picture, VB_FALSE); });
    step("marker shuttle", [&] {
        const bool unit_used = m.tape_output_unit && m.tape_output_unit->UnitUsed;
        if (unit_used || m.setup.cached_options.shuttle_on)
            shuttle_steps_until(picture, 953, "Run stopped with the marker shuttle's cycle unfinished",
                                [&] { return r.shuttle_cycle_state == number(ShuttleState::Idle); });
    });
    step("tray clamps", [&] { m.Mrunning.release_trays_for_operator(); });
    m.core.alarm_level = ALARM_NONE;
    step("lamp", [&] { m.Mquibo.totem_pole_lamp(LAMP_YELLOW); });
    step("event log",
         [&] { m.event_log.log_event(m.clock.now(), m.core.run_number, m.MWzAdds.res_text(337), "normal"); });
    ++m.core.run_number;
    if (pexo) {
        step("job status file", [&] { m.CStdJob->SetStatFileToStopped(); });
        step("job counters", [&] { m.CStdJob->UpdateCounters(kDone, 0, 0, r.quantity_reached ? "Done" : "stopped"); });
    }
    step("picture", [&] { picture.clear(Rgb{}); });
    step("image", [&] { save_image(); });
    step("picture", [&] {
        m.Mrunning.show_all_areas(picture);
        if (m.gantry) m.gantry->ShowGantryRealTime(picture, VB_FALSE);
    });
    if (m.Mrunning.tubes_used()) {
        step("wait", [&] { m.Mquibo.wait_ms(1000); });
        for (int16_t area = TUBE_1; area <= TUBE_4; ++area)
            step("tube vibrators", [&] {
                if (auto& tube = m.tubes[static_cast<size_t>(area)]) tube->vibrator_off();
            });
    }
    buttons.after_loop(pexo);
    if (failure) std::rethrow_exception(failure);
}

template <class Going, class Step, class Progress>
bool ProductionLoop::steps_while(int32_t limit_ms, Going going, Step step, Progress progress) {
    auto last = progress();
    int32_t since = m.get_tick();
    while (going() && !m.core.motion_stopped()) {
        step();
        m.pump.process_pending();
        if (progress() != last) {
            last = progress();
            since = m.get_tick();
        } else if (Clock::elapsed(since, m.get_tick()) > limit_ms) {
            return false;
        }
    }
    return true;
}

template <class Going>
bool ProductionLoop::transfer_steps_while(Canvas& picture, Going going) {
    Cgantry& g = *m.gantry;
    return steps_while(
        kShuttleWaitLimitMs, going,
        [&] {
            if (g.GetPaused() != 0) g.PauseRequest(0);
            m.Mrunning.run_step(picture);
        },
        [&] {
            return std::array<int16_t, 3>{m.run.ChipCycle, g.GetDeviceCycle(), g.PutDeviceCycle()};
        });
}

// The loop can end with a chip on the cup (a Stop lets the gantry pause with the chip lifted, a
// signal ends the loop wherever it is). The image keeps no cup and the shut-down switches its
// vacuum off, so the chip is put down first, also when the program is about to end, and its
// transfer is taken to its end: a move planned after it must not find its last steps still to
// come. A Stop pressed meanwhile waits for that; a transfer that no longer moves on is left, and
// the chip on the cup is kept in the durable state for the next start to tell.
void ProductionLoop::put_down_chip_in_hand(Canvas& picture) {
    if (!m.gantry) return;
    const mod::ChipTransfer& transfer = m.Mrunning.chip_transfer;
    if (!transfer_steps_while(picture, [&] { return transfer.chip_in_hand() || transfer.finishing(); }))
        m.event_log.log_error("run: the chip on the cup was not put down; its transfer stopped");
}

// Every end of a run (Stop as a signal) labels the chip on the label station and takes it to its
// output before the state is saved, as the run would have, and as the marker shuttle's cycle is
// finished. The gantry first finishes the transfer under way: a move planned over it would take
// its place. A station that would need the operator, a transfer that no longer moves on or a chip
// still on the cup keeps the chip there; the durable state holds it, and the event log says why.
void ProductionLoop::deliver_label_station_chip(Canvas& picture) {
    if (m.core.motion_stopped() || !m.gantry) return;
    if (!m.setup.cached_options.ink_marker_on || !m.Mrunning.station_cycles.label_station_busy()) return;
    RunState& r = m.run;
    const auto left = [&](const char* why) {
        m.event_log.log_error(std::string("run: the chip on the label station was not taken to its output: ") + why);
    };
    const mod::ChipTransfer& transfer = m.Mrunning.chip_transfer;
    if (transfer.chip_in_hand()) return left("a chip is still on the cup");
    if (!transfer_steps_while(picture, [&] { return transfer.under_way(); }))
        return left("the transfer under way stopped");
    if (m.gantry->cup_status(1) != EMPTY) return left("a chip is still on the cup");
    if (!m.Mrunning.station_cycles.label_station_busy()) return;
    const auto asks_operator = [&] {
        const auto station = static_cast<LabelStationState>(r.label_station_cycle_state);
        const auto apply = static_cast<ApplyState>(r.label_apply_state);
        return station == LabelStationState::VacuumPrompt || station == LabelStationState::WaitAnswer ||
               (apply >= ApplyState::EarlyPrompt && apply <= ApplyState::EarlyPromptWait) ||
               apply >= ApplyState::LatePrompt;
    };
    const bool labelled = steps_while(
        kLabelStationWaitLimitMs,
        [&] {
            return (m.label_area->Getstatus(1) == NOT_TESTED ||
                    r.label_station_cycle_state != number(LabelStationState::Idle)) &&
                   !asks_operator();
        },
        [&] { m.Mrunning.labeler_cycle(picture); },
        [&] {
            return std::array<int16_t, 2>{r.label_station_cycle_state, r.label_apply_state};
        });
    if (!labelled || asks_operator()) return left("its label cycle did not end");
    if (m.label_area->Getstatus(1) != PASS) return;
    // Where the dispatcher sends a chip that was put on the label station.
    mod::Planners& planners = m.Mrunning.planners;
    if (m.Mrunning.dispatcher.choose_next_state(number(RunCycleState::SiteToLabeler)) ==
        number(RunCycleState::LabelerToOutputTray))
        planners.plan_labeler_to_output_tray(picture);
    else
        planners.plan_labeler_to_pass_tube(picture);
    if (r.run_cycle() != RunCycleState::Move) return left("no output place");
    if (!transfer_steps_while(picture, [&] { return r.run_cycle() == RunCycleState::Move; }))
        left("its transfer stopped");
}

void ProductionLoop::save_image() { m.Morvel.save_machine_image(); }

bool ProductionLoop::file_handshake() { return m.MWzAdds.is_pexo() != 0; }

void ProductionLoop::pass(Canvas& picture) {
    RunState& r = m.run;
    ++passes;
    --r.refresh_countdown;
    --m.FProgrammer.poll_countdown;
    // The wait of a pass comes at its end, once its step has shown whether anything moved.
    m.pump.process_events();
    // A shutdown asked for meanwhile ends the run before the sequencer takes another step.
    if (m.core.shutdown_request.pending) {
        loop_flag_ = 0;
        return;
    }
    // A loop that keeps the pump busy still serves both handlers at least every 900 passes.
    if (m.FProgrammer.poll_countdown < kHandlerDue) m.FProgrammer.Timer1_Timer();
    if (r.refresh_countdown < kHandlerDue) {
        Timer2_Timer();
        r.refresh_countdown = 2000;
    }
    const int32_t now = m.get_tick();
    const int16_t result = m.Mrunning.run_step(picture);
    // The sixth quick press of Stop has ended the loop whatever the sequencer says.
    if (loop_flag_ != 0) loop_flag_ = result;
    const bool gantry_busy = (m.gantry && m.gantry->IsMoving()) || r.gantry_waiting;
    if (gantry_busy && refresh_phase == 0 && Clock::elapsed(last_image_save_, now) > kAutosaveMs) {
        // The journal holds every delivery; the autosave also notes the chips seated since and
        // the chip on the cup.
        m.durable_lot.autosave();
        last_image_save_ = now;
    }
    const bool figures_due = r.poll_phase == 1 || r.gantry_waiting || r.input_exhausted || r.quantity_reached == 1;
    if (refresh_phase > 1 && figures_due) {
        show_run_time_status();
        refresh_phase = 0;
    }
    m.pump.process_pending();
    if (m.core.shutdown_request.pending) loop_flag_ = 0;
}

void ProductionLoop::SSCommand2_Click() {
    const int32_t now = m.get_tick();
    if (stop_press_count_ == 0) first_stop_press_ = now;
    if (m.gantry) {
        m.gantry->SetSingleStepMode(VB_FALSE);
        m.gantry->PauseRequest(VB_TRUE);
    }
    buttons.stop_pressed();
    ++stop_press_count_;
    if (Clock::elapsed(first_stop_press_, now) >= kStopSeriesMs) {
        stop_press_count_ = 0;
    } else if (m.run.run_loop_active && stop_press_count_ > kStopPressesToEnd) {
        loop_flag_ = 0;
        stop_press_count_ = 0;
        buttons.sixth_stop_press();
    }
    if (!m.run.run_loop_active) m.core.message_box_open = VB_FALSE;
}

// ---- The run window's commands ------------------------------------------------------------

void ProductionLoop::buttons_set() { buttons_changed(); }

void ProductionLoop::Clear_Click() {
    NullCanvas none;
    Canvas& picture = m.core.run_picture ? *m.core.run_picture : none;
    auto& w = m.MWzAdds;
    const int16_t answer = w.message_box(w.res_text(102), MB_STYLE_YES_NO, "Orvel");
    if (answer == MB_YES) {
        // Clear takes the lot's chips out of the sockets: a kept lot that the deck does not show
        // yet is put back first, as "continue last Lot" puts it back, so that they go to its free
        // fail places and count in it once.
        if (m.durable_lot.lot_kept_off_deck()) {
            m.durable_lot.lot_continued(vb(!m.settings.system_aborted));
            m.Mrunning.show_all_areas(picture);
        }
        if (m.gantry) {
            m.gantry->PauseRequest(0);
            m.gantry->SetSingleStepMode(VB_FALSE);
            // A homing stopped by an earlier pause would refuse every move of the emptying.
            m.gantry->stoppedWhileHoming(VB_FALSE);
        }
        m.Mquibo.totem_pole_lamp(LAMP_GREEN);
        buttons.clear_started();
        buttons_set();
        m.Mrunning.empty_all_programmers(picture);
        show_run_time_status();
        m.Mrunning.park_gantry(picture, VB_TRUE);
        buttons.clear_parked();
        buttons_set();
        if (m.Mrunning.tubes_used()) {
            m.Mquibo.wait_ms(2000);
            m.Mrunning.supply_checks.all_vibrators(false);
        }
        m.core.alarm_level = ALARM_NONE;
        m.Mquibo.totem_pole_lamp(LAMP_YELLOW);
    }
    buttons.clear_ended(loop_flag_ != 0);
    buttons_set();
}

void ProductionLoop::SSCommand4_Click() {
    buttons.statistics_opened();
    buttons_set();
    m.CStdJob->ShowStatistics();
    buttons.statistics_closed();
    buttons_set();
}

void ProductionLoop::SSCommand5_Click(Canvas& picture) {
    buttons.clear_tray_started();
    buttons_set();
    m.Mrunning.park_gantry(picture, VB_TRUE);
    m.Mrunning.exchange_trays_automatically(picture);
    if (CTrayUnLoader* unloader = m.tray_unloader.get()) {
        const TrayWatchOff watch_off(m);
        // The emptying answers 0 while it works. Found back at its idle step after it began
        // (a reset of the unit), it ended without finishing and must not start over.
        bool started = false;
        int16_t step = unloader->EmptyStep;
        int32_t since = m.get_tick();
        bool finished = false;
        for (;;) {
            m.Mrunning.door_interlock();
            if (started && unloader->emptying_step() == CTrayUnLoader::EmptyingStep::Begin) break;
            if (unloader->EmptyTrayStack(true) != 0) {
                finished = true;
                break;
            }
            started = true;
            if (m.core.shutdown_request.pending) break;
            if (unloader->EmptyStep != step) {
                step = unloader->EmptyStep;
                since = m.get_tick();
            } else if (Clock::elapsed(since, m.get_tick()) > kStallLimitMs) {
                m.report_fault("Clear Tray: the tray unloader stopped at step " + std::to_string(step));
                break;
            }
            m.pump.process_pending();
        }
        if (!finished && !m.core.shutdown_request.pending) {
            m.core.alarm_level = ALARM_ALARM;
            m.MWzAdds.message_box(m.MWzAdds.res_text(187), MB_STYLE_OK, m.MWzAdds.res_text(kCaptionAlarm));
            m.Mquibo.totem_pole_lamp(LAMP_GREEN);
        }
    }
    buttons.clear_tray_ended();
    buttons_set();
}

void ProductionLoop::SSCommand6_Click() { m.ContextIDs.show_help_topic(kHelpTopic); }

void ProductionLoop::SSCommand81_Click() {
    buttons.finish_pressed();
    buttons_set();
    m.run.input_exhausted = VB_TRUE;
}

void ProductionLoop::SSRibbon1_Click(bool value) {
    RunState& r = m.run;
    r.tray_tube_stop = vb(value);
    if (m.tape_output_unit && m.tape_output_unit->UnitUsed)
        r.tray_tube_stop_target = value ? m.lot.chips_done : m.CStdJob->TotalChipsToDo();
}
