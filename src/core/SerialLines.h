#pragma once
#include <cstdint>
#include <memory>

#include "core/Types.h"
#include "platform/SerialPort.h"
#include "platform/SimulatedSerialHost.h"

// What the machine's serial port opens: in hardware simulation the simulated hosts, as every
// other device is simulated then, so that no device of this computer is touched; else the
// computer's serial lines that the program start hands over (without them no port opens).
// Asked at each opening, so the start's choice of hardware simulation holds for it.
class SerialLines final : public SerialBackend {
public:
    explicit SerialLines(const vbool& hardware_simulation) : hardware_simulation_(hardware_simulation) {}

    SerialBackend* computer = nullptr;
    SimulatedSerialHost simulated;

    std::unique_ptr<SerialLink> open(int16_t port) override;

private:
    const vbool& hardware_simulation_;
};
