#pragma once
#include <cstdint>
#include <string>

#include "stations/MarkerDriver.h"

class CLaserLoader;
struct MachineDevices;

// The M&R label applicator's driver ("M&R+TAPE"): the run sequencer drives the applicator
// itself; the driver only names it, keeps the label retries and moves the shuttle.
class CLabel_MR : public MarkerDriver {
public:
    static constexpr const char* kName = "M&R Labeler";

    CLabel_MR(MachineDevices& m, CLaserLoader& shuttle) : MarkerDriver(m, shuttle) {}

    std::string Name() const override { return kName; }
    // A step of the run sequencer's applicator cycle; the label is on once it confirmed it.
    MarkingStep marking_step() override;
    bool checks_label() const override { return true; }
    MarkerServicePages service_pages() const override { return MarkerServicePages::Subsystem; }
    void service_timer(std::string&) override {}

    // Label retries of the label presence check.
    int16_t Max_LabelRetries() const override { return max_label_retries_; }
    void Max_LabelRetries(int16_t n) override { max_label_retries_ = n; }

private:
    int16_t max_label_retries_ = 1;
};
