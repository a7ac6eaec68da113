#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "LotEndChecks.h"
#include "WholeLot.h"
#include "areas/AreaTypes.h"
#include "areas/CArray.h"
#include "areas/ProgrammerSite.h"
#include "jobs/CStdJob.h"
#include "jobs/StatRecords.h"
#include "programmers/CProgrammer.h"

namespace {

struct Mode {
    const char* name;
    int io_mode;
    char variant;
};

class WholeLotTest : public ::testing::TestWithParam<Mode> {};

int not_tested_on_input_trays(const Machine& m) {
    int n = 0;
    for (int k = 1; k <= m.settings.tray_count; ++k) {
        CArray* t = m.trays[static_cast<size_t>(k)].get();
        if (!t || t->GetFunction() != TRAY_INPUT) continue;
        for (int p = 1; p <= t->TotalDevice(); ++p) n += t->Getstatus(p) == NOT_TESTED ? 1 : 0;
    }
    return n;
}

TEST_P(WholeLotTest, ASmallLotRunsToItsEndWithEveryChipAccountedFor) {
    const Mode mode = GetParam();
    LotOptions o;
    o.io_mode = mode.io_mode;
    o.variant = mode.variant;
    o.chips = 30;
    o.pass_percent = 80;
    WholeLot lot(o);
    Machine& m = lot.m();
    const bool tray_input = mode.io_mode == 0 || mode.io_mode == 5;

    int input_before = -1;
    if (tray_input) {
        // The lot start fills the input trays; count them once it has.
        MachineTimer look;
        look.interval = 1;
        look.handler = [&] {
            if (m.run.RunCycle != 0 && input_before < 0) input_before = not_tested_on_input_trays(m);
        };
        lot.pump.add(look);
        lot.pump.enable(look, true);
        ASSERT_TRUE(lot.run_lot()) << "RunCycle " << m.run.RunCycle << ", done " << m.run.chips_done;
        lot.pump.remove(look);
    } else {
        ASSERT_TRUE(lot.run_lot()) << "RunCycle " << m.run.RunCycle << ", done " << m.run.chips_done;
    }

    const RunState& r = m.run;
    EXPECT_EQ(r.chips_done, 30);
    EXPECT_GT(r.chips_failed, 0) << "the simulator fails some chips";
    EXPECT_EQ(lot.delivered(true), r.chips_done);
    EXPECT_EQ(lot.delivered(false), r.chips_failed);
    if (tray_input) {
        EXPECT_EQ(input_before - not_tested_on_input_trays(m), r.chips_done + r.chips_failed) << "chips started";
    }

    for (int area = 17; area <= m.settings.last_area; ++area) {
        const ProgrammerSite& site = *m.sites[static_cast<size_t>(area)];
        for (int16_t k = 1; k <= site.TotalDevice(); ++k)
            EXPECT_EQ(m.CProgrammer->Getstatus(static_cast<int16_t>(area - 16), k), EMPTY)
                << "site " << area - 16 << " socket " << k;
    }

    expect_lot_end_files_and_prompts(lot, r);
}

INSTANTIATE_TEST_SUITE_P(IoModes, WholeLotTest,
                         ::testing::Values(Mode{"TraysToTrays", 0, 'A'}, Mode{"TraysToTubes", 5, 'A'},
                                           Mode{"TubesToTrays", 4, 'A'}, Mode{"TubesToTubes", 1, 'A'},
                                           Mode{"TapeToTrays", 2, 'A'}, Mode{"TapeToTubes", 3, 'A'},
                                           Mode{"TraysToTraysOnVariantB", 0, 'B'}),
                         [](const ::testing::TestParamInfo<Mode>& i) { return std::string(i.param.name); });

}  // namespace
