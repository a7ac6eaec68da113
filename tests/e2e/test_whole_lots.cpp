#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <random>
#include <string>

#include "LotEndChecks.h"
#include "WholeLot.h"
#include "areas/AreaTypes.h"
#include "areas/CArray.h"
#include "areas/ProgrammerSite.h"
#include "areas/CTubes.h"
#include "core/PackageRecords.h"
#include "jobs/CStdJob.h"
#include "jobs/ShareFiles.h"
#include "devices/Cgantry.h"
#include "run/ProductionLoop.h"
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

// A lot of 30 chips of which the simulated programmers pass about four in five. These lots
// count chips, not sockets: no socket is given up for its failures, whichever socket the
// failures happen to fall on.
LotOptions lot_of(const Mode& mode) {
    LotOptions o;
    o.io_mode = mode.io_mode;
    o.variant = mode.variant;
    o.chips = 30;
    o.pass_percent = 80;
    o.configure = [](Machine& m) { m.PackageTable.set(rec::socket_error_limit, 1000); };
    return o;
}

TEST_P(WholeLotTest, ASmallLotRunsToItsEndWithEveryChipAccountedFor) {
    const Mode mode = GetParam();
    WholeLot lot(lot_of(mode));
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
        ASSERT_TRUE(lot.run_lot()) << "RunCycle " << m.run.RunCycle << ", done " << m.lot.chips_done;
        lot.pump.remove(look);
    } else {
        ASSERT_TRUE(lot.run_lot()) << "RunCycle " << m.run.RunCycle << ", done " << m.lot.chips_done;
    }

    const LotCounters& r = m.lot;
    EXPECT_EQ(r.chips_done, 30);
    EXPECT_GT(r.chips_failed, 0) << "the simulator fails some chips";
    EXPECT_EQ(lot.delivered(true), r.chips_done);
    EXPECT_EQ(lot.delivered(false), r.chips_failed);
    if (tray_input) {
        EXPECT_EQ(input_before - not_tested_on_input_trays(m), r.chips_done + r.chips_failed) << "chips started";
    }

    for (int area = PROGRAMMER_1; area <= m.settings.last_area; ++area) {
        const ProgrammerSite& site = *m.sites[static_cast<size_t>(area)];
        for (int16_t k = 1; k <= site.TotalDevice(); ++k)
            EXPECT_EQ(m.CProgrammer->Getstatus(areas::programmer_of(area), k), EMPTY)
                << "site " << areas::programmer_of(area) << " socket " << k;
    }

    expect_lot_end_files_and_prompts(lot, lot.m().lot);
}

INSTANTIATE_TEST_SUITE_P(IoModes, WholeLotTest,
                         ::testing::Values(Mode{"TraysToTrays", 0, 'A'}, Mode{"TraysToTubes", 5, 'A'},
                                           Mode{"TubesToTrays", 4, 'A'}, Mode{"TubesToTubes", 1, 'A'},
                                           Mode{"TapeToTrays", 2, 'A'}, Mode{"TapeToTubes", 3, 'A'},
                                           Mode{"TraysToTraysOnVariantB", 0, 'B'}),
                         [](const ::testing::TestParamInfo<Mode>& i) { return std::string(i.param.name); });

// A lot in which every chip fails: the sockets are given up one by one for their failures
// until none can be used. Each Run then tells the operator once and ends.
TEST(FailingLotTest, EveryRunTellsOnceThatNoSocketCanBeUsed) {
    LotOptions o;
    o.chips = 30;
    o.pass_percent = 0;
    WholeLot lot(o);
    const std::string notice = "All Sockets have Errors / are disabled.";
    const auto told = [&] {
        return std::count_if(lot.op.shown.begin(), lot.op.shown.end(),
                             [&](const Prompt& p) { return p.text.find(notice) != std::string::npos; });
    };
    for (int run = 1; run <= 3; ++run) {
        SCOPED_TRACE("Run " + std::to_string(run));
        const auto before = told();
        lot.m().Frunning.SSCommand3_Click(lot.picture);
        EXPECT_EQ(told() - before, 1);
    }
    EXPECT_EQ(lot.m().lot.chips_done, 0);
    EXPECT_GT(lot.m().lot.chips_failed, 0);
}

// The same failing lot with a limit of record 57 that the sockets reach: a contact fail is
// seated once more, and the run's socket display comes round while that chip is on the cup.
// Each socket counts each result once, and is given up at the first pick after more failures
// than the record allows (a pick that seats a contact fail again takes no decision), no sooner.
TEST(FailingLotTest, ASocketIsGivenUpAfterAsManyFailuresAsItsRecordAllowsAndNoSooner) {
    constexpr int16_t kLimit = 3;
    LotOptions o;
    o.chips = 30;
    o.pass_percent = 0;
    o.configure = [](Machine& m) { m.PackageTable.set(rec::socket_error_limit, kLimit); };
    WholeLot lot(o);
    Machine& m = lot.m();

    struct Socket {
        int16_t before = EMPTY;  // the programmer interface's status at the last look
        int failures = 0;        // results that fail, as the programmer gives them
        int reseats = 0;
        int given_up_after = -1;    // failures when the site first showed the socket disabled
        int should_give_up_at = 0;  // the first failure past the limit that is not seated again
        std::string miscounted;
    };
    std::array<Socket, 5> sockets{};
    const int16_t fitted = areas::programmers_fitted(m.settings.last_area);
    const auto look = [&] {
        for (int16_t p = 1; p <= fitted; ++p) {
            Socket& s = sockets[static_cast<size_t>(p)];
            ProgrammerSite& site = *m.sites[static_cast<size_t>(areas::site_area(p))];
            const int16_t now = m.programmers.status(p, 1).value_or(EMPTY);
            if (s.before == PROGRAMMING && statuses::counts_as_socket_failure(now)) {
                ++s.failures;
                const bool seated_again = statuses::makes_retry_socket(now, m.core.socket_put_back(p, 1));
                if (seated_again) ++s.reseats;
                if (s.should_give_up_at == 0 && s.failures > kLimit && !seated_again) s.should_give_up_at = s.failures;
            }
            s.before = now;
            const int16_t shown = site.Getstatus(1);
            if (s.given_up_after < 0 && shown == DISABLED_9) s.given_up_after = s.failures;
            // While the site shows the programmer's failure, it has counted each failure once.
            if (s.miscounted.empty() && shown == now && statuses::counts_as_socket_failure(now) &&
                site.ProgrammerErrorStatus_Count(1) != s.failures)
                s.miscounted = std::to_string(site.ProgrammerErrorStatus_Count(1)) + " counted for " +
                               std::to_string(s.failures) + " failures";
        }
    };
    lot.pump.gui_events = look;
    MachineTimer every_ms;
    every_ms.interval = 1;
    every_ms.handler = look;
    lot.pump.add(every_ms);
    lot.pump.enable(every_ms, true);
    lot.m().Frunning.SSCommand3_Click(lot.picture);
    lot.pump.remove(every_ms);
    lot.pump.gui_events = nullptr;

    int reseats = 0;
    for (int16_t p = 1; p <= fitted; ++p) {
        const Socket& s = sockets[static_cast<size_t>(p)];
        SCOPED_TRACE("programmer " + std::to_string(p));
        EXPECT_EQ(s.miscounted, "");
        EXPECT_GT(s.should_give_up_at, kLimit);
        EXPECT_EQ(s.given_up_after, s.should_give_up_at) << s.reseats << " seated again";
        reseats += s.reseats;
    }
    EXPECT_GT(reseats, 0) << "no contact fail was seated again";
}

// The same lots, now with seeded programmer results, Stop pressed at seeded moments (the
// gantry may pause with a chip on its cup), Clear after the second stop and a restart of the
// program after the third. Every chip taken from an input is delivered and counted once, and
// the files agree with the deck.
class InterruptedLotTest : public ::testing::TestWithParam<Mode> {
protected:
    // Counts each pick from an input as it completes.
    static bool input_area(const Machine& m, int16_t area) {
        if (area == TAPE_1) return true;
        if (areas::is_tube(area)) {
            const CTubes* t = m.tubes[static_cast<size_t>(area)].get();
            return t && t->GetTubeFunction() == 0;
        }
        if (area >= 1 && area <= m.settings.tray_count &&
            (m.Mrunning.config.mode_trays_to_trays() || m.Mrunning.config.mode_trays_to_tubes())) {
            const CArray* t = m.trays[static_cast<size_t>(area)].get();
            return t && t->GetFunction() == TRAY_INPUT;
        }
        return false;
    }
};

TEST_P(InterruptedLotTest, StopsClearAndARestartLoseAndDoubleNoChip) {
    const Mode mode = GetParam();
    WholeLot lot(lot_of(mode));
    std::mt19937 random(static_cast<uint32_t>(1000 + mode.io_mode * 10 + mode.variant));
    lot.m().programmers.random.seed(random());
    // Prompts not scripted below are answered No and fail the test.
    lot.op.default_button = 2;

    // Between the steps of the loop, wherever messages are processed.
    int taken = 0;
    int16_t last_cycle = 0;
    lot.pump.gui_events = [&] {
        const RunState& r = lot.m().run;
        if (r.RunCycle == 1 && r.ChipCycle == 2 && last_cycle != 2 && lot.m().gantry &&
            lot.m().gantry->cup_status(1) != EMPTY && input_area(lot.m(), r.from_area))
            ++taken;
        last_cycle = r.RunCycle == 1 ? r.ChipCycle : int16_t{0};
    };
    MachineTimer stop;
    stop.handler = [&] {
        lot.pump.enable(stop, false);
        lot.m().Frunning.SSCommand2_Click();
    };
    lot.pump.add(stop);

    int stops = 0;
    lot.op.expect("", 1);  // the lot start's checklist
    for (int run = 0; run < 20 && !lot.lot_ended(); ++run) {
        if (stops < 4) {
            stop.interval = std::uniform_int_distribution<int32_t>(15000, 45000)(random);
            lot.pump.enable(stop, true);
        }
        ++lot.runs;
        lot.m().Frunning.SSCommand3_Click(lot.picture);
        lot.pump.enable(stop, false);
        if (lot.lot_ended()) break;
        ++stops;
        EXPECT_EQ(lot.m().gantry->cup_status(1), EMPTY) << "after stop " << stops;
        if (stops == 2) {
            lot.op.expect("Clear only when you have Problems", 1);
            lot.m().Frunning.Clear_Click();
            for (int16_t p = 1; p <= areas::programmers_fitted(lot.m().settings.last_area); ++p)
                EXPECT_EQ(lot.m().CProgrammer->Getstatus(p, 1), EMPTY) << "Clear, programmer " << p;
        }
        if (stops == 3) {
            lot.restart();
            lot.op.expect("NO, continue last Lot.", 2);
        }
    }
    lot.pump.gui_events = nullptr;
    lot.pump.remove(stop);
    Machine& m = lot.m();
    const RunState& r = m.run;
    ASSERT_TRUE(lot.lot_ended()) << "RunCycle " << r.RunCycle << ", done " << m.lot.chips_done;
    EXPECT_GE(stops, 3);
    EXPECT_EQ(m.lot.chips_done, 30);
    EXPECT_EQ(taken, m.lot.chips_done + m.lot.chips_failed) << "chips taken from the input and counted";
    EXPECT_EQ(lot.delivered(true) + lot.delivered(false), m.lot.chips_done + m.lot.chips_failed)
        << "chips on the outputs";
    for (int area = PROGRAMMER_1; area <= m.settings.last_area; ++area) {
        const int16_t p = areas::programmer_of(area);
        EXPECT_EQ(m.CProgrammer->Getstatus(p, 1), EMPTY) << "programmer " << p;
        EXPECT_EQ(m.sites[static_cast<size_t>(area)]->Getstatus(1), EMPTY) << "programmer " << p << " on the deck";
    }
    EXPECT_EQ(m.gantry->cup_status(1), EMPTY);
    // The checklist, Clear's question and the question after the restart; nothing else.
    ASSERT_EQ(lot.op.shown.size(), 3u);
    EXPECT_EQ(lot.op.shown[0].caption, "Orvel  RUN");
    EXPECT_NE(lot.op.shown[1].text.find("Clear only when you have Problems"), std::string::npos);
    EXPECT_NE(lot.op.shown[2].text.find("NO, continue last Lot."), std::string::npos);
    EXPECT_TRUE(lot.op.script.empty());

    // The image is what the machine holds now; the socket counters took every chip that left a
    // socket once; the job status file is whole and stopped.
    const std::string image = read_file(lot.dir / "machstat.img");
    m.Morvel.save_machine_image();
    EXPECT_EQ(read_file(lot.dir / "machstat.img"), image);
    const std::string sts = read_file(share::native(m, m.CStdJob->Statistic.socket_file()));
    ASSERT_EQ(sts.size(), SocketStatRecord::kSize);
    SocketStatRecord sockets;
    std::copy(sts.begin(), sts.end(), sockets.bytes.begin());
    int32_t removed = 0;
    for (int k = 1; k <= 4; ++k)
        for (int p = 1; p <= 12; ++p)
            for (ResultClass c : {ResultClass::Pass, ResultClass::Continuity, ResultClass::BlankCheck,
                                  ResultClass::Program, ResultClass::Verify, ResultClass::IdCheck})
                removed += sockets.counter(k, c, p);
    EXPECT_EQ(removed, m.lot.chips_done + m.lot.chips_failed);
    const std::string stx = lot.job_status_file();
    ASSERT_EQ(stx.size(), JobStatRecord::kSize);
}

INSTANTIATE_TEST_SUITE_P(IoModes, InterruptedLotTest,
                         ::testing::Values(Mode{"TraysToTrays", 0, 'A'}, Mode{"TraysToTubes", 5, 'A'},
                                           Mode{"TubesToTrays", 4, 'A'}, Mode{"TubesToTubes", 1, 'A'},
                                           Mode{"TapeToTrays", 2, 'A'}, Mode{"TapeToTubes", 3, 'A'},
                                           Mode{"TraysToTraysOnVariantB", 0, 'B'}),
                         [](const ::testing::TestParamInfo<Mode>& i) { return std::string(i.param.name); });

}  // namespace
