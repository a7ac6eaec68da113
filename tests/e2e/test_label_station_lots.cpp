#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "WholeLot.h"
#include "areas/AreaTypes.h"
#include "areas/CArray.h"
#include "areas/ProgrammerSite.h"
#include "core/PackageRecords.h"
#include "devices/Cgantry.h"
#include "programmers/CProgrammer.h"
#include "stations/CStandAlloneSystem.h"

// Whole lots with the label station on the deck, the gantry waiting for it (WaitForInkMarker):
// lots longer than the outputs hold, so that a labelled chip finds its output full.

namespace {

struct OutputCase {
    const char* name;
    int io_mode;
    int32_t chips;
    const char* output_full;  // the prompt that has the full output exchanged
};

void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

class LabelStationLotTest : public ::testing::TestWithParam<OutputCase> {};

TEST_P(LabelStationLotTest, ALabelledChipThatFindsTheOutputFullHasItExchangedAndTheLotEnds) {
    const OutputCase c = GetParam();
    LotOptions o;
    o.io_mode = c.io_mode;
    o.chips = c.chips;
    o.pass_percent = 80;
    o.configure = [](Machine& m) {
        m.PackageTable.set(rec::marking_on, 1);
        m.PackageTable.set(rec::socket_error_limit, 1000);
        m.settings.marker_system_code = 3;  // an applicator on the label station
        m.settings.InkMarkerInstalled = VB_TRUE;
        m.settings.WaitForInkMarker = VB_TRUE;
        m.settings.LabelSensor = "NONE";
        m.tape_output_unit = std::make_unique<CStandAlloneSystem>(m);
    };
    WholeLot lot(o);
    Machine& m = lot.m();
    ASSERT_TRUE(m.setup.cached_options.ink_marker_on);

    // A lot in which no chip has left a socket for half an hour of machine time has stalled:
    // Stop ends its run.
    int32_t last_count = -1;
    int idle_minutes = 0;
    MachineTimer stall;
    stall.interval = 60000;
    stall.handler = [&] {
        const int32_t count = m.lot.chips_done + m.lot.chips_failed;
        idle_minutes = count == last_count ? idle_minutes + 1 : 0;
        last_count = count;
        if (idle_minutes == 30) m.Frunning.SSCommand2_Click();
    };
    lot.pump.add(stall);
    lot.pump.enable(stall, true);
    const bool ended = lot.run_lot(1);
    lot.pump.remove(stall);

    ASSERT_TRUE(ended) << "RunCycle " << m.run.RunCycle << ", label station " << m.label_area->Getstatus(1) << ", done "
                       << m.lot.chips_done;
    EXPECT_EQ(m.lot.chips_done, c.chips);
    EXPECT_EQ(m.label_area->Getstatus(1), EMPTY);
    EXPECT_EQ(m.run.label_station_cycle_state, 0);
    EXPECT_EQ(m.gantry->cup_status(1), EMPTY);
    for (int area = PROGRAMMER_1; area <= m.settings.last_area; ++area) {
        const ProgrammerSite& site = *m.sites[static_cast<size_t>(area)];
        for (int16_t k = 1; k <= site.TotalDevice(); ++k)
            EXPECT_EQ(m.CProgrammer->Getstatus(areas::programmer_of(area), k), EMPTY)
                << "site " << areas::programmer_of(area) << " socket " << k;
    }

    // After the lot start's checklist only the exchanges of full outputs and empty inputs were
    // asked, the full PASS output among them.
    const std::vector<std::string> exchanges = {c.output_full, "FAIL-Tray full.", "FAIL-Tube(s) full.",
                                                "New Chips, please.", "INPUT-Tube(s) empty."};
    int output_full = 0;
    ASSERT_FALSE(lot.op.shown.empty());
    for (size_t i = 1; i < lot.op.shown.size(); ++i) {
        const std::string& text = lot.op.shown[i].text;
        bool known = false;
        for (const std::string& e : exchanges) known = known || text.find(e) != std::string::npos;
        EXPECT_TRUE(known) << "prompt: " << text;
        output_full += text.find(c.output_full) != std::string::npos ? 1 : 0;
    }
    EXPECT_GT(output_full, 0) << "the lot fills its PASS output";
}

INSTANTIATE_TEST_SUITE_P(Outputs, LabelStationLotTest,
                         ::testing::Values(OutputCase{"OutputTrays", 4, 200, "Exchange INPUT/PASS Trays."},
                                           OutputCase{"PassTubes", 1, 300, "PASS-Tube(s) full."}),
                         [](const ::testing::TestParamInfo<OutputCase>& i) { return std::string(i.param.name); });

}  // namespace
