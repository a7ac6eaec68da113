#pragma once
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "core/ContextIDs.h"
#include "core/CoreState.h"
#include "core/DeviceHooks.h"
#include "core/EventLog.h"
#include "core/Hook.h"
#include "core/MWzAdds.h"
#include "core/MessageWindow.h"
#include "core/PackageTable.h"
#include "core/ProgramStart.h"
#include "core/RunError.h"
#include "core/RunHooks.h"
#include "core/SerialLines.h"
#include "core/Settings.h"
#include "core/SetupState.h"
#include "core/StationCycleHooks.h"
#include "core/Types.h"
#include "core/WindowPlaces.h"
#include "platform/MotionCard.h"
#include "platform/PathMap.h"
#include "platform/ProcessStarter.h"
#include "platform/VisionLibrary.h"

class Clock;
class Operator;
class PortIo;
class Pump;

// Where the machine runs: its clock, its pump, who answers prompts and its program directory.
struct MachineEnv {
    Clock& clock;
    Pump& pump;
    Operator& op;
    std::filesystem::path program_dir;
};

// The machine's lowest floor: its platform, settings, shared state, texts, message window and
// the hooks through which the floors above answer. Every floor above adds its own members to
// it, and Machine stands on top of them all.
struct MachineCore {
    explicit MachineCore(MachineEnv env);
    MachineCore(const MachineCore&) = delete;
    MachineCore& operator=(const MachineCore&) = delete;
    ~MachineCore();

    Clock& clock;
    Pump& pump;
    Operator& op;
    const std::filesystem::path program_dir;
    // Paths from settings and files ("M:\JOB\...") to native paths.
    PathMap paths{program_dir};
    // The I/O board's port driver, chosen at start-up; none: the board cannot be opened.
    PortIo* port_io = nullptr;
    // The motion card's library, chosen at start-up; without a choice no card answers.
    NoMotionCard no_motion_card;
    MotionCard* motion_card = &no_motion_card;
    // The vision library and program, chosen at start-up; without a choice there are none.
    NoVisionLibrary no_vision_library;
    VisionLibrary* vision_library = &no_vision_library;

    Settings settings;
    CoreState core;
    // What the serial port (setup.MSComm1) opens: the computer's lines, handed over where the
    // program starts, or in hardware simulation the simulated hosts.
    SerialLines serial_lines{core.hardware_simulation};
    // The lot's counters and the step clocks, which the run, the devices and the image share.
    LotCounters lot;
    StepClocks step_clocks;
    ::PackageTable PackageTable;
    SetupState setup;

    // The millisecond tick, the time base of every wait and time-out.
    int32_t get_tick() const;
    mod::EventLog event_log{*this};
    mod::ProgramStart program_start{*this};
    mod::WindowPlaces window_places;
    mod::MWzAdds MWzAdds{*this};
    mod::ContextIDs ContextIDs{*this};

    // The windows that the logic opens, installed by the program's windows (app/ProgramWindows);
    // headless there are none, and the logic asks installed() before it opens one.
    // Opens the statistics window modally.
    Hook<void()> show_statistics_window{"MachineCore.show_statistics_window"};
    // Shows the set-up window, which the start window hands over to after a successful Start,
    // and the start window again (after the set-up window's Exit).
    Hook<void()> show_setup_window{"MachineCore.show_setup_window"};
    Hook<void()> show_start_window{"MachineCore.show_start_window"};
    // Shows the run window modally (the set-up window's Run).
    Hook<void()> show_run_window{"MachineCore.show_run_window"};
    // Told each time the start-up shows a new text in core.start_status_text, so that the start
    // window shows every step as it begins; installed by the start window while it is open.
    Hook<void()> start_status_changed{"MachineCore.start_status_changed", [] {}};
    void set_start_status(std::string text) {
        core.start_status_text = std::move(text);
        if (start_status_changed) start_status_changed();
    }
    // Opens the label change dialog modally.
    Hook<void()> show_label_change_dialog{"MachineCore.show_label_change_dialog"};
    // Shows the busy mouse pointer (true) or takes back one showing of it (false) (BusyPointer
    // uses it).
    Hook<void(bool busy)> show_busy_pointer{"MachineCore.show_busy_pointer"};
    // Modal shows of the service windows that the service menu opens and that are built with
    // their own subsystems; each installs its show. One not installed is noted as not built yet.
    struct ServiceWindows {
        Hook<void()> FGantry{"ServiceWindows.FGantry"};                // teach window
        Hook<void()> FProgInterface{"ServiceWindows.FProgInterface"};  // programmer service window
        Hook<void()> FLaser{"ServiceWindows.FLaser"};                  // marker service window
        // True while the marker service window is loaded; the digital-I/O labeller reads it.
        vbool FLaser_FormIsActive = 0;
    } service_windows;

    // Outside programs (label utility, label batch).
    ProcessStarter processes{pump};

    // The message window's logic; the Qt window and the scripted operator show it.
    MessageWindow FMessageBox{*this};
    // One step of each station cycle, registered by the run sequencer for the dialogs that
    // carry the background work while they are open.
    StationCycleHooks station_cycle_hooks;
    // The run sequencer's answers to the floors below it.
    RunHooks run_hooks;
    // The work areas' and units' answers to core's routines.
    DeviceHooks device_hooks;

    // Diagnostics for developers (stderr unless installed; tests capture them).
    Hook<void(const std::string&)> diag{"MachineCore.diag", diag_to_stderr};
    static void diag_to_stderr(const std::string& line);
    // A failure that the program gets past on its own: told on the diagnostics and written to
    // the event log (comment "Error"), where the operator and service find it later. The same
    // text again within kFaultRepeatMs is not written again, so that a fault met at every pass
    // cannot flood the log.
    void report_fault(const std::string& text);
    static constexpr int32_t kFaultRepeatMs = 60000;
    void note_not_built(const char* routine);
    const std::set<std::string>& not_built_calls() const { return not_built_; }

private:
    std::set<std::string> not_built_;
    std::map<std::string, int32_t> faults_logged_;  // text, tick of its last event-log entry
};
