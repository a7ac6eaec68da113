#pragma once
#include <cstdint>
#include <string>

#include "stations/ShuttleAxis.h"

class CLaserLoader;
struct MachineDevices;

// The M&R label applicator's driver ("M&R+TAPE"): the run sequencer drives the applicator
// itself; the driver only names it, keeps the label retries and moves the shuttle.
class CLabel_MR : public ShuttleDriver {
public:
    static constexpr const char* kName = "M&R Labeler";

    CLabel_MR(MachineDevices& m, CLaserLoader& shuttle) : ShuttleDriver(m, shuttle) {}

    std::string Name() const { return kName; }
    // Label retries of the label presence check.
    int16_t Max_LabelRetries() const { return max_label_retries_; }
    void Max_LabelRetries(int16_t n) { max_label_retries_ = n; }

private:
    int16_t max_label_retries_ = 1;
};
