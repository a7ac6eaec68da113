#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Hook.h"
#include "platform/Pump.h"

struct MachineRun;

// The run-time status window without its window: five panels with the step counters of the
// gantry, its X, Y and cup-Z axes and the run sequencer, refreshed by its timer, and the Step
// button that advances the run by hand, one dispatcher step or, in the gantry's single-step
// mode, one gantry step per press.
class RunTimeStatus {
public:
    explicit RunTimeStatus(MachineRun& m);
    ~RunTimeStatus();
    RunTimeStatus(const RunTimeStatus&) = delete;
    RunTimeStatus& operator=(const RunTimeStatus&) = delete;

    static constexpr const char* kCaption = "Run  Time  Status";
    static constexpr int32_t kTimerMs = 150;
    // Dispatcher calls one press may make while the gantry has not used its permission.
    static constexpr int kSingleStepLimit = 1000;

    // Panels SSPanel1(0..4): gantry, X, Y, Z, run sequencer; lines end in a carriage return.
    enum Panel { kGantry = 0, kAxisX = 1, kAxisY = 2, kAxisZ = 3, kSequencer = 4 };
    std::array<std::string, 5> panels;

    // Window load: the panels filled, the timer on. Unload: the timer off, help closed.
    void load();
    void unload();
    bool loaded() const { return loaded_; }

    // Refills the five panels.
    void show_it();
    // Step (SSCommand2); answers the dispatcher calls it made.
    int SSCommand2_Click();
    // The single-step switch (SSRibbon1).
    void SSRibbon1_Click(bool pressed);
    bool single_step() const { return single_step_; }
    // Close (SSCommand1(0)): the gantry leaves single-step mode; the window then closes.
    void SSCommand1_Click();
    // Every 150 ms: the station cycles go on while the production loop waits, then the panels.
    void Timer1_Timer();

    // Called whenever the panels were refilled; installed by the open window.
    Hook<void()> changed{"RunTimeStatus.changed", [] {}};
    std::vector<std::string> window_hooks_not_installed() const { return hooks_not_installed(changed); }

    MachineTimer Timer1;

private:
    void notify() { changed(); }

    MachineRun& m;
    bool loaded_ = false;
    bool single_step_ = false;
};
