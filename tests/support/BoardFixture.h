#pragma once
#include <cstdio>
#include <string>

#include "TestMachine.h"
#include "platform/SimulatedBoard.h"

// A machine whose I/O board is the simulated one, present and not in simulation.
class BoardTest : public MachineTest {
protected:
    BoardTest() { attach(); }

    void attach() {
        m().port_io = &board;
        m().core.io_board_present = VB_TRUE;
        m().core.hardware_simulation = VB_FALSE;
    }
    // Starts the board as the initialisation sequence does and forgets what that did.
    void start_board() {
        ASSERT_EQ(m().Mquibo.init_quibo(), VB_TRUE);
        board.log.clear();
        board.commands.clear();
    }

    SimulatedBoard board{&clock};
};

using Access = SimulatedBoard::Access;
inline Access R(uint16_t a, uint8_t v, int32_t t = 0) { return {false, a, v, t}; }
inline Access W(uint16_t a, uint8_t v, int32_t t = 0) { return {true, a, v, t}; }

#include <ostream>
#include <vector>

inline void PrintTo(const Access& a, std::ostream* os) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%s %03X %02X @%d", a.write ? "W" : "R", a.address, a.value, a.tick);
    *os << buf;
}

// The accesses without their times.
inline std::vector<Access> untimed(std::vector<Access> log) {
    for (auto& a : log) a.tick = 0;
    return log;
}
