#include <cmath>
#include <string>

#include "areas/AreaTypes.h"
#include "core/SettingsFile.h"
#include "core/MarkerSystem.h"
#include "areas/CArray.h"
#include "core/Canvas.h"
#include "run/MachineRun.h"
#include "core/PackageRecords.h"
#include "devices/Cgantry.h"
#include "motion_io/IoPointMap.h"
#include "platform/Pump.h"
#include "platform/SerialPort.h"
#include "run/Mrunning.h"
#include "stations/CLaserLoader.h"
#include "stations/MarkerPort.h"
#include "stations/CStandAlloneSystem.h"
#include "stations/ShuttleAxis.h"

namespace mod {

StationCycles::StationCycles(MachineRun& m, DoorAndClamps& door_and_clamps)
    : RunPart(m), door_and_clamps_(door_and_clamps) {}

bool StationCycles::label_station_busy() const { return m.label_area && m.label_area->Getstatus(1) != EMPTY; }

void StationCycles::pass_unlabelled_chip_on(Canvas& picture) {
    if (m.setup.cached_options.ink_marker_on || !m.label_area || m.label_area->Getstatus(1) != NOT_TESTED) return;
    m.deck.show_area_device(picture, MARKER_2, 1, PASS);
}

namespace {

constexpr int16_t kUnchanged = 99;

constexpr int16_t kShuttleArea = MARKER_1;
constexpr int16_t kLabelStationArea = MARKER_2;

// Shuttle cycle times, ms.
constexpr int32_t kMoveLimitMs = 10000;
constexpr int32_t kGetChipMoveLimitMs = 20000;
constexpr int32_t kTapeReadyLimitMs = 10000;
constexpr int32_t kTapeTakeLimitMs = 5000;
constexpr int32_t kPartReadyDropMs = 2000;
constexpr int32_t kReleaseSettleMs = 100;
constexpr int32_t kCountSettleMs = 500;
constexpr int32_t kTapeNoticeAutoOkMs = 1000;
constexpr int32_t kMarkDoneLimitMs = 15000;
constexpr int32_t kShutterLimitMs = 10000;
// Longest a marker or labeller may take for one chip before the operator is told.
constexpr int32_t kMarkLimitMs = 30000;
// Longest the label station's lift may take to go down or up.
constexpr int32_t kLiftLimitMs = 10000;

// Applicator times, ms.
constexpr int32_t kApplyPulseMs = 250;
constexpr int32_t kDoneClearLimitMs = 1000;
constexpr int32_t kDoneLimitMs = 5000;
constexpr int32_t kEarlyPromptAutoOkMs = 1000;
constexpr int32_t kLatePromptLimitMs = 60000;

constexpr int32_t kAlarmRowMs = 10000;

}  // namespace

// ---- Shared ---------------------------------------------------------------------------------

// res_text: 1 37 204 220 221 222 223 224 225 226 227 422 492 553 609 611 612 613 616 625 626 632 633 634 950 951 952

namespace {

// The cycles' common reads and writes on the machine.
struct Station {
    MachineRun& m;
    DoorAndClamps& door;
    StationCycles& cycles;

    int32_t now() const { return m.get_tick(); }
    // A time-out: it ends a wait on an input or a move, whose own end is noted where it comes.
    bool past(int32_t since, int32_t ms) const { return Clock::elapsed(since, now()) > ms; }
    // A timed step (a pulse, a settling time, a prompt that answers itself): until it is over,
    // the tick at which it will be is noted, so that the loop sleeps (or the clock jumps) to it.
    bool delay_over(int32_t since, int32_t ms) const {
        if (past(since, ms)) return true;
        m.clock.wake_at(Clock::after(since, ms + 1));
        return false;
    }
    bool simulated() const { return m.core.hardware_simulation != 0; }
    bool doors_open() const {
        return m.Mglobals.sensor_safety_contacts() == 1 && m.PackageTable[rec::door_contacts] != 0;
    }
    // The door interlock runs first; then open doors or an open message window hold the step.
    bool door_pause() {
        m.core.door_stop = door.door_interlock();
        return doors_open() || m.core.message_box_open;
    }
    int16_t cup(int n) const { return m.shuttle_cups_area ? m.shuttle_cups_area->Getstatus(n) : int16_t{0}; }
    bool unit_used() const { return m.tape_output_unit && m.tape_output_unit->UnitUsed != 0; }
    int32_t& shuttle_base() { return m.step_clocks.shuttle_step_time; }
    int32_t& tape_base() { return m.step_clocks.other_step_time; }
    std::string text(int16_t n) const { return m.MWzAdds.res_text(n); }
    // A cup whose vacuum lost the chip (the sensor reads 1).
    bool vacuum_lost(int16_t n) const { return m.Mglobals.sensor_shuttle_cup_vacuum(n) == 1; }
    std::string vacuum_text(int16_t n) const { return text(625) + std::to_string(n) + text(626); }
    // One step of a shuttle move. Without a marker driver (tape output alone, the label station's
    // systems) the shuttle still carries chips: its axis is stepped directly.
    int16_t move(double position) {
        CLaserLoader& sh = *m.shuttle;
        return sh.LaserSystem.is_nothing() ? shuttle_axis::move(sh, position) : sh.move(position);
    }
    // The cup (1 or 2) whose position of the pair the shuttle stands at, within the axis's dead
    // band (a position reached by moving back and forth need not come out as the same number);
    // 0 at neither.
    int16_t cup_at(double cup1_position, double cup2_position) const {
        CLaserLoader& sh = *m.shuttle;
        if (sh.stands_at(cup1_position)) return 1;
        if (sh.stands_at(cup2_position)) return 2;
        return 0;
    }
    // The station time-out alarm as a plain notice (no retry question), which sets no state.
    void notice(int16_t text, int16_t second = 0) {
        int16_t no = kUnchanged, yes = kUnchanged;
        cycles.station_timeout_alarm(text, second, 0, no, yes);
    }
    // The driver's retry limit; a driver without one allows none.
    int16_t max_label_retries() const {
        try {
            return m.shuttle->LaserSystem.Max_LabelRetries();
        } catch (const MarkerDriverError&) {
            return 0;
        }
    }
};

}  // namespace

void StationCycles::press_run_stop() {
    ++station.stop_presses;
    m.Frunning.SSCommand2_Click();
}

// ---- Station time-out alarm ------------------------------------------------------------------

void StationCycles::station_timeout_alarm(int16_t text, int16_t second_text, int16_t retry, int16_t& no_target,
                                          int16_t& yes_target) {
    auto& s = station;
    if (m.core.message_box_open) return;
    m.pump.process_pending();
    const int16_t level = m.core.alarm_level;
    m.core.alarm_level = ALARM_TIMEOUT;
    std::string body = m.MWzAdds.res_text(text);
    if (second_text != 0) body += "\r\n" + m.MWzAdds.res_text(second_text);
    if (retry > 0) body += "\r" + m.MWzAdds.res_text(204) + " ?";
    const int16_t answer =
        m.MWzAdds.message_box(body, retry > 0 ? MB_STYLE_YES_NO : MB_STYLE_OK, m.MWzAdds.res_text(1));
    if (retry > 0) {
        if (answer == MB_NO)
            m.run.shuttle_cycle_state = no_target;
        else if (answer == MB_YES && yes_target != kUnchanged)
            m.run.shuttle_cycle_state = yes_target;
    }
    m.core.alarm_level = level;
    // A box that was never shown is no alarm in a row.
    if (answer == 0) return;

    const int32_t now = m.get_tick();
    const int32_t e = Clock::elapsed(s.last_alarm_tick, now);
    if (e < kAlarmRowMs && s.alarms_in_a_row >= 3) {
        press_run_stop();
        s.alarms_in_a_row = 0;
    } else if (e > kAlarmRowMs) {
        s.alarms_in_a_row = 0;
    }
    s.last_alarm_tick = now;
    ++s.alarms_in_a_row;
}

// ---- Label applicator cycle ------------------------------------------------------------------

namespace {

// One step of the applicator: the values of the call, one function per state.
class ApplyStep {
public:
    ApplyStep(const Station& st, StationCycleState& s)
        : m(st.m), st(st), s(s), state(m.run.label_apply_state), now(st.now()) {}

    // 0 busy, 1 the chip may move on, 2 finished.
    int16_t step() {
        switch (static_cast<ApplyState>(state)) {
            case ApplyState::Idle: idle(); break;
            case ApplyState::Pulse: pulse(); break;
            case ApplyState::PulseEnd: pulse_end(); break;
            case ApplyState::DoneClear: done_clear(); break;
            case ApplyState::EarlyPrompt: show_prompt(ApplyState::EarlyPrompt, ApplyState::EarlyPromptOpen); break;
            case ApplyState::EarlyPromptOpen: early_prompt_open(); break;
            case ApplyState::EarlyPromptWait: early_prompt_wait(); break;
            case ApplyState::WaitDone: wait_done(); break;
            case ApplyState::Finished: finished(); break;
            case ApplyState::LatePrompt: show_prompt(ApplyState::LatePrompt, ApplyState::LatePromptOpen); break;
            case ApplyState::LatePromptOpen: late_prompt_open(); break;
            case ApplyState::LatePromptWait: late_prompt_wait(); break;
            default:
                // 8 and anything outside the states: an aborted cycle.
                go(ApplyState::Idle);
                s.apply_result = 2;
                break;
        }
        return s.apply_result;
    }

private:
    void go(ApplyState next) { state = number(next); }
    bool done_active() const { return m.Mglobals.sensor_labeling_done() == 0; }

    // The applicator's time-out prompt; false when it could not be shown (another window).
    bool prompt() {
        m.core.alarm_level = ALARM_ALARM;
        m.Mquibo.totem_pole_lamp(LAMP_RED);
        s.label_prompt_answer = 0;
        s.apply_prompt_open = true;
        const int16_t answer =
            m.MWzAdds.message_box(st.text(220) + "\r" + st.text(221) + "\r" + st.text(222), MB_STYLE_OK, st.text(37));
        s.apply_prompt_open = false;
        s.label_prompt_answer = answer;
        return answer != 0;
    }

    void idle() {
        if (!st.simulated()) {
            if (st.doors_open()) return;
            go(ApplyState::Pulse);
            s.apply_result = 0;
        } else {
            const ini::NumberRead ms = ini::read_number_as(m, ini::MarkingLabelingTime, ini::NumberForm::Decimal);
            if (!ms.value)
                m.event_log.log_error("Marking/Labeling Time (msec) = \"" + ms.text + "\" is no number: 1400 used");
            s.simulated_apply_end = Clock::after(now, static_cast<int32_t>(std::lround(ms.value.value_or(1400))));
            go(ApplyState::Finished);
            s.apply_result = 0;
        }
    }

    void pulse() {
        if (st.doors_open()) return;
        m.Mquibo.io_bit(io::kApplyLabel, io::kOn);
        s.apply_time = now;
        go(ApplyState::PulseEnd);
    }

    void pulse_end() {
        if (st.delay_over(s.apply_time, kApplyPulseMs)) {
            m.Mquibo.io_bit(io::kApplyLabel, io::kOff);
            go(ApplyState::DoneClear);
            s.apply_time = now;
        }
    }

    void done_clear() {
        if (!done_active() || st.simulated()) {
            go(ApplyState::WaitDone);
            s.apply_time = now;
        } else if (st.past(s.apply_time, kDoneClearLimitMs)) {
            go(ApplyState::EarlyPrompt);
        }
    }

    // EarlyPrompt and LatePrompt: not shown while another window is open, so asked again at a
    // later call.
    void show_prompt(ApplyState self, ApplyState shown) {
        s.apply_time = now;
        go(shown);
        if (!prompt()) go(self);
    }

    void early_prompt_open() {
        if (st.delay_over(s.apply_time, kEarlyPromptAutoOkMs)) {
            m.core.alarm_level = ALARM_STATION_WAIT;
            go(ApplyState::EarlyPromptWait);
            // Only the applicator's own prompt is closed this way, never another window.
            if (s.label_prompt_answer == 0 && s.apply_prompt_open) m.core.message_box_answer = MB_OK;
        }
    }

    void early_prompt_wait() {
        if (s.label_prompt_answer != 0) {
            go(ApplyState::Pulse);
            m.Mquibo.totem_pole_lamp(LAMP_GREEN);
        } else if (!s.apply_prompt_open) {
            go(ApplyState::EarlyPrompt);
        }
    }

    void wait_done() {
        // With the programmers simulated, the label counts as confirmed after kDoneLimitMs.
        const bool timed = m.core.programmer_simulation && st.delay_over(s.apply_time, kDoneLimitMs);
        if (timed || st.simulated() || done_active()) {
            s.label_confirmed = VB_TRUE;
            m.Mquibo.io_bit(io::kApplyLabel, io::kOff);
            go(ApplyState::Finished);
            s.apply_result = 1;
        } else if (st.past(s.apply_time, kDoneLimitMs)) {
            go(ApplyState::LatePrompt);
            s.label_confirmed = VB_FALSE;
        } else if (st.delay_over(s.apply_time, m.settings.LabelTimer)) {
            s.apply_result = 1;
        }
    }

    void finished() {
        if (!st.simulated()) {
            go(ApplyState::Idle);
            s.apply_result = 2;
        } else if (st.delay_over(s.simulated_apply_end, 0)) {
            go(ApplyState::Idle);
            s.label_confirmed = VB_TRUE;
            s.apply_result = 2;
        }
    }

    void late_prompt_open() {
        if (done_active() || st.delay_over(s.apply_time, kLatePromptLimitMs)) {
            s.label_confirmed = VB_TRUE;
            m.core.alarm_level = ALARM_STATION_WAIT;
            go(ApplyState::LatePromptWait);
        }
    }

    void late_prompt_wait() {
        if (s.label_confirmed && s.label_prompt_answer != 0) {
            go(ApplyState::Pulse);
            m.Mquibo.totem_pole_lamp(LAMP_GREEN);
        } else if (s.label_prompt_answer == 0 && !s.apply_prompt_open) {
            // The prompt went away unanswered: it is asked again.
            go(ApplyState::LatePrompt);
        }
    }

    MachineRun& m;
    Station st;
    StationCycleState& s;
    int16_t& state;
    const int32_t now;
};

}  // namespace

int16_t StationCycles::label_apply_cycle() {
    const StepWatch watch(m.pump, m.run.label_apply_state);
    return ApplyStep(Station{m, door_and_clamps_, *this}, station).step();
}

// ---- Label presence check --------------------------------------------------------------------

namespace {

// The label check's states (StationCycleState::label_check_state); 1 and any number without a
// state are taken as ToSensor.
enum class LabelCheckState : int16_t {
    ToSensor = 0,      // the cup moves on to the label sensor
    ReadSensor = 2,    // the sensor tells whether the label is there
    RetryAllowed = 3,  // a missing label: whether the labeller allows a new one
    CountRetry = 4,    // the new label counted once the applicator is idle
    BackToMark = 5,    // the cup goes back under the labeller
    AskOperator = 6,   // the retries are used up: the operator decides
};

constexpr int16_t number(LabelCheckState state) { return static_cast<int16_t>(state); }

}  // namespace

void StationCycles::check_label_present(vbool& chip_marked, int16_t& run_cycle, double& sense_base, Canvas& picture) {
    Station st{m, door_and_clamps_, *this};
    auto& s = station;
    CLaserLoader& sh = *m.shuttle;
    int16_t& sub = s.label_check_state;
    const StepWatch watch(m.pump, sub);
    constexpr double kOffset = CLaserLoader::kLabelSensorOffset;

    switch (static_cast<LabelCheckState>(sub)) {
        case LabelCheckState::ReadSensor: {
            const int16_t line = m.Mquibo.port_bit(3, 2, io::kRead);
            const bool present = m.settings.LabelSensor == "LOW" ? line == 1 : line == 0;
            if (present) {
                chip_marked = VB_TRUE;
                if (const int16_t cup = st.cup_at(sh.Cup1_LabelSensPosition(), sh.Cup2_LabelSensPosition()))
                    m.deck.show_area_device(picture, kShuttleArea, cup, PASS);
                s.label_retries = 0;
                sub = number(LabelCheckState::ToSensor);
                run_cycle = number(ShuttleState::AfterMark);
            } else {
                chip_marked = VB_FALSE;
                sub = number(LabelCheckState::RetryAllowed);
            }
            break;
        }
        case LabelCheckState::RetryAllowed:
            sub = number(st.max_label_retries() != 0 ? LabelCheckState::CountRetry : LabelCheckState::BackToMark);
            break;
        case LabelCheckState::CountRetry:
            if (m.run.label_apply_state != number(ApplyState::Idle) || m.core.message_box_open) break;
            ++s.label_retries;
            sub = number(LabelCheckState::BackToMark);
            if (s.label_retries > st.max_label_retries()) {
                sub = number(LabelCheckState::AskOperator);
                s.label_retries = 0;
            }
            break;
        case LabelCheckState::BackToMark:
            if (st.door_pause()) break;
            if (st.move(sense_base - kOffset) != 0) {
                // The cup that was checked goes back under the labeller, whichever it is.
                const int16_t cup = st.cup_at(sh.Cup1_MarkPosition(), sh.Cup2_MarkPosition());
                if (cup != 0) m.deck.show_area_device(picture, kShuttleArea, cup, NOT_TESTED);
                run_cycle = number(cup == 1 ? ShuttleState::ToMarkCup1 : ShuttleState::ToMarkCup2);
                sub = number(LabelCheckState::ToSensor);
            }
            break;
        case LabelCheckState::AskOperator: {
            if (m.core.message_box_open) break;
            m.core.alarm_level = ALARM_ALARM;
            m.Mquibo.totem_pole_lamp(LAMP_RED);
            const int16_t answer = m.MWzAdds.message_box(st.text(616), MB_STYLE_YES_NO, "Labeler Error");
            if (answer == 0) break;  // not shown: asked again later
            const int16_t cup = st.cup_at(sh.Cup1_LabelSensPosition(), sh.Cup2_LabelSensPosition());
            sub = number(LabelCheckState::ToSensor);
            if (answer == MB_YES) {
                // The operator takes the chip as labelled.
                m.core.alarm_level = ALARM_NONE;
                m.Mquibo.totem_pole_lamp(LAMP_GREEN);
                chip_marked = VB_TRUE;
                if (cup != 0) m.deck.show_area_device(picture, kShuttleArea, cup, PASS);
                run_cycle = number(ShuttleState::AfterMark);
            } else {
                // The chip stays in its cup to be labelled again; the run stops with the alarm on.
                chip_marked = VB_FALSE;
                if (cup != 0) m.deck.show_area_device(picture, kShuttleArea, cup, NOT_TESTED);
                run_cycle = number(ShuttleState::Idle);
                s.station_cycle_done = VB_TRUE;
                press_run_stop();
            }
            break;
        }
        default:
            if (st.door_pause()) break;
            if (st.move(sense_base + kOffset) != 0) {
                sense_base = sh.LaserCurrentPosition();
                sub = number(LabelCheckState::ReadSensor);
            }
            break;
    }
}

// ---- Marker shuttle cycle --------------------------------------------------------------------

namespace {

// One step of the marker shuttle: the values of the call, one function per state.
class ShuttleStep {
public:
    ShuttleStep(const Station& st, Deck& places, Canvas& picture)
        : m(st.m),
          seq(st.cycles),
          places(places),
          picture(picture),
          st(st),
          s(seq.station),
          sh(*m.shuttle),
          L(m.run.shuttle_cycle_state),
          now(st.now()),
          U(st.unit_used()),
          unit(m.tape_output_unit.get()),
          marker(marker_system_info(m.settings.marker_system_code)) {}

    // 1 when this step ended a cycle, else 0.
    int16_t step() {
        if (L < 0 || L > number(ShuttleState::LabelCheck)) {
            go(ShuttleState::Idle);
            return finish();
        }
        switch (static_cast<ShuttleState>(L)) {
            case ShuttleState::Idle: idle(); break;
            case ShuttleState::ToMarkCup1:
            case ShuttleState::ToMarkCup2: to_mark(); break;
            case ShuttleState::Marking: marking(); break;
            case ShuttleState::MarkDone: mark_done(); break;
            case ShuttleState::AfterMark: after_mark(); break;
            case ShuttleState::TapeErrorNotice: tape_error_notice(); break;
            case ShuttleState::BackToGetChip: back_to_get_chip(); break;
            case ShuttleState::CycleEnd: cycle_end(); break;
            case ShuttleState::WaitTapeReady: wait_tape_ready(); break;
            case ShuttleState::ToSendChip: to_send_chip(); break;
            case ShuttleState::HandOff: hand_off(); break;
            case ShuttleState::ReleaseSettle: release_settle(); break;
            case ShuttleState::CountSettle: count_settle(); break;
            case ShuttleState::BackFromTape: back_from_tape(); break;
            case ShuttleState::SeekCup1GetChip: to_get_chip(sh.Cup1_GetchipPosition()); break;
            case ShuttleState::SeekCup2GetChip: to_get_chip(sh.Cup2_GetchipPosition()); break;
            case ShuttleState::LabelCheck:
                seq.check_label_present(s.chip_marked, L, s.label_sense_base, picture);
                break;
            default: break;
        }
        return finish();
    }

private:
    void go(ShuttleState next) { L = number(next); }

    // An M&R applicator finishes its wait for the done input while the shuttle moves on.
    int16_t finish() {
        if (marker.finishes_apply && m.run.label_apply_state >= number(ApplyState::WaitDone)) {
            if (seq.label_apply_cycle() == 2 && s.label_confirmed) s.chip_marked = VB_TRUE;
        }
        return result;
    }

    void end_cycle() {
        go(ShuttleState::Idle);
        result = 1;
        s.station_cycle_done = VB_TRUE;
    }

    void notice(int16_t text, int16_t second = 0) { st.notice(text, second); }
    void question(ShuttleState no_target) {
        int16_t no = number(no_target), yes = kUnchanged;
        seq.station_timeout_alarm(612, 0, 1, no, yes);
    }
    void move_timeout(int32_t limit) {
        if (st.past(st.shuttle_base(), limit)) {
            notice(611);
            st.shuttle_base() = st.now();
        }
    }
    void vacuum_notice(int16_t n) { m.MWzAdds.message_box(st.vacuum_text(n), MB_STYLE_OK, st.text(1)); }
    // The get-chip positions are compared exactly: a shuttle that arrives but never stands
    // exactly there is reported instead of being sent there for ever.
    void seek_get_chip(ShuttleState target_state) {
        if (!s.get_chip_pending) {
            s.get_chip_pending = true;
            s.get_chip_since = now;
        } else if (Clock::elapsed(s.get_chip_since, now) > kGetChipMoveLimitMs) {
            notice(611);
            s.get_chip_since = st.now();
        }
        st.shuttle_base() = now;
        go(target_state);
    }
    void to_get_chip(double target) {
        if (st.door_pause()) {
            st.shuttle_base() = now;
            return;
        }
        if (st.move(target) != 0) {
            go(ShuttleState::Idle);
            st.shuttle_base() = st.now();
        } else {
            move_timeout(kGetChipMoveLimitMs);
        }
    }
    // A marking that fails on the serial laser's port is told once; true once the operator knows.
    bool port_failure(const SerialPortError& e) {
        if (!s.mark_port_failed && !m.core.message_box_open)
            s.mark_port_failed = marker_port::tell_marking_failure(m, e) != 0;
        return s.mark_port_failed;
    }
    void unmarked_question(int16_t caption) {
        const int16_t answer = m.MWzAdds.message_box(st.text(609), MB_STYLE_YES_NO, st.text(caption));
        if (answer != 0) s.unmarked_asked = true;
        if (answer == MB_NO) seq.press_run_stop();
    }

    void idle() {
        s.chip_marked = VB_FALSE;
        s.unmarked_asked = false;
        s.mark_port_failed = false;
        s.mark_hold_told = false;
        const int16_t c1 = st.cup(1), c2 = st.cup(2);
        if ((c1 == EMPTY && c2 == EMPTY) || (c1 == NOT_TESTED && c2 == PASS && !U)) {
            if (!sh.IsAtCup2GetChipPosition()) {
                seek_get_chip(ShuttleState::SeekCup2GetChip);
                to_get_chip(sh.Cup2_GetchipPosition());
            } else {
                s.get_chip_pending = false;
            }
        } else if (c1 == PASS && c2 == NOT_TESTED) {
            if (!sh.IsAtCup1GetChipPosition()) {
                seek_get_chip(ShuttleState::SeekCup1GetChip);
                to_get_chip(sh.Cup1_GetchipPosition());
            } else {
                s.get_chip_pending = false;
            }
        } else if (c1 != PASS && c2 == PASS && U) {
            s.get_chip_pending = false;
            go(ShuttleState::AfterMark);
            s.chip_marked = VB_TRUE;
        } else if (lone_marked_chip(c1, c2) && !sh.IsAtAnyGetChipPosition()) {
            // A restart or a homing leaves the shuttle where no cycle ends: it goes where a cycle
            // with these cups ends, or the gantry would wait for ever to set its next chip down.
            const int16_t cup = cup_at_cycle_end(c1, c2);
            seek_get_chip(cup == 1 ? ShuttleState::SeekCup1GetChip : ShuttleState::SeekCup2GetChip);
            to_get_chip(get_chip_position(cup));
        } else if (m.setup.cached_options.marking_enabled) {
            s.get_chip_pending = false;
            if (c1 == NOT_TESTED && c2 == EMPTY)
                go(ShuttleState::ToMarkCup1);
            else if (c2 == NOT_TESTED && c1 != PASS)
                go(ShuttleState::ToMarkCup2);
            s.station_cycle_done = VB_FALSE;
            st.shuttle_base() = now;
        } else if (U && c2 != EMPTY) {
            s.get_chip_pending = false;
            go(ShuttleState::AfterMark);
            s.station_cycle_done = VB_FALSE;
            st.shuttle_base() = now;
            s.handoff_time = now;
        }
    }

    // ToMarkCup1 and ToMarkCup2: the state is the cup's number.
    void to_mark() {
        if (st.door_pause()) {
            st.shuttle_base() = now;
            return;
        }
        const int16_t n = L;
        if (st.vacuum_lost(n)) {
            vacuum_notice(n);
            places.show_area_device(picture, kShuttleArea, n, EMPTY);
            go(ShuttleState::Idle);
        } else if (st.move(n == 1 ? sh.Cup1_MarkPosition() : sh.Cup2_MarkPosition()) != 0) {
            go(ShuttleState::Marking);
            st.shuttle_base() = st.now();
        } else {
            move_timeout(kMoveLimitMs);
        }
    }

    void marking() {
        if (!seq.is_label_system() && m.Mglobals.sensor_output_shutter() && m.settings.TapeOutputInstalled) {
            if (st.past(st.shuttle_base(), kShutterLimitMs)) {
                notice(613, 611);
                st.shuttle_base() = st.now();
            }
            return;
        }
        if (const int16_t n = st.cup_at(sh.Cup1_MarkPosition(), sh.Cup2_MarkPosition()); n != 0 && st.vacuum_lost(n)) {
            if (!m.core.message_box_open) {
                vacuum_notice(n);
                places.show_area_device(picture, kShuttleArea, n, EMPTY);
                go(ShuttleState::SeekCup2GetChip);
            }
            return;
        }
        int16_t r = 0;
        bool port_failed = false;
        // Whether a marker or labeller was asked in this step. The laser's filter check, and a
        // marker system without a marker, hold the chip without asking one.
        bool asked = false;
        bool filter_held = false;
        bool no_driver = false;
        try {
            if (m.setup.cached_options.laser_marking_on || m.setup.cached_options.labelling_on) {
                const MarkingStep step = marker_step();
                r = step.result;
                filter_held = step.held;
                asked = !filter_held;
                if (step.marked) s.chip_marked = VB_TRUE;
            }
        } catch (const MarkerDriverError& e) {
            asked = false;
            no_driver = true;
            if (!s.mark_hold_told) m.report_fault(std::string("marker shuttle: ") + e.what());
        } catch (const SerialPortError& e) {
            // The marking cannot be made: the cycle goes on with the chip unmarked.
            port_failed = port_failure(e);
        }
        const bool marking = seq.marking_enabled() != 0;
        if ((marking && r != 0) || (!marking && U && unit->UnitUsed == VB_TRUE) || port_failed) {
            go(ShuttleState::MarkDone);
            if (U) unit->PartReadyAtUnit(VB_FALSE);
            s.handoff_time = now;
            st.shuttle_base() = now;
        } else if (m.core.message_box_open) {
            // The marker's own prompts take the time they take.
            st.shuttle_base() = st.now();
        } else if (!asked) {
            // No marker works on the chip, so no marker can be late: the chip waits here, and
            // the operator is told why.
            st.shuttle_base() = st.now();
            if (filter_held)
                tell_hold(632, "Marking held: insufficient air flow at the laser filter");
            else if (marking && (no_driver || !seq.has_marker_system()))
                tell_hold(952, "Marking held: no marker system is configured");
        } else if (st.past(st.shuttle_base(), kMarkLimitMs)) {
            // A marker that never finishes is told; the chip stays under it.
            notice(611, 951);
            st.shuttle_base() = st.now();
        }
    }
    // One marking step of the marker. The label applicators that have no driver on the
    // shuttle are the run sequencer's own.
    MarkingStep marker_step() {
        if (marker.applicator && sh.LaserSystem.is_nothing()) {
            MarkingStep step;
            step.result = seq.label_apply_cycle();
            step.marked = step.result == 2 && s.label_confirmed;
            return step;
        }
        return sh.LaserSystem.marking_step();
    }
    // Why a chip waits under the marker is told once per chip: the operator's text, and a short
    // one that fits the event log.
    void tell_hold(int16_t text, const char* logged) {
        if (s.mark_hold_told) return;
        // A message window that was not shown is asked again at a later step.
        if (m.MWzAdds.message_box(st.text(text), MB_STYLE_OK, st.text(1)) == 0) return;
        s.mark_hold_told = true;
        m.event_log.log_event(m.clock.now(), m.core.run_number, logged, "Error");
    }

    void mark_done() {
        if (seq.is_laser_marker() && seq.marking_enabled()) {
            int16_t done = 0;
            try {
                if (!s.mark_port_failed) done = sh.mark_chip_done();
            } catch (const MarkerDriverError&) {
            } catch (const SerialPortError& e) {
                port_failure(e);
            }
            if (done != 0)
                s.chip_marked = VB_TRUE;
            else if (s.mark_port_failed || st.past(s.handoff_time, kMarkDoneLimitMs))
                s.chip_marked = VB_FALSE;  // no answer comes through a failed port
            else
                return;
        }
        go(ShuttleState::AfterMark);
        const int16_t status = s.chip_marked ? PASS : NOT_TESTED;
        if (const int16_t n = st.cup_at(sh.Cup1_MarkPosition(), sh.Cup2_MarkPosition())) {
            places.show_area_device(picture, kShuttleArea, n, status);
            // Marked once: a restart must not mark it again.
            if (s.chip_marked) m.durable_lot.note();
        }
        if (sh.LaserSystem.checks_label() && m.settings.LabelSensor != "NONE") {
            s.label_sense_base = sh.LaserCurrentPosition();
            if (!(st.doors_open() || m.core.message_box_open)) {
                st.move(s.label_sense_base + CLaserLoader::kLabelSensorOffset);
                go(ShuttleState::LabelCheck);
            }
        }
        st.shuttle_base() = now;
    }

    void after_mark() {
        if (!U || st.cup(2) == EMPTY) {
            go(ShuttleState::BackToGetChip);
            st.shuttle_base() = now;
            return;
        }
        go(ShuttleState::WaitTapeReady);
        st.tape_base() = now;
        m.core.auto_confirm = VB_FALSE;
        if (unit->hasError() && !st.simulated()) {
            go(ShuttleState::TapeErrorNotice);
            if (!m.core.message_box_open) {
                s.tape_error_answer = 0;
                m.core.alarm_level = ALARM_STATION_WAIT;
                s.tape_notice_open = true;
                s.tape_error_answer = m.MWzAdds.message_box(st.text(553), MB_STYLE_OK, st.text(1));
                s.tape_notice_open = false;
                // The self-answer was meant for this notice only.
                m.core.auto_confirm = VB_FALSE;
                m.core.alarm_level = ALARM_NONE;
            }
        }
    }

    void tape_error_notice() {
        if (s.tape_notice_open) {
            if (st.delay_over(st.tape_base(), kTapeNoticeAutoOkMs)) m.core.auto_confirm = VB_TRUE;
        } else {
            // Answered, or never shown: the unit's error is tested (and reported) again.
            go(ShuttleState::AfterMark);
        }
    }

    void back_to_get_chip() {
        if (st.door_pause()) {
            st.shuttle_base() = now;
            return;
        }
        const int16_t cup = cup_at_cycle_end(st.cup(1), st.cup(2));
        if (cup != 0 && st.move(get_chip_position(cup)) != 0)
            go(ShuttleState::CycleEnd);
        else
            move_timeout(kMoveLimitMs);
    }
    // The cup whose get-chip position a cycle with these cups ends at (0: none): beside a marked
    // chip the empty cup, for the gantry's next chip, unless the tape output unit takes the chips
    // of cup 2; an unmarked chip's own cup.
    int16_t cup_at_cycle_end(int16_t c1, int16_t c2) const {
        if (c1 == PASS && c2 == EMPTY) return U ? 1 : 2;
        if (c1 == EMPTY && c2 == PASS) return U ? 2 : 1;
        if (c1 == EMPTY && c2 == NOT_TESTED) return 2;
        if (c1 == NOT_TESTED && c2 == EMPTY) return 1;
        return 0;
    }
    static bool lone_marked_chip(int16_t c1, int16_t c2) {
        return (c1 == PASS && c2 == EMPTY) || (c1 == EMPTY && c2 == PASS);
    }
    double get_chip_position(int16_t cup) const {
        return cup == 1 ? sh.Cup1_GetchipPosition() : sh.Cup2_GetchipPosition();
    }

    void cycle_end() {
        const bool ask = seq.marking_enabled() && !s.chip_marked && !s.unmarked_asked;
        if (m.run.label_apply_state == number(ApplyState::Idle)) {
            // The question comes before the cycle may end: it is not lost to an open window.
            if (ask && m.core.message_box_open) return;
            end_cycle();
        }
        if (ask && !m.core.message_box_open) unmarked_question(422);
    }

    void wait_tape_ready() {
        m.core.alarm_level = ALARM_NONE;
        m.Mquibo.totem_pole_lamp(LAMP_GREEN);
        const bool ready = unit->isReady() || st.simulated();
        if (ready && st.cup(2) != EMPTY) {
            if (!m.core.message_box_open) go(ShuttleState::ToSendChip);
            st.shuttle_base() = now;
        } else if (st.past(st.tape_base(), kTapeReadyLimitMs)) {
            question(ShuttleState::BackToGetChip);
            st.tape_base() = st.now();
        }
    }

    void to_send_chip() {
        if (st.door_pause()) {
            st.shuttle_base() = now;
            return;
        }
        const bool arrived = st.move(sh.Cup2_SendChipPosition()) != 0 || st.simulated();
        if (!arrived) {
            move_timeout(kMoveLimitMs);
        } else if (st.vacuum_lost(2)) {
            const int16_t answer =
                m.MWzAdds.message_box(st.vacuum_text(2) + st.text(633) + st.text(634), MB_STYLE_YES_NO, st.text(1));
            // Yes tests the vacuum again; no answer (not shown) asks again later.
            if (answer != MB_YES && answer != 0) {
                go(ShuttleState::BackFromTape);
                places.show_area_device(picture, kShuttleArea, 2, EMPTY);
                s.handoff_time = st.now();
                st.shuttle_base() = st.now();
            }
        } else {
            go(ShuttleState::HandOff);
            unit->PartReadyAtUnit(VB_TRUE);
            s.handoff_time = now;
            st.tape_base() = now;
        }
    }

    void hand_off() {
        if (!unit->isReady() || st.simulated()) {
            m.Mquibo.io_bit(io::kShuttleCup2Vacuum, io::kOff);
            if (!m.core.message_box_open) go(ShuttleState::ReleaseSettle);
            s.handoff_time = now;
        } else {
            // The time-out counts only while the unit has not taken the part.
            if (st.past(st.tape_base(), kPartReadyDropMs)) unit->PartReadyAtUnit(VB_FALSE);
            if (st.past(st.tape_base(), kTapeTakeLimitMs)) {
                go(ShuttleState::HandOff);
                question(ShuttleState::BackFromTape);
                st.tape_base() = st.now();
            }
        }
    }

    void release_settle() {
        if (st.delay_over(s.handoff_time, kReleaseSettleMs)) {
            go(ShuttleState::CountSettle);
            unit->PartReadyAtUnit(VB_FALSE);
            s.handoff_time = now;
            st.tape_base() = now;
        }
    }

    void count_settle() {
        if (st.delay_over(s.handoff_time, kCountSettleMs)) {
            places.show_area_device(picture, kShuttleArea, 2, EMPTY);
            // On the tape the chip is delivered: counted and noted as every delivery is; the run
            // stops when no record of it holds.
            if (!m.durable_lot.delivered(PASS, false)) seq.press_run_stop();
            s.handoff_time = now;
            st.shuttle_base() = now;
            go(ShuttleState::BackFromTape);
        }
    }

    void back_from_tape() {
        if (st.door_pause()) {
            st.shuttle_base() = now;
            return;
        }
        if (st.move(sh.Cup2_GetchipPosition()) != 0) {
            end_cycle();
            if (seq.marking_enabled() && !s.chip_marked) unmarked_question(492);
            st.shuttle_base() = st.now();
        } else {
            move_timeout(kMoveLimitMs);
        }
    }

    MachineRun& m;
    StationCycles& seq;
    Deck& places;
    Canvas& picture;
    Station st;
    StationCycleState& s;
    CLaserLoader& sh;
    int16_t& L;
    const int32_t now;
    const bool U;
    CStandAlloneSystem* unit;
    const MarkerSystemInfo& marker;
    int16_t result = 0;
};

}  // namespace

int16_t StationCycles::marker_shuttle_cycle(Canvas& picture) {
    if (!m.shuttle) return 0;
    const StepWatch watch(m.pump, m.run.shuttle_cycle_state);
    return ShuttleStep(Station{m, door_and_clamps_, *this}, m.deck, picture).step();
}

// ---- Label station cycle ---------------------------------------------------------------------

namespace {

// One step of the label station: the values of the call, one function per state.
class LabelStationStep {
public:
    LabelStationStep(const Station& st, Deck& places, Canvas& picture)
        : m(st.m),
          st(st),
          places(places),
          picture(picture),
          s(st.cycles.station),
          g(m.Mglobals),
          I(m.run.label_station_cycle_state),
          sim(st.simulated()) {}

    // 1 when this step ended a cycle, else 0.
    int16_t step() {
        const int16_t entered = I;
        switch (static_cast<LabelStationState>(I)) {
            case LabelStationState::Idle: idle(); break;
            case LabelStationState::Lower: lower(); break;
            case LabelStationState::WaitDown: wait_down(); break;
            case LabelStationState::Apply: apply(); break;
            case LabelStationState::Raise: raise(); break;
            case LabelStationState::VacuumPrompt: vacuum_prompt(); break;
            case LabelStationState::WaitAnswer: wait_answer(); break;
            case LabelStationState::Answer: answer(); break;
            case LabelStationState::End: end(); break;
            default: reset(); break;
        }
        if (I != entered) {
            s.label_station_time = st.now();
            // Sent back up, the station is at rest only once its lift has moved: the next look
            // at its inputs waits for their poll instead of following at once.
            if (entered != number(LabelStationState::Reset)) m.pump.moved_on();
        }
        if (m.run.label_apply_state > number(ApplyState::EarlyPrompt)) st.cycles.label_apply_cycle();
        return result;
    }

private:
    void go(LabelStationState next) { I = number(next); }
    int16_t status() const { return m.label_area ? m.label_area->Getstatus(1) : int16_t{0}; }

    // The lift's waits end with the station's time-out notice; open doors or a message window
    // hold the count.
    void lift_wait() {
        if (m.core.message_box_open || st.doors_open()) {
            s.label_station_time = st.now();
        } else if (st.past(s.label_station_time, kLiftLimitMs)) {
            st.notice(950);
            s.label_station_time = st.now();
        }
    }

    void idle() {
        const bool rest = g.sensor_labeler_door() == 0 && g.sensor_labeler_up() == 0 && g.sensor_labeler_vacuum() == 0;
        if (!rest && !sim) {
            if (g.sensor_labeler_down() == 0) go(LabelStationState::Reset);
        } else if (status() == NOT_TESTED && m.run.label_apply_state == number(ApplyState::Idle)) {
            go(LabelStationState::Lower);
            s.station_cycle_done = VB_FALSE;
        }
    }

    void lower() {
        m.Mquibo.io_bit(io::kMarkStationDown, io::kOn);
        go(LabelStationState::WaitDown);
        places.show_area_device(picture, kLabelStationArea, 1, NOT_TESTED);
    }

    void wait_down() {
        if (sim)
            go(LabelStationState::Raise);
        else if (g.sensor_labeler_down() == 0)
            go(LabelStationState::Apply);
        else
            lift_wait();
    }

    void apply() {
        if (st.cycles.label_apply_cycle() != 0) go(LabelStationState::Raise);
    }

    void raise() {
        m.Mquibo.io_bit(io::kMarkStationDown, io::kOff);
        if (g.sensor_labeler_vacuum() != 0 && !sim) {
            go(LabelStationState::VacuumPrompt);
        } else if (g.sensor_labeler_up() == 0 || sim) {
            go(LabelStationState::End);
            places.show_area_device(picture, kLabelStationArea, 1, PASS);
            // Labelled once: a restart must not label it again.
            m.durable_lot.note();
        } else {
            lift_wait();
        }
    }

    void vacuum_prompt() {
        m.core.alarm_level = ALARM_FAULT;
        m.Mquibo.io_bit(io::kMarkStationDown, io::kOff);
        go(LabelStationState::WaitAnswer);
        s.label_prompt_answer = 0;
        const std::string text =
            st.text(223) + "\r" + st.text(224) + "\r" + st.text(225) + "\r" + st.text(226) + "\r" + st.text(227);
        const int16_t answer = m.MWzAdds.message_box(text, MB_STYLE_ABORT_RETRY_IGNORE, st.text(37));
        m.core.alarm_level = ALARM_NONE;
        // Not shown (another window is open): asked again at a later call.
        if (answer == 0)
            go(LabelStationState::VacuumPrompt);
        else
            s.label_prompt_answer = answer;
    }

    void wait_answer() {
        if (s.label_prompt_answer != 0) go(LabelStationState::Answer);
    }

    void answer() {
        m.Mquibo.totem_pole_lamp(LAMP_GREEN);
        // Ignore (the chip has its label: up and PASS) and Retry (a new label, or the
        // question again without a chip) go their own way; only Abort ends the cycle here.
        if (s.label_prompt_answer == MB_IGNORE) {
            go(LabelStationState::Raise);
            return;
        }
        if (s.label_prompt_answer != MB_ABORT) {
            go(g.sensor_labeler_vacuum() == 0 ? LabelStationState::Lower : LabelStationState::VacuumPrompt);
            return;
        }
        if (m.label_area) m.label_area->Setstatus(1, EMPTY);
        // Given up: a restart must not find it there.
        m.durable_lot.note();
        go(LabelStationState::End);
        end();
    }

    void end() {
        if (m.run.label_apply_state == number(ApplyState::Idle)) {
            go(LabelStationState::Idle);
            s.station_cycle_done = VB_TRUE;
            result = 1;
        }
    }

    void reset() {
        m.Mquibo.io_bit(io::kMarkStationDown, io::kOff);
        m.clock.poll_inputs();
        go(LabelStationState::Idle);
        places.show_area_device(picture, kLabelStationArea, 1, EMPTY);
    }

    MachineRun& m;
    Station st;
    Deck& places;
    Canvas& picture;
    StationCycleState& s;
    Mglobals& g;
    int16_t& I;
    const bool sim;
    int16_t result = 0;
};

}  // namespace

int16_t StationCycles::labeler_cycle(Canvas& picture) {
    if (!m.setup.cached_options.ink_marker_on) {
        m.run.label_station_cycle_state = number(LabelStationState::Idle);
        return 0;
    }
    return LabelStationStep(Station{m, door_and_clamps_, *this}, m.deck, picture).step();
}

}  // namespace mod
