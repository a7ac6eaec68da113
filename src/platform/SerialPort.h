#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// The line settings of a serial port in their text form "9600,N,8,1": baud rate, parity
// (N none, E even, O odd, M mark, S space), data bits 4 to 8, stop bits 1, 1.5 or 2.
struct SerialLine {
    int32_t baud = 9600;
    char parity = 'N';
    int16_t data_bits = 8;
    int16_t stop_halves = 2;  // stop bits in halves: 2, 3 or 4

    // Nothing when the text is not four such fields.
    static std::optional<SerialLine> parse(std::string_view settings);
    bool operator==(const SerialLine&) const = default;
};

// A failure of the serial port, with the number and the wording that the port reports.
class SerialPortError : public std::runtime_error {
public:
    SerialPortError(int32_t number, std::string description, std::string source = {});
    int32_t number;
    std::string description;
    std::string source;  // the port object that raised it
};

// One opened line as a backend gives it. No call waits for the device: a write is queued
// and sent as the line takes it, a read takes what has arrived. Failures throw SerialPortError.
class SerialLink {
public:
    virtual ~SerialLink() = default;
    virtual void configure(const SerialLine& line, int16_t handshaking) = 0;
    virtual void set_rts(bool on) = 0;
    virtual void set_break(bool on) = 0;
    virtual void write(std::string_view bytes) = 0;
    // Bytes received and not yet read.
    virtual size_t in_count() = 0;
    // Up to max of the received bytes, oldest first.
    virtual std::string read(size_t max) = 0;
    // Bytes written and not yet sent.
    virtual size_t out_count() = 0;
};

// Opens the line behind a port number ("COM2" is port 2). Throws SerialPortError.
class SerialBackend {
public:
    virtual ~SerialBackend() = default;
    virtual std::unique_ptr<SerialLink> open(int16_t port) = 0;
};

// The serial port object of the machine, with the properties of the port control the
// drivers use. Its backend is chosen where the program starts; without one every open fails.
// A property that is refused, or an operation that fails, throws SerialPortError.
class SerialPort {
public:
    // Error numbers of the port control.
    static constexpr int32_t kInvalidPropertyValue = 380;
    static constexpr int32_t kInvalidPortNumber = 8002;
    static constexpr int32_t kPortAlreadyOpen = 8005;
    static constexpr int32_t kHardwareNotAvailable = 8010;
    static constexpr int32_t kCouldNotSetCommState = 8015;
    static constexpr int32_t kPortNotOpen = 8018;
    static constexpr int32_t kDeviceError = 8020;

    // Handshaking codes.
    static constexpr int16_t comNone = 0, comXOnXoff = 1, comRTS = 2, comRTSXOnXOff = 3;

    explicit SerialPort(std::string name = "MSComm1") : name_(std::move(name)) {}
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    SerialBackend* backend = nullptr;

    // Port number 1..255; refused while the port is open.
    int16_t CommPort() const { return port_; }
    void CommPort(int16_t port);
    // The line settings text; a new text applies at once to an open port.
    const std::string& Settings() const { return settings_; }
    void Settings(const std::string& text);
    // Characters one read of Input takes; 0 takes all that have arrived.
    int16_t InputLen() const { return input_len_; }
    void InputLen(int16_t n);
    int16_t Handshaking() const { return handshaking_; }
    void Handshaking(int16_t code);
    bool RTSEnable() const { return rts_; }
    void RTSEnable(bool on);
    bool Break() const { return break_; }
    void Break(bool on);

    bool PortOpen() const { return link_ != nullptr; }
    // Opening an open port is refused; closing a closed port does nothing.
    void PortOpen(bool open);

    // Queues the bytes for sending.
    void Output(std::string_view bytes);
    // Takes what has arrived (InputLen at most); empty when nothing has.
    std::string Input();
    int16_t InBufferCount();
    int16_t OutBufferCount();

    const std::string& name() const { return name_; }

private:
    SerialLink& open_link();
    [[noreturn]] void fail(int32_t number, std::string description) const;
    // Runs a backend call; its failure is raised as this port's error.
    template <class F>
    auto guarded(F&& f) -> decltype(f());

    std::string name_;
    int16_t port_ = 1;
    std::string settings_ = "9600,N,8,1";
    int16_t input_len_ = 0;
    int16_t handshaking_ = comNone;
    bool rts_ = false;
    bool break_ = false;
    std::unique_ptr<SerialLink> link_;
};

// The serial ports of this PC through termios. Port n is the device named in `devices`, or
// /dev/ttyS(n-1) when none is named. The device is opened exclusively.
class TermiosSerialBackend final : public SerialBackend {
public:
    std::map<int16_t, std::string> devices;
    std::string device_of(int16_t port) const;
    std::unique_ptr<SerialLink> open(int16_t port) override;
};
