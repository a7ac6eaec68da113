#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "machine/Machine.h"
#include "platform/Pump.h"

// Every pick of the gantry as it ends, with the move it serves (as the run planned it) and the
// status its place showed: a lot's transfers in their order. It looks wherever messages are
// processed, so at least once between two steps of the gantry, and holds the pump's gui_events
// while it lives.
class PickLog {
public:
    struct Pick {
        int16_t from_area, from_pos, goto_area, goto_pos, status;
    };

    PickLog(Machine& m, Pump& pump);
    ~PickLog();
    PickLog(const PickLog&) = delete;
    PickLog& operator=(const PickLog&) = delete;

    const std::vector<Pick>& picks() const { return picks_; }

private:
    void look();

    Machine& m_;
    Pump& pump_;
    std::vector<Pick> picks_;
    std::optional<Pick> ending_;  // the pick at its last step
};
