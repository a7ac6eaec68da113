/*
 * Simulates two devices as small state machines, each stepped by a pump timer every 5 ms. A step
 * reads the machine's output, where a low line means on, and answers by setting the device's input
 * on the board. Time is measured from since_, so nothing advances unless the pump runs. The timer
 * handlers hold the object's address, which is why the destructors take the timers out of the
 * pump.
 */
#include "ScriptedStationPeers.h"

#include <utility>

namespace {
constexpr int32_t kWatchMs = 5;
}

ScriptedTapeUnit::ScriptedTapeUnit(Pump& pump, SimulatedBoard& board, ScriptedSerialPeer& peer)
    : pump_(pump), board_(board) {
    peer.answer("CR", "CC\r\n", 10);
    board_.set_input(kReady, true);
    board_.set_input(kError, false);
    timer_.interval = kWatchMs;
    timer_.handler = [this] { watch(); };
    pump_.add(timer_);
    pump_.enable(timer_, true);
}

ScriptedTapeUnit::~ScriptedTapeUnit() { pump_.remove(timer_); }

void ScriptedTapeUnit::set_error(bool on) { board_.set_input(kError, on); }

void ScriptedTapeUnit::watch() {
    const int32_t now = pump_.clock().tick();
    const bool part_ready = !board_.line_high(kPartReady);
    switch (phase_) {
        case Phase::Idle:
            board_.set_input(kReady, !never_ready);
            if (part_ready && !never_ready) {
                phase_ = Phase::Offered;
                since_ = now;
            }
            break;
        case Phase::Offered:
            // The part ready line is not looked at again here: once offered, a part is taken even
            // if the line goes off during the wait.
            if (!never_takes && Clock::elapsed(since_, now) > take_ms) {
                board_.set_input(kReady, false);
                ++parts_taken;
                phase_ = Phase::Taken;
                since_ = now;
            }
            break;
        case Phase::Taken:
            // The time restarts at each step that still sees part ready on, so ready_again_ms
            // counts from when it was last seen on. The ready input itself comes back one step
            // later, in Idle.
            if (part_ready)
                since_ = now;
            else if (Clock::elapsed(since_, now) > ready_again_ms)
                phase_ = Phase::Idle;
            break;
    }
}

ScriptedLabeller::ScriptedLabeller(Pump& pump, SimulatedBoard& board, ScriptedSerialPeer* peer,
                                   std::string status_reply)
    : pump_(pump), board_(board) {
    if (peer)
        peer->answer_sequence(
            "\x1b"
            "s",
            std::move(status_reply), 20);
    board_.set_input(kBusy, false);
    timer_.interval = kWatchMs;
    timer_.handler = [this] { watch(); };
    pump_.add(timer_);
    pump_.enable(timer_, true);
}

ScriptedLabeller::~ScriptedLabeller() { pump_.remove(timer_); }

void ScriptedLabeller::watch() {
    const int32_t now = pump_.clock().tick();
    const bool request = !board_.line_high(kApply);
    switch (phase_) {
        case Phase::Idle:
            // A label starts when the request comes on, not while it stays on; a line held on
            // through Busy gives one label.
            if (request && !request_seen_ && !never_starts) {
                phase_ = Phase::Requested;
                since_ = now;
            }
            break;
        case Phase::Requested:
            if (Clock::elapsed(since_, now) > start_ms) {
                board_.set_input(kBusy, true);
                phase_ = Phase::Busy;
                since_ = now;
            }
            break;
        case Phase::Busy:
            if (!never_ends && Clock::elapsed(since_, now) > busy_ms) {
                board_.set_input(kBusy, false);
                ++labels;
                phase_ = Phase::Idle;
            }
            break;
    }
    // Kept up to date in all phases, so a request that came on during Busy and is still on
    // afterwards counts as already seen.
    request_seen_ = request;
}
