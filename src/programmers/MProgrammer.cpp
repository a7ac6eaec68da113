/*
 * Plays the part of the programmers in simulation: sockets in PROGRAMMING get a random PASS or
 * FAIL and a matching response code. M_Pexo calls simulate_programmers in place of reading
 * reports. The start time and pass count kept per programmer carry the timing from one call to the
 * next.
 */
#include "programmers/MProgrammer.h"

#include <algorithm>
#include <climits>

#include "areas/AreaTypes.h"
#include "programmers/MachineProgrammers.h"

namespace mod {

void MProgrammer::vision_light_off() { m.Mquibo.vision_light_off(); }

void MProgrammer::simulate_programmers() {
    ProgrammerState& t = m.programmers;
    const int32_t now = m.get_tick();
    for (int p = 1; p <= t.programmer_count(); ++p) {
        const auto n = static_cast<size_t>(p);
        for (int k = 4; k >= 1; --k) {
            if (t.status(p, k) != PROGRAMMING) continue;
            // All sockets of a programmer share the start taken when it began to be timed.
            if (t.simulation_passes[n] == 0) t.simulation_start[n] = now;
            const int64_t programming_ms = static_cast<int64_t>(t.simulated_time[n]) * 1000;
            // The time must be exceeded: 3 s give a result from 3001 ms on, which is why the
            // wake-up adds 1.
            if (Clock::elapsed(t.simulation_start[n], now) <= programming_ms) {
                // Whoever waits for this result need not look again before it is there.
                m.clock.wake_at(Clock::after(t.simulation_start[n],
                                             static_cast<int32_t>(std::min<int64_t>(programming_ms + 1, INT32_MAX))));
                continue;
            }
            // For uniform() in 0 up to but not including 1 this gives 1 to 100; a percentage of 97
            // lets 98, 99 and 100 fail.
            const int r = static_cast<int>(t.uniform() * 100 + 1);
            if (r > t.pass_percentage) {
                // A simulated fail draws one of the fail codes.
                constexpr int kFirst = RESPONSE_CONTINUITY, kLast = RESPONSE_CONTACT_36;
                const auto code = static_cast<int16_t>(t.uniform() * (kLast - kFirst + 1) + kFirst);
                t.set_response(p, k, code);
                const bool contact =
                    (code >= RESPONSE_CONTINUITY && code <= RESPONSE_LAST_CONTACT) || code == RESPONSE_CONTACT_36;
                t.set_status(p, k, contact ? FAIL_CONTINUITY : FAIL);
            } else {
                t.set_response(p, k, RESPONSE_PASS);
                t.set_status(p, k, PASS);
            }
        }
        bool programming = false;
        for (int k = 1; k <= 4; ++k) programming = programming || t.status(p, k) == PROGRAMMING;
        // Zero makes the next programming take a new start time. The count stops at INT16_MAX, so
        // it cannot wrap round and restart the timing midway.
        if (!programming)
            t.simulation_passes[n] = 0;
        else if (t.simulation_passes[n] < INT16_MAX)
            ++t.simulation_passes[n];
    }
}

}  // namespace mod
