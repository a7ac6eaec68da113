#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ShuttleFixture.h"
#include "platform/ScriptedStationPeers.h"
#include "stations/CComm.h"
#include "stations/CStandAlloneSystem.h"

namespace {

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

TEST_F(TapeOutputUnitTest, APortTheSetUpWindowOpenedStaysOpenWithItsOwnSettings) {
    open_port();  // "9600,N,8,1" for a serial marker
    peer.answer("T1", "OK\r\n", 10);
    EXPECT_EQ(unit->sendCommand("T1"), "OK\r\n");
    EXPECT_EQ(peer.commands(), (std::vector<std::string>{"CR", "T1", "CQ"}));
    EXPECT_TRUE(m().setup.MSComm1.PortOpen());
    EXPECT_EQ(m().setup.MSComm1.Settings(), "9600,N,8,1");
    EXPECT_EQ(peer.line, SerialLine::parse("9600,N,8,1"));
}

TEST_F(TapeOutputUnitTest, ASilentControllerEndsTheExchangeWithAMessage) {
    peer.answer("?E", "0", 10);  // a part of an answer, never ended
    op.expect("Tape Output: no answer to \"?E\"", 1);
    EXPECT_EQ(unit->getErrorDesc(), "");
    EXPECT_EQ(op.shown.size(), 1u);
    EXPECT_FALSE(m().setup.MSComm1.PortOpen());
    EXPECT_EQ(peer.commands().back(), "CQ");
}

TEST_F(TapeOutputUnitTest, AControllerThatNeverConnectsIsGivenUp) {
    ScriptedSerialPeer other(clock, 2);
    other.answer("CR", "NO\r\n", 10);
    m().setup.MSComm1.backend = &other;
    op.expect("did not accept the connection", 1);
    EXPECT_EQ(unit->sendCommand("T1"), "");
    EXPECT_EQ(other.commands(), (std::vector<std::string>{"CR", "CR", "CR", "CQ"}));
    m().setup.MSComm1.backend = &peer;
}

TEST_F(TapeOutputUnitTest, NothingIsSentWithoutTheLinkOrWithAControlCharacter) {
    unit->SerCommAvailable = VB_FALSE;
    EXPECT_EQ(unit->getErrorDesc(), "");
    op.expect("control character", 1);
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
