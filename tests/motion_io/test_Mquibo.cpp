/*
 * Tests the Mquibo board layer against a simulated board on a virtual clock: port set-up, single
 * points, the command channel, the lamps, air and status calls built on it, and the wait that
 * paces them. Most tests call start_board, which leaves the access log and command list empty,
 * then make a call and compare the log, the latches or the commands with what is expected. The
 * start-up tests call init_quibo themselves because they examine the start or its failure. Outputs
 * are on while their line is low, whereas output_image holds a 1 for an output that is on.
 */
#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>

#include "BoardFixture.h"

namespace {

// Chip 3 carries the command channel: A3 takes the command and gives the reply, and C3 holds the
// strobe and busy lines. B3 reads the direction switches, and CTL3 sets which way the chip's ports
// work.
constexpr uint16_t A3 = 0x50C, B3 = 0x50D, C3 = 0x50E, CTL3 = 0x50F;

// ---------------------------------------------------------------- start-up and port set-up

TEST_F(BoardTest, StartUpFillsThePortTableAndSetsThePortsUpFromTheDirectionSwitches) {
    ASSERT_EQ(m().Mquibo.init_quibo(), VB_TRUE);
    auto& q = m().Mquibo;
    // The index is the port number, with 0 at both ends. Each fourth address is a chip's control
    // register and is skipped, so port 5 is at 0x505 and not 0x504.
    const std::array<int16_t, 14> addresses{0,     0x500, 0x501, 0x502, 0x504, 0x505, 0x506,
                                            0x508, 0x509, 0x50A, 0x50C, 0x50D, 0x50E, 0};
    EXPECT_EQ(q.port_table, addresses);
    EXPECT_NE(q.io_handle, 0u);
    EXPECT_EQ(q.card_base[0], 0x500);

    // The order counts: a chip gets its control word before its outputs are driven high, which is
    // off, and the light is switched on only after that. 0x9B makes three input ports, 0x90 makes
    // only the first one an input, and 0x80 makes three outputs.
    const std::vector<Access> expected{
        // the direction switches, read once for the text and once for the set-up
        W(CTL3, 0x8A), W(A3, 0xF0), W(C3, 0x00), R(B3, 0xC3), W(CTL3, 0x8A), W(A3, 0xF0), W(C3, 0x00), R(B3, 0xC3),
        // ports 1 to 4 inputs: chips 0, 1 and 2, every output line high
        W(0x503, 0x9B), W(0x500, 0xFF), W(0x501, 0xFF), W(0x502, 0xFF), W(0x507, 0x90), W(0x504, 0xFF), W(0x505, 0xFF),
        W(0x506, 0xFF), W(0x50B, 0x80), W(0x508, 0xFF), W(0x509, 0xFF), W(0x50A, 0xFF), W(CTL3, 0x8A), W(C3, 0x00),
        // gantry light on: output 90 driven low
        R(0x50A, 0xFF), W(0x50A, 0xFE), R(0x50A, 0xFE)};
    const auto log = untimed(board.log);
    // Must stop the test when the log is too short, since the next line builds a range of
    // expected.size() entries from it. The log may be longer, as the blue lamp command follows.
    ASSERT_GE(log.size(), expected.size());
    EXPECT_EQ(std::vector<Access>(log.begin(), log.begin() + static_cast<long>(expected.size())), expected);
    // then the blue lamp off, as the only board command
    EXPECT_EQ(board.commands, std::vector<uint8_t>{112});
    EXPECT_FALSE(board.line_high(90));
    EXPECT_FALSE(board.blue_lamp());
}

struct DirectionCase {
    uint8_t switches;
    const char* text;
    std::array<uint8_t, 3> controls;
};

// A set switch bit makes its port an input. The text lists ports 1 to 9 with the bit in hex, or 0
// for an output, in the bit order 1, 2, 80, 40, 20, 10, 8, 4; port 9 has no switch. For 0x3C ports
// 5 to 8 are inputs, so chip 1 gets 0x8B (second and third port in) and chip 2 gets 0x92 (first
// and second in).
TEST_F(BoardTest, DirectionSwitchesGiveTheFlagsTextAndTheControlWords) {
    const DirectionCase cases[] = {
        {0xC3, "1,2,80,40,0,0,0,0,0", {0x9B, 0x90, 0x80}},
        {0x00, "0,0,0,0,0,0,0,0,0", {0x80, 0x80, 0x80}},
        {0xFF, "1,2,80,40,20,10,8,4,0", {0x9B, 0x9B, 0x92}},
        {0x3C, "0,0,0,0,20,10,8,4,0", {0x80, 0x8B, 0x92}},
    };
    start_board();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        board.set_direction_switches(c.switches);
        EXPECT_EQ(m().Mquibo.port_directions_text(0), c.text);
        m().Mquibo.init_card(0);
        for (int chip = 0; chip < 3; ++chip) EXPECT_EQ(board.control_word(chip), c.controls[static_cast<size_t>(chip)]);
        // The channel chip keeps its control word whatever the switches say, and the images are
        // zeroed because init_card leaves the outputs off.
        EXPECT_EQ(board.control_word(3), 0x8A);
        for (int p = 1; p <= 9; ++p) EXPECT_EQ(m().Mquibo.output_image[static_cast<size_t>(p)], 0);
    }
}

struct OpenFailure {
    uint32_t error;
    int16_t text;
    bool numbered_title;  // text 1, else "Quibo"
};

// Two error codes have a text of their own and any other, here 0x1234, falls to 935. Only the
// initialise error carries the literal caption. The handle stays 0, and one message is shown for
// each attempt.
TEST_F(BoardTest, AFailedOpenIsReportedByItsReasonAndTheStartGoesOnWithoutTouchingTheBoard) {
    const OpenFailure cases[] = {
        {PortIo::kParameterError, 933, true},
        {PortIo::kInitialiseError, 934, false},
        {0x00001234, 935, true},
    };
    op.default_button = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        op.shown.clear();
        board.log.clear();
        board.fail_open(c.error);
        EXPECT_EQ(m().Mquibo.init_quibo(), VB_FALSE);
        EXPECT_EQ(m().Mquibo.io_handle, 0u);
        EXPECT_EQ(m().Mquibo.port_table[1], 0x500);  // the tables are filled all the same
        EXPECT_TRUE(board.log.empty());
        ASSERT_EQ(op.shown.size(), 1u);
        EXPECT_EQ(op.shown[0].text, m().MWzAdds.res_text(c.text));
        EXPECT_EQ(op.shown[0].style, 1);
        EXPECT_EQ(op.shown[0].caption, c.numbered_title ? m().MWzAdds.res_text(1) : "Quibo");
    }
}

// ---------------------------------------------------------------- points

struct PointCase {
    // The op is 0 for on, 1 for off, 2 for read and 3 for toggle. The result is the line level
    // afterwards, so 0 means on.
    bool on_before;
    int16_t op;
    int16_t result;
    bool on_after;
};

// Switching is a read, a changed write and a read back that gives the result. For a toggle from
// on, 0xBC is read, bit 6 is raised, 0xFC is written and the answer is 1. An op outside 0 to 3,
// here 7, leaves the state alone but still writes the port back.
TEST_F(BoardTest, OutputsAreOnWhileTheirLineIsLow) {
    const PointCase cases[] = {
        {false, 0, 0, true}, {true, 0, 0, true}, {true, 1, 1, false},  {false, 1, 1, false}, {false, 3, 0, true},
        {true, 3, 1, false}, {true, 2, 0, true}, {false, 2, 1, false}, {true, 7, 0, true},   {false, 7, 1, false},
    };
    start_board();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "on " << c.on_before << " op " << c.op);
        // Neighbours on the same port keep their state whatever happens to point 56.
        board.set_latch(5, static_cast<uint8_t>(c.on_before ? 0xBC : 0xFC));  // 50 and 51 on
        board.log.clear();
        EXPECT_EQ(m().Mquibo.io_bit(56, c.op), c.result);
        EXPECT_EQ(board.line_high(56), !c.on_after);
        EXPECT_FALSE(board.line_high(50));
        EXPECT_FALSE(board.line_high(51));
        EXPECT_TRUE(board.line_high(57));
        // The image has the opposite sense to the line: 1 stands for on.
        EXPECT_EQ((m().Mquibo.output_image[5] >> 6) & 1, c.on_after ? 1 : 0);
        // A plain read must touch the port once and never write it.
        if (c.op == 2) {
            EXPECT_EQ(untimed(board.log), (std::vector<Access>{R(0x505, board.latch(5))}));
        } else {
            const uint8_t after = board.latch(5);
            EXPECT_EQ(untimed(board.log),
                      (std::vector<Access>{R(0x505, static_cast<uint8_t>(c.on_before ? 0xBC : 0xFC)), W(0x505, after),
                                           R(0x505, after)}));
        }
    }
}

TEST_F(BoardTest, InputsReadActiveWhileLowAndAreNeverWritten) {
    start_board();
    board.set_input(13, true);
    EXPECT_EQ(m().Mquibo.io_bit(13, 2), 0);
    EXPECT_EQ(m().Mquibo.io_bit(14, 2), 1);
    board.set_input(13, false);
    EXPECT_EQ(m().Mquibo.io_bit(13, 2), 1);

    board.log.clear();
    // On an input port the on, off and toggle ops act as a read and return the present level.
    for (int16_t op : {0, 1, 3}) EXPECT_EQ(m().Mquibo.io_bit(13, op), 1);
    for (const auto& a : board.log) EXPECT_FALSE(a.write);

    // Switches that make port 5 an input: the servo power output cannot be switched either way.
    board.set_direction_switches(0xE3);
    // New switch positions take effect only when the card is set up again. 0xE3 is the usual 0xC3
    // plus 0x20, the flag of port 5.
    m().Mquibo.init_card(0);
    board.log.clear();
    EXPECT_EQ(m().Mquibo.io_bit(56, 0), 1);
    EXPECT_EQ(m().Mquibo.io_bit(56, 1), 1);
    for (const auto& a : board.log) EXPECT_FALSE(a.write);
}

TEST_F(BoardTest, EveryPointCallReadsThePortFirstSoChangesBehindItsBackAreSeen) {
    start_board();
    // 0xEF has bit 4 low and bit 0 high, the reverse of what the start left for both lights. If
    // the toggle worked from the remembered image instead of a fresh read, it would switch the
    // gantry light on again.
    board.set_latch(9, 0xEF);  // someone switched the vision light on, and the gantry light off
    EXPECT_EQ(m().Mquibo.io_bit(94, 2), 0);
    EXPECT_EQ(m().Mquibo.io_bit(94, 3), 1);  // toggled off
    EXPECT_TRUE(board.line_high(94));
    EXPECT_TRUE(board.line_high(90));
}

// Only ports 1 to 9 and bits 0 to 7 are points; anything else answers 1. Ports 10 and 12 are in
// the port table but belong to the command channel, where a stray write would upset the handshake.
TEST_F(BoardTest, PointsOutsideThePointPortsTouchNothing) {
    start_board();
    const std::pair<int16_t, int16_t> cases[] = {{0, 0}, {10, 0}, {12, 4}, {13, 0}, {9, 8}, {5, -1}, {-3, 2}};
    for (auto [port, bit] : cases)
        for (int16_t op = 0; op <= 3; ++op) EXPECT_EQ(m().Mquibo.port_bit(port, bit, op), 1) << port << "," << bit;
    EXPECT_TRUE(board.log.empty());
    EXPECT_EQ(board.control_word(3), 0x8A);
}

TEST_F(BoardTest, RawPortAccessStaysOnTheBoard) {
    start_board();
    // 0x4FF and 0x510 lie just outside the board's sixteen addresses. Reads there give 0 and
    // writes are dropped.
    for (int16_t address : {0, 0x4FF, 0x510, 0x378, -1}) {
        EXPECT_EQ(m().Mquibo.in_port(address), 0);
        m().Mquibo.out_port(address, 0x00);
    }
    EXPECT_TRUE(board.log.empty());
    m().Mquibo.out_port(0x509, 0x7F);
    EXPECT_EQ(m().Mquibo.in_port(0x509), 0x7F);
}

// The bit is the outer loop and the port the inner one. For each bit the four input ports give one
// read, and the five output ports a read, a write and a read back, which makes 19 accesses per bit
// and 152 in all.
TEST_F(BoardTest, ShutdownSwitchesEveryOutputOffBitByBitAndClosesTheDriver) {
    start_board();
    for (int p : {5, 6, 7, 8, 9}) board.set_latch(p, 0x00);  // every output on
    m().Mquibo.close_quibo();
    for (int p : {5, 6, 7, 8, 9}) EXPECT_EQ(board.latch(p), 0xFF) << p;
    EXPECT_FALSE(board.is_open());
    EXPECT_EQ(m().Mquibo.io_handle, 0u);

    // Bit 0 of ports 1 to 9 first, then bit 1, ...; input ports are read and never written.
    std::vector<std::pair<bool, uint16_t>> expected, seen;
    for (int bit = 0; bit < 8; ++bit)
        for (uint16_t addr : {0x500, 0x501, 0x502, 0x504, 0x505, 0x506, 0x508, 0x509, 0x50A}) {
            expected.push_back({false, addr});
            if (addr < 0x505) continue;
            expected.push_back({true, addr});
            expected.push_back({false, addr});
        }
    for (const auto& a : board.log) seen.push_back({a.write, a.address});
    EXPECT_EQ(seen, expected);
}

// ---------------------------------------------------------------- board channel

TEST_F(BoardTest, ACommandGoesOverTheChannelByteByByte) {
    start_board();
    const int32_t t0 = clock.tick();
    EXPECT_EQ(m().Mquibo.xfer_quibo(105), 0x10);
    std::vector<Access> log = board.log;
    // Ticks are made relative to the start of the call, so the table reads as milliseconds into
    // the transfer.
    for (auto& a : log) a.tick -= t0;
    // Each 1 ms wait lasts until more than 1 ms has passed: 2 ms on the virtual clock.
    const std::vector<Access> expected{R(C3, 0xE0, 0),                      // idle: busy low
                                       W(C3, 0xF0, 2),                      // strobe low
                                       W(A3, 105, 4),                       // the command
                                       W(C3, 0x01, 6),                      // strobe high: the controller takes it
                                       R(C3, 0xF1, 11),                     // busy high: taken
                                       W(CTL3, 0x9A, 13),                   // port A turns round
                                       W(C3, 0xF0, 15),                     // strobe low: asks for the reply
                                       R(C3, 0xE0, 17),   R(C3, 0xE0, 17),  // busy low: the reply is there
                                       R(A3, 0x10, 19),                     // the reply
                                       W(CTL3, 0x8A, 21), W(C3, 0xF0, 23)};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(Clock::elapsed(t0, clock.tick()), 23);
    EXPECT_EQ(board.commands, std::vector<uint8_t>{105});
}

struct HandshakeCase {
    const char* name;
    // Empty lets the board drive its busy line; a value pins the line at that level.
    std::optional<bool> busy;
    int32_t idle_wait, take_wait, reply_wait;
    uint8_t result;
};

// The transfer waits for busy low (idle), high (command taken) and low again (reply ready). Pinned
// high, the first and third waits run out, about 10 s together; pinned low, only the second does.
// One expired wait is enough to make the result 255, yet the remaining steps are still carried
// out.
TEST_F(BoardTest, EachHandshakeWaitGivesUpAfterFiveSecondsAndTheTransferGoesOn) {
    const HandshakeCase cases[] = {
        {"healthy", std::nullopt, 2, 2, 2, 0x21},
        {"silent (busy stays high)", true, 5000, 2, 5000, 255},
        {"deaf (busy stays low)", false, 2, 5000, 2, 255},
    };
    start_board();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        board.hold_busy(c.busy);
        board.log.clear();
        const int32_t t0 = clock.tick();
        EXPECT_EQ(m().Mquibo.xfer_quibo(93), c.result);
        // Find the steps of the transfer in what reached the board.
        auto at = [&](bool write, uint16_t addr, uint8_t value, int nth = 0) {
            // Returns the tick of the nth match, counting from 0. The value is ignored for reads
            // because the reply differs by case, and nth is lowered only on a match since it is
            // tested last.
            for (const auto& a : board.log)
                if (a.write == write && a.address == addr && (!write || a.value == value) && nth-- == 0) return a.tick;
            ADD_FAILURE() << "missing step";
            return 0;
        };
        // 0xF0 goes to C3 three times in a transfer: before the command, to ask for the reply, and
        // at the end. Index 1 therefore picks the request.
        const int32_t strobe_low = at(true, C3, 0xF0), strobe_high = at(true, C3, 0x01);
        const int32_t turn = at(true, CTL3, 0x9A), ask = at(true, C3, 0xF0, 1), reply = at(false, A3, 0);
        EXPECT_EQ(strobe_low - t0, c.idle_wait);
        // The fixed delays around the waits are taken off. In a healthy transfer the strobe rises
        // at 6 and the port turns at 13, so 13 - 6 - 5 leaves 2; the reply at 19 and the request
        // at 15 give 19 - 15 - 2 = 2.
        EXPECT_EQ(turn - strobe_high - 5, c.take_wait);
        EXPECT_EQ(reply - ask - 2, c.reply_wait);
        // All steps run to the end: port A back to output, strobe low.
        EXPECT_EQ(board.log.back(), W(C3, 0xF0, board.log.back().tick));
        EXPECT_EQ(board.control_word(3), 0x8A);
    }
    board.hold_busy(std::nullopt);
    EXPECT_EQ(m().Mquibo.xfer_quibo(93), 0x21);  // a board that wakes up answers again
}

// The waits inside a transfer run the pump, so a timer handler can ask for a command halfway
// through. It must get 255 at once, because waiting there would hold up the very transfer it waits
// for.
TEST_F(BoardTest, ACommandAskedForInsideARunningTransferIsRefusedAtOnce) {
    start_board();
    MachineTimer timer;
    timer.interval = 3;
    std::vector<uint8_t> nested;
    std::vector<int32_t> nested_time;
    timer.handler = [&] {
        // Switched off on its first tick; otherwise the 3 ms timer would fire again within the 23
        // ms transfer and add more entries.
        pump.enable(timer, false);
        const int32_t t = clock.tick();
        nested.push_back(m().Mquibo.xfer_quibo(106));
        nested_time.push_back(Clock::elapsed(t, clock.tick()));
    };
    pump.add(timer);
    pump.enable(timer, true);
    EXPECT_EQ(m().Mquibo.xfer_quibo(105), 0x10);
    // The timer is a local object, so it is taken out of the pump before it goes out of scope.
    pump.remove(timer);
    EXPECT_EQ(nested, std::vector<uint8_t>{255});
    EXPECT_EQ(nested_time, std::vector<int32_t>{0});
    EXPECT_EQ(board.commands, std::vector<uint8_t>{105});  // never interleaved
    EXPECT_EQ(m().Mquibo.xfer_quibo(106), 0);              // free again afterwards
    EXPECT_EQ(board.tower(), SimulatedBoard::Tower::Red);
}

// ---------------------------------------------------------------- lamps, air, beep, status

struct LampCase {
    int16_t alarm_before, lamp_before, command;
    int board_command;  // -1: nothing sent
    int16_t lamp_after, alarm_after;
};

// With no alarm, commands 1 to 4 are stored as the lamp state; with an alarm set the old state is
// kept, though the command is still sent. Command 2 also clears the alarm, but only after it has
// decided about the state: alarm 5 with lamp 3 ends as alarm 0 with lamp 3. Commands 5 and 6
// change neither, and unknown ones send nothing and still succeed.
TEST_F(BoardTest, TowerLampCommandsKeepTheLampStateUnlessAnAlarmIsSet) {
    const LampCase cases[] = {
        {0, 0, 1, 106, 1, 0}, {5, 3, 1, 106, 3, 5}, {0, 1, 3, 107, 3, 0}, {6, 1, 3, 107, 1, 6},
        {0, 3, 2, 108, 2, 0}, {5, 3, 2, 108, 3, 0}, {0, 2, 4, 113, 4, 0}, {7, 2, 4, 113, 2, 7},
        {0, 2, 5, 109, 2, 0}, {4, 2, 6, 112, 2, 4}, {0, 2, 7, -1, 2, 0},  {3, 2, 0, -1, 2, 3},
    };
    start_board();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "command " << c.command << " alarm " << c.alarm_before);
        m().core.alarm_level = c.alarm_before;
        m().core.lamp_state = c.lamp_before;
        board.commands.clear();
        EXPECT_EQ(m().Mquibo.totem_pole_lamp(c.command), VB_TRUE);
        EXPECT_EQ(board.commands, c.board_command < 0 ? std::vector<uint8_t>{}
                                                      : std::vector<uint8_t>{static_cast<uint8_t>(c.board_command)});
        EXPECT_EQ(m().core.lamp_state, c.lamp_after);
        EXPECT_EQ(m().core.alarm_level, c.alarm_after);
    }
}

TEST_F(BoardTest, ASilentBoardFailsTheLampButTheStateIsKeptAsCommanded) {
    start_board();
    board.hold_busy(true);
    m().core.alarm_level = ALARM_ALARM;
    // The order matters: this call finds the alarm set and clears it, so the next one can store
    // its lamp state even though the board does not answer.
    EXPECT_EQ(m().Mquibo.totem_pole_lamp(2), VB_FALSE);
    EXPECT_EQ(m().core.alarm_level, ALARM_NONE);
    EXPECT_EQ(m().Mquibo.totem_pole_lamp(1), VB_FALSE);
    EXPECT_EQ(m().core.lamp_state, 1);
    EXPECT_EQ(m().Mquibo.quibo_present(), VB_FALSE);
    EXPECT_EQ(m().Mquibo.send_command_110(), VB_FALSE);
    EXPECT_EQ(m().Mquibo.send_command_111(), VB_FALSE);
}

TEST_F(BoardTest, TheBoardSwitchesItsLampsAsCommanded) {
    start_board();
    using T = SimulatedBoard::Tower;
    const std::pair<int16_t, T> steps[] = {{1, T::Red}, {3, T::Yellow}, {2, T::Green}, {4, T::Off}};
    for (auto [cmd, tower] : steps) {
        m().Mquibo.totem_pole_lamp(cmd);
        EXPECT_EQ(board.tower(), tower);
    }
    m().Mquibo.totem_pole_lamp(5);
    EXPECT_TRUE(board.blue_lamp());
    m().Mquibo.totem_pole_lamp(6);
    EXPECT_FALSE(board.blue_lamp());
    EXPECT_EQ(m().Mquibo.quibo_present(), VB_TRUE);
    EXPECT_EQ(m().Mquibo.send_command_110(), VB_TRUE);
    EXPECT_EQ(m().Mquibo.send_command_111(), VB_TRUE);
    // The 150 comes from quibo_present; the others follow the calls above in order.
    EXPECT_EQ(board.commands, (std::vector<uint8_t>{106, 107, 108, 113, 109, 112, 150, 110, 111}));
}

// A silent board must count as no air: its 255 is a failed transfer and not a set of status bits.
// It also records no command, since it never takes one. The simulation case has no air and a
// silent board, yet answers VB_TRUE without any access.
TEST_F(BoardTest, MainAirIsPresentOnlyWhenTheBoardSaysSo) {
    struct Case {
        const char* name;
        bool simulation, air, silent;
        vbool ok;
        size_t commands;
    } cases[] = {
        {"air", false, true, false, VB_TRUE, 1},
        {"no air", false, false, false, VB_FALSE, 1},
        {"silent board", false, true, true, VB_FALSE, 0},
        {"simulation", true, false, true, VB_TRUE, 0},
    };
    start_board();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m().core.hardware_simulation = vb(c.simulation);
        board.set_main_air(c.air);
        board.hold_busy(c.silent ? std::optional<bool>(true) : std::nullopt);
        board.commands.clear();
        board.log.clear();
        EXPECT_EQ(m().Mquibo.air_ok(), c.ok);
        EXPECT_EQ(board.commands.size(), c.commands);
        if (c.simulation) {
            EXPECT_TRUE(board.log.empty());
        }
    }
}

// Entry 251 of the package table decides whether the beep is allowed; at 0 nothing is sent.
TEST_F(BoardTest, BeepSoundsTheBlueLampBrieflyWhenThePackageAllowsIt) {
    start_board();
    m().PackageTable.set(251, 0);
    m().Mquibo.beep();
    EXPECT_TRUE(board.commands.empty());

    m().PackageTable.set(251, 1);
    m().Mquibo.beep();
    EXPECT_EQ(board.commands, (std::vector<uint8_t>{109, 112}));
    EXPECT_FALSE(board.blue_lamp());
    // at least the 10 ms wait between the blue lamp's on and off
    int32_t on = 0, off = 0;
    // Picks the ticks at which the two commands were put on port A. Both come at the same point of
    // their own 23 ms transfer, so the gap between them is one whole transfer plus the wait.
    for (const auto& a : board.log)
        if (a.write && a.address == A3) (a.value == 109 ? on : off) = a.tick;
    EXPECT_GE(off - on, 10 + 23);
}

TEST_F(BoardTest, StatusDumpOfAHealthyBoard) {
    start_board();
    board.identity = 0xBEEF;
    // 0x2A has bits 1, 3 and 5 set, which appear as the three ones among the five supply flags of
    // the dump.
    board.supply = 0x2A;  // +5 V, -12 V and 24 V good
    board.switch_positions = {1, 0, 0, 0, 0, 0x0C};
    m().Mquibo.totem_pole_lamp(3);
    // Drops the lamp command just sent, so that the list holds only what the dump asks for.
    board.commands.clear();
    op.default_button = 1;
    EXPECT_EQ(m().Mquibo.get_quibo_DeviceStatus(), 1);
    EXPECT_EQ(board.commands, (std::vector<uint8_t>{98, 95, 96, 97, 99, 100, 101, 102, 103, 104, 105, 114, 93}));
    ASSERT_EQ(op.shown.size(), 1u);
    // Compared character for character, uneven spacing included. Values are printed in hex without
    // leading zeros, so 0x0C shows as C.
    EXPECT_EQ(op.shown[0].text,
              "block_mode=1,identity =BEEF,stata = 2A,pc_at_5vdc =1,pc_at_p12vdc =0,pc_at_n12vdc = 1,"
              "block_12vdc = 0,block_24vdc =1sw1 = 1,sw2 = 0,sw3 = 0,sw4 = 0,sw5 = 0,sw6 = C,stata =10,"
              "air_ok =1,relay_bits = 2,version_8751_code =21,get_quibo_DeviceStatus = 1");
    EXPECT_EQ(op.shown[0].style, 1);
    EXPECT_EQ(op.shown[0].caption, "");
}

TEST_F(BoardTest, StatusDumpOfASilentBoardAsksOnceAndShowsZeros) {
    start_board();
    board.hold_busy(true);
    op.default_button = 1;
    const int32_t t0 = clock.tick();
    EXPECT_EQ(m().Mquibo.get_quibo_DeviceStatus(), 0);
    // A transfer to a silent board takes about 10,019 ms: two waits of 5000 plus the fixed steps.
    // The first reply of 255 has to end the questions, as all thirteen commands would take over
    // two minutes.
    EXPECT_LT(Clock::elapsed(t0, clock.tick()), 10100);  // one transfer's two time-outs, no more
    ASSERT_EQ(op.shown.size(), 1u);
    EXPECT_EQ(op.shown[0].text,
              "block_mode=FF,identity =0,stata = 0,pc_at_5vdc =0,pc_at_p12vdc =0,pc_at_n12vdc = 0,"
              "block_12vdc = 0,block_24vdc =0sw1 = 0,sw2 = 0,sw3 = 0,sw4 = 0,sw5 = 0,sw6 = 0,stata =0,"
              "air_ok =0,relay_bits = 0,version_8751_code =0,get_quibo_DeviceStatus = 0");
}

// ---------------------------------------------------------------- without the board

TEST_F(BoardTest, InHardwareSimulationEveryCallAnswersWithoutTouchingAPort) {
    start_board();
    m().core.hardware_simulation = VB_TRUE;
    m().core.io_board_present = VB_FALSE;
    auto& q = m().Mquibo;
    // In simulation each point reads 0 whatever the op, so an output reports on even after it was
    // told to go off.
    for (int16_t point : {10, 13, 47, 56, 90, 95})
        for (int16_t op = 0; op <= 3; ++op) EXPECT_EQ(q.io_bit(point, op), 0) << point << " op " << op;
    // Port 12 bit 9 would give 1 with a real board; here the simulation answer comes before the
    // range check.
    EXPECT_EQ(q.port_bit(12, 9, 0), 0);
    EXPECT_EQ(q.xfer_quibo(105), 0);
    for (int16_t cmd = 1; cmd <= 6; ++cmd) EXPECT_EQ(q.totem_pole_lamp(cmd), VB_TRUE);
    EXPECT_EQ(q.air_ok(), VB_TRUE);
    EXPECT_EQ(q.quibo_present(), VB_TRUE);
    EXPECT_EQ(q.send_command_110(), VB_TRUE);
    EXPECT_EQ(q.send_command_111(), VB_TRUE);
    m().PackageTable.set(251, 1);
    q.beep();
    q.gantry_light_on();
    q.gantry_light_off();
    q.vision_light_on();
    m().MProgrammer.vision_light_off();
    op.default_button = 1;
    const int32_t t0 = clock.tick();
    EXPECT_EQ(q.get_quibo_DeviceStatus(), 1);  // every reply 0, so block mode 0 counts as an answer
    EXPECT_LT(Clock::elapsed(t0, clock.tick()), 100);
    EXPECT_TRUE(board.log.empty());
    EXPECT_TRUE(board.commands.empty());
    ASSERT_EQ(op.shown.size(), 1u);
    EXPECT_EQ(op.shown[0].text.substr(0, 13), "block_mode=0,");
    EXPECT_NE(op.shown[0].text.find("get_quibo_DeviceStatus = 1"), std::string::npos);
}

// The off call for the vision light belongs to MProgrammer and the other three to Mquibo, but they
// share port 9. The final 0xFE shows that only the gantry light, bit 0, is left on.
TEST_F(BoardTest, LightsAreOutputs90And94) {
    start_board();
    auto& q = m().Mquibo;
    q.vision_light_on();
    EXPECT_FALSE(board.line_high(94));
    q.gantry_light_off();
    EXPECT_TRUE(board.line_high(90));
    m().MProgrammer.vision_light_off();
    EXPECT_TRUE(board.line_high(94));
    q.gantry_light_on();
    EXPECT_FALSE(board.line_high(90));
    EXPECT_EQ(board.latch(9), 0xFE);
}

// ---------------------------------------------------------------- wait

TEST_F(BoardTest, WaitLastsUntilMoreThanTheTimeHasPassedAndANegativeWaitNotAtAll) {
    int passes = 0;
    pump.gui_events = [&] { ++passes; };
    const struct {
        int32_t ms;
        int32_t lasts;
        int passes;
    } cases[] = {{-1, 0, 0}, {0, 1, 1}, {1, 2, 2}, {10, 11, 11}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ms);
        passes = 0;
        const int32_t t0 = clock.tick();
        m().Mquibo.wait_ms(c.ms);
        EXPECT_EQ(Clock::elapsed(t0, clock.tick()), c.lasts);
        EXPECT_EQ(passes, c.passes);
    }
    // The callback refers to a local variable, so it is removed before the test returns.
    pump.gui_events = nullptr;
}

TEST_F(BoardTest, WaitsAcrossTheTickWrapAndOverNearlyTheWholeTickRangeEnd) {
    // Three ticks before the largest value, so an 11 ms wait runs over into negative ticks.
    // Elapsed time has to be a wrapped difference and not a comparison of the ticks themselves.
    clock.set_tick(INT32_MAX - 3);
    const int32_t t0 = clock.tick();
    m().Mquibo.wait_ms(10);
    EXPECT_EQ(Clock::elapsed(t0, clock.tick()), 11);

    int passes = 0;
    pump.gui_events = [&] {
        // Turns an endless wait into a test failure instead of a hang.
        if (++passes > 50) throw std::runtime_error("the wait does not end");
        clock.advance(1 << 30);
    };
    // After one pass 2^30 + 1 ms have gone, which is not more than any of these limits; the last
    // one is exactly equal. After two passes the total is 2^31 + 2, which is negative as a signed
    // 32-bit number but must still count as past the limit.
    for (int32_t ms : {INT32_MAX, INT32_MAX - 3, (1 << 30) + 1}) {
        SCOPED_TRACE(ms);
        passes = 0;
        EXPECT_NO_THROW(m().Mquibo.wait_ms(ms));
        EXPECT_EQ(passes, 2);  // each pass moves the tick on by 2^30 + 1
    }
    pump.gui_events = nullptr;
}

}  // namespace
