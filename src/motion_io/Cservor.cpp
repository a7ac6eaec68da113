/*
 * Moves and homes one axis by polling: callers repeat move_inches or perform_home until the result
 * is other than 0, and the stage reached is kept in the axis state between calls. A move clamps
 * its target, homes an axis that is not homed, starts the card or a timed simulation through
 * begin_inches, then asks move_complete until the axis arrives or its time runs out. Homing works
 * through the stages of HomingStep and ends by setting the homed flag, which is what a waiting
 * move looks at. After an emergency stop, resume_from_emo waits for rest, enables the amplifier
 * and puts both machines back at their first stage.
 */
#include "motion_io/Cservor.h"

#include <algorithm>
#include <cmath>

#include "motion_io/MachineMotionIo.h"
#include "core/NumberText.h"
#include "motion_io/AxisProfile.h"
#include "motion_io/AxisReport.h"
#include "motion_io/IoPointMap.h"
#include "platform/MotionCard.h"
#include "platform/Pump.h"

namespace {

// Whole milliseconds, halves to the even neighbour; durations beyond a day are held there.
int32_t whole_ms(double ms) {
    // The clamp comes before the cast because converting a double outside the int32 range is
    // undefined; a day still fits. With the default rounding mode 2.5 becomes 2 and 3.5 becomes 4.
    constexpr double kDay = 86400000.0;
    return static_cast<int32_t>(std::nearbyint(std::clamp(ms, -kDay, kDay)));
}
}  // namespace

Cservor::Cservor(MachineMotionIo& m) : m(m) {}

// A step that waits on the card (a move, a home switch) looks again after the input-poll period.
MotionCard& Cservor::card() {
    m.clock.poll_inputs();
    return *m.motion_card;
}

double Cservor::gear_ratio() const { return static_cast<double>(m.PackageTable[cfg_.GearRatioRecipePtr]); }

// Position records hold thousandths of an inch: a record of 12500 reads as 12.5.
double Cservor::record_inches(int16_t record) const { return m.PackageTable[record] / 1000.0; }

double Cservor::Getoffset() const { return record_inches(cfg_.ZeroOffsetRecipePtr); }

// A move is simulated without the card, and on R when the machine has no rotation axis.
bool Cservor::moves_simulated() const {
    // Starting a move looks at motion_card_present, while completes_simulated looks at
    // hardware_simulation. For R with record 63 at 0 both are true whatever the flags say.
    return m.core.motion_card_present == 0 || (axis() == kCupR && m.PackageTable[63] == 0);
}

bool Cservor::completes_simulated() const {
    return m.core.hardware_simulation != 0 || (axis() == kCupR && m.PackageTable[63] == 0);
}

std::string Cservor::axis_name(int16_t axis) {
    switch (axis) {
        case kGantryX: return "Gantry X";
        case kGantryY: return "Gantry Y";
        case kCupZ: return "SMAC Cup1 Z";
        case kCupR: return "SMAC Cup1 R";
        case kTrayLoader: return "AUTO TRAY LOADER";
        case kTrayUnloader: return "AUTO TRAY UNLOADER";
        case kTransferShuttle: return "TRANSFER SHUTTLE";
        default: return "MEI: AXIS " + std::to_string(axis);
    }
}

// Axes that fall to the default, the transfer shuttle among them, get 0, and move_inches then
// waits for them without a time-out.
int32_t Cservor::completion_limit_ms(int16_t axis) {
    switch (axis) {
        case kGantryX:
        case kGantryY: return 5000;
        case kCupZ:
        case kCupR: return 4000;
        case kTrayLoader: return 8000;
        case kTrayUnloader: return 16000;
        default: return 0;
    }
}

// ---- Configuration and plain operations ------------------------------------------------------

void Cservor::MeiAxisNumber(int16_t a) {
    // Stored first, because axis() reads it and the other card operations address the card through
    // axis().
    cfg_.MeiAxisNumber = a;
    // With or without a card: the library accepts these either way.
    card().clear_status(a);
    card().controller_run(a);
    card().clear_status(a);
    card().set_amp_enable(a, 0);
}

void Cservor::SetIsStepper(vbool v) {
    cfg_.IsStepper = v;
    // Only a nonzero value reaches the card; setting it back to false changes the configuration
    // alone. The axis number must already be set, since the card is addressed by it.
    if (v != 0 && !m.core.hardware_simulation) {
        card().dsp_set_stepper(axis(), v);
        card().dsp_set_closed_loop(axis(), 0);
    }
}

// Drops a homing under way by returning it to Begin, without stopping the card. The move stage is
// kept, so a move waiting in HomeFirst or Rehoming goes on at its next call when v is nonzero.
void Cservor::set_homed(int16_t v) {
    go(HomingStage::Begin);
    st_.homed = v;
}

// Clears only the bookkeeping: the card is not told, and requested_position, last_delta and the
// simulation ticks keep their values.
void Cservor::ResetRunTimeStatus() {
    st_.current_position = 0;
    st_.target_position = 0;
    st_.homed = 0;
    st_.home_active_count = 0;
    st_.home_inactive_count = 0;
    st_.error_axis = 0;
    go(HomingStage::Begin);
    go(MoveStage::Begin);
}

// The distance is refreshed by move_complete on the card path only. Outside the Moving stage a
// caller gets 0 unless it asks for the last value.
double Cservor::GetDelta(vbool last) const {
    return (last != 0 || move_stage() == MoveStage::Moving) ? st_.last_delta : 0.0;
}

int16_t Cservor::RunTimeStatus(std::vector<std::string>& text) {
    static constexpr const char* kPrefix[] = {"X:", "Y:", "Z:", "R:"};
    const std::string prefix = is_gantry_axis() ? kPrefix[axis()] : std::to_string(axis()) + ":";
    const double actual = get_actual_position();
    // Grows a short list but never shrinks a longer one, so entries from the sixth on keep the
    // caller's text.
    if (text.size() < 5) text.resize(5);
    text[0] = prefix + "MoveCycl=" + numtext::plain(st_.motion_cycle);
    text[1] = prefix + "HomeCycl=" + numtext::plain(st_.homing_stage);
    text[2] = prefix + "Homed=" + numtext::plain(st_.homed);
    text[3] = prefix + "IntePos.=" + numtext::plain(st_.target_position);
    text[4] = prefix + "CurrPos.=" + numtext::plain(actual);
    return 5;
}

// The result is the axis number while a homing is under way and -1 otherwise, so 0 means that X is
// homing, not that nothing is.
int16_t Cservor::display_mei_status(std::vector<std::string>& text) {
    fill_axis_report(card(), axis(), text, true, [](double v) { return numtext::format(v, "####.0"); });
    return homing_stage() != HomingStage::Begin ? axis() : static_cast<int16_t>(-1);
}

int16_t Cservor::HomeSensor() { return card().home_switch(axis()); }

int16_t Cservor::home_sensor_DeviceStatus() {
    const int16_t r = card().home_switch(axis());
    // Turns the raw level into 1 for active: with HomeSensorActiveState 0, a raw 0 gives 1 and a
    // raw 1 gives 0. HomeSensor returns the raw level instead.
    const int16_t result = cfg_.HomeSensorActiveState != 0 ? r : static_cast<int16_t>(r == 0 ? 1 : 0);
    card().clear_status(axis());
    // The counters hold the run of equal readings in a row: each reading raises one and resets the
    // other.
    if (result != 0) {
        ++st_.home_active_count;
        st_.home_inactive_count = 0;
    } else {
        ++st_.home_inactive_count;
        st_.home_active_count = 0;
    }
    return result;
}

int16_t Cservor::init_axis() {
    if (m.core.hardware_simulation) return 0;
    m.Mquibo.send_command_110();
    m.Mquibo.wait_ms(1);
    card().clear_status(axis());
    m.Mquibo.wait_ms(1);
    card().controller_run(axis());
    m.Mquibo.wait_ms(1);
    card().set_amp_enable(axis(), 0);
    m.Mquibo.wait_ms(1);
    card().set_limit_action(axis(), 1, 0);
    m.Mquibo.wait_ms(1);
    card().set_home_action(axis(), 1, 0);
    return 0;
}

// ---- Moves -----------------------------------------------------------------------------------

double Cservor::MoveTime(double a, double b) const {
    // An axis without speed, acceleration or counts per inch moves in no time.
    if (cfg_.AxisSpi == 0 || cfg_.AxisVelocity == 0 || cfg_.AxisAcceleration == 0) return 0;
    // Dividing by AxisSpi, the counts per inch, brings speed and acceleration into inches: 200000
    // counts over 10000 gives 20. The absolute values make the time independent of direction and
    // of the signs in the configuration.
    return move_seconds(std::fabs(b - a), std::fabs(cfg_.AxisVelocity / cfg_.AxisSpi),
                        std::fabs(cfg_.AxisAcceleration / cfg_.AxisSpi));
}

double Cservor::within_limits(double target) const {
    const double upper = record_inches(cfg_.MaximumInchesRecipePtr);
    // The upper limit is tested first. With an upper record of 12000, a target of 12.5 comes back
    // as 12.0.
    if (target > upper) return upper;
    const double lower = record_inches(cfg_.MinimumInchesRecipePtr);
    return target < lower ? lower : target;
}

double Cservor::clamp_to_limits(double target, AxisLabel label) {
    const double held = within_limits(target);
    const bool above = target > held;
    // A target exactly on a limit counts as inside and is returned without a message.
    if (!above && !(target < held)) return target;
    // Every move passes here: its label is made only when it is told.
    const std::string axis_label = label == AxisLabel::Name ? axis_name(axis()) : std::to_string(axis());
    auto& w = m.MWzAdds;
    w.message_box(w.res_text(above ? 123 : 127) + axis_label + "\r" + w.res_text(124) + numtext::plain(target) +
                      w.res_text(125) + numtext::plain(held) + "\r" + w.res_text(126),
                  MB_STYLE_OK, w.res_text(37));
    return held;
}

// Returns 1 on every path, so the result does not tell whether a move was started; move_complete
// tells when it is over. Within the dead band target_position stays as it was: after homing to
// 0.5, a request for 0.5005 starts nothing and completion is judged against 0.5.
int16_t Cservor::begin_inches(double p) {
    if (std::fabs(st_.current_position - p) < kDeadBand) return 1;
    // A simulated move too ends at the limit and takes the time of the way there.
    st_.target_position = clamp_to_limits(p, AxisLabel::Number);
    // From here the clamped value counts. A target from move_inches was already clamped there, so
    // it normally passes without a second message.
    p = st_.target_position;
    if (moves_simulated()) {
        // A MoveTime of 0.8 with an overhead of 100 gives 0.8 * 500 + 100 = 500 ms, and 50 ms in
        // fast mode.
        int32_t d = whole_ms(MoveTime(st_.current_position, p) * 500 + cfg_.SimulatedMovementOverheadTime);
        if (m.core.fast_mode) d = whole_ms(d / 10.0);
        st_.sim_start_tick = m.get_tick();
        // Added as unsigned because a signed sum past the largest int32 would be undefined; near
        // the top of the range the end tick wraps to a negative value instead.
        st_.sim_end_tick = static_cast<int32_t>(static_cast<uint32_t>(st_.sim_start_tick) + static_cast<uint32_t>(d));
        // A move that takes no time is over at its start.
        st_.sim_speed = d > 0 ? std::fabs(st_.current_position - p) / d : 0.0;
        return 1;
    }
    if (is_xy_axis()) {
        // X and Y scale by AxisSpi, the other axes by the gear-ratio record: direction -1, target
        // 2.5 and 10000 counts per inch give -25000. get_actual_position uses the gear ratio for
        // every axis, so on X and Y the record and AxisSpi must describe the same scale.
        const double counts = cfg_.MechanicalDirection * st_.target_position * cfg_.AxisSpi;
        card().start_s_move(axis(), counts, cfg_.AxisVelocity, 2 * cfg_.AxisAcceleration, cfg_.AxisJerk);
    } else {
        // Ratio, speed and acceleration are read from the package records at each start, so a
        // changed record takes effect with the next move.
        const double counts = cfg_.MechanicalDirection * st_.target_position * gear_ratio();
        card().start_move(axis(), counts, static_cast<double>(m.PackageTable[cfg_.NominalVelocRecipePtr]),
                          static_cast<double>(m.PackageTable[cfg_.NominalAccelRecipePtr]));
    }
    return 1;
}

vbool Cservor::move_complete() {
    bool finished;
    if (completes_simulated()) {
        finished = Clock::elapsed(st_.sim_end_tick, m.get_tick()) > 0;
        // The end tick itself does not yet count as finished: with an end at 1500 the first tick
        // that passes the test is 1501, which is the wake-up asked for.
        if (!finished) m.clock.wake_at(Clock::after(st_.sim_end_tick, 1));
    } else {
        const double a = get_actual_position();
        st_.last_delta = std::fabs(a - st_.target_position);
        // Z and the two tray lifts are done by distance, as soon as they are within kNearEnough of
        // the target, whatever axis_done says. The other axes wait for the card's own report.
        if (axis() == kCupZ || axis() == kTrayLoader || axis() == kTrayUnloader)
            finished = st_.last_delta < kNearEnough;
        else
            finished = card().axis_done(axis()) != 0;
    }
    if (!finished) return VB_FALSE;
    // Records the target, not the measured place: Z at 3.05 on its way to 3.0 is stored as 3.0.
    // The dead band and the simulated time of the next move count from this value.
    st_.current_position = st_.target_position;
    return VB_TRUE;
}

// With a card this only reads and leaves the state alone. Without one it also advances
// current_position along the simulated move, so even a status display updates it.
double Cservor::get_actual_position() {
    if (m.core.motion_card_present != 0) {
        double n = 0;
        card().get_position(axis(), n);
        const double c = gear_ratio();
        // Multiplying by the direction undoes the sign put in at the start as long as it is 1 or
        // -1: -25000 counts with direction -1 and ratio 10000 read as 2.5. A ratio of 0 gives 0
        // instead of a division by zero.
        return c != 0 ? cfg_.MechanicalDirection * n / c : 0.0;
    }
    const int32_t now = m.get_tick();
    const int32_t left = Clock::elapsed(now, st_.sim_end_tick);
    if (left > 0) {
        const double s = st_.current_position < st_.target_position ? 1.0 : -1.0;
        // Counts back from the target by the time left: a move from 0 to 2 inches in 500 ms runs
        // at 0.004 per ms, so with 200 ms left it stands at 2 - 0.8 = 1.2.
        st_.current_position = st_.target_position - s * left * st_.sim_speed;
    } else {
        st_.current_position = st_.target_position;
    }
    return st_.current_position;
}

// ---- Emergency stop and recovery -------------------------------------------------------------

void Cservor::emergency_stop() {
    // X and Y start their moves with twice AxisAcceleration, and the stop uses the same doubled
    // value.
    const double rate = is_xy_axis() ? 2 * cfg_.AxisAcceleration : cfg_.AxisAcceleration;
    card().set_e_stop_rate(axis(), rate);
    card().set_e_stop(axis());
    // Only the homing is abandoned here. The move stage and the homed flag stay, so the caller
    // must settle them, as move_fault_prompt does.
    go(HomingStage::Begin);
}

void Cservor::emergency_idleXY() {
    if (!is_xy_axis()) return;
    m.Mquibo.wait_ms(100);
    card().controller_idle(axis());
    m.Mquibo.wait_ms(100);
}

vbool Cservor::resume_from_emo() {
    // Takes the real place into current_position, because a stopped axis did not reach its target.
    // Axes outside the gantry, and a scale of 0, keep the stored value.
    auto read_position = [&] {
        if (!is_gantry_axis()) return;
        double n = 0;
        card().get_position(axis(), n);
        const double per_inch = cfg_.MechanicalDirection * cfg_.AxisSpi;
        if (per_inch != 0) st_.current_position = n / per_inch;
    };
    read_position();
    // Until the axis is at rest nothing is re-enabled and the caller has to ask again;
    // wait_resume_from_emo is that loop.
    if (card().motion_done(axis()) == 0) return VB_FALSE;
    read_position();
    // The amplifier fault action is off while the amplifier comes up and is set again after the
    // waits. These add up to 1300 ms on X and Y and 300 ms on the other axes.
    card().set_amp_fault(axis(), 0);
    card().controller_run(axis());
    card().enable_amplifier(axis());
    if (is_xy_axis()) m.Mquibo.wait_ms(1000);
    m.Mquibo.wait_ms(100);
    card().set_amp_fault(axis(), 14);
    card().set_amp_enable(axis(), 0);
    card().clear_status(axis());
    m.Mquibo.wait_ms(200);
    card()._dsp_error();
    card().axis_state(axis());
    card().axis_source(axis());
    go(HomingStage::Begin);
    go(MoveStage::Begin);
    return VB_TRUE;
}

vbool Cservor::wait_resume_from_emo(int32_t limit_ms) {
    const int32_t start = m.get_tick();
    while (!resume_from_emo()) {
        // The limit is looked at only after a failed try, so even a limit of 0 gives the axis one
        // chance.
        if (Clock::elapsed(start, m.get_tick()) > limit_ms) {
            m.MWzAdds.message_box(m.MWzAdds.res_text(3203, {axis_name(axis())}), MB_STYLE_OK, m.MWzAdds.res_text(37));
            return VB_FALSE;
        }
        m.pump.process_pending();
    }
    return VB_TRUE;
}

// ---- The move step machine -------------------------------------------------------------------

int16_t Cservor::move_inches(double p) {
    // Nothing moves any more while the machine goes down after a fault.
    if (m.core.motion_stopped()) return 1;
    const StepWatch watch(m.pump, st_.motion_cycle);
    // A move that homes the axis first moves on by the homing's stages.
    const StepWatch homing(m.pump, st_.homing_stage);
    // In simulation perform_home finishes in one call with its stage still at Begin, so the homed
    // flag is the only one of the homing's values to show the change.
    const StepWatch homed(m.pump, st_.homed);
    switch (move_stage()) {
        case MoveStage::Begin:
            st_.error_axis = 0;
            // The target is taken only in this stage. A different p passed while the move runs is
            // ignored until the machine is back at Begin.
            st_.requested_position = p;
            // An axis that is not homed goes on even when its stored position matches, since that
            // position means nothing before homing.
            if (std::fabs(p - st_.current_position) < kDeadBand && st_.homed != 0) return 1;
            st_.requested_position = clamp_to_limits(st_.requested_position, AxisLabel::Name);
            st_.last_delta = 0;
            go(MoveStage::HomeFirst);
            return 0;
        case MoveStage::HomeFirst:
            // The homed flag decides, not the result of perform_home: a homing that ended without
            // success is begun again at the next call.
            if (st_.homed != 0)
                go(MoveStage::Start);
            else
                perform_home();
            return 0;
        case MoveStage::Start:
            begin_inches(st_.requested_position);
            st_.move_start_tick = m.get_tick();
            go(MoveStage::Moving);
            return 0;
        case MoveStage::Moving: {
            // Arrival is tested before the time-out, so an axis that gets there late still counts
            // as finished.
            if (move_complete()) {
                go(MoveStage::Begin);
                return 1;
            }
            const int32_t now = m.get_tick();
            // The door interlock holds the machine: the wait starts again.
            if (m.core.door_stop) st_.move_start_tick = now;
            const int32_t limit = completion_limit_ms(axis());
            // For Z the limit is 4000, so the fault comes at 4001 ms. Z and R then home again
            // unasked, while the other limited axes are stopped and the operator decides.
            if (limit > 0 && Clock::elapsed(st_.move_start_tick, now) > limit) {
                if (axis() == kCupZ || axis() == kCupR)
                    go(MoveStage::Rehome);
                else
                    move_fault_prompt();
            }
            return 0;
        }
        case MoveStage::Rehome:
            // Without clearing the flag, Rehoming would see the axis as homed and pass straight
            // on.
            st_.homed = 0;
            go(MoveStage::Rehoming);
            return 0;
        case MoveStage::Rehoming:
            if (st_.homed != 0)
                go(MoveStage::Rehomed);
            else
                perform_home();
            return 0;
        case MoveStage::Rehomed:
            rehome_report();
            // Homed again after the fault: go on to the target that was asked for, rather than
            // report a move finished that left the axis at its home point.
            go(MoveStage::Start);
            return 0;
        default: return 0;
    }
}

void Cservor::move_fault_prompt() {
    auto& w = m.MWzAdds;
    // One is added so that a fault on X, axis 0, differs from 0 for no error.
    st_.error_axis = static_cast<int16_t>(axis() + 1);
    // The axis is stopped before the message is shown, so it does not keep driving while the
    // operator reads.
    emergency_stop();
    const std::string text =
        w.res_text(128) + std::to_string(axis()) + "\r\n" + w.res_text(132) + "\r\n" + w.res_text(129);
    m.event_log.log_event(m.clock.now(), m.core.run_number, text, "Error");
    st_.homed = 0;
    m.Mquibo.totem_pole_lamp(LAMP_RED);
    m.core.alarm_level = ALARM_FAULT;
    const int16_t answer = w.message_box(text, MB_STYLE_YES_NO, w.res_text(37));
    m.core.alarm_level = ALARM_NONE;
    // Begin is set first so that the answer no leaves the move idle; any other answer replaces it
    // with Rehome, which leads back to the same target.
    go(MoveStage::Begin);
    if (answer == MB_NO) {
        request_shut_down();
        return;
    }
    go(MoveStage::Rehome);
}

void Cservor::rehome_report() {
    auto& w = m.MWzAdds;
    std::string text;
    if (axis() == kCupZ) text = w.res_text(130) + "\r";
    if (axis() == kCupR) text = w.res_text(131) + "\r";
    m.event_log.log_event(m.clock.now(), m.core.run_number, text, "Error");
    if (axis() != kCupZ && axis() != kCupR) return;
    // The lamp state is saved before the alarm is raised and put back after the operator has
    // answered.
    m.core.saved_lamp_state = m.core.lamp_state;
    m.core.alarm_level = ALARM_ALARM;
    w.message_box(text, MB_STYLE_OK, w.res_text(1));
    m.core.alarm_level = ALARM_NONE;
    m.Mquibo.totem_pole_lamp(m.core.saved_lamp_state);
}

// The answer "shut down" ends the program, but not from inside this object: the machine's
// objects (this one among them) are released by the shutdown, which the application runs
// once every loop has returned.
void Cservor::request_shut_down() { m.core.request_shut_down(VB_FALSE, VB_TRUE); }

// ---- The homing step machine -----------------------------------------------------------------

void Cservor::v_move(double direction, double velocity_factor, double acceleration_factor) {
    // The two signs multiply: HomeDirection -1, direction -1, velocity 20000 and factor 0.5 give
    // +10000. The acceleration carries no sign.
    const double v = cfg_.HomeDirection * direction * cfg_.AxisHomingVelocity * velocity_factor;
    card().v_move(axis(), v, cfg_.AxisHomingAcceleration * acceleration_factor);
}

void Cservor::homing_leg(int16_t home_level, double direction, double velocity_factor, double acceleration_factor,
                         bool first_leg) {
    MotionCard& c = card();
    const int16_t a = axis();
    // The home event is disarmed while its level changes, so that the new level cannot stop the
    // axis before the leg is set up.
    c.set_home(a, MotionCard::NO_EVENT);
    c.set_home_level(a, home_level);
    c.set_home(a, MotionCard::STOP_EVENT);
    // Each leg counts from 0, so card positions have no meaning in inches until set_home writes
    // the offset.
    c.set_position(a, 0);
    c.controller_run(a);
    if (first_leg) c.enable_amplifier(a);
    c.set_amp_enable(a, 0);
    // The first leg gives the amplifier time to come up.
    m.Mquibo.wait_ms(first_leg ? 1000 : 1);
    // Clears what the previous stop left behind, because the next stages judge this leg by the
    // axis status.
    c.clear_status(a);
    v_move(direction, velocity_factor, acceleration_factor);
}

int16_t Cservor::error_limit_fault() {
    auto& w = m.MWzAdds;
    m.Mquibo.totem_pole_lamp(LAMP_RED);
    m.core.alarm_level = ALARM_FAULT;
    const int16_t answer =
        w.message_box(w.res_text(135) + std::to_string(axis()) + "\r\n" + w.res_text(132) + "\r\n" + w.res_text(129),
                      MB_STYLE_YES_NO, w.res_text(37));
    m.core.alarm_level = ALARM_NONE;
    // The result 1 only says that the homing ended; the cleared flag is what marks it as failed.
    st_.homed = 0;
    go(HomingStage::Begin);
    if (answer == MB_NO) request_shut_down();
    return 1;
}

// One step of the homing on the card: the values of the call, one function per stage.
class Cservor::HomingStep {
public:
    // Built anew for each call of perform_home, so whatever must outlast a step belongs in State.
    // Fetching the card here also polls the inputs once per step.
    explicit HomingStep(Cservor& s) : s(s), m(s.m), w(m.MWzAdds), st(s.st_), cfg(s.cfg_), c(s.card()), a(s.axis()) {}

    int16_t step() {
        switch (static_cast<HomingStage>(st.homing_stage)) {
            case HomingStage::Begin: return begin();
            case HomingStage::PowerUp: return power_up();
            case HomingStage::NeedsHoming: return needs_homing();
            case HomingStage::OpenerCheck: return opener_check();
            case HomingStage::OpenerUp: return opener_up();
            case HomingStage::ArmSensor: return arm_sensor();
            case HomingStage::OnSensor: return on_sensor();
            case HomingStage::LeaveSensor:
                // Standing on the sensor: leave it first.
                return leg(0, M(), cfg.Stage1Velocity, cfg.Stage1Acceleration, true, HomingStage::LeavingSensor);
            case HomingStage::LeavingSensor: return leg_done(HomingStage::SearchSensor);
            case HomingStage::SearchSensor:
                return leg(-1, -M(), cfg.Stage2Velocity, cfg.Stage2Acceleration, false, HomingStage::SearchingSensor);
            case HomingStage::SearchingSensor: return leg_done(HomingStage::LeaveSlowly);
            case HomingStage::LeaveSlowly:
                // Leave it again, slowly: where it stops is the home point.
                return leg(0, M(), cfg.Stage3Velocity, cfg.Stage3Acceleration, false, HomingStage::LeavingSlowly);
            case HomingStage::LeavingSlowly: return leaving_slowly();
            case HomingStage::SetHome: return set_home();
            default: return 0;
        }
    }

private:
    void go(HomingStage next) { st.homing_stage = static_cast<int16_t>(next); }
    double M() const { return cfg.MechanicalDirection; }

    int16_t begin() {
        c.set_stop_rate(a, cfg.AxisStopRate);
        st.current_position = 0;
        // Cleared at the first step, so a homing broken off at a later stage leaves the axis not
        // homed.
        st.homed = 0;
        // A result of 0 skips the power-up wait; any other switches the power on again and starts
        // it.
        const int16_t r = m.Mquibo.io_bit(io::kServoPower, io::kOn);
        if (r == 0) {
            go(HomingStage::NeedsHoming);
        } else {
            m.Mquibo.io_bit(io::kServoPower, io::kOn);
            st.homing_wait_start = m.get_tick();
            go(HomingStage::PowerUp);
        }
        return 0;
    }

    int16_t power_up() {
        if (Clock::elapsed(st.homing_wait_start, m.get_tick()) > kPowerUpWaitMs) go(HomingStage::NeedsHoming);
        return 0;
    }

    int16_t needs_homing() {
        // Without homing the axis goes straight to SetHome: no opener check, no search, and its
        // present place takes the zero offset.
        go(cfg.AxisNeedsHomed != 0 ? HomingStage::OpenerCheck : HomingStage::SetHome);
        return 0;
    }

    int16_t opener_check() {
        if (cfg.VerifySocketOpenerUpBeforeHoming == 0) {
            go(HomingStage::ArmSensor);
            return 0;
        }
        // Air is checked before the opener is told to move; without it the homing ends here, not
        // homed.
        if (!m.Mquibo.air_ok()) {
            w.message_box(w.res_text(12), MB_STYLE_OK, w.res_text(37));
            go(HomingStage::Begin);
            return 1;
        }
        m.Mquibo.io_bit(io::kSocketOpener, io::kOff);
        // The start of this wait lies in the machine's shared step_clocks, not in the axis state,
        // so nothing else may restart that clock meanwhile.
        m.step_clocks.gantry_step_time = m.get_tick();
        go(HomingStage::OpenerUp);
        return 0;
    }

    int16_t opener_up() {
        // Here 0 is the reading that lets the homing go on; any other is waited on until
        // kOpenerWaitMs has passed.
        if (m.Mglobals.sensor_opener_up() == 0) {
            go(HomingStage::ArmSensor);
        } else if (Clock::elapsed(m.step_clocks.gantry_step_time, m.get_tick()) > kOpenerWaitMs) {
            w.message_box(w.res_text(610), MB_STYLE_OK, w.res_text(1));
            go(HomingStage::Begin);
            return 1;
        }
        return 0;
    }

    int16_t arm_sensor() {
        c.set_home(a, MotionCard::NO_EVENT);
        c.set_home_index_config(a, 0);
        c.set_home_level(a, -1);
        c.set_home(a, MotionCard::STOP_EVENT);
        c.set_positive_limit(a, 0);
        c.set_negative_limit(a, 0);
        go(HomingStage::OnSensor);
        return 0;
    }

    int16_t on_sensor() {
        go(c.home_switch(a) == 1 ? HomingStage::LeaveSensor : HomingStage::SearchSensor);
        return 0;
    }

    int16_t leg(int16_t home_level, double direction, double velocity, double acceleration, bool first,
                HomingStage next) {
        s.homing_leg(home_level, direction, velocity, acceleration, first);
        go(next);
        return 0;
    }

    int16_t leg_done(HomingStage next) {
        // Tested before axis_done, so that a stop on the error limit is not taken for a stop on
        // the sensor.
        if (c.axis_source(a) == MotionCard::ID_ERROR_LIMIT) return s.error_limit_fault();
        if (c.axis_done(a) != 0) {
            c.clear_status(a);
            go(next);
        }
        return 0;
    }

    int16_t leaving_slowly() {
        if (c.axis_source(a) == MotionCard::ID_ERROR_LIMIT) return s.error_limit_fault();
        // This leg waits for motion_done, unlike the earlier ones: the place where the axis comes
        // to rest becomes the home point.
        if (c.motion_done(a) != 0) {
            c.clear_status(a);
            go(HomingStage::SetHome);
        }
        return 0;
    }

    int16_t set_home() {
        // Disarmed so that later moves can cross the sensor without being stopped by it.
        c.set_home(a, MotionCard::NO_EVENT);
        const double h = s.Getoffset();
        st.current_position = st.target_position = h;
        // Tells the card that the present place is the offset: 0.5 inches with direction -1 and
        // ratio 10000 is written as -5000 counts.
        c.set_position(a, M() * h * s.gear_ratio());
        c.controller_run(a);
        c.set_amp_enable(a, 0);
        m.Mquibo.wait_ms(1);
        c.clear_status(a);
        st.homed = 1;
        go(HomingStage::Begin);
        return 1;
    }

    Cservor& s;
    MachineMotionIo& m;
    mod::MWzAdds& w;
    State& st;
    const Config& cfg;
    MotionCard& c;
    const int16_t a;
};

int16_t Cservor::perform_home() {
    // Returns 1 without touching the homed flag, so callers must read Get_Homed to learn whether
    // the axis is homed.
    if (m.core.motion_stopped()) return 1;
    if (m.core.hardware_simulation) {
        st_.homed = 1;
        go(HomingStage::Begin);
        // Both positions are set, so the next simulated move takes its time and distance from the
        // home point.
        st_.current_position = st_.target_position = Getoffset();
        return -1;
    }
    return HomingStep(*this).step();
}
