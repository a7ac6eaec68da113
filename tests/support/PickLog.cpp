#include "PickLog.h"

#include "devices/Cgantry.h"

PickLog::PickLog(Machine& m, Pump& pump) : m_(m), pump_(pump) {
    picks_.reserve(4096);
    pump_.gui_events = [this] { look(); };
}

PickLog::~PickLog() { pump_.gui_events = nullptr; }

void PickLog::look() {
    if (!m_.gantry) return;
    const auto pick = static_cast<Cgantry::PickState>(m_.gantry->state().GetCycle);
    const RunState& r = m_.run;
    if (pick == Cgantry::PickState::End) {
        // The place still shows the chip that the pick's last step puts onto the cup.
        ending_ =
            Pick{r.from_area, r.from_pos, r.goto_area, r.goto_pos, m_.deck.get_area_status(r.from_area, r.from_pos)};
    } else if (ending_) {
        // A chip not held starts over at an earlier step; only a pick that ended counts.
        if (pick == Cgantry::PickState::Begin) picks_.push_back(*ending_);
        ending_.reset();
    }
}
