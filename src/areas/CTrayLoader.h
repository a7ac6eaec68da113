#pragma once
#include <cstdint>

#include "areas/TrayLift.h"
#include "motion_io/IoPointMap.h"

struct MachineAreas;

// The automatic tray loader of variant "B": a lift under a stack of filled input trays and a
// transfer that moves trays from the stack to deck position 1 and from there to position 2.
// One exchange is the polled step machine AutoloaderLoadNewFilledTray.
class CTrayLoader : public TrayLift {
public:
    explicit CTrayLoader(MachineAreas& m);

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

    // The exchange's states, as stored in LoaderStep (the windows and the tests read the
    // numbers).
    enum class Step : int16_t {
        Idle = 0,             // an exchange begins: the input stack checked, the outputs reset
        PlaceTrays = 1,       // a tray at position 1 goes on to position 2 first
        PushToPos2 = 2,       // the transfer driven towards position 2
        WaitPos2 = 3,         // the tray arrives at position 2
        TransferHome = 4,     // the transfer returns home; an empty stack ends the exchange
        LiftUp = 5,           // the lift rises under the stack
        Singulate = 6,        // the singulator separates the lowest tray
        LiftToHold = 7,       // the lift lowers that tray to the hold position
        SingulatorBack = 8,   // the singulator holds the rest of the stack again
        LiftToPark = 9,       // the lift parks with the tray on the transfer's level
        StopAtPos1 = 10,      // the tray stop raised at position 1
        PushToPos1 = 11,      // the transfer driven towards position 1
        WaitPos1 = 12,        // the tray arrives at position 1 and is clamped
        Done = 13,            // the transfer released; the exchange ends
        UnloaderClears = 20,  // the unloader takes the tray off position 2 first
    };

    // State of the exchange; it survives between calls, so an abandoned exchange resumes.
    int16_t LoaderStep = 0;  // a Step
    bool idle() const { return static_cast<Step>(LoaderStep) == Step::Idle; }
    int16_t TraysMoved = 0;
    int32_t StepTick = 0;

private:
    void go(Step next) { LoaderStep = static_cast<int16_t>(next); }
    // The next state, its time counted from now.
    void go_timed(Step next);

    int16_t begin_exchange();
    void place_trays();
    void push_to_pos2();
    void wait_pos2();
    void transfer_home();
    void lift_up();
    void singulate();
    void lift_to_hold();
    void singulator_back();
    void lift_to_park();
    void stop_at_pos1();
    void push_to_pos1();
    void wait_pos1();
    int16_t done();
    void unloader_clears();

    int16_t TransferHomeSensor();
    int16_t TransferPos1Sensor();
    int16_t TransferPos2Sensor();
    bool timed_out() const;
    int16_t finish();
};
