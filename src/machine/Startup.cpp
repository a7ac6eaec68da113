#include "machine/StartAndShutDown.h"

#include <csignal>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "core/BusyPointer.h"
#include "machine/Machine.h"
#include "core/SettingsFile.h"
#include "core/StatusColors.h"
#include "jobs/CStdJob.h"
#include "devices/Cgantry.h"
#include "motion_io/IoPointMap.h"
#include "platform/LegacyValues.h"
#include "stations/CStandAlloneSystem.h"
#include "stations/CVisionSystem.h"

namespace mod {

namespace {

// The motion card's I/O address 0x300.
constexpr int16_t kCardAddress = 768;
// The card answered with an error that still leaves it usable.
constexpr int16_t kCardUsableError = 11;
constexpr int32_t kDesktopWaitMs = 1000;
// The programmers' host needs this long after "QUIT" before their reports are complete.
constexpr int32_t kProgrammerQuitWaitMs = 5000;

// Runs one step of the shut-down; a step that fails is noted and skipped.
template <class F>
void step(Machine& m, const char* name, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        m.report_fault(std::string("start_and_shut_down.shut_down: ") + name + ": " + e.what());
    }
}

std::string signal_name(int signal_number) {
    switch (signal_number) {
        case SIGTERM: return "SIGTERM";
        case SIGINT: return "SIGINT";
        default: return "signal " + std::to_string(signal_number);
    }
}

}  // namespace

vbool StartAndShutDown::initialize_system() {
    CoreState& c = m.core;
    MWzAdds& w = m.MWzAdds;
    auto status = [&](int16_t text) { m.set_start_status(w.res_text(text)); };

    m.event_log.log_event(m.clock.now(), c.run_number, w.res_text(333), "Normal");
    c.keyboard_target_window = -1;
    c.keyboard_target_field = -1;
    init_status_colors();
    m.FProgrammer.poll_countdown = 2000;
    m.run.refresh_countdown = 2000;
    // Until the sequence returns, whichever way.
    const BusyPointer busy(m);

    status(110);
    m.CStdJob->LoadLotInfo();
    status(111);
    // Reading the package recomputes the derived values.
    auto clear_status = [&] { m.set_start_status(""); };
    // Without a job there is no package to read, and the operator is told just that.
    if (trim_spaces(m.CStdJob->Package()).empty()) {
        const std::string& order = m.CStdJob->OrderNumber();
        const std::string text = trim_spaces(order).empty() ? w.res_text(3701) : w.res_text(3702, {order});
        w.message_box(text, MB_STYLE_OK, w.res_text(902));
        m.event_log.log_event(m.clock.now(), c.run_number, text, "Error");
        clear_status();
        return VB_FALSE;
    }
    if (!m.package_files.read_package_file(m.CStdJob->Package())) {
        clear_status();
        return VB_FALSE;
    }
    // An end of the program asked for meanwhile (Exit, a signal) ends the start-up at its next
    // step, before anything more is started that the shutdown would have to stop.
    auto ending = [&] {
        if (!c.program_ending()) return false;
        clear_status();
        return true;
    };

    // Why the machine is simulated, for the log; empty while the devices are looked for.
    std::string simulated_by;
    if (c.simulation_only) {
        simulated_by = "Command line";
        status(112);
        status(113);
        c.motion_card_present = 0;
        c.io_board_present = VB_FALSE;
    } else if (upper_case(ini::read(m, ini::DesktopMode)) != "TRUE") {
        if (ending()) return VB_FALSE;
        status(112);
        const int16_t r = m.motion_card->dsp_init(kCardAddress);
        c.motion_card_present = r == 0 ? 1 : 0;
        if (r != 0) {
            w.message_box(w.res_text(932) + std::to_string(r), MB_STYLE_OK, w.res_text(1));
            if (r == kCardUsableError) c.motion_card_present = 1;
        }
        if (ending()) return VB_FALSE;
        status(113);
        c.io_board_present = VB_TRUE;
        if (!m.Mquibo.init_quibo()) {
            w.message_box(w.res_text(114), MB_STYLE_OK, w.res_text(1));
            c.io_board_present = VB_FALSE;
        }
    } else {
        simulated_by = "Desktop Mode";
        status(112);
        m.Mquibo.wait_ms(kDesktopWaitMs);
        c.motion_card_present = 0;
        if (ending()) return VB_FALSE;
        status(113);
        m.Mquibo.wait_ms(kDesktopWaitMs);
        c.io_board_present = VB_FALSE;
    }
    if (ending()) return VB_FALSE;
    // Never a mixed machine: without either device the whole machine is simulated.
    if (c.motion_card_present != 0 && c.io_board_present) {
        c.hardware_simulation = VB_FALSE;
        c.programmer_simulation = VB_FALSE;
    } else {
        c.motion_card_present = 0;
        c.io_board_present = VB_FALSE;
        c.hardware_simulation = VB_TRUE;
        c.programmer_simulation = VB_TRUE;
        // The operator finds in the log that nothing of the machine moves.
        m.event_log.log_event(m.clock.now(), c.run_number, "Hardware simulation",
                              simulated_by.empty() ? "No motion card or I/O board" : simulated_by);
    }

    status(115);
    m.machine_objects.release_objects();
    // A machine with objects missing cannot be set up or run: the start is refused.
    if (auto error = m.machine_objects.create_objects()) {
        w.message_box(run_error_message(*error), MB_STYLE_OK, w.res_text(1));
        clear_status();
        return VB_FALSE;
    }
    m.gantry->checkVacSensor(1);
    if (ending()) return VB_FALSE;

    status(116);
    // A kept lot known since an earlier start went back onto the deck as it was made.
    if (m.durable_lot.deck_waits_for_load()) m.Morvel.load_machine_image(VB_TRUE);
    if (ending()) return VB_FALSE;

    status(117);
    m.MProgInterface.init_programmers(m.CStdJob->PGMRStartCMD());
    m.Mquibo.io_bit(io::kServoPower, 1);
    if (ending()) return VB_FALSE;

    if (m.settings.VisionSystem == "COGNEX") {
        status(118);
        if (m.vision_link) m.vision_link->start_acuwin();
        m.Mquibo.vision_light_on();
        if (ending()) return VB_FALSE;
    }
    if (c.programmer_simulation) m.MProgInterface.sync_status_from_areas();

    c.fast_mode = VB_FALSE;
    c.wrap_around_mode = VB_FALSE;
    return VB_TRUE;
}

void StartAndShutDown::shut_down(vbool with_programmers, vbool end_program) {
    CoreState& c = m.core;
    std::optional<BusyPointer> busy(std::in_place, m);
    step(m, "vision", [&] {
        if (m.settings.VisionSystem == "COGNEX" && m.vision_link) m.vision_link->exit_acuwin();
    });
    // A result a programmer reported since the last poll is taken before the QUIT, and noted.
    if (with_programmers)
        step(m, "last results", [&] {
            if (m.MProgInterface.take_results()) m.durable_lot.note();
        });
    step(m, "objects", [&] { m.machine_objects.release_objects(); });
    if (with_programmers) {
        step(m, "programmers", [&] { m.MProgInterface.close_programmers(); });
        if (m.MWzAdds.is_pexo()) {
            step(m, "quit wait", [&] {
                if (!c.hardware_simulation) m.Mquibo.wait_ms(kProgrammerQuitWaitMs);
            });
            step(m, "order report", [&] { m.MReport.write_report(); });
        }
    }
    step(m, "I/O board", [&] {
        m.Mquibo.gantry_light_on();
        m.Mquibo.io_bit(io::kServoPower, 1);
        m.Mquibo.close_quibo();
    });
    step(m, "event log", [&] {
        log_signal();
        m.event_log.log_event(m.clock.now(), c.run_number, "ShutDown", "OK");
    });
    busy.reset();
    // An end by a signal is an orderly end, as Exit's: the next Start does not ask about it.
    if (c.shutdown_request.orderly) ini::write_system_aborted(m, false);

    if (end_program) {
        m.tape_output_unit.reset();
        // The program ends: every loop still running is told so, and nothing runs this again.
        auto& r = c.shutdown_request;
        r.pending = VB_TRUE;
        r.end_program = VB_TRUE;
        r.done = VB_TRUE;
        return;
    }
    c.initialised = VB_FALSE;
    // The start window, shown again, tells that the machine is down, not how far it had started.
    m.set_start_status(m.MWzAdds.res_text(965));
    RunState& r = m.run;
    r.set_run_cycle(RunCycleState::LotStart);
    r.ChipCycle = number(TransferState::Start);
    r.tape_feed_state = number(TapeFeedState::Idle);
    r.label_station_cycle_state = number(LabelStationState::Idle);
    r.shuttle_cycle_state = number(ShuttleState::Idle);
    r.label_apply_state = number(ApplyState::Idle);
    r.preposition_step = number(PrepositionState::Start);
    // This shutdown clears only its own request, and the machine is ready for a new start. An
    // end of the program asked for meanwhile (a signal) is kept: this was its shutdown, and
    // the program now ends without another.
    auto& request = c.shutdown_request;
    if (request.pending && request.end_program)
        request.done = VB_TRUE;
    else
        request = {};
}

void StartAndShutDown::keep_lot(bool image_copy) { m.durable_lot.lot_kept(image_copy); }

bool StartAndShutDown::run_requested_shut_down() {
    auto& r = m.core.shutdown_request;
    if (!r.pending || r.done) return false;
    r.done = VB_TRUE;
    log_signal();
    const auto request = r;
    if (request.save_image && m.core.initialised) {
        // Saved with the state: a result that is on the share is never asked for again.
        if (request.with_programmers) m.MProgInterface.take_results();
        m.Morvel.save_machine_image();
        // An end by a signal keeps the lot as Exit keeps it: the next Run offers to continue it.
        if (request.orderly && m.CStdJob)
            step(m, "lot", [&] { keep_lot(m.CStdJob->TotalChipsToDo() > m.lot.chips_done); });
    }
    shut_down(request.with_programmers, request.end_program);
    return true;
}

void StartAndShutDown::end_program() {
    if (m.core.shutdown_request.done) return;
    // The programmers are told to quit whenever they were started.
    m.core.request_shut_down(vb(m.CProgrammer != nullptr), VB_TRUE);
    run_requested_shut_down();
}

void StartAndShutDown::on_termination_signal(int signal_number) {
    auto& r = m.core.shutdown_request;
    // After the program's shutdown has run, or a second signal before it runs: nothing changes.
    // A shutdown under way that does not end the program (Exit) goes on, and the program ends
    // after it.
    if ((r.done && r.end_program) || (r.pending && r.end_program && r.save_image)) return;
    // Logged as the shutdown begins, so that an event whose prompt the signal has closed keeps
    // its place before it; a shutdown already under way logs it now.
    const bool under_way = r.done;
    const bool end_asked_before = r.pending && r.end_program;
    m.core.request_shut_down(vb(m.CProgrammer != nullptr), VB_TRUE);
    // A shut-down already asked for keeps its own choices, and the program ends all the same.
    r.end_program = VB_TRUE;
    r.save_image = VB_TRUE;
    if (!end_asked_before) r.orderly = VB_TRUE;
    if (r.signal == 0) r.signal = signal_number;
    if (under_way) log_signal();
    if (m.core.on_shutdown_request) m.core.on_shutdown_request();
}

void StartAndShutDown::log_signal() {
    if (const int signal_number = std::exchange(m.core.shutdown_request.signal, 0))
        m.event_log.log_event(m.clock.now(), m.core.run_number, "Program ended by " + signal_name(signal_number),
                              "Normal");
}

}  // namespace mod
