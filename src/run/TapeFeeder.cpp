/*
 * Feeds chips from the tape one step per call and asks the operator whether to go on when picks
 * keep failing. The status of pocket 1 in the tape area starts a feed; a timed pulse on the
 * advance output and a settling time follow, and then the pocket is shown as holding an untested
 * chip. The step stays in the run data between calls, while the tick and the count of failed picks
 * are kept by the object.
 */
#include "run/StationCycles.h"

#include "areas/AreaTypes.h"
#include "areas/CArray.h"
#include "core/Canvas.h"
#include "run/MachineRun.h"
#include "core/Variant.h"
#include "motion_io/IoPointMap.h"
#include "platform/Pump.h"

namespace mod {

namespace {
constexpr int32_t kTapeAdvancePulseMs = 200;
constexpr int32_t kTapeSettleMs = 1000;
}  // namespace

// ---- Tape feeder ------------------------------------------------------------------------------

bool StationCycles::more_tape_chips_wanted() {
    // res_text: 1 136
    const int16_t lamp = m.core.lamp_state;
    m.core.alarm_level = ALARM_ALARM;
    const int16_t answer = m.MWzAdds.message_box(m.MWzAdds.res_text(136), MB_STYLE_YES_NO, m.MWzAdds.res_text(1));
    m.core.alarm_level = ALARM_NONE;
    m.Mquibo.totem_pole_lamp(lamp);
    // Any answer but No goes on feeding.
    return answer != MB_NO;
}

// An empty Variant means nothing to report yet, VB_TRUE a new chip in the pocket, VB_FALSE that
// the operator has ended the tape.
Variant StationCycles::tape_feed_cycle(Canvas& picture) {
    int16_t& state = m.run.tape_feed_state;
    CArray* pocket = m.tape_area.get();
    // Without a tape pocket there is nothing to feed for.
    if (!pocket) return {};
    const StepWatch watch(m.pump, state);
    const int32_t now = m.get_tick();
    switch (static_cast<TapeFeedState>(state)) {
        case TapeFeedState::Idle: {
            const int16_t status = pocket->Getstatus(1);
            if (status == ERROR_VACUUM) {
                ++tape_pick_errors;
                // The first failed pick only advances the tape once more.
                if (tape_pick_errors >= 2 && !more_tape_chips_wanted()) {
                    m.run.quantity_reached = 1;
                    m.run.input_exhausted = VB_TRUE;
                    return Variant(VB_FALSE);
                }
                // The count stays after a Yes, so a third failure in a row asks again; it goes
                // back to 0 once the idle step finds the pocket EMPTY.
                pocket->Setstatus(1, EMPTY);
                state = number(TapeFeedState::Advance);
            } else if (status == EMPTY) {
                tape_pick_errors = 0;
                state = number(TapeFeedState::Advance);
            }
            return {};
        }
        case TapeFeedState::Advance:
            m.Mquibo.io_bit(io::kTapeAdvance, io::kOn);
            tape_feed_tick = now;
            state = number(TapeFeedState::Pulse);
            return {};
        case TapeFeedState::Pulse:
            m.clock.wake_at(Clock::after(tape_feed_tick, kTapeAdvancePulseMs + 1));
            // The test is strict, so the wake is set one later: at 200 ms the output stays on, at
            // 201 it goes off.
            if (Clock::elapsed(tape_feed_tick, now) > kTapeAdvancePulseMs) {
                tape_feed_tick = now;
                m.Mquibo.io_bit(io::kTapeAdvance, io::kOff);
                state = number(TapeFeedState::Settle);
            }
            return {};
        case TapeFeedState::Settle:
            m.clock.wake_at(Clock::after(tape_feed_tick, kTapeSettleMs + 1));
            if (Clock::elapsed(tape_feed_tick, now) > kTapeSettleMs) {
                pocket->ShowDevice(picture, 1, NOT_TESTED);
                state = number(TapeFeedState::Idle);
                return Variant(VB_TRUE);
            }
            return {};
        default: return {};
    }
}

}  // namespace mod
