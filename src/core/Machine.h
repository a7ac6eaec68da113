#pragma once
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "core/CloseDoorDialog.h"
#include "core/ContextIDs.h"
#include "core/CoreState.h"
#include "core/MWzAdds.h"
#include "core/MessageWindow.h"
#include "core/Morvel.h"
#include "core/PackageTable.h"
#include "core/RunHooks.h"
#include "core/Settings.h"
#include "core/StationCycleHooks.h"
#include "core/Types.h"
#include "jobs/MReport.h"
#include "motion_io/Mglobals.h"
#include "motion_io/Mquibo.h"
#include "platform/MotionCard.h"
#include "platform/PathMap.h"
#include "platform/ProcessStarter.h"
#include "platform/VisionLibrary.h"
#include "programmers/MProgInterface.h"
#include "programmers/MProgrammer.h"
#include "programmers/M_Pexo.h"
#include "programmers/ProgrammerPoll.h"
#include "programmers/ProgrammerService.h"
#include "programmers/ProgrammerState.h"
#include "run/Mrunning.h"
#include "run/ProductionLoop.h"
#include "setup/SetupState.h"

class CArray;
class Clock;
class CProgrammer;
class Cgantry;
class CLaserLoader;
class Cservor;
class CStandAlloneSystem;
class CTrayLoader;
class CTrayUnLoader;
class CStdJob;
class CTubes;
class CVisionSystem;
class Operator;
class PortIo;
class ProgrammerSite;
class Pump;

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
    // The motion card's library, chosen at start-up; without a choice no card answers.
    NoMotionCard no_motion_card;
    MotionCard* motion_card = &no_motion_card;
    // The vision library and program, chosen at start-up; without a choice there are none.
    NoVisionLibrary no_vision_library;
    VisionLibrary* vision_library = &no_vision_library;

    Settings settings;
    CoreState core;
    RunState run;
    ::PackageTable PackageTable;
    SetupState setup;

    // The tape output unit; the start window creates a new one each time it loads.

    mod::Morvel Morvel{*this};
    mod::MWzAdds MWzAdds{*this};
    mod::Mquibo Mquibo{*this};
    mod::ContextIDs ContextIDs{*this};
    mod::Mglobals Mglobals{*this};
    mod::MProgrammer MProgrammer{*this};
    mod::Mrunning Mrunning{*this};

    // The gantry's axes; empty until the machine objects are created.
    std::unique_ptr<Cservor> axis_x, axis_y, axis_z, axis_r;
    // The gantry; empty until the machine objects are created.
    std::unique_ptr<Cgantry> gantry;
    mod::MReport MReport{*this};

    // Work areas, empty until the machine objects are created: trays by tray number 1..6 (only
    // 1..4 are ever created), tube magazines by area number 13..16, and the single places.
    std::array<std::unique_ptr<CArray>, 7> trays;
    std::array<std::unique_ptr<CTubes>, 17> tubes;
    std::unique_ptr<CArray> precisor_area;
    std::unique_ptr<CArray> vision_area;
    std::unique_ptr<CArray> shuttle_cups_area;
    std::unique_ptr<CArray> tape_area;
    std::unique_ptr<CArray> label_area;
    // Programmer sites by area number 17..40 (site n is area n + 16): a CStdNok or a CFlashNok.
    std::array<std::unique_ptr<ProgrammerSite>, 41> sites;

    // Machine units the areas ask; empty until they are created.
    std::unique_ptr<CLaserLoader> shuttle;
    std::unique_ptr<CTrayLoader> tray_loader;
    std::unique_ptr<CTrayUnLoader> tray_unloader;
    std::unique_ptr<CStandAlloneSystem> tape_output_unit;
    // The link to the vision program; empty until the machine objects are created.
    std::unique_ptr<CVisionSystem> vision_link;
    // Task id of the vision program; kept across links, written only by the link.
    double vision_task_id = 0;

    // The job object; the start window replaces it each time it loads (new_job). Never null.
    std::unique_ptr<::CStdJob> CStdJob;
    void new_job();
    // Opens the statistics window modally; installed by the windows, nothing when headless.
    std::function<void()> show_statistics_window;
    // Shows the set-up window, which the start window hands over to after a successful Start,
    // and the start window again (after the set-up window's Exit); installed by the windows.
    std::function<void()> show_setup_window;
    std::function<void()> show_start_window;
    // Shows the run window modally (the set-up window's Run); installed by the windows.
    std::function<void()> show_run_window;
    // Told each time the start-up shows a new text in core.start_status_text, so that the start
    // window shows every step as it begins.
    std::function<void()> start_status_changed;
    void set_start_status(std::string text) {
        core.start_status_text = std::move(text);
        if (start_status_changed) start_status_changed();
    }
    // Opens the label change dialog modally; installed by the windows.
    std::function<void()> show_label_change_dialog;
    // Shows the busy mouse pointer (true) or takes back one showing of it (false); installed by
    // the windows (BusyPointer uses it).
    std::function<void(bool busy)> show_busy_pointer;
    // Modal shows of the service windows that the service menu opens and that are built with
    // their own subsystems; each installs its show. An empty one is noted as not built yet.
    struct ServiceWindows {
        std::function<void()> FGantry;         // teach window
        std::function<void()> FProgInterface;  // programmer service window
        std::function<void()> FLaser;          // marker service window
        // True while the marker service window is loaded; the digital-I/O labeller reads it.
        vbool FLaser_FormIsActive = 0;
    } service_windows;

    // Programmer interface: its socket tables, the poll window's logic and the programmer
    // object, which exists while the programmers are started (released before the poll window).
    ProgrammerState programmers;
    mod::M_Pexo M_Pexo{*this};
    mod::MProgInterface MProgInterface{*this};
    ProgrammerPoll FProgrammer{*this};
    std::unique_ptr<::CProgrammer> CProgrammer;
    // The programmer service window's logic.
    ProgrammerService FProgInterface{*this};

    // Outside programs (label utility, label batch).
    ProcessStarter processes{pump};

    // The message window's logic; the Qt window and the scripted operator show it.
    MessageWindow FMessageBox{*this};
    // The close-door dialog's logic; the door interlock shows it while the doors are open.
    CloseDoorDialog DoorClose{*this};
    // One step of each station cycle, registered by the run sequencer for the dialogs that
    // carry the background work while they are open.
    StationCycleHooks station_cycles;
    // The run sequencer's answers to the floors below it.
    RunHooks run_hooks;
    // The run window's production loop.
    ProductionLoop Frunning{*this};

    // Diagnostics for developers (stderr by default; tests may capture).
    std::function<void(const std::string&)> diag;
    void note_not_built(const char* routine);
    const std::set<std::string>& not_built_calls() const { return not_built_; }

private:
    std::set<std::string> not_built_;
};
