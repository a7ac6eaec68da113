/*
 * Drives the shuttle's marking requests against the laser filter's air flow input and checks three
 * things for each: the operator prompt, the result of mark_chip and the commands that reach the
 * serial peer. A table of cases runs through one loop, where each case makes the shuttle anew and
 * then plays its requests in order, so a request depends on those before it. A separate test
 * covers a prompt that cannot show because another message is open.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ShuttleFixture.h"

namespace {

// One marking request through the shuttle: the lot's chip count at the request, whether
// the filter prompt shows, whether the laser is told to mark.
struct Request {
    int32_t chips_done;
    bool prompt;
    bool marks;
    // False leaves the input as it is: the request at count 18 marks without a prompt because the
    // air switched on at 17 still flows.
    bool air_flows = false;  // input 4.1 active from this request on
};

struct FilterCase {
    const char* name;
    // A positive value prompts at its multiples: with 5, counts 10 and 15 prompt while 11, 14 and
    // 16 are held. Zero turns the check off, and a negative value holds without a prompt.
    int16_t every;  // LaserFilterSensor
    bool simulation;
    std::vector<Request> requests;
};

const FilterCase kCases[] = {
    {"every chip without air flow: a prompt before each marking",
     1,
     false,
     {{0, true, true}, {1, true, true}, {2, true, true}}},
    {"every fifth chip: held in between, prompts again at the fifth, marks freely once air flows",
     5,
     false,
     {{10, true, true},
      {11, false, false},
      {14, false, false},
      {15, true, true},
      {16, false, false},
      {17, false, true, true},
      {18, false, true}}},
    {"a second request before the count changed prompts again", 5, false, {{10, true, true}, {10, true, true}}},
    {"a negative interval holds every request", -1, false, {{0, false, false}, {5, false, false}}},
    {"no interval: the filter is not looked at", 0, false, {{0, false, true}, {1, false, true}}},
    {"hardware simulation: the filter is not looked at", 5, true, {{0, false, true}, {1, false, true}}},
};

TEST_F(ShuttleTest, TheLaserFilterCheckPromptsAndHoldsMarkingWhileNoAirFlows) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        if (c.simulation) {
            in_simulation();
        } else {
            on_card();
            // Set again for each case, since an earlier one may have left the air flowing.
            board.set_input(41, false);
        }
        m().settings.LaserFilterSensor = c.every;
        create(4);
        // The cases share one fixture, so the port is reopened and the records of the previous
        // case are cleared before counting starts.
        m().setup.MSComm1.PortOpen(false);
        open_port();
        peer.received.clear();
        op.shown.clear();
        board.log.clear();
        size_t marks = 0;
        for (const auto& r : c.requests) {
            SCOPED_TRACE(r.chips_done);
            if (r.air_flows) board.set_input(41, true);
            m().lot.chips_done = r.chips_done;
            if (r.prompt)
                op.expect(
                    "Insufficient Air Flow at Laser Filter. \nVerify that the Filter is turned on. \n"
                    "Service might be required.",
                    1);
            const size_t shown = op.shown.size();
            const int16_t result = shuttle().mark_chip();
            EXPECT_EQ(op.shown.size() - shown, r.prompt ? 1u : 0u);
            if (r.prompt) {
                EXPECT_EQ(op.shown.back().caption, "Attention");
            }
            EXPECT_EQ(result, r.marks ? 1 : 0);
            // In simulation the request still returns 1, but no command goes out on the serial
            // line.
            if (r.marks && !c.simulation) ++marks;
            // The peer's list grows over the whole case, so a held request must leave the total
            // unchanged.
            EXPECT_EQ(peer.commands().size(), marks);
        }
        // A negative interval belongs here too: it holds the marking without reading the input.
        if (c.every <= 0 || c.simulation) {
            const auto filter_port = static_cast<uint16_t>(m().Mquibo.port_table[4]);
            for (const auto& a : board.log) {
                EXPECT_NE(a.address, filter_port) << "the filter input was read";
            }
        }
    }
}

TEST_F(ShuttleTest, TheFilterPromptWaitsWhileAnotherMessageIsOpen) {
    on_card();
    board.set_input(41, false);
    m().settings.LaserFilterSensor = 1;
    create(4);
    open_port();
    // Another message window is open: no second prompt, and the marking is held.
    m().core.message_box_open = VB_TRUE;
    EXPECT_EQ(shuttle().mark_chip(), 0);
    EXPECT_TRUE(op.shown.empty());
    m().core.message_box_open = VB_FALSE;
    op.expect("Insufficient Air Flow", 1);
    // The chip count is the same as in the held request, which therefore did not use up the
    // prompt.
    EXPECT_EQ(shuttle().mark_chip(), 1);
    EXPECT_EQ(peer.commands(), std::vector<std::string>{"MARK"});
    // The allowance is used up by that marking.
    EXPECT_EQ(shuttle().filter_allowance(), 0);
}

}  // namespace
