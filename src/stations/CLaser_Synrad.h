#pragma once
#include <cstdint>
#include <string>

#include "stations/DigitalLaser.h"

class CLaserLoader;
struct MachineStations;

// The Synrad laser ("SYNRAD") on digital I/O: output 74 asks for a mark and stays on until the
// laser's mark input reports the mark done (or 9000 ms have passed).
class CLaser_Synrad : public DigitalLaser {
public:
    static constexpr const char* kName = "Synrad Laser";
    // Longest wait for the mark input to change after the request.
    static constexpr int32_t kStartWaitMs = 500;
    // After this the request is taken back; the mark is never reported done by it.
    static constexpr int32_t kMarkLimitMs = 9000;

    CLaser_Synrad(MachineStations& m, CLaserLoader& shuttle) : DigitalLaser(m, shuttle) {}

    std::string Name() const override { return kName; }

    // One step: 0 while starting, 1 once the mark runs.
    int16_t mark_chip() override;
    void abandon_marking() override;
    // True once the mark input is active (output 74 then off).
    int16_t mark_chip_done() override;

    int16_t mark_step() const { return mark_step_; }

private:
    // The mark's states, as kept in mark_step_.
    enum class MarkStep : int16_t {
        Request = 0,  // the mark asked for
        Started = 1,  // until the mark input changes, or the start wait is over
    };
    void go(MarkStep next) { mark_step_ = static_cast<int16_t>(next); }

    int16_t mark_step_ = 0;
    uint8_t saved_level_ = 0;
    int32_t mark_start_ = 0;
};
