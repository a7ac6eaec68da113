#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "areas/AreaTypes.h"
#include "areas/CArray.h"

namespace {

// The largest tray the 16-bit position count allows: 180 x 180 = 32400 positions.
struct LargeTray {
    LargeTray() {
        m.diag = [](const std::string&) {};
        m.settings.Orvel_MODE = 'A';
        tray.SetArrayRows(180);
        tray.SetArrayCols(180);
        tray.SetDeviceXDistance(0.5);
        tray.SetDeviceYDistance(0.5);
        tray.SetWhichArray(TRAY_2);
        tray.SetArrayType(AREA_TRAY);
    }
    TempDir dir;
    VirtualClock clock;
    Pump pump{clock};
    ScriptedOperator op;
    Machine m{{clock, pump, op, dir.path()}};
    CArray tray{m};
};

// A search that finds nothing walks every position once and changes nothing, so each
// iteration is a whole walk.
void BM_ChipSearchOverAFullTray(benchmark::State& state) {
    LargeTray t;
    t.tray.set_all_devices_same_status(PASS);
    const vbool flip = static_cast<vbool>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(t.tray.get_a_no_programmed_device(flip));
    state.SetItemsProcessed(state.iterations() * t.tray.TotalDevice());
}
BENCHMARK(BM_ChipSearchOverAFullTray)->Arg(0)->Arg(-1)->ArgName("flip");

void BM_FreePlaceSearchOverAFullTray(benchmark::State& state) {
    LargeTray t;
    t.tray.set_all_devices_same_status(NOT_TESTED);
    const vbool flip = static_cast<vbool>(state.range(0));
    // Leave the cursor mid-tray, so the walk also wraps.
    t.tray.Setstatus(16000, EMPTY);
    t.tray.get_a_empty_device(flip);
    t.tray.Setstatus(16000, NOT_TESTED);
    for (auto _ : state) benchmark::DoNotOptimize(t.tray.get_a_empty_device(flip));
    state.SetItemsProcessed(state.iterations() * t.tray.TotalDevice());
}
BENCHMARK(BM_FreePlaceSearchOverAFullTray)->Arg(0)->ArgName("flip");

// A lot's worth of searches: every chip found once and its place emptied, then every place
// found once and filled.
void BM_EmptyAndRefillATray(benchmark::State& state) {
    LargeTray t;
    for (auto _ : state) {
        t.tray.set_all_devices_same_status(NOT_TESTED);
        for (int16_t k; (k = t.tray.get_a_no_programmed_device(VB_FALSE)) != 0;) t.tray.Setstatus(k, EMPTY);
        for (int16_t k; (k = t.tray.get_a_empty_device(VB_FALSE)) != 0;) t.tray.Setstatus(k, PASS);
    }
    state.SetItemsProcessed(state.iterations() * 2 * t.tray.TotalDevice());
}
BENCHMARK(BM_EmptyAndRefillATray)->Unit(benchmark::kMillisecond);

}  // namespace
