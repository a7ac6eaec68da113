#include <array>
#include <optional>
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

using S = RunCycleState;

// How the next state is chosen once a step has returned non-zero and left NothingPlanned.
enum class Next {
    Start,             // after the lot start (applied whatever the step left)
    Move,              // a planned move has finished
    SupplyCheck,       // the supply check
    LoadPlanner,       // a chip was planned into a socket, or not
    ToMarker,          // the marker's unload to an output tray or a pass tube
    FromSerial,        // after the serial-number site was loaded, or not
    ToLabeler,         // the label station's unload to an output tray or a pass tube
    LabelerToTube,     // the label station's unload to a pass tube
    LabelerToTray,     // the label station's unload to an output tray
    AfterPreposition,  // the gantry waits where it should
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

using Step = int16_t (*)(const Dispatcher::StepParts&, Canvas&);

struct Row {
    S state;
    Step step;
    Next next;
    S fixed = S::NothingPlanned;  // for Next::Fixed
    // The check the row runs; a pass runs each check once, whichever of its rows it takes.
    S check = state;
};

// The dispatcher's rows, one a state.
constexpr Row kRows[] = {
    {S::LotStart, &step_of<&LotStart::start_run>, Next::Start},
    {S::Move, &step_of<&ChipTransfer::run_move>, Next::Move},
    // Two rows, one check: after the idle wait, and where a step found nothing or ended.
    {.state = S::SupplyCheck,
     .step = &step_of<&SupplyChecks::check_supplies>,
     .next = Next::SupplyCheck,
     .check = S::SupplyCheck},
    {.state = S::NothingPlanned,
     .step = &step_of<&SupplyChecks::check_supplies>,
     .next = Next::SupplyCheck,
     .check = S::SupplyCheck},
    {S::TapeToSite, &step_of<&Planners::plan_tape_to_site>, Next::LoadPlanner},
    {S::TrayToSite, &step_of<&Planners::plan_tray_to_site>, Next::LoadPlanner},
    {S::TubeToSite, &step_of<&Planners::plan_tube_to_site>, Next::LoadPlanner},
    {S::MarkerToOutputTray, &step_of<&Planners::plan_marker_to_output_tray>, Next::Fixed, S::FailToTray},
    {S::MarkerToPassTube, &step_of<&Planners::plan_marker_to_pass_tube>, Next::Fixed, S::FailToTube},
    {S::SiteToOutputTray, &step_of<&Planners::plan_site_to_output_tray>, Next::Fixed, S::FailToTray},
    {S::SiteToPassTube, &step_of<&Planners::plan_site_to_pass_tube>, Next::Fixed, S::FailToTube},
    {S::SiteToMarker, &step_of<&Planners::plan_site_to_marker>, Next::ToMarker},
    {S::SiteToSerial, &step_of<&Planners::plan_site_to_serial>, Next::FromSerial},
    {S::FailToTray, &step_of<&Planners::plan_fail_to_tray>, Next::Fixed, S::IdleWait},
    {S::FailToTube, &step_of<&Planners::plan_fail_to_tube>, Next::Fixed, S::IdleWait},
    {S::SerialToMarker, &step_of<&Planners::plan_serial_to_marker>, Next::ToMarker},
    {S::SerialToPassTube, &step_of<&Planners::plan_serial_to_pass_tube>, Next::Fixed, S::SerialFailToTube},
    {S::SerialFailToTube, &step_of<&Planners::plan_serial_fail_to_tube>, Next::Fixed, S::FailToTube},
    {S::SerialToOutputTray, &step_of<&Planners::plan_serial_to_output_tray>, Next::Fixed, S::SerialFailToTray},
    {S::SerialFailToTray, &step_of<&Planners::plan_serial_fail_to_tray>, Next::Fixed, S::FailToTray},
    {S::SerialToLabeler, &step_of<&Planners::plan_serial_to_labeler>, Next::ToLabeler},
    {S::SiteToLabeler, &step_of<&Planners::plan_site_to_labeler>, Next::ToLabeler},
    {S::LabelerToPassTube, &step_of<&Planners::plan_labeler_to_pass_tube>, Next::LabelerToTube},
    {S::LabelerToOutputTray, &step_of<&Planners::plan_labeler_to_output_tray>, Next::LabelerToTray},
    {S::IdleWait, &step_of<&Planners::plan_idle_wait>, Next::Fixed, S::SupplyCheck},
    {S::Preposition, &step_of<&ChipTransfer::run_preposition>, Next::AfterPreposition},
    {S::TrayToLabeler, &step_of<&Planners::plan_tray_to_labeler>, Next::ToLabeler},
    {S::TubeToLabeler, &step_of<&Planners::plan_tube_to_labeler>, Next::ToLabeler},
    {S::TapeToLabeler, &step_of<&Planners::plan_tape_to_labeler>, Next::ToLabeler},
    {S::TrayToMarker, &step_of<&Planners::plan_tray_to_marker>, Next::ToMarker},
    {S::TubeToMarker, &step_of<&Planners::plan_tube_to_marker>, Next::ToMarker},
    {S::TapeToMarker, &step_of<&Planners::plan_tape_to_marker>, Next::ToMarker},
    {S::TapeToOutputTray, &step_of<&Planners::plan_tape_to_output_tray>, Next::Fixed, S::SupplyCheck},
};

constexpr size_t index(S state) { return static_cast<size_t>(state); }

// The rows by state; a number without a row (8, 9, beyond the last state) has no step.
// Made at start-up: clang does not take this table as a constant expression.
const std::array<Row, index(S::TapeToOutputTray) + 1> kTable = [] {
    std::array<Row, index(S::TapeToOutputTray) + 1> t{};
    for (const Row& row : kRows) t[index(row.state)] = row;
    return t;
}();

constexpr bool one_row_a_state() {
    for (const Row& a : kRows)
        for (const Row& b : kRows)
            if (&a != &b && a.state == b.state) return false;
    return true;
}
static_assert(one_row_a_state(), "two rows for one state");

// The state of a stored number, if the table has a row for it.
std::optional<S> state_of(int16_t value) {
    if (value < 0 || value >= static_cast<int16_t>(kTable.size())) return std::nullopt;
    const Row& row = kTable[static_cast<size_t>(value)];
    if (!row.step) return std::nullopt;
    return row.state;
}

// The states that only choose the next move (all but the lot start, the move and the preposition).
bool is_planner(S state) { return state != S::LotStart && state != S::Move && state != S::Preposition; }

// A pass runs each check once.
uint64_t step_bit(S state) { return uint64_t{1} << number(kTable[index(state)].check); }
}  // namespace

IoPlace Dispatcher::start_input() const {
    const IoModeInfo* row = mode_row();
    return row ? row->start_input : IoPlace::Tape;
}

RunCycleState Dispatcher::first_load_state() const { return input_planners(start_input()).to_site; }

RunCycleState Dispatcher::marking_state() const {
    const InputPlanners planners = input_planners(start_input());
    return m.settings.InkMarkerInstalled ? planners.to_labeler : planners.to_marker;
}

RunCycleState Dispatcher::after_load_planner(RunCycleState state) {
    const SetupState::CachedOptions& o = m.setup.cached_options;
    const bool unit_used = m.tape_output_unit && m.tape_output_unit->UnitUsed;
    if (o.serial_site_valid) return S::SiteToSerial;
    if (unit_used || o.shuttle_on) return S::SiteToMarker;
    if (o.ink_marker_on) return S::SiteToLabeler;
    switch (state) {
        case S::TapeToSite:
            if (mode_tubes_to_trays() || mode_tape_to_trays()) return S::SiteToOutputTray;
            if (mode_tape_to_tubes()) return S::SiteToPassTube;
            return S::NothingPlanned;
        case S::TrayToSite: return mode_trays_to_tubes() ? S::SiteToPassTube : S::SiteToOutputTray;
        default: return mode_tubes_to_trays() ? S::SiteToOutputTray : S::SiteToPassTube;
    }
}

RunCycleState Dispatcher::after_move() {
    RunState& r = m.run;
    if (station_cycles_.label_station_busy() && m.settings.WaitForInkMarker &&
        r.label_station_waits < kLabelStationWaitLimit) {
        ++r.label_station_waits;
        return tray_output() ? S::LabelerToOutputTray : S::LabelerToPassTube;
    }
    if (m.setup.just_tape_to_tray) return S::TapeToOutputTray;
    if (m.setup.just_marking) return S::SupplyCheck;
    r.label_station_waits = 0;
    if (r.loads_in_a_row < kLoadsBeforeFailUnload) {
        const bool shuttle_waits = m.shuttle && m.shuttle->IsAtAnyGetChipPosition();
        if (shuttle_waits && m.setup.cached_options.shuttle_on && r.gantry_area == MARKER_1)
            return trays_used() ? S::MarkerToOutputTray : S::MarkerToPassTube;
        ++r.loads_in_a_row;
        return load_state();
    }
    r.loads_in_a_row = 0;
    if (trays_used()) return S::FailToTray;
    if (mode_tubes_to_tubes()) return S::FailToTube;
    return S::NothingPlanned;
}

bool Dispatcher::waits_for_label_station(bool to_tray) const {
    if (!station_cycles_.label_station_busy() || !m.settings.WaitForInkMarker) return false;
    // A labelled chip that its unload found no place for waits for the supply check, which has
    // the output exchanged: waiting for the station would never reach it.
    const bool labelled = m.label_area->Getstatus(1) == PASS;
    const bool no_place = to_tray ? m.run.output_place_found == VB_FALSE : m.run.pass_tube_full != VB_FALSE;
    return !(labelled && no_place);
}

RunCycleState Dispatcher::after_supply_check() {
    RunState& r = m.run;
    int16_t& count = r.supply_checks_since_unload;
    if (m.label_area && m.label_area->Getstatus(1) == PASS && count > 50) {
        count = 0;
        return tray_output() ? S::LabelerToOutputTray : S::LabelerToPassTube;
    }
    if (site_choice_.marker_cup_with_pass() != 0 && count > 50) {
        count = 0;
        return tray_output() ? S::MarkerToOutputTray : S::MarkerToPassTube;
    }
    count = count <= 50 ? static_cast<int16_t>(count + 1) : int16_t{52};
    if (m.setup.just_tape_to_tray) return S::TapeToOutputTray;
    if (m.setup.just_marking) return marking_state();
    return load_state();
}

int16_t Dispatcher::choose_next_state(int16_t value) {
    const std::optional<S> state = state_of(value);
    return number(state ? next_state(*state) : S::NothingPlanned);
}

RunCycleState Dispatcher::next_state(RunCycleState state) {
    RunState& r = m.run;
    const Row& row = kTable[index(state)];
    switch (row.next) {
        case Next::Start: {
            if (m.setup.just_tape_to_tray) return S::TapeToOutputTray;
            if (m.setup.just_marking) {
                const S marking = marking_state();
                // The tape's label-station state only where the tape is the input.
                if (marking == S::TapeToLabeler && !tape_input_used()) return r.run_cycle();
                return marking;
            }
            return first_load_state();
        }
        case Next::Move: return after_move();
        case Next::SupplyCheck: return after_supply_check();
        case Next::LoadPlanner: return after_load_planner(state);
        case Next::ToMarker: return tray_output() ? S::MarkerToOutputTray : S::MarkerToPassTube;
        case Next::FromSerial:
            if (m.setup.cached_options.shuttle_on) return S::SerialToMarker;
            if (m.setup.cached_options.ink_marker_on) return S::SerialToLabeler;
            return tray_output() ? S::SerialToOutputTray : S::SerialToPassTube;
        case Next::ToLabeler: return tray_output() ? S::LabelerToOutputTray : S::LabelerToPassTube;
        case Next::LabelerToTube: return waits_for_label_station(false) ? S::LabelerToPassTube : S::FailToTube;
        case Next::LabelerToTray: return waits_for_label_station(true) ? S::LabelerToOutputTray : S::FailToTray;
        case Next::AfterPreposition: return m.setup.just_marking ? marking_state() : first_load_state();
        case Next::Fixed: return row.fixed;
    }
    return S::NothingPlanned;
}

int16_t Dispatcher::run_step(Canvas& picture) {
    RunState& r = m.run;
    // After "NO, SHUT DOWN MACHINE !!" every axis call returns at once: a pick or place would
    // seem to finish without moving. An orderly end lets the loop's wind-up finish the transfer
    // under way; the loop itself takes no further step.
    if (m.core.motion_stopped()) return 0;

    const bool unit_used = m.tape_output_unit && m.tape_output_unit->UnitUsed;
    if (unit_used || m.setup.cached_options.shuttle_on) station_cycles_.marker_shuttle_cycle(picture);
    // The setting first: a lot without the label station reads the station's place once a pass.
    if (m.setup.cached_options.ink_marker_on &&
        (station_cycles_.label_station_busy() || r.label_station_cycle_state != number(LabelStationState::Idle)))
        station_cycles_.labeler_cycle(picture);
    else
        station_cycles_.pass_unlabelled_chip_on(picture);
    if (tape_input_used() && r.quantity_reached == 0 && !r.input_exhausted) station_cycles_.tape_feed_cycle(picture);

    const int32_t now = m.get_tick();
    if (m.gantry && m.gantry->GetPaused() == VB_TRUE) {
        const int32_t limit = Clock::after(r.last_unpaused_tick, kPausedStationLimitMs);
        if (Clock::elapsed(limit, now) > 0) return 0;
        const bool station_busy = r.label_station_cycle_state != number(LabelStationState::Idle) ||
                                  r.tape_feed_state != number(TapeFeedState::Idle) ||
                                  r.shuttle_cycle_state != number(ShuttleState::Idle);
        if (station_busy) m.clock.wake_at(Clock::after(limit, 1));
        return station_busy ? 1 : 0;
    }
    r.last_unpaused_tick = now;

    int16_t result = 0;
    const int16_t first = r.RunCycle;
    uint64_t taken = 0;  // the steps taken in this pass, by their check
    bool round_over = false;
    for (;;) {
        const std::optional<S> found = state_of(r.RunCycle);
        if (!found) {
            // No step for this value: wait for the next choice instead of doing something undefined.
            m.report_fault("Mrunning.run_step: RunCycle " + std::to_string(r.RunCycle) + " has no step; taken as " +
                           std::to_string(number(S::NothingPlanned)));
            return r.set_run_cycle(S::NothingPlanned);
        }
        const S state = *found;
        taken |= step_bit(state);
        result = kTable[index(state)].step(steps_, picture);
        // A lot start that could not ask yet stays in its state and is called again.
        const bool step_ended =
            state == S::LotStart ? r.run_cycle() != S::LotStart : r.run_cycle() == S::NothingPlanned;
        if (result != 0 && step_ended) r.set_run_cycle(next_state(state));
        // A planner that chose another planner goes on in the same pass, each once; a step that
        // ended the run ends the pass, whatever state it left.
        const std::optional<S> next = state_of(r.RunCycle);
        round_over = state == S::IdleWait && next == S::SupplyCheck;
        const bool goes_on = result != 0 && next && *next != state && !round_over && is_planner(state) &&
                             is_planner(*next) && (taken & step_bit(*next)) == 0;
        if (!goes_on || (m.gantry && m.gantry->PauseRequested() != 0) || m.core.shutdown_request.pending) break;
    }
    // A pass that chose another step lets the next one follow at once; a round of the planners
    // that found nothing to do and starts over waits for what it waits for (the wait's own
    // deadline).
    if (r.RunCycle != first && !round_over) m.pump.moved_on();

    if (r.run_cycle() == S::Move) return result;
    if (m.gantry && m.gantry->PauseRequested() != 0) return 0;
    return result;
}

}  // namespace mod
