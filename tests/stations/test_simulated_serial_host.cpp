#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "ShuttleFixture.h"
#include "platform/SimulatedSerialHost.h"
#include "stations/CLabel_Brady_Apollo.h"
#include "stations/CLaser_Lasermark.h"
#include "stations/CStandAlloneSystem.h"

namespace {

// The users of the machine's serial port (COM2) and the simulated host behind it: the serial
// laser, the tape output unit's link and the serial labeller, with their own drivers.
class SimulatedSerialHostTest : public ShuttleTest {
protected:
    SimulatedSerialHostTest() {
        // The port opens what the machine chooses; the computer's line is the recording peer.
        m().setup.MSComm1.backend = &m().serial_lines;
        m().serial_lines.computer = &peer;
        on_card();
        board.set_input(16, true);  // doors closed
        write_file(dir / "drives" / "C" / "Label.PRN", layout);
        m().processes.simulate = true;
        m().processes.simulated_start_result = 5;
    }
    ~SimulatedSerialHostTest() override { unit.reset(); }

    SimulatedSerialHost& host() { return m().serial_lines.simulated; }
    CStandAlloneSystem& tape_unit() {
        unit = std::make_unique<CStandAlloneSystem>(m());
        unit->SerCommAvailable = VB_TRUE;
        return *unit;
    }

    const std::string layout = "^XA\r^FDLAYOUT^FS\r^XZ\r";
    std::unique_ptr<CStandAlloneSystem> unit;
};

// One use of the port as its user makes it, and what that user gets back.
struct Use {
    const char* name;
    int32_t marker_code;       // the shuttle's marker; none for -1
    bool set_up_window_opens;  // the set-up window holds the port open for this marker
    std::function<std::string()> run;
    std::string answer;
};

TEST_F(SimulatedSerialHostTest, InHardwareSimulationEveryUserOfThePortTalksToTheSimulatedHostOnly) {
    const Use uses[] = {
        {"laser: load a job", 4, true, [this] { return std::to_string(shuttle().load_job("JOB1")); }, "-1"},
        {"tape output: error query", -1, false, [this] { return tape_unit().getErrorDesc(); }, "00No Error"},
        {"tape output: a command beside the laser", 4, true, [this] { return tape_unit().sendCommand("T1"); },
         "OK\r\n"},
        {"labeller: its layout", 2, true, [this] { return std::to_string(shuttle().load_job("ignored")); }, "0"},
    };
    in_simulation();
    for (const Use& u : uses) {
        SCOPED_TRACE(u.name);
        if (u.marker_code >= 0) create(u.marker_code);
        if (u.set_up_window_opens) open_port();
        EXPECT_EQ(u.run(), u.answer);
        EXPECT_EQ(m().setup.MSComm1.PortOpen(), u.set_up_window_opens);
        m().setup.MSComm1.PortOpen(false);
        EXPECT_EQ(peer.opens, 0);
        EXPECT_EQ(peer.received, "");
        EXPECT_EQ(prompts(), std::vector<std::string>{});
        op.shown.clear();
    }
    // What the hosts heard: in hardware simulation the laser is not sent its job.
    EXPECT_EQ(host().received(), "CR\r?E\rRD DM 999\rCQ\rCR\rT1\rCQ\r" + layout);
    EXPECT_EQ(host().opened_port(), 2);

    // Outside hardware simulation the same opening takes the computer's line.
    m().core.hardware_simulation = VB_FALSE;
    open_port();
    EXPECT_EQ(peer.opens, 1);
}

TEST_F(SimulatedSerialHostTest, WithoutTheComputersLinesThePortDoesNotOpenOutsideHardwareSimulation) {
    m().serial_lines.computer = nullptr;
    try {
        open_port();
        ADD_FAILURE() << "the port opened";
    } catch (const SerialPortError& e) {
        EXPECT_EQ(e.number, SerialPort::kInvalidPortNumber);
        EXPECT_EQ(e.description, "Invalid Port Number (no serial port is set up for COM2)");
    }
    EXPECT_FALSE(m().setup.MSComm1.PortOpen());
}

// Outside hardware simulation the drivers speak their whole protocol, and the host answers as
// each device does.
TEST_F(SimulatedSerialHostTest, TheHostAnswersEachDriverAsItsDeviceDoes) {
    m().setup.MSComm1.backend = &host();
    SerialPort& port = m().setup.MSComm1;

    create(4);
    open_port();
    EXPECT_EQ(shuttle().load_job("  JOB1 "), VB_TRUE);
    EXPECT_EQ(shuttle().mark_chip(), 1);
    EXPECT_EQ(shuttle().mark_chip_done(), VB_TRUE);
    EXPECT_EQ(shuttle().LaserSystem.get<CLaser_Lasermark>()->reply(), "DONE");
    // The laser's answer to its job, thrown away by the marking, is no end of a marking.
    EXPECT_EQ(shuttle().load_job("JOB2"), VB_TRUE);
    EXPECT_EQ(shuttle().mark_chip_done(), VB_FALSE);

    // The tape output unit's exchanges, on the laser's port and on its own.
    EXPECT_EQ(tape_unit().sendCommand("T1"), "OK\r\n");
    EXPECT_EQ(port.Settings(), "9600,N,8,1");
    port.PortOpen(false);
    EXPECT_EQ(tape_unit().getErrorDesc(), "00No Error");
    EXPECT_FALSE(port.PortOpen());
    // Outside an exchange the controller answers nothing.
    open_port();
    port.Output("?E\rT1\r");
    EXPECT_EQ(port.Input(), "");

    // The labeller's status request, and a layout that it takes without a word.
    port.Output("\x1bs");
    const std::string status = port.Input();
    EXPECT_EQ(status, SimulatedSerialHost::kLabellerReady);
    EXPECT_EQ(CLabel_Brady_Apollo::status_text(CLabel_Brady_Apollo::whole_status_reply(status).value_or("")), "Ready");
    // A line longer than any command is none, whatever it ends with.
    const std::string long_line = std::string(300, 'x') + "MARK\r";
    port.Output(layout + long_line);
    EXPECT_EQ(port.Input(), "");

    EXPECT_EQ(
        host().received(),
        "LOAD JOB JOB1\rMARK\rLOAD JOB JOB2\rCR\rT1\rCQ\rCR\r?E\rRD DM 999\rCQ\r?E\rT1\r\x1bs" + layout + long_line);
    EXPECT_EQ(peer.opens, 0);
    EXPECT_EQ(prompts(), std::vector<std::string>{});
}

}  // namespace
