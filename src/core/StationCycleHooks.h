#pragma once
#include <functional>

// One step of the label-station cycle and of the marker-shuttle cycle, each drawing on the run
// window's deck picture. The run sequencer registers them; the message window and the
// close-door dialog run them while they hold the machine, so core never depends on the
// sequencer. An empty hook does nothing.
struct StationCycleHooks {
    std::function<void()> labeler_cycle;
    std::function<void()> marker_shuttle_cycle;
};
