/*
 * Lets an operator service one tray lift, of the loader or the unloader as unit_ says: home it,
 * drive it to its taught positions, jog it, save the positions and run tray cycles by hand. load
 * shows the positions and starts the timer that refreshes the home sensor text; unload stops it.
 * Moves and cycles set busy_ for their whole length, and the other actions refuse to start while
 * it is set. Jogging changes a position in the lift object at once, but the package records and
 * file change only in save.
 */
#include "areas/TrayStackService.h"

#include <cmath>
#include <cstdlib>
#include <exception>
#include <limits>
#include <optional>
#include <stdexcept>

#include "areas/CTrayLoader.h"
#include "areas/CTrayUnLoader.h"
#include "areas/TrayLift.h"
#include "areas/MachineAreas.h"
#include "core/NumberText.h"
#include "jobs/CStdJob.h"
#include "motion_io/Cservor.h"
#include "platform/LegacyValues.h"

namespace {

// Three decimals match the thousandths in which save stores a position.
constexpr const char* kPositionFormat = "###0.000";
constexpr int32_t kTimerMs = 200;

// Thousandths of an inch for the package file, truncated toward zero; nothing when the value
// does not fit a record. Taken to millionths first, so that a typed 1.001 is 1001 and not the
// 1000.999... of its binary form.
std::optional<int32_t> thousandths(double inches) {
    // 1.001 becomes 1001000 millionths and then exactly 1001. 1.0019 becomes 1001.9 and is cut to
    // 1001; -1.0019 gives -1001.
    const double v = std::trunc(std::nearbyint(inches * 1e6) / 1000.0);
    // NaN would pass both range comparisons, hence the separate test; casting a value outside the
    // range would be undefined.
    if (!std::isfinite(v) || v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(v);
}

}  // namespace

TrayStackService::TrayStackService(MachineAreas& m, const Unit& unit) : m(m), unit_(unit) {
    Timer1.interval = kTimerMs;
    // The handler holds this object's address, so the object must stay in place for as long as the
    // timer can tick.
    Timer1.handler = [this] { timer_tick(); };
    m.pump.add(Timer1);
}

TrayStackService::~TrayStackService() {
    // A window already unloaded by its owner is not unloaded a second time.
    if (loaded_) unload();
}

void TrayStackService::tell() {
    if (changed) changed();
}

// res_text: 1 12 33 34 937
std::string TrayStackService::text(int16_t number) { return m.MWzAdds.res_text(number); }

TrayLift* TrayStackService::lift() {
    // The casts give both branches one type. The result is null when the unit does not exist, so
    // callers test it before use.
    return unit_.unloader ? static_cast<TrayLift*>(m.tray_unloader.get()) : static_cast<TrayLift*>(m.tray_loader.get());
}

CTrayUnLoader* TrayStackService::unloader() { return m.tray_unloader.get(); }

// ---- Load and unload ---------------------------------------------------------------------------

void TrayStackService::load() {
    loaded_ = true;
    // Missing air pressure only brings up a message; loading goes on afterwards.
    if (!m.Mquibo.air_ok()) m.MWzAdds.message_box(text(12), MB_STYLE_OK, text(1));
    m.pump.enable(Timer1, true);
    for (int i = 0; i < 3; ++i) {
        // The loop ends with index 2 selected, so a jog made before any select_position teaches
        // the lift-up position.
        SelectedPosition = static_cast<int16_t>(i);
        SelectedRecord = unit_.records[static_cast<size_t>(i)];
        if (lift()) show_position(i);
    }
}

void TrayStackService::unload() {
    loaded_ = false;
    // Without this the timer would go on reading the sensor and calling changed for a closed
    // window.
    m.pump.enable(Timer1, false);
    m.ContextIDs.quit_help();
}

void TrayStackService::show_help() {
    if (!busy_) m.ContextIDs.show_help_topic(unit_.help_topic);
}

void TrayStackService::timer_tick() {
    if (TrayLift* l = lift()) {
        sensor_text = std::to_string(l->HomeSensor());
        tell();
    }
}

// ---- Homing ---------------------------------------------------------------------------------

void TrayStackService::home() {
    TrayLift* l = lift();
    // Leaving here keeps busy_ as it is; clearing it would release an action still under way.
    if (busy_ || !l) return;
    busy_ = true;
    const int32_t start = m.get_tick();
    try {
        // The loop lets no event in: the window is blocked until the lift is homed.
        for (;;) {
            // A homing cut short by the program's end leaves the lift not homed.
            if (m.core.program_ending()) break;
            m.run_hooks.door_interlock();
            const int16_t r = l->AutoloaderPerform_home();
            // The axis report is refreshed after the step and before the result is tested, so the
            // last step is shown too.
            m.axis_report.axis_status_text(unit_.axis, lines_);
            for (size_t i = 0; i < line_texts.size(); ++i)
                line_texts[i] = numtext::shown_as(i < lines_.size() ? lines_[i] : std::string(), "#####0.###");
            tell();
            if (r != 0) break;
            // This is tested after the result, so a homing that finishes in its last step counts
            // as done even past the limit. The exception is caught below, in this same method.
            if (Clock::elapsed(start, m.get_tick()) > homing_limit_ms) throw std::runtime_error("homing time-out");
            m.clock.idle(1);
        }
    } catch (const std::exception&) {
        // The axis is stopped and marked not homed before the message goes up, so the lift does
        // not travel on while the operator reads.
        l->TrayLoader_Motor->emergency_stop();
        l->TrayLoader_Motor->set_homed(0);
        const std::string title = unit_.homing_error_title ? text(unit_.homing_error_title) : std::string(" ");
        m.MWzAdds.message_box(text(unit_.unit_text) + ": " + text(937), MB_STYLE_OK, title);
    }
    // All three ways out of the loop, homed, program ending and failure, pass here and release the
    // window.
    busy_ = false;
}

// ---- Positions --------------------------------------------------------------------------------

double TrayStackService::position(int index) {
    // The lift must exist: callers check it first. Index 0 is park, 1 is hold and any other value
    // means lift-up.
    TrayLift& l = *lift();
    return index == 0 ? l.ParkPosition() : index == 1 ? l.TrayHoldPosition() : l.LiftUpPosition();
}

void TrayStackService::set_position(int index, double inches) {
    // This changes the lift object alone; the package record follows only in save.
    TrayLift& l = *lift();
    if (index == 0)
        l.ParkPosition(inches);
    else if (index == 1)
        l.TrayHoldPosition(inches);
    else
        l.LiftUpPosition(inches);
}

void TrayStackService::show_position(int index) {
    position_texts[static_cast<size_t>(index)] = numtext::format(position(index), kPositionFormat);
}

bool TrayStackService::select_position(int index) {
    TrayLift* l = lift();
    if (busy_ || !l) return false;
    busy_ = true;
    // The choice is stored before the move, because it decides which position a later jog teaches.
    SelectedPosition = static_cast<int16_t>(index);
    SelectedRecord = unit_.records[static_cast<size_t>(index)];
    l->moveto(position(index));
    show_position(index);
    busy_ = false;
    return true;
}

bool TrayStackService::jog(int index) {
    TrayLift* l = lift();
    if (busy_ || !l) return false;
    busy_ = true;
    l->MoveRelative(kJogSteps[static_cast<size_t>(index)]);
    // A jog the program's end cut short teaches nothing.
    if (!m.core.program_ending()) {
        // The position reported by the axis is taught, not the old value plus the step, so the
        // taught value is where the lift really stands.
        set_position(SelectedPosition, l->TrayCurrentPosition());
        show_position(SelectedPosition);
    }
    busy_ = false;
    return true;
}

bool TrayStackService::switch_output(int16_t output, bool pressed) {
    if (busy_) return false;
    // The output is written with 0 while the button is pressed and with 1 when it is released.
    m.Mquibo.io_bit(output, pressed ? 0 : 1);
    return true;
}

// ---- Save -------------------------------------------------------------------------------------

void TrayStackService::save(const std::array<std::string, 3>& positions, const std::vector<Saved>& more) {
    if (busy_ || !lift()) return;
    auto& w = m.MWzAdds;
    if (w.message_box(text(33) + "\r" + text(34), MB_STYLE_YES_NO, text(1)) != MB_YES) return;
    std::vector<Saved> saved;
    // The three positions go in first and in index order; the write loop relies on this when it
    // takes i < 3 as a position index.
    for (size_t i = 0; i < 3; ++i) saved.push_back({positions[i], unit_.records[i]});
    for (const Saved& s : more) saved.push_back(s);
    std::vector<int32_t> values;
    // Every text is converted before the first record is set, so one value that does not fit
    // leaves the package table and the lift untouched.
    for (const Saved& s : saved) {
        const auto v = thousandths(leading_number(s.text));
        if (!v) {
            // Nothing is written rather than a wrapped value.
            w.message_box(w.res_text(3401, {s.text}), MB_STYLE_OK, text(1));
            return;
        }
        values.push_back(*v);
    }
    for (size_t i = 0; i < saved.size(); ++i) {
        if (i < 3) SelectedPosition = static_cast<int16_t>(i);
        SelectedRecord = saved[i].record;
        m.PackageTable.set(SelectedRecord, values[i]);
        // The lift gets the number as typed, the record its thousandths: "1.25" gives 1.25 and
        // 1250, while "1.0019" gives 1.0019 here and 1001 in the record.
        if (i < 3) set_position(static_cast<int>(i), leading_number(saved[i].text));
    }
    // The file is written once, after all records are set, so it never holds half of a save.
    m.package_files.write_package_file(m.CStdJob->Package());
}

// ---- Cycles by hand ---------------------------------------------------------------------------

void TrayStackService::run_cycle(const std::function<int16_t()>& step, const std::function<bool()>& ended) {
    if (busy_) return;
    // process_pending lets window events in during the cycle; this flag makes their handlers
    // refuse a second move.
    busy_ = true;
    // The program's end leaves the cycle where it stands: the shutdown takes the unit down.
    while (!m.core.program_ending()) {
        m.run_hooks.door_interlock();
        const int16_t r = step();
        m.pump.process_pending();
        // A non-zero step ends the cycle; ended is optional and is asked after the step and the
        // pending events.
        if (r != 0 || (ended && ended())) break;
    }
    busy_ = false;
}

void TrayStackService::run_loader_exchange() {
    CTrayLoader* l = m.tray_loader.get();
    if (!l) return;
    // An exchange that moved no tray returns 0 like a step; it has ended all the same.
    bool running = false;
    run_cycle(
        [l, &running] {
            // This is sampled before the step. An idle loader gives false, so the first step
            // cannot end the cycle through ended; a later step that starts busy and leaves the
            // loader idle does.
            running = !l->idle();
            return l->AutoloaderLoadNewFilledTray();
        },
        [l, &running] { return running && l->idle(); });
}

void TrayStackService::run_unloader_stacking() {
    // No end test is passed, so the cycle runs until a step returns non-zero or the program ends.
    if (CTrayUnLoader* u = m.tray_unloader.get()) run_cycle([u] { return u->AutoloaderLoadNewFilledTray(); });
}

bool TrayStackService::run_unloader() {
    // run_cycle returns nothing when it refuses, so busy_ is tested here as well to give the
    // caller its answer.
    if (!unloader() || busy_) return false;
    run_unloader_stacking();
    return true;
}

bool TrayStackService::remove_stack() {
    CTrayUnLoader* u = unloader();
    if (!u || busy_) return false;
    run_cycle([u] { return u->EmptyTrayStack(true); });
    return true;
}

// ---- The unloader's values --------------------------------------------------------------------

void TrayStackService::thickness_typed(const std::string& text) {
    if (busy_) return;
    const double v = leading_number(text);
    // Both limits are excluded: 0.3 is taken, 0.05 and 0.5 are not. A value out of range is
    // dropped without a message and the old one stays.
    if (v > 0.05 && v < 0.5 && unloader()) unloader()->TrayThick(v);
}

void TrayStackService::max_trays_typed(const std::string& text) {
    if (busy_) return;
    const double v = leading_number(text);
    // Here the upper limit is included, so 12 is taken while 0 is not.
    if (v > 0 && v <= 12 && unloader()) unloader()->MaxNumberOfTrays(v);
}

void TrayStackService::stack_count_entered(const std::string& text) {
    if (busy_) return;
    const double v = leading_number(text);
    // An empty stack is a valid entry, so 0 passes as well as 12; -1 and 13 do not.
    if (v > -1 && v < 13 && unloader()) unloader()->StackCounts(v);
}

// These three texts may be asked for only while an unloader exists.
std::string TrayStackService::thickness_text() { return numtext::format(unloader()->TrayThick(), "###0.000"); }
std::string TrayStackService::max_trays_text() { return numtext::format(unloader()->MaxNumberOfTrays(), "##0"); }
std::string TrayStackService::stack_count_text() { return numtext::format(unloader()->StackCounts(), "##0"); }
