#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct MachineStations;
class SerialPort;

// The tape output unit's serial host link on the machine's one port (COM2). An exchange is:
// break, "CR" until the controller answers "CC", one or two commands, "CQ". The link opens the
// port at "9600,E,8,1" for its exchange when it is closed, and closes it again afterwards;
// a port the set-up window holds open for a marker keeps its opening, and gets its own line
// settings back after the exchange.
class CComm {
public:
    CComm(MachineStations& m, SerialPort& port) : m(m), port_(port) {}

    // Longest wait for a whole reply, connection requests before the link gives up, and
    // longest wait for the end command to leave the port.
    static constexpr int32_t kReplyTimeoutMs = 2000;
    static constexpr int kConnectTries = 3;
    static constexpr int32_t kSendTimeoutMs = 1000;
    static constexpr const char* kSettings = "9600,E,8,1";

    // The controller's reply is whole once it ends with its carriage return and line feed; a
    // line arrives in pieces, so a carriage return alone is not yet its end.
    static bool reply_is_whole(std::string_view reply);

    // Writes the command and returns the reply once it has come whole; nothing (after a
    // message) when none came in time. A port failure throws SerialPortError.
    std::optional<std::string> getOrPutData(const std::string& Command);
    // Opens the port when needed, sends a break and connects; false (after a message) when the
    // controller did not answer "CC" to any of the connection requests.
    bool establishComm(const std::string& StartCommunicationCmd);
    // Sends the end command and, once it has left the port, gives the port back as it was found.
    void finishComm(const std::string& EndCommunicationCmd);

    bool opened_port() const { return opened_here_; }

private:
    void open_port();
    void close_port();
    // Waits until the port has sent what was written (the last `bytes` of it included); false
    // (after a message) when it does not send in time.
    bool drain(size_t bytes);

    MachineStations& m;
    SerialPort& port_;
    bool opened_here_ = false;
    bool exchanging_ = false;
    std::string saved_settings_;
};
