#include "stations/MarkerPort.h"

#include "core/RunError.h"
#include "platform/SerialPort.h"
#include "stations/MachineStations.h"

namespace marker_port {

namespace {
constexpr char kCR = '\r';
}  // namespace

std::string error_text(const SerialPortError& e) { return error_message(e.number, e.source, e.description); }

int16_t tell_marking_failure(MachineStations& m, const SerialPortError& e) {
    return m.MWzAdds.message_box(std::string("Laser: the serial port failed; the Chip is not marked.") + kCR +
                                     error_text(e) + kCR + "Please check the Laser's serial cable and port.",
                                 MB_STYLE_OK, kErrorTitle);
}

}  // namespace marker_port
