#include "motion_io/Mquibo.h"

#include "core/Machine.h"
#include "core/NotBuiltYet.h"

namespace mod {

void Mquibo::wait_ms(int32_t n) {
    const int32_t start = m.clock.tick();
    while (Clock::elapsed(start, m.clock.tick()) < n) m.pump.process_pending();
}

}  // namespace mod

namespace mod {

int16_t Mquibo::io_bit(int16_t, int16_t) {
    NOT_BUILT_YET();
    return 0;
}

}  // namespace mod
