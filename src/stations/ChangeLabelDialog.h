#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/Hook.h"
#include "platform/Clock.h"

struct MachineStations;

// The logic of the label change dialog FChangeLabel: near the end of a job the operator
// chooses how many extra labels still come out of the label loop, has the next task's label
// printed, or an empty label. The window only shows it and reports clicks.
class ChangeLabelDialog {
public:
    // The dialog loads: the time is noted and the entry starts at the labels accounted for.
    explicit ChangeLabelDialog(MachineStations& m);

    // Label1.
    std::string label_text() const;
    // Text1, the number of extra labels.
    const std::string& entry() const { return entry_; }
    // A new text in Text1 (typed); the limits apply at once.
    void set_entry(const std::string& text);
    // SpinButton1.
    void spin_up();
    void spin_down();

    // SSCommand1 "next Task": the job dialog loads only the next job's label.
    void next_task();
    // SSCommand2 "continue": the entry becomes the labels accounted for.
    void continue_with_entry();
    // SSCommand3 "empty Label": an empty label is printed when blank.prn is there. The dialog
    // stays open, after a message, only when the label batch could not be started at all.
    void empty_label();

    bool closed() const { return closed_; }
    // The job dialog of "next Task" is open: every other button and the entry are refused.
    bool busy() const { return busy_; }
    bool next_task_enabled() const { return next_task_enabled_; }

    // Shows the job dialog modally; installed by the windows (headless: nothing is shown).
    Hook<void()> show_job_dialog{"ChangeLabelDialog.show_job_dialog", [] {}};
    std::vector<std::string> window_hooks_not_installed() const { return hooks_not_installed(show_job_dialog); }

private:
    int32_t value() const;
    void close();

    MachineStations& m;
    DateTime opened_;
    std::string entry_;
    bool closed_ = false;
    bool busy_ = false;
    bool next_task_enabled_ = true;
};
