/*
 * Checks the eight-line text that describes one axis. Most tests force raw card values or codes
 * and compare the text; one drives a simulated move and lets the card work out the values. Two
 * paths to the text are compared: axis_status_text, which takes a card axis number, and the axis
 * object's display_mei_status. They differ in number format, in return value and in how they treat
 * the amplifier fault in simulation.
 */
#include <gtest/gtest.h>

#include "AxisFixture.h"

namespace {

using gantry_axes::Z;

class ReportTest : public AxisTest {
protected:
    void SetUp() override { on_card(); }
    // Pads the card's message with spaces, or cuts it, to exactly kMessageSize characters, so
    // expected strings must include the trailing blanks.
    std::string msg(int16_t code) {
        std::string s = MotionCard::message_text(code);
        s.resize(MotionCard::kMessageSize, ' ');
        return s;
    }
};

struct StatusCase {
    int16_t status;
    std::string line;  // empty: the caller's line stays
};

TEST_F(ReportTest, TheStatusLineShowsTheLastFlagThatIsSet) {
    // Flags are tested in rising order and a later one overwrites the line: 0x1F0 has every bit
    // from 0x10 to 0x100 set, and 0x100 wins. The low bits give an error text only when no flag
    // follows, so 0x03 shows the message but 0x13 shows IN_SEQUENCE.
    const StatusCase cases[] = {
        {0x60, "axis_status: IN_MOTION "},     {0x20, "axis_status: IN_POSITION  "},
        {0x10, "axis_status: IN_SEQUENCE "},   {0x80, "axis_status: DIRECTION  "},
        {0x1F0, "axis_status: FRAMES_LEFT "},  {0x0003, "axis_status error: " + msg(3)},
        {0x0013, "axis_status: IN_SEQUENCE "}, {0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        card.force(2).status = c.status;
        std::vector<std::string> text(8, "held");
        m().axis_report.axis_status_text(2, text);
        EXPECT_EQ(text[1], c.line.empty() ? "held" : c.line);
    }
}

struct CodeCase {
    int16_t code;
    std::string source_line, state_line;
};

TEST_F(ReportTest, CausesAndEventsAreNamedAndUnknownOnesGetTheLibrarysText) {
    // Causes and events have separate name sets, so one code can be known to one and not the
    // other: 9 is named only as a cause, 14 only as an event.
    const CodeCase cases[] = {
        {0, "ID_NONE", "axis_status: NO_EVENT"},
        {2, "ID_POS_LIMIT", "axis_status: NEW_FRAME"},
        {8, "ID_X_POS_LIMIT", "axis_status: STOP_EVENT"},
        {9, "ID_ERROR_LIMIT", "axis_state ERROR" + msg(9)},
        {10, "ID_PC_COMMAND", "axis_status: E_STOP_EVENT"},
        {11, "ID_OUT_OF_FRAMES", "axis_state ERROR" + msg(11)},
        {12, "axis_source ERROR" + msg(12), "axis_state ERROR" + msg(12)},
        {14, "axis_source ERROR" + msg(14), "axis_status: ABORT_EVENT"},
        {-1, "axis_source ERROR" + msg(-1), "axis_state ERROR" + msg(-1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        card.force(4).source = c.code;
        card.force(4).state = c.code;
        std::vector<std::string> text;
        EXPECT_EQ(m().axis_report.axis_status_text(4, text), c.source_line);
        // An empty vector must come back with eight lines; the assertion stops the test before the
        // indexing below could run past the end.
        ASSERT_EQ(text.size(), 8u);
        EXPECT_EQ(text[0], c.source_line);
        EXPECT_EQ(text[2], c.state_line);
    }
}

struct NumberCase {
    double value;
    const char* plain;
    const char* one_decimal;
};

TEST_F(ReportTest, PositionsArePlainInTheRoutineAndOneDecimalInTheAxisReport) {
    // The one-decimal form drops the zero before the point, rounds 0.25 up to .3, and shows no
    // minus sign when the value rounds to zero, as with -0.04.
    const NumberCase cases[] = {
        {1234.56, "1234.56", "1234.6"}, {0, "0", ".0"},         {-16000, "-16000", "-16000.0"},
        {0.25, "0.25", ".3"},           {-0.04, "-0.04", ".0"},
    };
    auto z = axis(Z);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plain);
        card.force(2).position = c.value;
        card.force(2).command = c.value;
        card.force(2).error = c.value;
        std::vector<std::string> text;
        m().axis_report.axis_status_text(2, text);
        EXPECT_EQ(text[3], std::string("position:  ") + c.plain);
        EXPECT_EQ(text[4], std::string("command:  ") + c.plain);
        EXPECT_EQ(text[5], std::string("delta:  ") + c.plain);
        // Reuses the same vector, so the plain lines checked above must be overwritten.
        z->display_mei_status(text);
        EXPECT_EQ(text[3], std::string("position:  ") + c.one_decimal);
        EXPECT_EQ(text[5], std::string("delta:  ") + c.one_decimal);
    }
}

TEST_F(ReportTest, ALiveAxisReportsItsCardState) {
    auto z = axis(Z);
    card.set_amp_fault_input(2, true);
    card.set_position(2, 100);
    card.enable_amplifier(2);
    card.start_move(2, 10100, 10000, 100000);
    clock.advance(200);
    // From here the position stands still while the command runs on: 0.1 s at 10000 adds 1000,
    // giving 2600 against 1600.
    card.stall(2, true);
    clock.advance(100);
    std::vector<std::string> text;
    m().axis_report.axis_status_text(2, text);
    EXPECT_EQ(text[0], "ID_NONE");
    EXPECT_EQ(text[1], "axis_status: FRAMES_LEFT ");
    EXPECT_EQ(text[2], "axis_status: NO_EVENT");
    EXPECT_EQ(text[3], "position:  1600");  // 0.1 s of acceleration and 0.1 s at speed
    EXPECT_EQ(text[4], "command:  2600");
    EXPECT_EQ(text[5], "delta:  1000");
    EXPECT_EQ(text[6], "amp_enable:HIGH");
    EXPECT_EQ(text[7], "amp_fault:HIGH");

    z->emergency_stop();
    card.set_amp_enable(2, 0);
    clock.advance(1000);
    m().axis_report.axis_status_text(2, text);
    EXPECT_EQ(text[0], "ID_PC_COMMAND");
    EXPECT_EQ(text[2], "axis_status: E_STOP_EVENT");
    EXPECT_EQ(text[6], "amp_enable:LOW");
}

TEST_F(ReportTest, TheCardIsReadInLineOrderAndInSimulationNotForTheAmplifierFault) {
    // Source, status and state each get a value without a name, so every one of the three reads is
    // followed by a message lookup in the expected order.
    card.force(1).source = 12;
    card.force(1).status = 0x03;
    card.force(1).state = 5;
    card.set_amp_fault_input(1, true);
    card.forget_calls();
    std::vector<std::string> text;
    m().axis_report.axis_status_text(1, text);
    std::vector<std::string> order;
    for (const auto& c : card.calls) order.push_back(c.name);
    const std::vector<std::string> expected{"axis_source", "error_msg",      "axis_status",  "error_msg",
                                            "axis_state",  "error_msg",      "get_position", "get_command",
                                            "get_error",   "get_amp_enable", "get_amp_fault"};
    EXPECT_EQ(order, expected);
    EXPECT_EQ(text[7], "amp_fault:HIGH");

    // The fault input is still on, yet the line must read LOW because simulation skips that read;
    // the amplifier enable is still read.
    m().core.hardware_simulation = VB_TRUE;
    card.forget_calls();
    m().axis_report.axis_status_text(1, text);
    EXPECT_TRUE(card.calls_of("get_amp_fault").empty());
    EXPECT_EQ(card.calls_of("get_amp_enable").size(), 1u);
    EXPECT_EQ(text[7], "amp_fault:LOW");
}

TEST_F(ReportTest, TheAxisReportTellsWhetherTheAxisIsHoming) {
    auto z = axis(Z);
    // Starts with too few lines to show that the report resizes the vector to eight.
    std::vector<std::string> text(3, "x");
    // The result is -1 while no homing runs and 2 once perform_home has left the homing cycle
    // non-zero.
    EXPECT_EQ(z->display_mei_status(text), -1);
    EXPECT_EQ(text.size(), 8u);
    z->perform_home();
    ASSERT_NE(z->P_H_Cycle(), 0);
    EXPECT_EQ(z->display_mei_status(text), 2);
    m().core.hardware_simulation = VB_TRUE;
    card.set_amp_fault_input(2, true);
    z->display_mei_status(text);
    EXPECT_EQ(text[7], "amp_fault:HIGH");  // always read from the card
}

}  // namespace
