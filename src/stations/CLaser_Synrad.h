#pragma once
#include <cstdint>
#include <string>

#include "stations/MarkerDriver.h"

class CLaserLoader;
struct MachineDevices;

// The Synrad laser ("SYNRAD") on digital I/O: output 74 asks for a mark and stays on until the
// laser's mark input reports the mark done (or 9000 ms have passed).
class CLaser_Synrad : public MarkerDriver {
public:
    static constexpr const char* kName = "Synrad Laser";
    // Longest wait for the mark input to change after the request.
    static constexpr int32_t kStartWaitMs = 500;
    // After this the request is taken back; the mark is never reported done by it.
    static constexpr int32_t kMarkLimitMs = 9000;

    CLaser_Synrad(MachineDevices& m, CLaserLoader& shuttle) : MarkerDriver(m, shuttle) {}

    std::string Name() const override { return kName; }
    MarkingStep marking_step() override { return shuttle_marking(); }
    bool checks_label() const override { return false; }
    MarkerServicePages service_pages() const override { return MarkerServicePages::Subsystem; }
    // "DONE MARKING" while the mark is reported done.
    void service_timer(std::string& state) override;

    // One step: 0 while starting, 1 once the mark runs.
    int16_t mark_chip() override;
    // True once the mark input is active (output 74 then off).
    int16_t mark_chip_done() override;
    int16_t load_job(const std::string&) override { return 0; }

    int16_t mark_step() const { return mark_step_; }

private:
    int16_t mark_step_ = 0;
    uint8_t saved_level_ = 0;
    int32_t mark_start_ = 0;
    int16_t sim_calls_ = 0;
};
