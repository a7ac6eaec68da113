#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/SerialPort.h"

// The far side of the machine's serial port in hardware simulation: the devices that hang on it
// answer what the program sends them at once, as they would on the line, and nothing of this
// computer is opened. Commands end with a carriage return:
// - the laser marker: "MARK" is answered "DONE", "LOAD JOB <name>" with "JOB LOADED";
// - the tape output unit's controller: "CR" is answered "CC" and opens an exchange, in which
//   "?E" and "RD DM <n>" are answered "00", "CQ" ends it unanswered and any other command is
//   answered "OK" (each reply ends with CR LF);
// - the serial labeller: its status request ESC "s" is answered "ready" (no layout wanted).
// Anything else (a label layout, say) is taken and not answered. Every port number opens.
class SimulatedSerialHost final : public SerialBackend {
public:
    SimulatedSerialHost();
    ~SimulatedSerialHost() override;
    SimulatedSerialHost(const SimulatedSerialHost&) = delete;
    SimulatedSerialHost& operator=(const SimulatedSerialHost&) = delete;

    std::unique_ptr<SerialLink> open(int16_t port) override;

    // The bytes the program has sent, in order (the newest 64 KiB).
    const std::string& received() const;
    // The port number of the last opening; 0 before the first.
    int16_t opened_port() const;

    static constexpr const char* kLabellerReady = "s-000000Y\r";

private:
    struct Line;
    class Link;
    // Shared with the open link, which may outlive the host.
    std::shared_ptr<Line> line_;
};
