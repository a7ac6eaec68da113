#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "PickLog.h"
#include "WholeLot.h"
#include "areas/AreaTypes.h"

namespace {

// Every transfer of a lot as the gantry ends its pick: source, destination and the status of
// the chip it took ("from.pos>to.pos=status"), in the lot's order.
std::vector<std::string> transfers_of(const LotOptions& options) {
    WholeLot lot(options);
    Machine& m = lot.m();
    std::vector<std::string> transfers;
    {
        const PickLog log(m, lot.pump);
        EXPECT_TRUE(lot.run_lot()) << "RunCycle " << m.run.RunCycle << ", done " << m.lot.chips_done;
        for (const PickLog::Pick& p : log.picks()) {
            std::ostringstream t;
            t << p.from_area << '.' << p.from_pos << '>' << p.goto_area << '.' << p.goto_pos << '=' << p.status;
            transfers.push_back(t.str());
        }
    }
    return transfers;
}

std::vector<std::string> split(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string t; in >> t;) out.push_back(t);
    return out;
}

std::string joined(const std::vector<std::string>& transfers) {
    std::string out;
    for (size_t i = 0; i < transfers.size(); ++i) out += (i % 8 == 0 ? "\n" : " ") + transfers[i];
    return out;
}

// While every site programs and the gantry waits at the next one, nothing can move until a
// programmer reports: the loop waits for that (and for its timers) instead of looking every
// millisecond, and once a site reports, the gantry sets off at that very tick.
TEST(LoopPaceTest, WhileEverySiteProgramsTheLoopWaitsForTheNextResultAndGoesOnAtOnce) {
    LotOptions o;
    o.chips = 12;
    o.pass_percent = 100;
    o.programming_s = 30;
    WholeLot lot(o);
    Machine& m = lot.m();
    const auto every_site_programs = [&] {
        for (int p = 1; p <= areas::programmers_fitted(m.settings.last_area); ++p)
            if (m.programmers.status(p, 1) != PROGRAMMING) return false;
        return true;
    };
    // Looks wherever messages are processed, between the steps of the loop.
    int32_t waited_ms = 0, reported_at = -1;
    int looks_while_waiting = 0, results = 0, late_moves = 0;
    std::optional<int32_t> last_look;
    lot.pump.gui_events = [&] {
        const int32_t now = lot.clock.tick();
        const bool waiting = every_site_programs() && m.run.gantry_waiting;
        if (waiting) {
            ++looks_while_waiting;
            if (last_look) waited_ms += Clock::elapsed(*last_look, now);
            last_look = now;
            return;
        }
        if (last_look) {
            // The first look after a site reported.
            last_look.reset();
            reported_at = now;
            ++results;
        }
        if (reported_at >= 0 && m.run.RunCycle == 1) {
            if (now != reported_at) ++late_moves;
            reported_at = -1;
        }
    };
    ASSERT_TRUE(lot.run_lot());
    lot.pump.gui_events = nullptr;
    ASSERT_GE(results, 4);
    ASSERT_GT(waited_ms, 10 * 1000);
    // The programmer poll's timer runs every 100 ms: a few looks at each of its runs, and a few
    // at each result.
    EXPECT_LT(looks_while_waiting, waited_ms / 100 * 4 + results * 20);
    EXPECT_EQ(late_moves, 0);
}

struct Lot {
    const char* name;
    int io_mode;
    char variant;
    int32_t programming_s;
    // The lot's transfers, as the loop carried them before.
    const char* transfers;
};

class DeliveryOrderTest : public ::testing::TestWithParam<Lot> {};

// The loop no longer waits between steps that follow at once; what the machine does, and in
// which order, is the same: the same chips, with the same results, to the same places, in the
// same order. (Lots whose programmers are far quicker than the gantry: a gantry that arrives
// earlier then still finds every site as it did.)
TEST_P(DeliveryOrderTest, ALotCarriesTheSameChipsInTheSameOrder) {
    const Lot lot = GetParam();
    LotOptions o;
    o.io_mode = lot.io_mode;
    o.variant = lot.variant;
    o.chips = 30;
    o.pass_percent = 80;
    o.programming_s = lot.programming_s;
    const std::vector<std::string> actual = transfers_of(o);
    const std::vector<std::string> expected = split(lot.transfers);
    size_t same = 0;
    while (same < actual.size() && same < expected.size() && actual[same] == expected[same]) ++same;
    EXPECT_TRUE(actual == expected) << "transfer " << same + 1 << " of " << expected.size()
                                    << " differs; the lot carried:" << joined(actual);
}

// The goldens were written down from the loop that waited a millisecond after every pass. In
// the two lots of slow programmers socket 17.1 fails three times in a row (a contact fail seated
// again among them), as many as record 57 allows: it stays in use.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Lots, DeliveryOrderTest,
                         ::testing::Values(
    Lot{"TraysToTrays", 0, 'A', 2,
        "1.1>17.1=5 1.2>18.1=5 1.3>19.1=5 1.4>20.1=5 19.1>2.48=2 1.5>19.1=5 17.1>17.1=17 19.1>2.47=2 1.6>19.1=5 "
        "17.1>2.46=2 1.7>17.1=5 18.1>3.1=3 1.8>18.1=5 17.1>2.45=2 1.9>17.1=5 18.1>2.44=2 1.10>18.1=5 17.1>2.43=2 "
        "1.11>17.1=5 18.1>2.42=2 1.12>18.1=5 17.1>2.41=2 18.1>18.1=17 1.13>17.1=5 19.1>2.40=2 1.14>19.1=5 17.1>17.1=17 "
        "19.1>2.39=2 1.15>19.1=5 17.1>3.2=17 1.16>17.1=5 19.1>19.1=17 17.1>2.38=2 18.1>3.3=17 1.17>17.1=5 1.18>18.1=5 "
        "19.1>2.37=2 1.19>19.1=5 18.1>2.36=2 1.20>18.1=5 19.1>2.35=2 1.21>19.1=5 18.1>2.34=2 1.22>18.1=5 17.1>3.4=3 "
        "1.23>17.1=5 19.1>2.33=2 1.24>19.1=5 17.1>2.32=2 1.25>17.1=5 19.1>19.1=17 17.1>2.31=2 1.26>17.1=5 19.1>2.30=2 "
        "1.27>19.1=5 18.1>3.5=3 1.28>18.1=5 17.1>2.29=2 1.29>17.1=5 18.1>2.28=2 1.30>18.1=5 19.1>2.27=2 1.31>19.1=5 "
        "17.1>3.6=3 1.32>17.1=5 19.1>2.26=2 18.1>3.7=3 1.33>18.1=5 1.34>19.1=5 17.1>2.25=2 1.35>17.1=5 18.1>2.24=2 "
        "1.36>18.1=5 17.1>2.23=2 1.37>17.1=5 18.1>2.22=2 1.38>18.1=5 20.1>3.8=3 17.1>2.21=2 18.1>2.20=2 19.1>2.19=2"},
    Lot{"TubesToTrays", 4, 'A', 2,
        "13.1>17.1=5 13.1>18.1=5 13.1>19.1=5 13.1>20.1=5 19.1>2.48=2 13.1>19.1=5 17.1>17.1=17 19.1>2.47=2 13.1>19.1=5 "
        "17.1>2.46=2 13.1>17.1=5 18.1>3.1=3 13.1>18.1=5 17.1>2.45=2 13.1>17.1=5 18.1>2.44=2 13.1>18.1=5 17.1>2.43=2 "
        "13.1>17.1=5 18.1>2.42=2 13.1>18.1=5 17.1>2.41=2 18.1>18.1=17 13.1>17.1=5 19.1>2.40=2 13.1>19.1=5 17.1>17.1=17 "
        "19.1>2.39=2 13.1>19.1=5 17.1>3.2=17 13.1>17.1=5 19.1>19.1=17 17.1>2.38=2 18.1>3.3=17 13.1>17.1=5 13.1>18.1=5 "
        "19.1>2.37=2 13.1>19.1=5 18.1>2.36=2 13.1>18.1=5 19.1>2.35=2 13.1>19.1=5 18.1>2.34=2 13.1>18.1=5 17.1>3.4=3 "
        "13.1>17.1=5 19.1>2.33=2 13.1>19.1=5 17.1>2.32=2 13.1>17.1=5 19.1>19.1=17 17.1>2.31=2 13.2>17.1=5 19.1>2.30=2 "
        "13.2>19.1=5 18.1>3.5=3 13.2>18.1=5 17.1>2.29=2 13.2>17.1=5 18.1>2.28=2 13.2>18.1=5 19.1>2.27=2 13.2>19.1=5 "
        "17.1>3.6=3 13.2>17.1=5 19.1>2.26=2 18.1>3.7=3 13.2>18.1=5 13.2>19.1=5 17.1>2.25=2 13.2>17.1=5 18.1>2.24=2 "
        "13.2>18.1=5 17.1>2.23=2 13.2>17.1=5 18.1>2.22=2 13.2>18.1=5 20.1>3.8=3 17.1>2.21=2 18.1>2.20=2 19.1>2.19=2"},
    Lot{"TubesToTubes", 1, 'A', 2,
        "13.1>17.1=5 13.1>18.1=5 13.1>19.1=5 13.1>20.1=5 19.1>14.1=2 13.1>19.1=5 17.1>17.1=17 19.1>14.1=2 13.1>19.1=5 "
        "17.1>14.1=2 13.1>17.1=5 18.1>15.1=3 13.1>18.1=5 17.1>14.1=2 13.1>17.1=5 18.1>14.1=2 13.1>18.1=5 17.1>14.1=2 "
        "13.1>17.1=5 18.1>14.1=2 13.1>18.1=5 17.1>14.1=2 18.1>18.1=17 13.1>17.1=5 19.1>14.1=2 13.1>19.1=5 17.1>17.1=17 "
        "19.1>14.1=2 13.1>19.1=5 17.1>15.1=17 13.1>17.1=5 19.1>19.1=17 17.1>14.1=2 18.1>15.1=17 13.1>17.1=5 13.1>18.1=5 "
        "19.1>14.1=2 13.1>19.1=5 18.1>14.1=2 13.1>18.1=5 19.1>14.1=2 13.1>19.1=5 18.1>14.1=2 13.1>18.1=5 17.1>15.1=3 "
        "13.1>17.1=5 19.1>14.1=2 13.1>19.1=5 17.1>14.1=2 13.1>17.1=5 19.1>19.1=17 17.1>14.1=2 13.2>17.1=5 19.1>14.1=2 "
        "13.2>19.1=5 18.1>15.1=3 13.2>18.1=5 17.1>14.1=2 13.2>17.1=5 18.1>14.1=2 13.2>18.1=5 19.1>14.1=2 13.2>19.1=5 "
        "17.1>15.1=3 13.2>17.1=5 19.1>14.1=2 18.1>15.1=3 13.2>18.1=5 13.2>19.1=5 17.1>14.1=2 13.2>17.1=5 18.1>14.1=2 "
        "13.2>18.1=5 17.1>14.2=2 13.2>17.1=5 18.1>14.2=2 13.2>18.1=5 20.1>15.1=3 17.1>14.2=2 18.1>14.2=2 19.1>14.2=2"},
    Lot{"TapeToTrays", 2, 'A', 2,
        "11.1>17.1=5 11.1>18.1=5 11.1>19.1=5 11.1>20.1=5 19.1>2.48=2 11.1>19.1=5 17.1>17.1=17 19.1>2.47=2 11.1>19.1=5 "
        "17.1>2.46=2 11.1>17.1=5 18.1>3.1=3 11.1>18.1=5 17.1>2.45=2 11.1>17.1=5 18.1>2.44=2 11.1>18.1=5 17.1>2.43=2 "
        "11.1>17.1=5 18.1>2.42=2 11.1>18.1=5 17.1>2.41=2 18.1>18.1=17 11.1>17.1=5 19.1>2.40=2 11.1>19.1=5 17.1>17.1=17 "
        "19.1>2.39=2 11.1>19.1=5 17.1>3.2=17 11.1>17.1=5 19.1>19.1=17 17.1>2.38=2 18.1>3.3=17 11.1>17.1=5 11.1>18.1=5 "
        "19.1>2.37=2 11.1>19.1=5 18.1>2.36=2 11.1>18.1=5 19.1>2.35=2 11.1>19.1=5 18.1>2.34=2 11.1>18.1=5 17.1>3.4=3 "
        "11.1>17.1=5 19.1>2.33=2 11.1>19.1=5 17.1>2.32=2 11.1>17.1=5 19.1>19.1=17 17.1>2.31=2 11.1>17.1=5 19.1>2.30=2 "
        "11.1>19.1=5 18.1>3.5=3 11.1>18.1=5 17.1>2.29=2 11.1>17.1=5 18.1>2.28=2 11.1>18.1=5 19.1>2.27=2 11.1>19.1=5 "
        "17.1>3.6=3 11.1>17.1=5 19.1>2.26=2 18.1>3.7=3 11.1>18.1=5 11.1>19.1=5 17.1>2.25=2 11.1>17.1=5 18.1>2.24=2 "
        "11.1>18.1=5 17.1>2.23=2 11.1>17.1=5 18.1>2.22=2 11.1>18.1=5 20.1>3.8=3 17.1>2.21=2 18.1>2.20=2 19.1>2.19=2"},
    Lot{"TraysToTraysOnVariantB", 0, 'B', 2,
        "2.1>17.1=5 2.2>18.1=5 2.3>19.1=5 2.4>20.1=5 19.1>2.1=2 2.5>19.1=5 17.1>17.1=17 19.1>2.2=2 2.6>19.1=5 "
        "17.1>2.3=2 2.7>17.1=5 18.1>3.1=3 2.8>18.1=5 17.1>2.4=2 2.9>17.1=5 18.1>2.5=2 2.10>18.1=5 17.1>2.6=2 "
        "2.11>17.1=5 18.1>2.7=2 2.12>18.1=5 17.1>2.8=2 18.1>18.1=17 2.13>17.1=5 19.1>2.9=2 2.14>19.1=5 17.1>17.1=17 "
        "19.1>2.10=2 2.15>19.1=5 17.1>3.2=17 2.16>17.1=5 19.1>19.1=17 17.1>2.11=2 18.1>3.3=17 2.17>17.1=5 2.18>18.1=5 "
        "19.1>2.12=2 2.19>19.1=5 18.1>2.13=2 2.20>18.1=5 19.1>2.14=2 2.21>19.1=5 18.1>2.15=2 2.22>18.1=5 17.1>3.4=3 "
        "2.23>17.1=5 19.1>2.16=2 2.24>19.1=5 17.1>2.17=2 2.25>17.1=5 19.1>19.1=17 17.1>2.18=2 2.26>17.1=5 19.1>2.19=2 "
        "2.27>19.1=5 18.1>3.5=3 2.28>18.1=5 17.1>2.20=2 2.29>17.1=5 18.1>2.21=2 2.30>18.1=5 19.1>2.22=2 2.31>19.1=5 "
        "17.1>3.6=3 2.32>17.1=5 19.1>2.23=2 18.1>3.7=3 2.33>18.1=5 2.34>19.1=5 17.1>2.24=2 2.35>17.1=5 18.1>2.25=2 "
        "2.36>18.1=5 17.1>2.26=2 2.37>17.1=5 18.1>2.27=2 2.38>18.1=5 20.1>3.8=3 17.1>2.28=2 18.1>2.29=2 19.1>2.30=2"},
    Lot{"TraysToTraysProgramming10s", 0, 'A', 10,
        "1.1>17.1=5 1.2>18.1=5 1.3>19.1=5 1.4>20.1=5 17.1>17.1=17 18.1>3.1=3 1.5>18.1=5 19.1>2.48=2 1.6>19.1=5 "
        "17.1>2.47=2 1.7>17.1=5 20.1>3.2=3 1.8>20.1=5 18.1>2.46=2 1.9>18.1=5 17.1>2.45=2 1.10>17.1=5 19.1>2.44=2 "
        "1.11>19.1=5 18.1>2.43=2 1.12>18.1=5 17.1>2.42=2 1.13>17.1=5 19.1>2.41=2 1.14>19.1=5 20.1>2.40=2 1.15>20.1=5 "
        "17.1>17.1=17 18.1>18.1=17 19.1>19.1=17 20.1>2.39=2 1.16>20.1=5 17.1>3.3=17 18.1>3.4=17 1.17>17.1=5 1.18>18.1=5 "
        "19.1>2.38=2 1.19>19.1=5 20.1>2.37=2 1.20>20.1=5 18.1>2.36=2 1.21>18.1=5 19.1>2.35=2 1.22>19.1=5 17.1>3.5=3 "
        "1.23>17.1=5 18.1>2.34=2 1.24>18.1=5 20.1>2.33=2 1.25>20.1=5 17.1>2.32=2 1.26>17.1=5 18.1>18.1=17 19.1>3.6=3 "
        "1.27>19.1=5 20.1>2.31=2 1.28>20.1=5 17.1>2.30=2 1.29>17.1=5 18.1>2.29=2 1.30>18.1=5 19.1>2.28=2 1.31>19.1=5 "
        "20.1>2.27=2 1.32>20.1=5 17.1>3.7=3 18.1>3.8=3 1.33>17.1=5 1.34>18.1=5 19.1>2.26=2 1.35>19.1=5 20.1>2.25=2 "
        "1.36>20.1=5 17.1>2.24=2 1.37>17.1=5 18.1>2.23=2 1.38>18.1=5 19.1>2.22=2 20.1>2.21=2 17.1>2.20=2 18.1>2.19=2"},
    Lot{"TraysToTraysProgramming30s", 0, 'A', 30,
        "1.1>17.1=5 1.2>18.1=5 1.3>19.1=5 1.4>20.1=5 17.1>17.1=17 18.1>3.1=3 1.5>18.1=5 19.1>2.48=2 1.6>19.1=5 "
        "20.1>3.2=3 1.7>20.1=5 17.1>2.47=2 1.8>17.1=5 18.1>2.46=2 1.9>18.1=5 19.1>2.45=2 1.10>19.1=5 20.1>2.44=2 "
        "1.11>20.1=5 17.1>2.43=2 1.12>17.1=5 18.1>2.42=2 1.13>18.1=5 19.1>2.41=2 1.14>19.1=5 20.1>2.40=2 1.15>20.1=5 "
        "17.1>17.1=17 18.1>18.1=17 19.1>19.1=17 20.1>2.39=2 1.16>20.1=5 17.1>3.3=17 1.17>17.1=5 18.1>3.4=17 1.18>18.1=5 "
        "19.1>2.38=2 1.19>19.1=5 20.1>2.37=2 1.20>20.1=5 17.1>3.5=3 1.21>17.1=5 18.1>2.36=2 1.22>18.1=5 19.1>2.35=2 "
        "1.23>19.1=5 20.1>2.34=2 1.24>20.1=5 17.1>2.33=2 1.25>17.1=5 18.1>3.6=3 1.26>18.1=5 19.1>2.32=2 1.27>19.1=5 "
        "20.1>20.1=17 17.1>2.31=2 1.28>17.1=5 18.1>2.30=2 1.29>18.1=5 19.1>2.29=2 1.30>19.1=5 20.1>2.28=2 1.31>20.1=5 "
        "17.1>2.27=2 1.32>17.1=5 18.1>3.7=3 1.33>18.1=5 19.1>3.8=3 1.34>19.1=5 20.1>2.26=2 1.35>20.1=5 17.1>2.25=2 "
        "1.36>17.1=5 18.1>2.24=2 1.37>18.1=5 19.1>2.23=2 1.38>19.1=5 20.1>2.22=2 17.1>2.21=2 18.1>2.20=2 19.1>2.19=2"}),
                         [](const ::testing::TestParamInfo<Lot>& i) { return std::string(i.param.name); });
// clang-format on

}  // namespace
