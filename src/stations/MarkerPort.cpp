/*
 * Turns a serial port error into readable text and shows that text in a message box, handing the
 * operator's answer back to the caller.
 */
#include "stations/MarkerPort.h"

#include "core/RunError.h"
#include "platform/SerialPort.h"
#include "stations/MachineStations.h"

namespace marker_port {

std::string error_text(const SerialPortError& e) { return error_message(e.number, e.source, e.description); }

int16_t tell_marking_failure(MachineStations& m, const SerialPortError& e) {
    return m.MWzAdds.message_box(m.MWzAdds.res_text(3313, {error_text(e)}), MB_STYLE_OK, kErrorTitle);
}

}  // namespace marker_port
