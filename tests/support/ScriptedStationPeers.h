#pragma once
#include <cstdint>
#include <string>

#include "platform/Pump.h"
#include "ScriptedSerialPeer.h"
#include "platform/SimulatedBoard.h"

// Stand-in devices beside the shuttle for tests and demonstrations, each on the simulated
// board's lines and, where it has one, on a scripted serial peer. Each watches its lines from
// a timer of the pump.

// The tape output unit's controller: ready (input 36) while it can take a part, error (input
// 37) on demand; when the part-ready output 67 comes on it takes the part after take_ms
// (ready drops) and is ready again ready_again_ms after part ready went off. Its host link
// answers "CR" with "CC", "?E" with error_code and "RD DM 999" with data_memory.
class ScriptedTapeUnit {
public:
    ScriptedTapeUnit(Pump& pump, SimulatedBoard& board, ScriptedSerialPeer& peer);
    ~ScriptedTapeUnit();
    ScriptedTapeUnit(const ScriptedTapeUnit&) = delete;
    ScriptedTapeUnit& operator=(const ScriptedTapeUnit&) = delete;

    // Faults: the unit never becomes ready, never takes a part, or reports an error.
    bool never_ready = false;
    bool never_takes = false;
    void set_error(bool on);

    int32_t take_ms = 300;
    int32_t ready_again_ms = 200;
    int parts_taken = 0;

    static constexpr int kReady = 36, kError = 37, kPartReady = 67;

private:
    void watch();
    Pump& pump_;
    SimulatedBoard& board_;
    MachineTimer timer_;
    enum class Phase { Idle, Offered, Taken } phase_ = Phase::Idle;
    int32_t since_ = 0;
};

// A print-and-apply labeller on the apply output 76 and its busy / labelling-done input 3.4
// (point 34): a pulse on 76 makes it busy after start_ms for busy_ms. The serial one (Brady)
// answers the status request ESC "s" with status_reply.
class ScriptedLabeller {
public:
    ScriptedLabeller(Pump& pump, SimulatedBoard& board, ScriptedSerialPeer* peer = nullptr,
                     std::string status_reply = "s-000000Y\r");
    ~ScriptedLabeller();
    ScriptedLabeller(const ScriptedLabeller&) = delete;
    ScriptedLabeller& operator=(const ScriptedLabeller&) = delete;

    // Faults: no reaction to a request, or busy for ever once started.
    bool never_starts = false;
    bool never_ends = false;

    int32_t start_ms = 20;
    int32_t busy_ms = 900;
    int labels = 0;

    static constexpr int kApply = 76, kBusy = 34;

private:
    void watch();
    Pump& pump_;
    SimulatedBoard& board_;
    MachineTimer timer_;
    enum class Phase { Idle, Requested, Busy } phase_ = Phase::Idle;
    int32_t since_ = 0;
    bool request_seen_ = false;
};
