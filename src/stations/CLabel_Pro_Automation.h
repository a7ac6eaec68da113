#pragma once
#include <cstdint>
#include <string>

class CLaserLoader;
class Machine;

// The Pro Automation print-and-apply labeller on digital I/O ("PRO_AUTOMATION"): a label is
// requested on output 76 and watched on the busy input.
class CLabel_Pro_Automation {
public:
    static constexpr const char* kName = "Pro Automation Labeler";

    CLabel_Pro_Automation(Machine& m, CLaserLoader& shuttle) : m(m), shuttle_(shuttle) {}

    std::string Name() const { return kName; }
    // One step of the label cycle: 0 while busy or waiting, 1 when a label has been applied,
    // true (-1) when the cycle ends without a label after the run has been stopped.
    int16_t mark_chip();
    // Shows the busy input on the marker service window.
    void RefreshIndicators();
    int16_t LaserPerform_home();
    int16_t MoveRelative(double distance);
    int16_t moveto(double position);
    int16_t move(double position);
    int16_t Max_LabelRetries() const { return max_label_retries_; }
    void Max_LabelRetries(int16_t n) { max_label_retries_ = n; }

private:
    Machine& m;
    CLaserLoader& shuttle_;
    int16_t max_label_retries_ = 1;
};
