#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "GantryAxes.h"
#include "devices/Cgantry.h"
#include "platform/SimulatedBoard.h"
#include "platform/SimulatedCard.h"

namespace {

// A machine with the gantry on the virtual clock, in hardware simulation or against the
// simulated card and board, homed; Z and R driven, travel height 0.2 in, no crash zone in
// the way.
struct GantryRig {
    explicit GantryRig(bool on_card) {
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
        m.PackageTable.set(42, 1);
        m.PackageTable.set(46, 200);
        m.Mglobals.update_package_globals();
        m.gantry = std::make_unique<Cgantry>(m);
        run([&] { return m.gantry->perform_home(); });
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

// One gantry move of the run's kind (cup up, X/Y on a straight line while R turns, cup down)
// over 12 x 7 inches and back, with its waiting loop; the virtual time shows as a counter.
// Target: well below a millisecond of real time per move, so that simulated lots of many
// thousand chips run in seconds.
void BM_GantryMoveAndBack(benchmark::State& state) {
    GantryRig rig(state.range(0) != 0);
    Cgantry& g = *rig.m.gantry;
    int32_t virtual_ms = 0;
    for (auto _ : state) {
        virtual_ms += rig.run([&] { return g.move(14.0, 9.0, 0.3, 0.3, 0.25, 0.25); });
        virtual_ms += rig.run([&] { return g.move(2.0, 2.0, 0.1, 0.1, 0.0, 0.0); });
    }
    state.counters["virtual_ms_per_move"] = benchmark::Counter(virtual_ms / 2.0, benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_GantryMoveAndBack)->Arg(0)->Arg(1)->ArgName("on_card");

}  // namespace
