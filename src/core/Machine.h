#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "core/ContextIDs.h"
#include "core/CoreState.h"
#include "core/MWzAdds.h"
#include "core/MessageWindow.h"
#include "core/Morvel.h"
#include "motion_io/Mquibo.h"
#include "core/Operator.h"
#include "core/PackageTable.h"
#include "core/Settings.h"
#include "jobs/MReport.h"
#include "core/StationCycleHooks.h"
#include "platform/Clock.h"
#include "platform/ProcessStarter.h"
#include "platform/Pump.h"

class CStdJob;

// Where the machine runs: its clock, its pump, who answers prompts and its program directory.
struct MachineEnv {
    Clock& clock;
    Pump& pump;
    Operator& op;
    std::filesystem::path program_dir;
};

// The one object that holds the machine's settings, state and modules. Two machines in one
// process never see each other.
class Machine {
public:
    explicit Machine(MachineEnv env);
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;
    ~Machine();

    Clock& clock;
    Pump& pump;
    Operator& op;
    const std::filesystem::path program_dir;

    Settings settings;
    CoreState core;
    RunState run;
    ::PackageTable PackageTable;

    mod::Morvel Morvel{*this};
    mod::MWzAdds MWzAdds{*this};
    mod::Mquibo Mquibo{*this};
    mod::ContextIDs ContextIDs{*this};
    mod::MReport MReport{*this};

    // The job object; the start window replaces it each time it loads (new_job). Never null.
    std::unique_ptr<::CStdJob> CStdJob;
    void new_job();
    // Opens the statistics window modally; installed by the windows, nothing when headless.
    std::function<void()> show_statistics_window;

    // Outside programs (label utility, label batch).
    ProcessStarter processes;

    // The message window's logic; the Qt window and the scripted operator show it.
    MessageWindow FMessageBox{*this};
    // One step of each station cycle, registered by the run sequencer for the dialogs that
    // carry the background work while they are open.
    StationCycleHooks station_cycles;

    // Diagnostics for developers (stderr by default; tests may capture).
    std::function<void(const std::string&)> diag;
    void note_not_built(const char* routine);
    const std::set<std::string>& not_built_calls() const { return not_built_; }

private:
    std::set<std::string> not_built_;
};
