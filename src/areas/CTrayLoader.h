#pragma once
#include <cstdint>

#include "areas/TrayLift.h"
#include "motion_io/IoPointMap.h"

struct MachineDevices;

// The automatic tray loader of variant "B": a lift under a stack of filled input trays and a
// transfer that moves trays from the stack to deck position 1 and from there to position 2.
// One exchange is the polled step machine AutoloaderLoadNewFilledTray.
class CTrayLoader : public TrayLift {
public:
    explicit CTrayLoader(MachineDevices& m);

    // One step of the tray exchange: 0 while it runs; at its end the trays moved (0, 1 or
    // 2); -1 when the input stack is empty and the operator does not refill it.
    int16_t AutoloaderLoadNewFilledTray();

    // Door interlock: emergency stop of the lift (true), and its recovery.
    vbool stopLoader();
    void resumeAfterStop();

    // Sensor levels, 0 while a tray (or the stack) is detected.
    int16_t TrayOnePresent();
    int16_t TrayTwoPresent();
    int16_t TrayStackPresent();

    // Outputs of the unit.
    static constexpr int16_t kStackSingulate = io::kLoaderStackSingulate;
    static constexpr int16_t kTransfer = io::kTrayTransfer;
    static constexpr int16_t kTrayStop = io::kTrayStop;
    static constexpr int16_t kClamp = io::kLoaderClamp;
    static constexpr int16_t kUnloaderClamp = io::kUnloaderClamp;
    // How long the transfer may take to reach a position.
    static constexpr int32_t kTransferTimeoutMs = 6000;

    // State of the exchange; it survives between calls, so an abandoned exchange resumes.
    int16_t LoaderStep = 0;  // 0 idle
    int16_t TraysMoved = 0;
    int32_t StepTick = 0;

private:
    int16_t TransferHomeSensor();
    int16_t TransferPos1Sensor();
    int16_t TransferPos2Sensor();
    bool timed_out() const;
    int16_t finish();
};
