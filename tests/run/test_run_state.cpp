/*
 * Checks that a new machine's run state starts at zero and that two tables in its core state keep
 * their bounds. Put-backs are looked up by site and socket, travel times by a pair of areas. Each
 * table has a setter that answers whether it took the value and a getter that answers 0 for an
 * index outside the table. A refused write therefore shows only in the setter's answer, since 0 is
 * also what an entry not yet set gives.
 */
#include <gtest/gtest.h>

#include "TestMachine.h"

namespace {

class RunStateTest : public MachineTest {};

TEST_F(RunStateTest, EveryWordStartsAtZero) {
    const RunState& r = m().run;
    for (int16_t w : {r.RunCycle,
                      r.ChipCycle,
                      r.from_area,
                      r.from_pos,
                      r.goto_area,
                      r.goto_pos,
                      r.fail_area,
                      r.fail_pos,
                      r.gantry_area,
                      m().MProgInterface.site_in_filling,
                      r.last_output_tray,
                      r.last_input_tray,
                      r.last_fail_tray,
                      r.input_tray_chip_found,
                      r.site_free_found,
                      r.output_place_found,
                      r.input_tube_chip_found,
                      r.fail_tray_full,
                      r.fail_tube_full,
                      r.pass_tube_full,
                      r.quantity_reached,
                      r.input_exhausted,
                      r.align_next_chip,
                      r.vision_pending,
                      r.precisor_pending,
                      r.poll_phase,
                      r.gantry_waiting,
                      r.preposition_step,
                      m().setup.just_marking,
                      m().setup.just_tape_to_tray,
                      m().setup.cached_options.has_shuttle,
                      m().setup.cached_options.shuttle_on})
        EXPECT_EQ(w, 0);
    EXPECT_EQ(m().lot.chips_done + m().lot.chips_failed + m().lot.chips_to_tubes, 0);
    // Sites and sockets count from 1, while the areas below count from 0.
    for (int site = 1; site <= areas::kProgrammers; ++site)
        for (int socket = 1; socket <= 4; ++socket) EXPECT_EQ(m().core.socket_put_back(site, socket), 0);
    for (int a = 0; a <= areas::kLastArea; ++a)
        for (int b = 0; b <= areas::kLastArea; ++b) EXPECT_EQ(m().core.travel_time(a, b), 0);
    EXPECT_EQ(m().core.run_picture, nullptr);
}

TEST_F(RunStateTest, SocketPutBackIsOneTableBySiteAndSocket) {
    CoreState& r = m().core;
    EXPECT_TRUE(r.set_socket_put_back(1, 1, 17));
    // Site 24 with socket 4 is the far corner of the table and (1, 1) the near one, so a bound
    // that is off by one shows at either end.
    EXPECT_TRUE(m().core.set_socket_put_back(24, 4, 17));
    EXPECT_TRUE(m().core.set_socket_put_back(3, 2, 17));
    EXPECT_EQ(m().core.socket_put_back(1, 1), 17);
    EXPECT_EQ(m().core.socket_put_back(24, 4), 17);
    EXPECT_EQ(m().core.socket_put_back(3, 2), 17);
    EXPECT_EQ(m().core.socket_put_back(2, 3), 0);  // neighbours are separate entries
    EXPECT_EQ(m().core.socket_put_back(3, 1), 0);
    struct Bad {
        int site, socket;
    };
    // Each index needs its own check. In a flat table of four sockets per site, (1, 5) would give
    // entry 0 * 4 + 4 = 4, which is also the entry of (2, 1).
    for (const auto& b : std::vector<Bad>{{0, 1}, {25, 1}, {1, 0}, {1, 5}, {-1, -1}, {40, 1}}) {
        SCOPED_TRACE(testing::Message() << b.site << "," << b.socket);
        EXPECT_FALSE(m().core.set_socket_put_back(b.site, b.socket, 17));
        EXPECT_EQ(m().core.socket_put_back(b.site, b.socket), 0);
    }
}

TEST_F(RunStateTest, TravelTimesAreKeptPerOrderedPairOfAreas) {
    CoreState& r = m().core;
    EXPECT_TRUE(r.set_travel_time(1, 17, 850));
    // Area 40 is the last one, and -32768 is the lowest 16-bit value: the table keeps it as it is
    // and does not take a negative time for an error.
    EXPECT_TRUE(m().core.set_travel_time(40, 40, -32768));
    EXPECT_EQ(m().core.travel_time(1, 17), 850);
    // The way back is an entry of its own and stays unset when only the way there is written.
    EXPECT_EQ(m().core.travel_time(17, 1), 0);
    EXPECT_EQ(m().core.travel_time(40, 40), -32768);
    EXPECT_FALSE(m().core.set_travel_time(41, 1, 5));
    EXPECT_FALSE(m().core.set_travel_time(1, -1, 5));
    EXPECT_EQ(m().core.travel_time(41, 1), 0);
}

}  // namespace
