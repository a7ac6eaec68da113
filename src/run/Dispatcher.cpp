#include <array>
#include <string>

#include "areas/AreaTypes.h"
#include "areas/CArray.h"
#include "run/MachineRun.h"
#include "devices/Cgantry.h"
#include "platform/Pump.h"
#include "run/ChipTransfer.h"
#include "run/LotStart.h"
#include "run/Planners.h"
#include "run/SiteChoice.h"
#include "run/StationCycles.h"
#include "run/SupplyChecks.h"
#include "stations/CLaserLoader.h"
#include "stations/CStandAlloneSystem.h"

namespace mod {

namespace {
// Longest a paused gantry keeps the loop going while a station cycle finishes its work.
constexpr int32_t kPausedStationLimitMs = 20000;
constexpr int16_t kLabelStationWaitLimit = 5000;
constexpr int16_t kLoadsBeforeFailUnload = 10;

// How the next RunCycle is chosen once a step has returned non-zero and left 21.
enum class Next {
    Start,             // after the lot start (applied whatever the step left)
    Move,              // a planned move has finished
    SupplyCheck,       // states 2 and 21
    LoadPlanner,       // states 3, 4, 5
    ToMarker,          // 6 with tray output, else 7
    FromSerial,        // state 11
    ToLabeler,         // 25 with tray output, else 24
    LabelerToTube,     // state 24
    LabelerToTray,     // state 25
    AfterPreposition,  // state 27
    Fixed,             // the state in the row
};

template <class Routine>
struct PartOf;
template <class Part>
struct PartOf<int16_t (Part::*)(Canvas&)> {
    using type = Part;
};

// A step routine, called on the part that holds it.
template <auto routine>
int16_t step_of(const Dispatcher::StepParts& parts, Canvas& picture) {
    using Part = typename PartOf<decltype(routine)>::type;
    return (std::get<Part&>(parts).*routine)(picture);
}

struct Row {
    int16_t (*step)(const Dispatcher::StepParts&, Canvas&);
    Next next;
    int16_t fixed;  // for Next::Fixed
};

// The planners' round starts with the supply check and ends with the idle wait.
constexpr int16_t kSupplyCheckState = 2;
constexpr int16_t kNothingPlannedState = 21;
constexpr int16_t kIdleWaitState = 26;
constexpr int16_t kPrepositionState = 27;

// The dispatcher's table by RunCycle value; a value without a row (8, 9, beyond 34) has no step.
constexpr std::array<Row, 35> kTable = [] {
    std::array<Row, 35> t{};
    t[0] = {&step_of<&LotStart::start_run>, Next::Start, 0};
    t[1] = {&step_of<&ChipTransfer::run_move>, Next::Move, 0};
    t[2] = {&step_of<&SupplyChecks::check_supplies>, Next::SupplyCheck, 0};
    t[21] = {&step_of<&SupplyChecks::check_supplies>, Next::SupplyCheck, 0};
    t[3] = {&step_of<&Planners::plan_tape_to_site>, Next::LoadPlanner, 0};
    t[4] = {&step_of<&Planners::plan_tray_to_site>, Next::LoadPlanner, 0};
    t[5] = {&step_of<&Planners::plan_tube_to_site>, Next::LoadPlanner, 0};
    t[6] = {&step_of<&Planners::plan_marker_to_output_tray>, Next::Fixed, 13};
    t[7] = {&step_of<&Planners::plan_marker_to_pass_tube>, Next::Fixed, 15};
    t[12] = {&step_of<&Planners::plan_site_to_output_tray>, Next::Fixed, 13};
    t[14] = {&step_of<&Planners::plan_site_to_pass_tube>, Next::Fixed, 15};
    t[10] = {&step_of<&Planners::plan_site_to_marker>, Next::ToMarker, 0};
    t[11] = {&step_of<&Planners::plan_site_to_serial>, Next::FromSerial, 0};
    t[13] = {&step_of<&Planners::plan_fail_to_tray>, Next::Fixed, 26};
    t[15] = {&step_of<&Planners::plan_fail_to_tube>, Next::Fixed, 26};
    t[16] = {&step_of<&Planners::plan_serial_to_marker>, Next::ToMarker, 0};
    t[17] = {&step_of<&Planners::plan_serial_to_pass_tube>, Next::Fixed, 18};
    t[18] = {&step_of<&Planners::plan_serial_fail_to_tube>, Next::Fixed, 15};
    t[19] = {&step_of<&Planners::plan_serial_to_output_tray>, Next::Fixed, 20};
    t[20] = {&step_of<&Planners::plan_serial_fail_to_tray>, Next::Fixed, 13};
    t[22] = {&step_of<&Planners::plan_serial_to_labeler>, Next::ToLabeler, 0};
    t[23] = {&step_of<&Planners::plan_site_to_labeler>, Next::ToLabeler, 0};
    t[24] = {&step_of<&Planners::plan_labeler_to_pass_tube>, Next::LabelerToTube, 0};
    t[25] = {&step_of<&Planners::plan_labeler_to_output_tray>, Next::LabelerToTray, 0};
    t[26] = {&step_of<&Planners::plan_idle_wait>, Next::Fixed, 2};
    t[27] = {&step_of<&ChipTransfer::run_preposition>, Next::AfterPreposition, 0};
    t[28] = {&step_of<&Planners::plan_tray_to_labeler>, Next::ToLabeler, 0};
    t[29] = {&step_of<&Planners::plan_tube_to_labeler>, Next::ToLabeler, 0};
    t[30] = {&step_of<&Planners::plan_tape_to_labeler>, Next::ToLabeler, 0};
    t[31] = {&step_of<&Planners::plan_tray_to_marker>, Next::ToMarker, 0};
    t[32] = {&step_of<&Planners::plan_tube_to_marker>, Next::ToMarker, 0};
    t[33] = {&step_of<&Planners::plan_tape_to_marker>, Next::ToMarker, 0};
    t[34] = {&step_of<&Planners::plan_tape_to_output_tray>, Next::Fixed, 2};
    return t;
}();

bool has_row(int16_t state) {
    return state >= 0 && state < static_cast<int16_t>(kTable.size()) && kTable[static_cast<size_t>(state)].step;
}

// The states that only choose the next move (all but the lot start, the move and the preposition).
bool is_planner(int16_t state) { return has_row(state) && state != 0 && state != 1 && state != kPrepositionState; }

// A pass runs each step once: the supply check's two states are one check.
uint64_t step_bit(int16_t state) { return uint64_t{1} << (state == kNothingPlannedState ? kSupplyCheckState : state); }
}  // namespace

int16_t Dispatcher::load_state() { return tray_input() ? 4 : tube_input() ? 5 : 3; }

int16_t Dispatcher::first_load_state() { return mode_trays_to_trays() ? 4 : tube_input() ? 5 : 3; }

int16_t Dispatcher::marking_state() {
    if (m.settings.InkMarkerInstalled) return mode_trays_to_trays() ? 28 : tube_input() ? 29 : 30;
    return mode_trays_to_trays() ? 31 : tube_input() ? 32 : 33;
}

int16_t Dispatcher::after_load_planner(int16_t state) {
    const SetupState::CachedOptions& o = m.setup.cached_options;
    const bool unit_used = m.tape_output_unit && m.tape_output_unit->UnitUsed;
    if (o.serial_site_valid) return 11;
    if (unit_used || o.shuttle_on) return 10;
    if (o.ink_marker_on) return 23;
    switch (state) {
        case 3:
            if (mode_tubes_to_trays() || mode_tape_to_trays()) return 12;
            if (mode_tape_to_tubes()) return 14;
            return 21;
        case 4: return mode_trays_to_tubes() ? 14 : 12;
        default: return mode_tubes_to_trays() ? 12 : 14;
    }
}

int16_t Dispatcher::after_move() {
    RunState& r = m.run;
    if (station_cycles_.label_station_busy() && m.settings.WaitForInkMarker &&
        r.label_station_waits < kLabelStationWaitLimit) {
        ++r.label_station_waits;
        return tray_output() ? 25 : 24;
    }
    if (m.setup.just_tape_to_tray) return 34;
    if (m.setup.just_marking) return 2;
    r.label_station_waits = 0;
    if (r.loads_in_a_row < kLoadsBeforeFailUnload) {
        const bool shuttle_waits = m.shuttle && m.shuttle->IsAtAnyGetChipPosition();
        if (shuttle_waits && m.setup.cached_options.shuttle_on && r.gantry_area == 9) return trays_used() ? 6 : 7;
        ++r.loads_in_a_row;
        return load_state();
    }
    r.loads_in_a_row = 0;
    if (trays_used()) return 13;
    if (mode_tubes_to_tubes()) return 15;
    return 21;
}

int16_t Dispatcher::after_supply_check() {
    RunState& r = m.run;
    int16_t& count = r.supply_checks_since_unload;
    if (m.label_area && m.label_area->Getstatus(1) == PASS && count > 50) {
        count = 0;
        return tray_output() ? 25 : 24;
    }
    if (site_choice_.marker_cup_with_pass() != 0 && count > 50) {
        count = 0;
        return tray_output() ? 6 : 7;
    }
    count = count <= 50 ? static_cast<int16_t>(count + 1) : int16_t{52};
    if (m.setup.just_tape_to_tray) return 34;
    if (m.setup.just_marking) return marking_state();
    return load_state();
}

int16_t Dispatcher::choose_next_state(int16_t state) {
    RunState& r = m.run;
    if (state < 0 || state >= static_cast<int16_t>(kTable.size()) || !kTable[static_cast<size_t>(state)].step)
        return 21;
    const Row& row = kTable[static_cast<size_t>(state)];
    switch (row.next) {
        case Next::Start: {
            if (m.setup.just_tape_to_tray) return 34;
            if (m.setup.just_marking) {
                const int16_t marking = marking_state();
                // The tape's label-station state only where the tape is the input.
                if (marking == 30 && !tape_input_used()) return r.RunCycle;
                return marking;
            }
            return first_load_state();
        }
        case Next::Move: return after_move();
        case Next::SupplyCheck: return after_supply_check();
        case Next::LoadPlanner: return after_load_planner(state);
        case Next::ToMarker: return tray_output() ? 6 : 7;
        case Next::FromSerial:
            if (m.setup.cached_options.shuttle_on) return 16;
            if (m.setup.cached_options.ink_marker_on) return 22;
            return tray_output() ? 19 : 17;
        case Next::ToLabeler: return tray_output() ? 25 : 24;
        case Next::LabelerToTube: return station_cycles_.label_station_busy() && m.settings.WaitForInkMarker ? 24 : 15;
        case Next::LabelerToTray: return station_cycles_.label_station_busy() && m.settings.WaitForInkMarker ? 25 : 13;
        case Next::AfterPreposition: return m.setup.just_marking ? marking_state() : first_load_state();
        case Next::Fixed: return row.fixed;
    }
    return 21;
}

int16_t Dispatcher::run_step(Canvas& picture) {
    RunState& r = m.run;
    // After "NO, SHUT DOWN MACHINE !!" every axis call returns at once: a pick or place would
    // seem to finish without moving.
    if (m.core.shutdown_request.pending) return 0;

    const bool unit_used = m.tape_output_unit && m.tape_output_unit->UnitUsed;
    if (unit_used || m.setup.cached_options.shuttle_on) station_cycles_.marker_shuttle_cycle(picture);
    if ((station_cycles_.label_station_busy() || r.label_station_cycle_state != 0) &&
        m.setup.cached_options.ink_marker_on)
        station_cycles_.labeler_cycle(picture);
    if (tape_input_used() && r.quantity_reached == 0 && !r.input_exhausted) station_cycles_.tape_feed_cycle(picture);

    const int32_t now = m.Morvel.get_tick();
    if (m.gantry && m.gantry->GetPaused() == VB_TRUE) {
        const int32_t limit = Clock::after(r.last_unpaused_tick, kPausedStationLimitMs);
        if (Clock::elapsed(limit, now) > 0) return 0;
        const bool station_busy =
            r.label_station_cycle_state != 0 || r.tape_feed_state != 0 || r.shuttle_cycle_state != 0;
        if (station_busy) m.clock.wake_at(Clock::after(limit, 1));
        return station_busy ? 1 : 0;
    }
    r.last_unpaused_tick = now;

    int16_t result = 0;
    const int16_t first = r.RunCycle;
    uint64_t taken = 0;  // the planners taken in this pass, by RunCycle value
    bool round_over = false;
    for (;;) {
        const int16_t state = r.RunCycle;
        if (!has_row(state)) {
            // No step for this value: wait for the next choice instead of doing something undefined.
            m.report_fault("Mrunning.run_step: RunCycle " + std::to_string(state) + " has no step; taken as 21");
            r.RunCycle = 21;
            return 21;
        }
        taken |= step_bit(state);
        result = kTable[static_cast<size_t>(state)].step(steps_, picture);
        // A lot start that could not ask yet leaves RunCycle at 0 and is called again.
        const bool step_ended = state == 0 ? r.RunCycle != 0 : r.RunCycle == 21;
        if (result != 0 && step_ended) r.RunCycle = choose_next_state(state);
        // A planner that chose another planner goes on in the same pass, each once; a step that
        // ended the run ends the pass, whatever state it left.
        const int16_t next = r.RunCycle;
        round_over = state == kIdleWaitState && next == kSupplyCheckState;
        const bool goes_on = result != 0 && next != state && !round_over && is_planner(state) && is_planner(next) &&
                             (taken & step_bit(next)) == 0;
        if (!goes_on || (m.gantry && m.gantry->PauseRequested() != 0) || m.core.shutdown_request.pending) break;
    }
    // A pass that chose another step lets the next one follow at once; a round of the planners
    // that found nothing to do and starts over waits for what it waits for (the wait's own
    // deadline).
    if (r.RunCycle != first && !round_over) m.pump.moved_on();

    if (r.RunCycle == 1) return result;
    if (m.gantry && m.gantry->PauseRequested() != 0) return 0;
    return result;
}

}  // namespace mod
