/*
 * Tests the service behind the board's test window, which takes typed text and answers with text
 * or nothing. Entries first go through a parser that tells empty, bad and good apart: empty port
 * boxes are passed over, bad entries bring up a refusal, and good ones reach the simulated board.
 * The board's log and command list show what was really sent. The last test calls the service
 * again from a timer while one of its commands is still waiting and expects those calls to be
 * turned away.
 */
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>

#include "BoardFixture.h"
#include "machine/Machine.h"
#include "motion_io/QuiboService.h"

namespace {

using E = QuiboService::Entry;

// lo and hi are both inclusive, and value counts only when the entry is Ok.
struct EntryCase {
    const char* text;
    int base;
    long lo, hi;
    E entry;
    long value;
};

TEST(QuiboServiceEntry, ReadsWholeNumbersInTheirBaseAndRange) {
    // Spaces around a number are allowed, spaces inside it are not, and the whole text has to be
    // used up. A sign goes before the 0x, never after it, and 0x alone is no number. The range
    // applies to the value and not to the digits: "10" in base 16 is 16 and exceeds 9. The rows at
    // the ends of long show that overflow is refused and not clamped.
    const EntryCase cases[] = {
        {"", 10, 1, 12, E::Empty, 0},
        {"   ", 10, 1, 12, E::Empty, 0},
        {"\t\n", 16, 0, 7, E::Empty, 0},
        {"7", 10, 1, 12, E::Ok, 7},
        {" 12 ", 10, 1, 12, E::Ok, 12},
        {"+3", 10, 1, 12, E::Ok, 3},
        {"0012", 10, 1, 12, E::Ok, 12},
        {"13", 10, 1, 12, E::Bad, 0},
        {"0", 10, 1, 12, E::Bad, 0},
        {"-2", 10, 1, 12, E::Bad, 0},
        {"x", 10, 1, 12, E::Bad, 0},
        {"1 2", 10, 1, 12, E::Bad, 0},
        {"12abc", 10, 0, 255, E::Bad, 0},
        {"1e3", 10, 0, 255, E::Bad, 0},
        {"+", 10, 0, 255, E::Bad, 0},
        {"+-1", 10, -5, 255, E::Bad, 0},
        {"-1", 10, -5, 255, E::Ok, -1},
        {"0x1F", 10, 0, 255, E::Bad, 0},
        {"1F", 10, 0, 255, E::Bad, 0},
        // Hexadecimal boxes, with or without 0x.
        {"ff", 16, 0, LONG_MAX, E::Ok, 255},
        {"0X1f", 16, 0, LONG_MAX, E::Ok, 31},
        {"-0x1F", 16, LONG_MIN, LONG_MAX, E::Ok, -31},
        {"0x", 16, 0, LONG_MAX, E::Bad, 0},
        {"0x-1", 16, LONG_MIN, LONG_MAX, E::Bad, 0},
        {"G", 16, 0, LONG_MAX, E::Bad, 0},
        {"A", 16, 1, 9, E::Bad, 0},
        {"9", 16, 1, 9, E::Ok, 9},
        {"10", 16, 1, 9, E::Bad, 0},
        {"7fffffffffffffff", 16, 0, LONG_MAX, E::Ok, LONG_MAX},
        {"8000000000000000", 16, 0, LONG_MAX, E::Bad, 0},
        {"-8000000000000000", 16, LONG_MIN, LONG_MAX, E::Ok, LONG_MIN},
        {"99999999999999999999", 10, 0, LONG_MAX, E::Bad, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("[") + c.text + "] base " + std::to_string(c.base));
        const auto f = QuiboService::read_entry(c.text, c.base, c.lo, c.hi);
        EXPECT_EQ(f.entry, c.entry);
        if (c.entry == E::Ok) {
            EXPECT_EQ(f.value, c.value);
        }
    }
}

class QuiboServiceTest : public BoardTest {
protected:
    QuiboServiceTest() { start_board(); }

    // The log holds reads as well; only a write can change an output, so reads do not count here.
    bool wrote_anything() const {
        for (const auto& a : board.log)
            if (a.write) return true;
        return false;
    }

    QuiboService service{m()};
};

// A box out of its range is refused with what it takes; nothing is sent to the board and the
// result box stays as it was.
TEST_F(QuiboServiceTest, RefusesEntriesOutOfRangeAndLeavesTheBoardAlone) {
    // The actions are plain function pointers, so the lambdas capture nothing and are handed the
    // service.
    struct Case {
        const char* name;
        std::optional<std::string> (*act)(QuiboService&);
        int16_t refusal;
    };
    // The port is checked before the bit: with both wrong, the port's refusal is the one shown.
    const Case cases[] = {
        {"IN port 13", [](QuiboService& s) { return s.in("13"); }, QuiboService::kPortRefusal},
        {"IN port x", [](QuiboService& s) { return s.in("x"); }, QuiboService::kPortRefusal},
        {"OUT port 0", [](QuiboService& s) { return s.out("0", "FF"); }, QuiboService::kPortRefusal},
        {"OUT byte empty", [](QuiboService& s) { return s.out("1", ""); }, QuiboService::kByteRefusal},
        {"OUT byte -1", [](QuiboService& s) { return s.out("1", "-1"); }, QuiboService::kByteRefusal},
        {"OUT byte G", [](QuiboService& s) { return s.out("1", "G"); }, QuiboService::kByteRefusal},
        {"command 256", [](QuiboService& s) { return s.xfer("256"); }, QuiboService::kCommandRefusal},
        {"command abc", [](QuiboService& s) { return s.xfer("abc"); }, QuiboService::kCommandRefusal},
        {"point port A", [](QuiboService& s) { return s.point("A", "1", 1); }, QuiboService::kPointPortRefusal},
        {"point port and bit bad", [](QuiboService& s) { return s.point("0", "8", 1); },
         QuiboService::kPointPortRefusal},
        {"point bit 8", [](QuiboService& s) { return s.point("1", "8", 1); }, QuiboService::kBitRefusal},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case, so anything found below was sent by this action.
        board.log.clear();
        board.commands.clear();
        op.expect(m().MWzAdds.res_text(c.refusal), 1);
        EXPECT_EQ(c.act(service), std::nullopt);
        // An empty script means the expected message was really shown and answered.
        EXPECT_TRUE(op.script.empty());
        ASSERT_FALSE(op.shown.empty());
        EXPECT_EQ(op.shown.back().caption, "QUIBO");
        EXPECT_FALSE(wrote_anything());
        EXPECT_TRUE(board.commands.empty());
    }
}

// A box with nothing typed yet is passed over without a word.
TEST_F(QuiboServiceTest, PassesOverEmptyBoxesSilently) {
    EXPECT_EQ(service.in(""), std::nullopt);
    // An empty port is enough to stay silent, even beside a good byte. The reverse, a good port
    // with an empty byte, is refused in the table above.
    EXPECT_EQ(service.out(" ", "FF"), std::nullopt);
    EXPECT_EQ(service.xfer(""), std::nullopt);
    EXPECT_EQ(service.point("", "8", 1), std::nullopt);  // the bit is not checked before the port is typed
    EXPECT_EQ(service.point("1", "", 1), std::nullopt);
    // A state of -1 counts as nothing chosen yet and is passed over like an empty box.
    EXPECT_EQ(service.point("1", "1", -1), std::nullopt);
    EXPECT_TRUE(op.shown.empty());
    EXPECT_FALSE(wrote_anything());
}

TEST_F(QuiboServiceTest, GoodEntriesReachTheBoardAndAnswerInHex) {
    const auto address = static_cast<uint16_t>(m().Mquibo.port_table[3]);
    // A longer byte gives its low byte.
    EXPECT_EQ(service.out(" 3", "1A5"), "0");
    EXPECT_EQ(untimed(board.log).back(), W(address, 0xA5));
    // Cleared so that the last entry afterwards can only come from the read.
    board.log.clear();
    const auto in = service.in("3");
    ASSERT_TRUE(in.has_value());
    ASSERT_FALSE(board.log.empty());
    EXPECT_FALSE(board.log.back().write);
    EXPECT_EQ(board.log.back().address, address);
    char expect[8];
    // The answer is upper-case hexadecimal without 0x or leading zeros; a byte of 10 gives "A".
    std::snprintf(expect, sizeof expect, "%X", board.log.back().value);
    EXPECT_EQ(*in, expect);
    EXPECT_TRUE(service.xfer("100").has_value());
    EXPECT_FALSE(board.commands.empty());
    // 7 is the highest bit accepted, as 8 is refused above.
    EXPECT_TRUE(service.point("9", "7", 2).has_value());
    EXPECT_TRUE(op.shown.empty());
}

}  // namespace

// While a board command waits for the board's handshake, every other action that reaches the
// service is refused: nothing else is sent to the board in the middle of it.
TEST_F(QuiboServiceTest, WhileABoardCommandWaitsEveryOtherActionIsRefused) {
    std::vector<std::optional<std::string>> answers;
    MachineTimer later;
    // Short enough to fire while the air() call below is still waiting for the handshake.
    later.interval = 2;
    later.handler = [&] {
        pump.enable(later, false);
        QuiboService& s = service;
        answers = {s.in("1"), s.out("10", "FF"),     s.xfer("150"),       s.point("1", "0", 0), s.lamp(1),
                   s.air(),   s.gantry_light(false), s.port_directions(), s.status(),           s.presence()};
        // This one gives no answer to collect, so its refusal shows only in the commands and
        // writes checked below.
        s.set_up_ports();
    };
    pump.add(later);
    pump.enable(later, true);
    board.log.clear();
    board.commands.clear();
    // The outer call is not disturbed by the refused ones and still delivers its own answer.
    EXPECT_EQ(service.air(), std::optional<std::string>("ON"));
    pump.remove(later);
    // Proves that the timer fired during the wait; without it the loop below would pass on an
    // empty list.
    ASSERT_EQ(answers.size(), 10u);
    for (const auto& a : answers) EXPECT_FALSE(a);
    // The single command belongs to the outer air() call.
    EXPECT_EQ(board.commands, std::vector<uint8_t>{105});
    const auto& p = m().Mquibo.port_table;
    for (const auto& a : board.log) {
        if (a.write) {
            // Only the writes of the command's own exchange may appear; one to another address
            // would come from a refused action.
            EXPECT_TRUE(a.address == p[10] || a.address == p[12] || a.address == p[10] + 3) << a.address;
        }
    }
    // The busy mark is gone once the command ends, so later actions are not refused.
    EXPECT_FALSE(service.busy());
}
