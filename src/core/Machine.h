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
#include "motion_io/Mglobals.h"
#include "motion_io/Mquibo.h"
#include "core/Operator.h"
#include "core/PackageTable.h"
#include "core/Settings.h"
#include "core/StationCycleHooks.h"
#include "programmers/MProgrammer.h"
#include "platform/Clock.h"
#include "platform/PathMap.h"
#include "platform/PortIo.h"
#include "platform/Pump.h"
#include "stations/CStandAlloneSystem.h"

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
    // Paths from settings and files ("M:\JOB\...") to native paths.
    PathMap paths{program_dir};
    // The I/O board's port driver, chosen at start-up; none: the board cannot be opened.
    PortIo* port_io = nullptr;

    Settings settings;
    CoreState core;
    RunState run;
    ::PackageTable PackageTable;

    // The tape output unit; the start window creates a new one each time it loads.
    std::unique_ptr<::CStandAlloneSystem> CStandAlloneSystem;

    mod::Morvel Morvel{*this};
    mod::MWzAdds MWzAdds{*this};
    mod::Mquibo Mquibo{*this};
    mod::ContextIDs ContextIDs{*this};
    mod::Mglobals Mglobals{*this};
    mod::MProgrammer MProgrammer{*this};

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
