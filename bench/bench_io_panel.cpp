#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "motion_io/IoPanel.h"
#include "platform/SimulatedBoard.h"

namespace {

// One refresh of the I/O panel's sensor grid with the most reads it ever makes (shuttle rows
// with the shutter inputs), on the simulated board. It runs every 300 ms beside the operator's
// clicks, so it must stay far below a millisecond.
void BM_IoPanelRefresh(benchmark::State& state) {
    TempDir dir;
    VirtualClock clock;
    Pump pump{clock};
    ScriptedOperator op;
    SimulatedBoard board{&clock};
    Machine m{{clock, pump, op, dir.path()}};
    m.diag = [](const std::string&) {};
    m.settings.language_offset = 1000;
    m.settings.Orvel_MODE = 'A';
    m.settings.marker_system_code = 6;
    m.port_io = &board;
    m.core.io_board_present = VB_TRUE;
    m.Mquibo.init_quibo();
    IoPanel panel(m);
    panel.load();
    for (auto _ : state) {
        board.log.clear();
        panel.update_sensers();
        benchmark::DoNotOptimize(panel.states.data());
    }
    state.SetItemsProcessed(state.iterations() * IoPanel::kRows);
}
BENCHMARK(BM_IoPanelRefresh);

}  // namespace
