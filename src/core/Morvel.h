#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/RunError.h"
#include "core/Types.h"

class FormPlace;
struct MachineCore;
struct DateTime;

namespace mod {

struct EventLogFile;

// Start-up messages, settings, window places and event log routines. This is the core's part;
// the motion and I/O part (MorvelMotionIo) adds the axis report and the package file, the
// devices' (MorvelDevices) the configuration check and the status image, and the machine's
// (MorvelMachine) the creation of the machine objects, start-up and shutdown. The core, motion_io,
// devices and machine structs each hold theirs over the one State of the core; on the other
// floors m.Morvel is the nearest one below, so it offers every routine its floor may call.
class Morvel {
public:
    // Places of parked windows, most recent last.
    struct ParkStack {
        static constexpr int16_t kSlots = 6;
        struct Slot {
            float top = 0;
            float left = 0;
        };
        std::array<Slot, kSlots> places{};
        int16_t count = 0;     // slots in use
        int16_t unstored = 0;  // parks beyond the last slot: they and their returns move nothing
    };
    // What the routines keep between calls.
    struct State {
        ParkStack park_stack;
        // The day file the event log keeps open while it is today's and nobody else replaces it.
        std::shared_ptr<EventLogFile> event_log;
        // The faults told since the last event that was logged (each its message and the file it
        // concerns): a log that stays broken is told once, not at every event.
        std::optional<std::set<std::string>> log_fault_told;
    };

    explicit Morvel(MachineCore& m);

    int32_t get_tick() const;

    // Centres the window on the screen.
    void center_form(FormPlace& window);
    // park true: moves the window out of sight and remembers its place; false: brings back
    // the window parked last. Parks nest; every park is matched by a return.
    void park_form(FormPlace& window, vbool park);

    ParkStack& park_stack;

    // The status colours are the constant table StatusColors (core/StatusColors.h), complete
    // before anything is drawn: there is nothing left to fill at start-up.
    void init_status_colors() {}

    // The program's first steps, before the start window: the settings' language is taken and
    // a settings file that cannot be read is told, before anything else can show a message (a
    // missing one, or else a program directory that cannot be written, is held for
    // tell_start_message); then the start is logged, after the note of a lock taken over when
    // there is one.
    void program_started(const std::string& lock_note);
    // The one message of a program directory without its settings file, or one that cannot be
    // written, which the start holds back until the start window's look has sent what else
    // follows from it to the error output; once.
    void tell_start_message();
    // Whether the start's look through the program directory shows only the one message told
    // about it and sends the rest to the error output: the directory has no settings file, or no
    // file could be made in it at the program's start and still none can.
    bool findings_in_one_message();
    void read_ini_settings();
    void test_directory_access(const std::string& directory);

    void log_event(DateTime date_time, int32_t message_id, std::string event, std::string comment);
    // A failure that the program gets past on its own (a step skipped, a bad value replaced):
    // written to the event log with the comment "Error" and told on the diagnostics, so that a
    // machine in production keeps it too.
    void log_error(const std::string& text);
    vbool check_log_backup();
    vbool restore_log_from_backup(const std::string& day_file);

    // Asks for shut_down from inside a step machine. The application performs it once every
    // loop has returned, so that nothing runs on in the objects it releases.
    void request_shut_down(vbool with_programmers, vbool end_program);

    // A run-time error that ended a routine, numbered and worded as the operator is shown it.
    using RunError = ::RunError;

private:
    // Tells the operator, in one message, that no file can be made in the program directory,
    // when none can: everything the start writes would fail, each with a message of its own.
    void tell_program_dir_write_fault();
    void hold_start_message(const std::string& text, const std::string& title);
    // A message shown even while the start's findings go to the error output.
    void show_past_findings(const std::string& text, const std::string& title);
    // Tells the operator why the settings file cannot serve, unless that was told last; at the
    // program's start a missing file is told with what to do about it.
    void tell_settings_fault(const std::string& fault, bool some_keys = false, bool damaged = false,
                             bool at_start = false);

    MachineCore& m;
    std::shared_ptr<EventLogFile>& event_log_;
    std::optional<std::set<std::string>>& log_fault_told_;
    // What is wrong with the template log.BAK (its message), nothing when it can repair a day file.
    std::optional<std::string> log_template_fault();
};

}  // namespace mod
