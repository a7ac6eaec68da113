/*
 * Drives the tape output unit's link against two kinds of controller: a scripted peer that records
 * commands and line settings, and a line on which bytes need time to travel. An exchange opens
 * with CR, sends its commands and closes with CQ; the tests check that frame, the parity in force
 * and the state in which the port is left. A test that gives the port a backend of its own has to
 * put the peer back before that backend is destroyed.
 */
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ShuttleFixture.h"
#include "ScriptedStationPeers.h"
#include "stations/CComm.h"
#include "stations/CStandAlloneSystem.h"

namespace {

// The controller on a real 9600-baud line: what the program writes leaves one byte per
// millisecond with the line settings of that moment (a break or the port's closing loses what
// has not left), and each reply comes back one byte per millisecond after its command's
// carriage return has left.
class PacedLine final : public SerialBackend {
public:
    explicit PacedLine(const Clock& clock) : clock_(clock) {}

    std::map<std::string, std::string> replies;  // command without its carriage return -> reply
    // The parity is the one in force when the byte left, so a byte that goes out after the
    // settings were changed back can be told from the rest.
    struct Sent {
        char byte;
        char parity;
    };
    std::vector<Sent> sent;
    // What has left the port by now.
    std::string sent_text() {
        advance();
        std::string out;
        for (const Sent& b : sent) out += b.byte;
        return out;
    }
    char parity() const { return line_.parity; }
    bool is_open = false;

    std::unique_ptr<SerialLink> open(int16_t) override {
        is_open = true;
        return std::make_unique<Link>(*this);
    }

private:
    class Link final : public SerialLink {
    public:
        explicit Link(PacedLine& l) : l_(l) {}
        // Bytes due by now leave first and count as sent; only what had no time to leave is
        // dropped.
        ~Link() override {
            l_.advance();
            l_.out_.clear();
            l_.is_open = false;
        }
        // Catching up before the switch records the bytes already due with the old parity; those
        // still queued leave with the new one.
        void configure(const SerialLine& line, int16_t) override {
            l_.advance();
            l_.line_ = line;
        }
        void set_rts(bool) override {}
        void set_break(bool on) override {
            l_.advance();
            if (on) l_.out_.clear();
        }
        // An idle line sends its first byte one millisecond from now, while bytes added to a busy
        // one wait behind the queue. CR and its carriage return, written at tick 100, leave at
        // 101, 102 and 103.
        void write(std::string_view bytes) override {
            l_.advance();
            if (l_.out_.empty()) l_.next_out_ = Clock::after(l_.clock_.tick(), 1);
            l_.out_.append(bytes);
        }
        size_t in_count() override {
            l_.advance();
            return l_.arrived_.size();
        }
        std::string read(size_t max) override {
            l_.advance();
            std::string out = l_.arrived_.substr(0, max);
            l_.arrived_.erase(0, out.size());
            return out;
        }
        size_t out_count() override {
            l_.advance();
            return l_.out_.size();
        }

    private:
        PacedLine& l_;
    };

    // Brings the line up to the present tick. Each byte is handled at its own due time, so one
    // long step of the clock gives the same times as many short ones. Sending comes before
    // receiving, since a command that leaves in this call may have reply bytes that are due by now
    // as well.
    void advance() {
        const int32_t now = clock_.tick();
        while (!out_.empty() && Clock::elapsed(next_out_, now) >= 0) {
            const char b = out_.front();
            out_.erase(0, 1);
            sent.push_back({b, line_.parity});
            if (b == '\r') {
                // The reply is timed from the carriage return, before next_out_ moves on: if that
                // left at 103, the four bytes of an OK reply arrive from 104 to 107.
                if (auto r = replies.find(command_); r != replies.end())
                    for (size_t i = 0; i < r->second.size(); ++i)
                        in_.push_back({Clock::after(next_out_, static_cast<int32_t>(i) + 1), r->second[i]});
                command_.clear();
            } else {
                command_ += b;
            }
            next_out_ = Clock::after(next_out_, 1);
        }
        while (!in_.empty() && Clock::elapsed(in_.front().first, now) >= 0) {
            arrived_ += in_.front().second;
            in_.pop_front();
        }
    }

    const Clock& clock_;
    SerialLine line_;
    std::string out_;
    int32_t next_out_ = 0;
    std::string command_;
    std::deque<std::pair<int32_t, char>> in_;
    std::string arrived_;
};

// The tape output unit with its scripted controller on the board and on COM2.
class TapeOutputUnitTest : public ShuttleTest {
protected:
    void SetUp() override {
        on_card();
        unit = std::make_unique<CStandAlloneSystem>(m());
        unit->SerCommAvailable = VB_TRUE;
        controller = std::make_unique<ScriptedTapeUnit>(pump, board, peer);
    }
    ~TapeOutputUnitTest() override {
        controller.reset();
        unit.reset();
    }
    std::unique_ptr<CStandAlloneSystem> unit;
    std::unique_ptr<ScriptedTapeUnit> controller;
};

// The result joins the answer to ?E, without its line end, and the text for the code read from DM
// 999: 00 and 20 give 00Memory Error.
TEST_F(TapeOutputUnitTest, TheErrorQueryIsOneWholeExchangeOnItsOwnLine) {
    peer.answer("?E", "00\r\n", 10);
    peer.answer("RD DM 999", "20\r\n", 10);
    EXPECT_EQ(unit->getErrorDesc(), "00Memory Error");
    EXPECT_EQ(peer.commands(), (std::vector<std::string>{"CR", "?E", "RD DM 999", "CQ"}));
    EXPECT_EQ(peer.line, SerialLine::parse("9600,E,8,1"));
    EXPECT_EQ(peer.handshaking, SerialPort::comRTS);
    // The link opened the port: it closes it again.
    EXPECT_FALSE(m().setup.MSComm1.PortOpen());
    EXPECT_EQ(peer.opens, 1);
    EXPECT_TRUE(op.shown.empty());
}

// The exchange runs with the controller's own line settings, so the marker's settings have to be
// restored both in the port and on the line.
TEST_F(TapeOutputUnitTest, APortTheSetUpWindowOpenedStaysOpenWithItsOwnSettings) {
    open_port();  // "9600,N,8,1" for a serial marker
    peer.answer("T1", "OK\r\n", 10);
    EXPECT_EQ(unit->sendCommand("T1"), "OK\r\n");
    EXPECT_EQ(peer.commands(), (std::vector<std::string>{"CR", "T1", "CQ"}));
    EXPECT_TRUE(m().setup.MSComm1.PortOpen());
    EXPECT_EQ(m().setup.MSComm1.Settings(), "9600,N,8,1");
    EXPECT_EQ(peer.line, SerialLine::parse("9600,N,8,1"));
}

// Without the line end the single 0 is no reply. The wait ends in one message and an empty result,
// and the exchange is still closed with CQ.
TEST_F(TapeOutputUnitTest, ASilentControllerEndsTheExchangeWithAMessage) {
    peer.answer("?E", "0", 10);  // a part of an answer, never ended
    op.expect("Tape Output: no answer to \"?E\"", 1);
    EXPECT_EQ(unit->getErrorDesc(), "");
    EXPECT_EQ(op.shown.size(), 1u);
    EXPECT_FALSE(m().setup.MSComm1.PortOpen());
    EXPECT_EQ(peer.commands().back(), "CQ");
}

// NO does not count as a connection. CR is tried three times, T1 is held back, and CQ goes out all
// the same.
TEST_F(TapeOutputUnitTest, AControllerThatNeverConnectsIsGivenUp) {
    ScriptedSerialPeer other(clock, 2);
    other.answer("CR", "NO\r\n", 10);
    m().setup.MSComm1.backend = &other;
    op.expect("did not accept the connection", 1);
    EXPECT_EQ(unit->sendCommand("T1"), "");
    EXPECT_EQ(other.commands(), (std::vector<std::string>{"CR", "CR", "CR", "CQ"}));
    m().setup.MSComm1.backend = &peer;
}

TEST_F(TapeOutputUnitTest, OnARealLineAReplyIsWholeAtItsCarriageReturnAndLineFeed) {
    PacedLine line(clock);
    line.replies = {{"CR", "CC\r\n"}, {"?E", "00\r\n"}, {"RD DM 999", "20\r\n"}};
    m().setup.MSComm1.backend = &line;
    EXPECT_EQ(unit->getErrorDesc(), "00Memory Error");
    EXPECT_EQ(line.sent_text(), "CR\r?E\rRD DM 999\rCQ\r");
    EXPECT_TRUE(op.shown.empty());
    EXPECT_FALSE(line.is_open);
    m().setup.MSComm1.backend = &peer;
}

// CQ gets no reply here, so the driver has to let the queue run empty before it goes on. Closing
// the port early would lose bytes of CQ, and restoring the marker's settings early would send them
// with parity N.
TEST_F(TapeOutputUnitTest, TheEndCommandLeavesWholeAtTheControllersLineSettings) {
    PacedLine line(clock);
    line.replies = {{"CR", "CC\r\n"}, {"T1", "OK\r\n"}};
    m().setup.MSComm1.backend = &line;
    struct Case {
        const char* name;
        bool marker_port;  // the set-up window holds the port open for a serial marker
    } cases[] = {{"port of the marker", true}, {"port opened for the exchange", false}};
    for (const Case& c : cases) {
        line.sent.clear();
        if (c.marker_port) {
            open_port();
        } else {
            // The first case leaves the port open; it is closed here so that the exchange has to
            // open it itself.
            m().setup.MSComm1.PortOpen(false);
        }
        EXPECT_EQ(unit->sendCommand("T1"), "OK\r\n") << c.name;
        clock.advance(10);  // whatever is still queued leaves meanwhile
        ASSERT_EQ(line.sent_text(), "CR\rT1\rCQ\r") << c.name;
        for (const PacedLine::Sent& b : line.sent) EXPECT_EQ(b.parity, 'E') << c.name;
        EXPECT_EQ(m().setup.MSComm1.PortOpen(), c.marker_port) << c.name;
        if (c.marker_port) {
            EXPECT_EQ(line.parity(), 'N') << c.name;
        }
    }
    EXPECT_TRUE(op.shown.empty());
    m().setup.MSComm1.PortOpen(false);
    m().setup.MSComm1.backend = &peer;
}

TEST_F(TapeOutputUnitTest, NothingIsSentWithoutTheLinkOrWithAControlCharacter) {
    unit->SerCommAvailable = VB_FALSE;
    EXPECT_EQ(unit->getErrorDesc(), "");
    op.expect("control character", 1);
    // A carriage return ends a command, so this text would reach the controller as two: RD and WR
    // DM 1.
    EXPECT_EQ(unit->sendCommand("RD\rWR DM 1"), "");
    EXPECT_EQ(peer.opens, 0);
    EXPECT_EQ(peer.received, "");
}

TEST_F(TapeOutputUnitTest, DigitalLinesAndCodes) {
    EXPECT_EQ(unit->isReady(), VB_TRUE);
    EXPECT_EQ(unit->hasError(), VB_FALSE);
    controller->set_error(true);
    EXPECT_EQ(unit->hasError(), VB_TRUE);
    unit->PartReadyAtUnit(VB_TRUE);
    EXPECT_FALSE(board.line_high(67));
    unit->PartReadyAtUnit(1);  // only -1 counts as true
    EXPECT_TRUE(board.line_high(67));

    // Codes are compared whole. A line end or a leading blank makes a known code unknown, so the
    // caller has to cut the reply before asking for its text.
    struct Case {
        const char* code;
        const char* text;
    } cases[] = {{"CC", "PLC ready"},
                 {"00", "No Error"},
                 {"20", "Memory Error"},
                 {"30", "Scan Timer Error"},
                 {"40", "No Program Error"},
                 {"52", "Hardware Error in KV Base Unit"},
                 {"20\r\n", "Not specified error"},
                 {" 20", "Not specified error"},
                 {"", "Not specified error"}};
    for (const Case& c : cases) EXPECT_EQ(CStandAlloneSystem::error_text(c.code), c.text) << c.code;
}

}  // namespace
