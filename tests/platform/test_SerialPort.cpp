/*
 * Checks a serial port object in three settings: its settings text parsed alone, the port against
 * a scripted peer on a virtual clock, and the port over termios on a pseudo-terminal or on paths
 * that are no line. A port reaches a line only through its backend pointer, so a test sets that
 * and the port number before it opens. Refusals come as SerialPortError and are mostly compared by
 * number. The scripted tests advance the clock themselves, while the pseudo-terminal test runs in
 * real time with bounded waits.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

#include "TestMachine.h"
#include "platform/Clock.h"
#include "ScriptedSerialPeer.h"
#include "platform/SerialPort.h"

namespace {

// Gives 0 when nothing was thrown. Another kind of exception is not caught here and ends the
// calling test.
int32_t error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const SerialPortError& e) {
        return e.number;
    }
    return 0;
}

TEST(SerialLine, SettingsTextsAreReadStrictly) {
    struct Case {
        const char* text;
        std::optional<SerialLine> line;
    };
    // The last field counts stop bits in halves: 1 gives 2, 1.5 gives 3 and 2 gives 4. A
    // lower-case parity letter comes back in upper case.
    const Case cases[] = {
        {"9600,N,8,1", SerialLine{9600, 'N', 8, 2}},
        {"9600,E,8,1", SerialLine{9600, 'E', 8, 2}},
        {"19200,o,7,2", SerialLine{19200, 'O', 7, 4}},
        {"110,M,5,1.5", SerialLine{110, 'M', 5, 3}},
        {"9600,N,8", std::nullopt},
        {"9600,N,8,1,", std::nullopt},
        {"9600, N,8,1", std::nullopt},
        {"-9600,N,8,1", std::nullopt},
        {"9600,X,8,1", std::nullopt},
        {"9600,N,9,1", std::nullopt},
        {"9600,N,8,3", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(SerialLine::parse(c.text), c.line) << c.text;
}

class SerialPortTest : public ::testing::Test {
protected:
    SerialPortTest() { port.backend = &peer; }
    // Runs before the members are destroyed, so the peer is still there for the close; a test may
    // have closed the port already.
    ~SerialPortTest() override { port.PortOpen(false); }

    // The order matters: the peer is built on the clock, and the port, declared last, goes first.
    VirtualClock clock;
    ScriptedSerialPeer peer{clock, 2};
    SerialPort port{"MSComm1"};
};

TEST_F(SerialPortTest, PropertiesAreCheckedAndReachTheOpenLine) {
    // Closed: the data operations are refused.
    EXPECT_EQ(error_of([&] { port.Output("X"); }), SerialPort::kPortNotOpen);
    EXPECT_EQ(error_of([&] { port.Input(); }), SerialPort::kPortNotOpen);
    EXPECT_EQ(error_of([&] { port.InBufferCount(); }), SerialPort::kPortNotOpen);
    EXPECT_EQ(error_of([&] { port.Settings("9600,N,8"); }), SerialPort::kInvalidPropertyValue);
    EXPECT_EQ(error_of([&] { port.Handshaking(4); }), SerialPort::kInvalidPropertyValue);
    EXPECT_EQ(error_of([&] { port.InputLen(-1); }), SerialPort::kInvalidPropertyValue);
    EXPECT_EQ(error_of([&] { port.CommPort(0); }), SerialPort::kInvalidPortNumber);
    // The refused text above left the port's initial settings in place.
    EXPECT_EQ(port.Settings(), "9600,N,8,1");

    // A port number that the backend does not have.
    port.CommPort(3);
    // The setter refused 0 but took 3; that the backend lacks it shows only at the open.
    EXPECT_EQ(error_of([&] { port.PortOpen(true); }), SerialPort::kInvalidPortNumber);
    EXPECT_FALSE(port.PortOpen());

    // What is set while closed is kept and must be on the line after the open.
    port.CommPort(2);
    port.Settings("9600,E,8,1");
    port.Handshaking(SerialPort::comRTS);
    port.RTSEnable(true);
    port.PortOpen(true);
    EXPECT_TRUE(peer.is_open);
    EXPECT_EQ(peer.line, (SerialLine{9600, 'E', 8, 2}));
    EXPECT_EQ(peer.handshaking, SerialPort::comRTS);
    EXPECT_TRUE(peer.rts);
    EXPECT_EQ(error_of([&] { port.PortOpen(true); }), SerialPort::kPortAlreadyOpen);
    EXPECT_EQ(error_of([&] { port.CommPort(1); }), SerialPort::kPortAlreadyOpen);

    // While open, new settings reach the line at once; a refused one changes nothing.
    port.Settings("9600,N,8,1");
    EXPECT_EQ(peer.line, (SerialLine{9600, 'N', 8, 2}));
    EXPECT_EQ(error_of([&] { port.Settings("fast"); }), SerialPort::kInvalidPropertyValue);
    EXPECT_EQ(port.Settings(), "9600,N,8,1");
    port.RTSEnable(false);
    EXPECT_FALSE(peer.rts);
    port.Break(true);
    EXPECT_TRUE(peer.in_break);

    port.PortOpen(false);
    EXPECT_FALSE(peer.is_open);
    // Nobody cleared the break; closing ended it.
    EXPECT_FALSE(port.Break());
    port.PortOpen(false);  // closing a closed port does nothing
}

TEST_F(SerialPortTest, InputTakesWhatHasArrivedUpToInputLen) {
    port.CommPort(2);
    port.PortOpen(true);
    peer.answer("STATUS", "READY\r\n", 40);
    port.Output("STATUS\r");
    // The answer is due 40 ms after the command and the clock has not moved, so Input returns an
    // empty text instead of waiting.
    EXPECT_EQ(port.InBufferCount(), 0);
    EXPECT_EQ(port.Input(), "");
    clock.advance(40);
    EXPECT_EQ(port.InBufferCount(), 7);
    // A limit of 3 takes REA and leaves four of the seven bytes; 0 lifts the limit and takes the
    // rest.
    port.InputLen(3);
    EXPECT_EQ(port.Input(), "REA");
    port.InputLen(0);
    EXPECT_EQ(port.Input(), "DY\r\n");
    EXPECT_EQ(port.InBufferCount(), 0);
    EXPECT_EQ(port.OutBufferCount(), 0);
    // The peer lists a command without its carriage return.
    EXPECT_EQ(peer.commands(), std::vector<std::string>{"STATUS"});
}

TEST_F(SerialPortTest, FailuresCarryTheNumberAndThePortsName) {
    port.CommPort(2);
    peer.open_error = SerialPort::kHardwareNotAvailable;
    // Caught by hand because the source is checked too; without ADD_FAILURE an open that succeeds
    // would skip both checks.
    try {
        port.PortOpen(true);
        ADD_FAILURE() << "opened";
    } catch (const SerialPortError& e) {
        EXPECT_EQ(e.number, SerialPort::kHardwareNotAvailable);
        EXPECT_EQ(e.source, "MSComm1");
    }
    EXPECT_FALSE(port.PortOpen());
    // The failed open must not keep the same port from opening later.
    peer.open_error.reset();
    port.PortOpen(true);
    peer.unplugged = true;
    EXPECT_EQ(error_of([&] { port.Output("X"); }), SerialPort::kDeviceError);
    EXPECT_EQ(error_of([&] { port.Input(); }), SerialPort::kDeviceError);

    SerialPort without_backend;
    EXPECT_EQ(error_of([&] { without_backend.PortOpen(true); }), SerialPort::kInvalidPortNumber);
}

// A pty pair stands in for a serial line: the program opens the follower side by its name.
class Pty {
public:
    // If a step fails, follower_ stays empty and ok() is false. The name is copied because ptsname
    // returns a buffer that a later call may overwrite.
    Pty() {
        leader_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (leader_ < 0 || grantpt(leader_) != 0 || unlockpt(leader_) != 0) return;
        const char* name = ptsname(leader_);
        if (name) follower_ = name;
    }
    ~Pty() {
        if (leader_ >= 0) close(leader_);
    }
    bool ok() const { return !follower_.empty(); }
    const std::string& follower() const { return follower_; }
    void write_text(const std::string& s) {
        // A short write counts as a failure. ASSERT returns from this method only, so the calling
        // test goes on.
        ASSERT_EQ(::write(leader_, s.data(), s.size()), static_cast<ssize_t>(s.size()));
    }
    // What the program sent, waiting up to 1 s for `n` bytes.
    std::string read_text(size_t n) {
        // Bytes may come in pieces, and each poll waits up to 1 s anew. On a timeout or a failed
        // read the caller gets what came so far, so its comparison shows what is missing.
        std::string out;
        char buf[256];
        while (out.size() < n) {
            pollfd p{leader_, POLLIN, 0};
            if (poll(&p, 1, 1000) <= 0) break;
            const ssize_t got = ::read(leader_, buf, sizeof buf);
            if (got <= 0) break;
            out.append(buf, static_cast<size_t>(got));
        }
        return out;
    }

private:
    int leader_ = -1;
    std::string follower_;
};

TEST(TermiosSerialBackend, BytesPassUnchangedBothWaysAndTheLineIsHeldByOneUser) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    TermiosSerialBackend ports;
    ports.devices[2] = pty.follower();
    SerialPort port;
    port.backend = &ports;
    port.CommPort(2);
    port.Settings("9600,E,8,1");
    port.Handshaking(SerialPort::comRTS);
    port.PortOpen(true);
    port.RTSEnable(true);  // a pty has no modem lines: nothing to do, no error

    // No line discipline between: carriage returns and line feeds pass as they are.
    port.Output("LOAD JOB A\rMARK\r");
    // 16 bytes: ten for the first command, four for the second and one carriage return after each.
    EXPECT_EQ(pty.read_text(16), "LOAD JOB A\rMARK\r");
    pty.write_text("done\r\n");
    int16_t waiting = 0;
    // The bytes may take a moment to cross the pty, so the count is read up to 100 times, 10 ms
    // apart, about 1 s in all.
    for (int i = 0; i < 100 && waiting < 6; ++i) {
        waiting = port.InBufferCount();
        if (waiting < 6) usleep(10000);
    }
    EXPECT_EQ(waiting, 6);
    EXPECT_EQ(port.Input(), "done\r\n");
    EXPECT_EQ(port.Input(), "");

    // A second user of the same line is refused while the first holds it.
    SerialPort other;
    other.backend = &ports;
    other.CommPort(2);
    EXPECT_EQ(error_of([&] { other.PortOpen(true); }), SerialPort::kHardwareNotAvailable);
    // The close frees the line: the object just refused now opens with no further setup.
    port.PortOpen(false);
    other.PortOpen(true);
    EXPECT_TRUE(other.PortOpen());
    other.PortOpen(false);
}

TEST(TermiosSerialBackend, AMissingDeviceOrAFileThatIsNoLineIsAnInvalidPort) {
    TempDir dir;
    write_file(dir / "plain", "x");
    TermiosSerialBackend ports;
    ports.devices[2] = (dir / "missing").string();
    ports.devices[3] = (dir / "plain").string();
    // A port without an entry in devices gets a default name, counted from zero: port 1 is ttyS0.
    EXPECT_EQ(ports.device_of(1), "/dev/ttyS0");
    SerialPort port;
    port.backend = &ports;
    // Port 2 leads to no file and port 3 to a regular one; both give the same number and leave the
    // port closed.
    for (int16_t n : {2, 3}) {
        port.CommPort(n);
        EXPECT_EQ(error_of([&] { port.PortOpen(true); }), SerialPort::kInvalidPortNumber) << n;
        EXPECT_FALSE(port.PortOpen());
    }
}

}  // namespace
