/*
 * Checks who may reach an I/O address, what a failed open reports, and how a start-up string
 * becomes a backend. SimulatedBoard logs the accesses it accepts, so a refused one shows as a log
 * that did not grow and a byte that kept its old value. Access hangs on the handle from open(),
 * which has to come before in() and out(). The last test builds backends through PortIo::make and
 * looks inside the simulated ones for the faults asked for.
 */
#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "platform/PortIo.h"
#include "platform/SimulatedBoard.h"

namespace {

TEST(PortIoTest, OnlyTheOpenHandleReachesOnlyTheBoardsSixteenAddresses) {
    SimulatedBoard board;
    uint8_t v = 0x5A;
    board.in(1, 0x500, v);  // not open yet
    EXPECT_EQ(v, 0x5A);

    const uint32_t h = board.open();
    ASSERT_NE(h, 0u);
    // 0x4FF and 0x510 lie just outside the board's range of 0x500 to 0x50F. v goes back to 0x5A
    // each round, so a read that touched it would show.
    for (uint16_t address : {0x000, 0x378, 0x4FF, 0x510, 0x520, 0xFFFF}) {
        v = 0x5A;
        board.in(h, address, v);
        EXPECT_EQ(v, 0x5A) << address;
        board.out(h, address, 0);
    }
    // A good address with a wrong handle is refused too. 0 is what a failed open returns, so it
    // must not work as a handle.
    board.out(h + 1, 0x509, 0);
    board.out(0, 0x509, 0);
    EXPECT_TRUE(board.log.empty());

    board.out(h, 0x50F, 0x80);  // first and last address of the board
    board.in(h, 0x500, v);
    EXPECT_EQ(board.log.size(), 2u);

    board.close(h);
    EXPECT_FALSE(board.is_open());
    const uint32_t h2 = board.open();
    EXPECT_NE(h2, h);  // a stale handle stays useless
    board.out(h, 0x509, 0);
    EXPECT_EQ(board.log.size(), 2u);
}

TEST(PortIoTest, AFailedOpenGivesNoHandleAndItsReason) {
    SimulatedBoard board;
    board.fail_open(PortIo::kParameterError);
    EXPECT_EQ(board.open(), 0u);
    EXPECT_EQ(board.last_error(), PortIo::kParameterError);
    // A code of 0 takes the injected failure away, and the same board opens again.
    board.fail_open(0);
    EXPECT_NE(board.open(), 0u);
}

TEST(PortIoTest, TheLinuxDriverOpensOrNamesWhyNot) {
    LinuxPortIo io;
    const uint32_t h = io.open();
    // The outcome depends on the rights of the process running the tests, so a successful open
    // skips the test instead of failing it.
    if (h != 0) {
        io.close(h);
        GTEST_SKIP() << "this process may reach the ports";
    }
    EXPECT_EQ(io.last_error(), PortIo::kInitialiseError);
}

TEST(PortIoTest, TheStartUpChoiceNamesTheBackendAndItsFaults) {
    VirtualClock clock;
    struct Case {
        const char* choice;
        bool made, simulated;
        uint32_t open_error;
        bool silent, air;
    } cases[] = {
        {"", true, false, 0, false, true},
        {"hardware", true, false, 0, false, true},
        {"sim", true, true, 0, false, true},
        {"sim:silent", true, true, 0, true, true},
        {"sim:no-air", true, true, 0, false, false},
        {"sim:open-error=2C000002", true, true, 0x2C000002, false, true},
        {"sim:silent,no-air,open-error=7", true, true, 7, true, false},
        {"simulated", false, false, 0, false, true},
        {"sim:", false, false, 0, false, true},
        {"sim:loud", false, false, 0, false, true},
        {"sim:open-error=", false, false, 0, false, true},
        {"sim:open-error=0", false, false, 0, false, true},
        {"sim:open-error=xyz", false, false, 0, false, true},
        {"sim:silent,", false, false, 0, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choice);
        std::string error;
        auto io = PortIo::make(c.choice, clock, error);
        EXPECT_EQ(io != nullptr, c.made);
        // The error text is filled exactly when no backend is made.
        EXPECT_EQ(error.empty(), c.made);
        if (!io) continue;
        auto* board = dynamic_cast<SimulatedBoard*>(io.get());
        EXPECT_EQ(board != nullptr, c.simulated);
        if (!board) continue;
        const uint32_t h = board->open();
        EXPECT_EQ(board->last_error(), c.open_error);
        EXPECT_EQ(h == 0, c.open_error != 0);
        EXPECT_EQ(board->busy_line(), c.silent);
        EXPECT_EQ((board->machine_state & 0x10) != 0, c.air);
    }
}

}  // namespace
