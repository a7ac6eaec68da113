/*
 * Runs the background poll of the programmers from a timer on the pump. Each Timer1_Timer call
 * lets M_Pexo read one programmer's report, has MProgInterface show up to four sockets, and
 * records the time since the previous poll. set_interval and set_enabled load the window state
 * first, and both end in apply, which lets the timer run only while the window is loaded, switched
 * on and has an interval above 0.
 */
#include "programmers/ProgrammerPoll.h"

#include <exception>

#include "core/Canvas.h"
#include "programmers/MachineProgrammers.h"

namespace {

// A failing step of the handler is passed over and the next one follows.
template <class F>
void step(MachineProgrammers& m, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        m.report_fault(std::string("FProgrammer.Timer1_Timer: ") + e.what());
    }
}

}  // namespace

ProgrammerPoll::ProgrammerPoll(MachineProgrammers& m) : m(m) {
    Timer1.interval = 500;
    Timer1.handler = [this] { Timer1_Timer(); };
}

void ProgrammerPoll::load() {
    if (loaded_) return;
    loaded_ = true;
    programmer_list.clear();
    const int p = m.programmers.programmer_count();
    for (int n = 1; n <= p; ++n) programmer_list.push_back("Programmer  " + std::to_string(n));
    list_enabled = p > 0;
    selected_index = p > 0 ? 0 : -1;
    m.programmers.selected_programmer = 1;
    m.pump.add(Timer1);
    apply();
}

void ProgrammerPoll::unload() {
    if (!loaded_) return;
    loaded_ = false;
    m.pump.enable(Timer1, false);
    m.pump.remove(Timer1);
    // A window loaded again starts from its design values.
    Timer1.interval = 500;
    enabled_ = false;
    last_tick_ = 0;
    programmer_list.clear();
    list_enabled = false;
    selected_index = -1;
}

void ProgrammerPoll::set_interval(int32_t ms) {
    load();
    Timer1.interval = ms;
    // A new interval starts a new period.
    m.pump.enable(Timer1, false);
    apply();
}

void ProgrammerPoll::set_enabled(bool on) {
    load();
    enabled_ = on;
    apply();
}

void ProgrammerPoll::apply() { m.pump.enable(Timer1, loaded_ && enabled_ && Timer1.interval > 0); }

void ProgrammerPoll::Timer1_Timer() {
    load();
    m.FProgrammer.poll_countdown = 2000;
    // The timer is off while the poll works, so no further event comes due in the middle of it.
    // The switch back on at the end also applies when the run loop made the call.
    set_enabled(false);
    if (m.settings.ProgrammerManufactury == "Pexo") {
        step(m, [&] { m.M_Pexo.poll_next_programmer(); });
        NullCanvas no_picture;
        Canvas& picture = m.core.run_picture ? *m.core.run_picture : no_picture;
        for (int16_t socket = 1; socket <= 4; ++socket) {
            int16_t shown = 0;
            step(m, [&] { shown = m.MProgInterface.show_next_socket(picture, socket); });
            // A negative result ends the round early. A step that throws leaves shown at 0, so the
            // next socket is still tried.
            if (shown < 0) break;
        }
    }
    set_enabled(true);
    const int32_t now = m.get_tick();
    m.FProgrammer.poll_interval = Clock::elapsed(last_tick_, now);
    last_tick_ = now;
}
