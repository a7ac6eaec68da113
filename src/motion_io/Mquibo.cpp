#include "motion_io/Mquibo.h"

#include "core/Machine.h"

namespace mod {

void Mquibo::wait_ms(int32_t n) {
    const int32_t start = m.clock.tick();
    while (Clock::elapsed(start, m.clock.tick()) < n) m.pump.process_pending();
}

}  // namespace mod
