#pragma once
#include <cstdint>
#include <tuple>

#include "run/RunPart.h"
#include "run/RunState.h"

class Canvas;
struct MachineRun;

namespace mod {

class ChipTransfer;
class LotStart;
class Planners;
class SiteChoice;
class StationCycles;
class SupplyChecks;

// The run-step dispatcher: one pass of the production loop runs the step of the present RunCycle
// state from its table and chooses the next state. It keeps no data of its own; its counters
// are in RunState.
class Dispatcher : public RunPart {
public:
    // The parts whose routines are the steps of the RunCycle states.
    using StepParts = std::tuple<LotStart&, ChipTransfer&, SupplyChecks&, Planners&>;

    Dispatcher(MachineRun& m, StepParts steps, StationCycles& station_cycles, SiteChoice& site_choice)
        : RunPart(m), steps_(steps), station_cycles_(station_cycles), site_choice_(site_choice) {}

    // One pass of the production loop: one step of each station cycle beside the gantry, then,
    // unless the gantry is paused, one step of the main run cycle (RunCycle) and the choice of
    // its next state. Non-zero while the run goes on, 0 when the loop must end.
    int16_t run_step(Canvas& picture);
    // The next RunCycle after the step of this state returned non-zero and left NothingPlanned
    // (after the lot start, once it left a state other than LotStart); NothingPlanned for a number
    // without a row or where no rule applies. Moves the dispatcher's counters as the choice does.
    int16_t choose_next_state(int16_t state);

private:
    // The dispatcher's choices of the next state.
    RunCycleState next_state(RunCycleState state);
    RunCycleState first_load_state() const;
    RunCycleState marking_state() const;
    // The I/O mode's start input (the tape where no mode is in force).
    IoPlace start_input() const;
    RunCycleState after_load_planner(RunCycleState state);
    RunCycleState after_move();
    RunCycleState after_supply_check();
    // Whether the unload of the label station, having planned nothing, is tried again: the
    // gantry waits for the station while WaitForInkMarker is on (to an output tray or a pass tube).
    bool waits_for_label_station(bool to_tray) const;

    // The siblings this part uses.
    StepParts steps_;
    StationCycles& station_cycles_;
    SiteChoice& site_choice_;
};

}  // namespace mod
