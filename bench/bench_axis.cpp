#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "GantryAxes.h"
#include "platform/SimulatedBoard.h"
#include "platform/SimulatedCard.h"

namespace {

// A machine whose gantry axes run on the virtual clock, in hardware simulation or against the
// simulated card and board.
struct Rig {
    explicit Rig(bool on_card) {
        m.diag = [](const std::string&) {};
        card.recording = false;
        if (on_card) {
            m.motion_card = &card;
            m.core.motion_card_present = 1;
            m.port_io = &board;
            m.core.io_board_present = VB_TRUE;
            m.Mquibo.init_quibo();
            board.set_input(11, true);  // opener up
        } else {
            m.core.hardware_simulation = VB_TRUE;
        }
        gantry_axes::create_all(m);
    }
    // Steps until finished, processing pending messages between steps; virtual ms taken.
    template <class Step>
    int32_t run(Step step) {
        const int32_t start = clock.tick();
        while (step() == 0) pump.process_pending();
        return Clock::elapsed(start, clock.tick());
    }
    TempDir dir;
    VirtualClock clock;
    Pump pump{clock};
    ScriptedOperator op;
    SimulatedBoard board{&clock};
    SimulatedCard card{clock};
    Machine m{{clock, pump, op, dir.path()}};
};

// One X move of 2 inches and back, with its waiting loop; the virtual time it takes shows as
// a counter. Target: far below a millisecond of real time per move, so that whole simulated
// lots of many thousand moves run in seconds.
void BM_XMoveAndBack(benchmark::State& state) {
    Rig rig(state.range(0) != 0);
    Cservor& x = *rig.m.axis_x;
    rig.run([&] { return x.perform_home(); });
    int32_t virtual_ms = 0;
    for (auto _ : state) {
        virtual_ms += rig.run([&] { return x.move_inches(2.5); });
        virtual_ms += rig.run([&] { return x.move_inches(0.5); });
    }
    state.counters["virtual_ms_per_move"] = benchmark::Counter(virtual_ms / 2.0, benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_XMoveAndBack)->Arg(0)->Arg(1)->ArgName("on_card");

// A full homing of X on the simulated card: power, air, opener, search, leave the sensor.
void BM_XFullHoming(benchmark::State& state) {
    Rig rig(true);
    Cservor& x = *rig.m.axis_x;
    int32_t virtual_ms = 0;
    for (auto _ : state) {
        // Start each homing away from the sensor, as after a move.
        rig.run([&] { return x.move_inches(10.0); });
        x.set_homed(0);
        virtual_ms += rig.run([&] { return x.perform_home(); });
    }
    state.counters["virtual_ms_per_homing"] = benchmark::Counter(virtual_ms, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_XFullHoming);

}  // namespace
