/*
 * Drives a serial port through a property-style object that sits on a replaceable link, with a
 * termios link as the one for real devices. Settings text is parsed into a line description, kept
 * by the port object, and handed to the link when the port opens or a property changes while it is
 * open. Output goes into a queue owned by the termios link, which has no thread, so queued bytes
 * move on only when a later call flushes them. Link errors are thrown without a source, and the
 * port object adds its name as they pass.
 */
#include "platform/SerialPort.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <limits>
#include <vector>

// ---- Line settings ---------------------------------------------------------------------------

std::optional<SerialLine> SerialLine::parse(std::string_view text) {
    std::vector<std::string_view> f;
    // Empty fields are kept, so "9600,N,8,1" gives four fields, a trailing comma a fifth empty
    // one, and an empty text a single empty field; only exactly four pass.
    for (size_t start = 0;;) {
        const size_t comma = text.find(',', start);
        f.push_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    if (f.size() != 4) return std::nullopt;
    // The number must fill the whole field: from_chars skips no blanks and stops at the first
    // non-digit, so " 8" and "8x" both fail, as does a value too large for 32 bits.
    auto number = [](std::string_view s, int32_t& out) {
        if (s.empty()) return false;
        const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
        return ec == std::errc() && p == s.data() + s.size();
    };
    SerialLine line;
    int32_t bits = 0;
    if (!number(f[0], line.baud) || line.baud <= 0) return std::nullopt;
    if (f[1].size() != 1) return std::nullopt;
    line.parity = static_cast<char>(std::toupper(static_cast<unsigned char>(f[1][0])));
    if (std::string_view("NEOMS").find(line.parity) == std::string_view::npos) return std::nullopt;
    if (!number(f[2], bits) || bits < 4 || bits > 8) return std::nullopt;
    line.data_bits = static_cast<int16_t>(bits);
    // Stop bits are counted in halves so that 1.5 stays a whole number, 3.
    if (f[3] == "1")
        line.stop_halves = 2;
    else if (f[3] == "1.5")
        line.stop_halves = 3;
    else if (f[3] == "2")
        line.stop_halves = 4;
    else
        return std::nullopt;
    return line;
}

// The base class is initialised first and only copies d, so moving d into description afterwards
// is sound.
SerialPortError::SerialPortError(int32_t n, std::string d, std::string s)
    : std::runtime_error("serial port error " + std::to_string(n) + ": " + d),
      number(n),
      description(std::move(d)),
      source(std::move(s)) {}

// ---- The port object -------------------------------------------------------------------------

void SerialPort::fail(int32_t number, std::string description) const {
    throw SerialPortError(number, std::move(description), name_);
}

// Runs a link call and fills in the port's name when the error carries no source. The exception is
// caught by reference, so the bare throw passes on the changed object.
template <class F>
auto SerialPort::guarded(F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (SerialPortError& e) {
        if (e.source.empty()) e.source = name_;
        throw;
    }
}

SerialLink& SerialPort::open_link() {
    if (!link_) fail(kPortNotOpen, "Operation valid only when the port is open");
    return *link_;
}

void SerialPort::CommPort(int16_t port) {
    if (link_) fail(kPortAlreadyOpen, "Port already open");
    if (port < 1 || port > 255) fail(kInvalidPortNumber, "Invalid Port Number");
    port_ = port;
}

// The text is stored last: when it does not parse or the open link refuses it, the old settings
// stay. Handshaking and PortOpen dereference the parse of settings_ unchecked, so it must always
// hold text that parses.
void SerialPort::Settings(const std::string& text) {
    const auto line = SerialLine::parse(text);
    if (!line) fail(kInvalidPropertyValue, "Invalid property value");
    if (link_) guarded([&] { link_->configure(*line, handshaking_); });
    settings_ = text;
}

void SerialPort::InputLen(int16_t n) {
    if (n < 0) fail(kInvalidPropertyValue, "Invalid property value");
    input_len_ = n;
}

void SerialPort::Handshaking(int16_t code) {
    if (code < comNone || code > comRTSXOnXOff) fail(kInvalidPropertyValue, "Invalid property value");
    if (link_) guarded([&] { link_->configure(*SerialLine::parse(settings_), code); });
    handshaking_ = code;
}

// On a closed port the state is only remembered, and PortOpen applies it to the new link.
void SerialPort::RTSEnable(bool on) {
    if (link_) guarded([&] { link_->set_rts(on); });
    rts_ = on;
}

void SerialPort::Break(bool on) {
    if (link_) guarded([&] { link_->set_break(on); });
    break_ = on;
}

void SerialPort::PortOpen(bool open) {
    if (!open) {
        // Destroying the link closes the device; on a port already closed this does nothing.
        link_.reset();
        break_ = false;
        return;
    }
    if (link_) fail(kPortAlreadyOpen, "Port already open");
    if (!backend)
        fail(kInvalidPortNumber, "Invalid Port Number (no serial port is set up for COM" + std::to_string(port_) + ")");
    // The port opens whole or not at all.
    guarded([&] {
        // The link stays local until it has taken the settings and RTS. If either throws, it is
        // destroyed here and link_ remains empty, so the port still counts as closed.
        std::unique_ptr<SerialLink> link = backend->open(port_);
        link->configure(*SerialLine::parse(settings_), handshaking_);
        link->set_rts(rts_);
        link_ = std::move(link);
    });
}

void SerialPort::Output(std::string_view bytes) {
    SerialLink& l = open_link();
    guarded([&] { l.write(bytes); });
}

std::string SerialPort::Input() {
    SerialLink& l = open_link();
    return guarded([&] {
        const size_t waiting = l.in_count();
        // An InputLen of 0 takes all that waits; otherwise it is an upper limit: with 10 bytes
        // waiting and a length of 4, 4 are returned and 6 stay for the next call.
        const size_t take = input_len_ == 0 ? waiting : std::min(waiting, static_cast<size_t>(input_len_));
        return take == 0 ? std::string() : l.read(take);
    });
}

namespace {
// Holds the count at 32767, since a plain cast would turn 40000 into -25536.
int16_t count16(size_t n) { return static_cast<int16_t>(std::min<size_t>(n, std::numeric_limits<int16_t>::max())); }
}  // namespace

int16_t SerialPort::InBufferCount() {
    SerialLink& l = open_link();
    return guarded([&] { return count16(l.in_count()); });
}

int16_t SerialPort::OutBufferCount() {
    SerialLink& l = open_link();
    return guarded([&] { return count16(l.out_count()); });
}

// ---- termios ---------------------------------------------------------------------------------

namespace {

[[noreturn]] void device_fail(int32_t number, const std::string& what, int err) {
    throw SerialPortError(number, what + ": " + std::strerror(err));
}

// Lines without modem control (a pty, some adapters) have no RTS and no break: nothing to do.
bool no_modem_lines(int err) { return err == ENOTTY || err == EINVAL; }

// termios takes only its own speed constants, not arbitrary numbers. A rate such as 14400 passes
// SerialLine::parse and is refused when configure looks it up here.
std::optional<speed_t> speed_of(int32_t baud) {
    switch (baud) {
        case 110: return B110;
        case 300: return B300;
        case 600: return B600;
        case 1200: return B1200;
        case 2400: return B2400;
        case 4800: return B4800;
        case 9600: return B9600;
        case 19200: return B19200;
        case 38400: return B38400;
        case 57600: return B57600;
        case 115200: return B115200;
        default: return std::nullopt;
    }
}

// Owns the descriptor, which must be non-blocking, or flush and read could hold up the caller.
// Bytes the line does not take at once wait in out_, and every write, read or count call tries to
// send them first.
class TermiosLink final : public SerialLink {
public:
    explicit TermiosLink(int fd) : fd_(fd) {}
    ~TermiosLink() override {
        // A destructor must not let an exception out, or the program ends. This is one last try:
        // bytes the line still does not take are dropped.
        try {
            flush();
        } catch (const SerialPortError&) {
        }
        ::close(fd_);
    }

    // Starts from the device's present settings and changes a copy. Every refusal comes before
    // tcsetattr, so unsupported settings leave the line as it was.
    void configure(const SerialLine& line, int16_t handshaking) override {
        termios t{};
        if (tcgetattr(fd_, &t) != 0) device_fail(SerialPort::kCouldNotSetCommState, "Could not set comm state", errno);
        const auto speed = speed_of(line.baud);
        if (!speed) throw SerialPortError(SerialPort::kCouldNotSetCommState, "The baud rate is not supported");
        if (line.stop_halves == 3)
            throw SerialPortError(SerialPort::kCouldNotSetCommState, "1.5 stop bits are not supported");
        // Raw mode turns off echo, line editing and byte translation. It also sets 8 bits without
        // parity, so it has to come before the size and parity flags below.
        cfmakeraw(&t);
        cfsetispeed(&t, *speed);
        cfsetospeed(&t, *speed);
        t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
        // Indexed by data bits less one: 8 reads index 7, CS8, and 7 reads index 6, CS7. The
        // smallest size termios has is CS5, so 4 lands there too.
        static constexpr tcflag_t kSize[] = {CS5, CS5, CS5, CS5, CS5, CS6, CS7, CS8};
        // CLOCAL ignores the modem status lines, so a missing carrier does not block or hang up
        // the line; CREAD turns the receiver on.
        t.c_cflag |= kSize[line.data_bits - 1] | CLOCAL | CREAD;
        // CMSPAR makes the parity bit constant: with PARODD it is always 1 (mark), without it
        // always 0 (space).
        switch (line.parity) {
            case 'E': t.c_cflag |= PARENB; break;
            case 'O': t.c_cflag |= PARENB | PARODD; break;
            case 'M': t.c_cflag |= PARENB | CMSPAR | PARODD; break;
            case 'S': t.c_cflag |= PARENB | CMSPAR; break;
            default: break;
        }
        if (line.stop_halves == 4) t.c_cflag |= CSTOPB;
        if (handshaking & SerialPort::comRTS) t.c_cflag |= CRTSCTS;
        t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
        if (handshaking & SerialPort::comXOnXoff) t.c_iflag |= IXON | IXOFF;
        // With both at 0 a read returns at once with what is there, possibly 0 bytes, which read
        // below takes as the end of the waiting input.
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = 0;
        if (tcsetattr(fd_, TCSANOW, &t) != 0)
            device_fail(SerialPort::kCouldNotSetCommState, "Could not set comm state", errno);
    }

    void set_rts(bool on) override {
        int bit = TIOCM_RTS;
        if (ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bit) != 0 && !no_modem_lines(errno))
            device_fail(SerialPort::kDeviceError, "RTS", errno);
    }

    void set_break(bool on) override {
        if (ioctl(fd_, on ? TIOCSBRK : TIOCCBRK) != 0 && !no_modem_lines(errno))
            device_fail(SerialPort::kDeviceError, "Break", errno);
    }

    void write(std::string_view bytes) override {
        // Checked before anything is queued, so a write is taken whole or refused whole: with
        // 65000 bytes queued, 600 more are refused.
        if (out_.size() + bytes.size() > kOutLimit)
            throw SerialPortError(SerialPort::kDeviceError, "The output buffer is full");
        // New bytes go behind the ones still queued, which keeps their order on the line.
        out_.append(bytes);
        flush();
    }

    size_t in_count() override {
        flush();
        int n = 0;
        if (ioctl(fd_, FIONREAD, &n) != 0) device_fail(SerialPort::kDeviceError, "Error reading comm device", errno);
        return static_cast<size_t>(std::max(n, 0));
    }

    std::string read(size_t max) override {
        flush();
        // Sized for the most that may come, then cut to what did; fewer than max bytes is no
        // error.
        std::string out(max, '\0');
        size_t got = 0;
        while (got < max) {
            const ssize_t n = ::read(fd_, out.data() + got, max - got);
            if (n > 0) {
                got += static_cast<size_t>(n);
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK) {
                break;
            } else {
                device_fail(SerialPort::kDeviceError, "Error reading comm device", errno);
            }
        }
        out.resize(got);
        return out;
    }

    size_t out_count() override {
        flush();
        int queued = 0;
        // A device that cannot report its queue counts as 0, leaving only the bytes held here.
        if (ioctl(fd_, TIOCOUTQ, &queued) != 0) queued = 0;
        return out_.size() + static_cast<size_t>(std::max(queued, 0));
    }

private:
    // Hands the queued bytes to the line as far as it takes them now.
    void flush() {
        // A write may take only part, so the sent head is removed and the rest tried again. A full
        // line ends the loop without an error, and the remainder waits for the next call.
        while (!out_.empty()) {
            const ssize_t n = ::write(fd_, out_.data(), out_.size());
            if (n > 0) {
                out_.erase(0, static_cast<size_t>(n));
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                return;
            } else {
                // A write that returns 0 sets no errno, so EIO stands in for it.
                device_fail(SerialPort::kDeviceError, "Error writing comm device", n < 0 ? errno : EIO);
            }
        }
    }

    static constexpr size_t kOutLimit = 65536;
    int fd_;
    std::string out_;
};

}  // namespace

// An entry in devices wins; otherwise ports count from 1 and device names from 0, so port 1 is
// /dev/ttyS0.
std::string TermiosSerialBackend::device_of(int16_t port) const {
    if (auto it = devices.find(port); it != devices.end()) return it->second;
    return "/dev/ttyS" + std::to_string(port - 1);
}

std::unique_ptr<SerialLink> TermiosSerialBackend::open(int16_t port) {
    const std::string path = device_of(port);
    // O_NONBLOCK keeps the open from waiting for a carrier and gives the link its non-blocking
    // calls; O_NOCTTY keeps the line from becoming the controlling terminal; O_CLOEXEC keeps it
    // out of programs started later.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        // A device that does not exist is reported as a wrong port number, and other failures,
        // such as missing permission, as hardware that is not available.
        if (err == ENOENT || err == ENXIO || err == ENODEV)
            device_fail(SerialPort::kInvalidPortNumber, "Invalid Port Number (" + path + ")", err);
        device_fail(SerialPort::kHardwareNotAvailable, "The hardware is not available (" + path + ")", err);
    }
    if (!isatty(fd)) {
        ::close(fd);
        throw SerialPortError(SerialPort::kInvalidPortNumber, "Invalid Port Number (" + path + " is no serial line)");
    }
    // One user at a time, as on the machine's own PC.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first because close may change errno. The lock is advisory, so it holds off only
        // programs that also use flock, and it ends when the descriptor is closed.
        const int err = errno;
        ::close(fd);
        device_fail(SerialPort::kHardwareNotAvailable, "The hardware is not available (" + path + " is in use)", err);
    }
    // From here the link owns the descriptor, and its destructor closes it.
    return std::make_unique<TermiosLink>(fd);
}
