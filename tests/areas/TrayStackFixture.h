#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "AxisFixture.h"
#include "TrayStacks.h"
#include "areas/CTrayLoader.h"
#include "areas/CTrayUnLoader.h"
#include "motion_io/Cservor.h"

// The tray stacks of variant "B" with their lift axes, in hardware simulation or on the
// simulated card and board.
class TrayStackTest : public AxisTest {
protected:
    TrayStackTest() { tray_stacks::fill_records(m()); }

    // The units as the machine objects' creation makes them; on the card their lifts are
    // set up on it.
    void create() { tray_stacks::create(m()); }
    CTrayLoader& loader() { return *m().tray_loader; }
    CTrayUnLoader& unloader() { return *m().tray_unloader; }

    // Runs a polled cycle as its callers do (door interlock before each step, pending
    // messages after it) until it returns non-zero; the steps it passed through, in order,
    // without repeats, end in `steps`. The cycle's result, or 0 when it did not end.
    int16_t run_cycle(const std::function<int16_t()>& step, const int16_t& state, std::vector<int16_t>* steps = nullptr,
                      int max_calls = 200000) {
        for (int calls = 0; calls < max_calls; ++calls) {
            m().Mrunning.door_interlock();
            const int16_t r = step();
            if (steps && (steps->empty() || steps->back() != state)) steps->push_back(state);
            if (r != 0) return r;
            pump.process_pending();
        }
        ADD_FAILURE() << "the cycle did not end";
        return 0;
    }
    int16_t run_loader(std::vector<int16_t>* steps = nullptr) {
        return run_cycle([&] { return loader().AutoloaderLoadNewFilledTray(); }, loader().LoaderStep, steps);
    }
    int16_t run_unloader(std::vector<int16_t>* steps = nullptr) {
        return run_cycle([&] { return unloader().AutoloaderLoadNewFilledTray(); }, unloader().UnloaderStep, steps);
    }
    int16_t run_emptying(bool manual, std::vector<int16_t>* steps = nullptr) {
        return run_cycle([&, manual] { return unloader().EmptyTrayStack(manual); }, unloader().EmptyStep, steps);
    }
    // Steps the cycle until its step counter reads `target`; false when it never does.
    bool step_until(const std::function<int16_t()>& step, const int16_t& state, int16_t target,
                    int max_calls = 100000) {
        for (int calls = 0; calls < max_calls && state != target; ++calls) {
            if (step() != 0 && state != target) return false;
            pump.process_pending();
        }
        return state == target;
    }

    // An output of the board is on (its line low).
    bool on(int16_t point) { return !board.line_high(point); }

    // The switchings of the outputs 60 to 66 since the board's log was last cleared.
    struct Switch {
        int32_t tick;
        int16_t point;
        bool on;
        bool operator==(const Switch&) const = default;
    };
    std::vector<Switch> switches(uint8_t before = 0xFF) {
        std::vector<Switch> out;
        const auto address = static_cast<uint16_t>(m().Mquibo.port_table[6]);
        uint8_t last = before;
        for (const auto& a : board.log) {
            if (!a.write || a.address != address) continue;
            for (int bit = 0; bit < 8; ++bit) {
                const bool was = last & (1 << bit), is = a.value & (1 << bit);
                if (was != is) out.push_back({a.tick, static_cast<int16_t>(60 + bit), !is});
            }
            last = a.value;
        }
        return out;
    }
    // Only which output switched, without the times.
    static std::vector<std::string> untimed(const std::vector<Switch>& s) {
        std::vector<std::string> out;
        for (const auto& x : s) out.push_back(std::to_string(x.point) + (x.on ? " on" : " off"));
        return out;
    }

    // Card counts of the lift targets the axis was sent to, in inches (4000 steps per inch).
    std::vector<double> lift_targets(int16_t axis) {
        std::vector<double> out;
        for (const auto& c : card.calls_of("start_move", axis)) out.push_back(c.args.at(0) / 4000.0);
        return out;
    }
};
