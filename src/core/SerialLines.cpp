/*
 * Chooses the backend anew at each opening; simulation is tested first, so it needs no computer
 * lines.
 */
#include "core/SerialLines.h"

#include <string>

std::unique_ptr<SerialLink> SerialLines::open(int16_t port) {
    if (hardware_simulation_) return simulated.open(port);
    if (!computer)
        throw SerialPortError(SerialPort::kInvalidPortNumber,
                              "Invalid Port Number (no serial port is set up for COM" + std::to_string(port) + ")");
    return computer->open(port);
}
