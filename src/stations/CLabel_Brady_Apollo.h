#pragma once
#include <cstdint>
#include <string>

class CLaserLoader;
class Machine;

// The Brady labeller on the serial port ("BRADY_APOLLO"): prints the job's label text and
// applies each label on the shuttle with its own label cycle.
class CLabel_Brady_Apollo {
public:
    static constexpr const char* kName = "Brady Labeler";

    CLabel_Brady_Apollo(Machine& m, CLaserLoader& shuttle) : m(m), shuttle_(shuttle) {}

    std::string Name() const { return kName; }
    // Prints the label text and sends the label layout; the job name is not used. 0.
    int16_t load_job(const std::string& job_name);
    // One step of the label cycle: 0 while busy, 2 when it has finished.
    int16_t run_label_system();
    // Entry index (0 to 2) of the apply-time table, ms.
    int32_t ApplyLabelTimeBrady(int16_t index);
    // The present label step.
    int16_t label_run_cycle();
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
