#pragma once
#include <cstdint>

#include "run/RunPart.h"

class Canvas;
struct MachineRun;

namespace mod {

// The run-step dispatcher: one pass of the production loop runs the step of the present RunCycle
// state from its table and chooses the next state. It keeps no data of its own; its counters
// are in RunState.
class Dispatcher : public virtual RunPart {
public:
    // One pass of the production loop: one step of each station cycle beside the gantry, then,
    // unless the gantry is paused, one step of the main run cycle (RunCycle) and the choice of
    // its next state. Non-zero while the run goes on, 0 when the loop must end.
    int16_t run_step(Canvas& picture);
    // The next RunCycle after the step of this state returned non-zero and left 21 (after
    // the lot start, once it left a state other than 0); 21 where no rule applies. Moves the dispatcher's
    // counters as the choice does.
    int16_t choose_next_state(int16_t state);
    // A chip waits at the label station.
    bool label_station_busy() const;

protected:
    Dispatcher(MachineRun& m, Mrunning& owner) : RunPart(m, owner) {}

private:
    // The dispatcher's choices of the next RunCycle.
    int16_t load_state();
    int16_t first_load_state();
    int16_t marking_state();
    int16_t after_load_planner(int16_t state);
    int16_t after_move();
    int16_t after_supply_check();
};

}  // namespace mod
