#pragma once
#include <cstdint>
#include <functional>

// One step of the label-station cycle and of the marker-shuttle cycle, each drawing on the run
// window's deck picture. The run sequencer registers them; the message window and the
// close-door dialog run them while they hold the machine, so core never depends on the
// sequencer. An empty hook does nothing.
struct StationCycleHooks {
    std::function<void()> labeler_cycle;
    std::function<void()> marker_shuttle_cycle;
    // One step of the label applicator cycle (the run sequencer's label_apply_cycle); 2 once it has ended.
    // Until it is registered no step runs and none ends.
    std::function<int16_t()> label_apply_cycle = [] { return int16_t{0}; };
};
