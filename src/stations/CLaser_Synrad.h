#pragma once
#include <cstdint>
#include <string>

#include "stations/ShuttleAxis.h"

class CLaserLoader;
struct MachineDevices;

// The Synrad laser ("SYNRAD") on digital I/O: output 74 asks for a mark and stays on until the
// laser's mark input reports the mark done (or 9000 ms have passed).
class CLaser_Synrad : public ShuttleDriver {
public:
    static constexpr const char* kName = "Synrad Laser";
    // Longest wait for the mark input to change after the request.
    static constexpr int32_t kStartWaitMs = 500;
    // After this the request is taken back; the mark is never reported done by it.
    static constexpr int32_t kMarkLimitMs = 9000;

    CLaser_Synrad(MachineDevices& m, CLaserLoader& shuttle) : ShuttleDriver(m, shuttle) {}

    std::string Name() const { return kName; }
    // One step: 0 while starting, 1 once the mark runs.
    int16_t mark_chip();
    // True once the mark input is active (output 74 then off).
    int16_t mark_chip_done();
    int16_t load_job(const std::string&) { return 0; }

    int16_t mark_step() const { return mark_step_; }

private:
    int16_t mark_step_ = 0;
    uint8_t saved_level_ = 0;
    int32_t mark_start_ = 0;
    int16_t sim_calls_ = 0;
};
