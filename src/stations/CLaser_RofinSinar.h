#pragma once
#include <cstdint>
#include <string>

#include "core/Types.h"
#include "stations/DigitalLaser.h"

class CLaserLoader;
struct MachineStations;

// The Rofin-Sinar laser ("ROFIN_SINAR", and "SYNRAD_DIGITAL" with a longer pulse) on digital
// I/O, behind an input shutter: the shutter is closed and the laser's ready input awaited
// before a pulse on output 74 fires it; the shuttle's moves open the shutter for targets
// in front of the laser (below kShutterThreshold) and close it for the others.
class CLaser_RofinSinar : public DigitalLaser {
public:
    static constexpr const char* kName = "RS/SD Laser";
    // How long a shutter or the laser may keep the driver waiting before it says so.
    static constexpr int32_t kWaitMs = 5000;
    // How long the homing waits for the shutter to open before it gives up.
    static constexpr int32_t kShutterGiveUpMs = 60000;

    CLaser_RofinSinar(MachineStations& m, CLaserLoader& shuttle) : DigitalLaser(m, shuttle) {}

    std::string Name() const override { return kName; }

    // One step: 0 while the shutter closes, the laser is not ready or the pulse runs; 1 once
    // the pulse is over (or the laser was not ready twice).
    int16_t mark_chip() override;
    void abandon_marking() override;
    // True once the mark input is back at its level from before the pulse.
    int16_t mark_chip_done() override;

    vbool IsShutterClosed();
    vbool IsShutterOpen();
    void CloseShutter();
    void OpenShutter();

    // Opens the shutter and waits for it, then one step of the common homing. A shutdown asked
    // for ends the wait (1, as the axis's homing); a shutter still shut after kShutterGiveUpMs
    // throws std::runtime_error.
    int16_t LaserPerform_home() override;
    // The shutter set for the target without waiting for it, then the move, letting no window
    // message in. Always 0.
    int16_t MoveRelative(double distance) override;
    // The shutter opened and awaited before a move in front of the laser, closed and awaited
    // after a move behind it; the operator may give up on a shutter (false).
    int16_t moveto(double position) override;
    // One step: 0 while busy, 1 when the shuttle stands at the position (in front of the
    // laser: with the shutter open).
    int16_t move(double position) override;

    double shutter_threshold() const { return shutter_threshold_; }
    int16_t pulse_ms() const { return pulse_ms_; }
    int16_t mark_step() const { return mark_step_; }
    int16_t move_step() const { return move_step_; }

private:
    // The mark's states, as kept in mark_step_.
    enum class MarkStep : int16_t {
        Close = 0,      // the shutter closes
        Closing = 1,    // until it reports closed; the operator told after a while
        WaitReady = 2,  // the laser's ready input, then the pulse
        Pulse = 3,      // until the mark input changes or the pulse time is over
    };
    // The move's states, as kept in move_step_.
    enum class MoveStep : int16_t {
        Shutter = 0,      // the shutter set for the target
        Moving = 1,       // the shuttle moves
        Arrived = 2,      // behind the laser the move ends here
        ShutterOpen = 3,  // in front of it, once the shutter reports open
    };
    void go(MarkStep next) { mark_step_ = static_cast<int16_t>(next); }
    void go(MoveStep next) { move_step_ = static_cast<int16_t>(next); }

    // Waits until the shutter reports the wanted state, asking the operator every kWaitMs
    // whether to go on waiting (text_number); false when the operator gives up.
    bool await_shutter(bool open, int16_t text_number);
    bool elapsed_since(int32_t stamp, int32_t ms) const;

    int16_t mark_step_ = 0;
    int16_t pulse_ms_ = 0;
    double shutter_threshold_ = 5.0;
    int16_t move_step_ = 0;
    int32_t shutter_stamp_ = 0;
    int16_t saved_level_ = 0;
    int32_t mark_stamp_ = 0;
    uint8_t not_ready_messages_ = 0;
    int16_t move_result_ = 0;
};
