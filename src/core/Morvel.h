#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Types.h"
#include "platform/JournalFile.h"

class Cservor;
class FormPlace;
class Machine;
struct DateTime;

namespace mod {

struct EventLogFile;

// Start-up, settings, package table, image and event log routines.
class Morvel {
public:
    explicit Morvel(Machine& m) : m(m) {}

    int32_t get_tick() const;

    // Centres the window on the screen.
    void center_form(FormPlace& window);
    // park true: moves the window out of sight and remembers its place; false: brings back
    // the window parked last. Parks nest; every park is matched by a return.
    void park_form(FormPlace& window, vbool park);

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
    } park_stack;

    // The status colours are the constant table StatusColors (core/StatusColors.h), complete
    // before anything is drawn: there is nothing left to fill at start-up.
    void init_status_colors() {}

    // The program's first steps, before the start window: the settings' language is taken and
    // a settings file that cannot be read is told, before anything else can show a message;
    // then the start is logged, after the note of a lock taken over when there is one.
    void program_started(const std::string& lock_note);
    void read_ini_settings();
    void check_configuration();
    void test_directory_access(const std::string& directory);

    void log_event(DateTime date_time, int32_t message_id, std::string event, std::string comment);
    // A failure that the program gets past on its own (a step skipped, a bad value replaced):
    // written to the event log with the comment "Error" and told on the diagnostics, so that a
    // machine in production keeps it too.
    void log_error(const std::string& text);
    vbool check_log_backup();
    vbool restore_log_from_backup(const std::string& day_file);

    // Brings the machine up (Start on the start window): lot and package files, motion card and
    // I/O board or else hardware simulation, machine objects, status image, programmers, vision.
    // Each step shows its text in core.start_status_text. False when the package file cannot be
    // read or the machine objects cannot be created.
    vbool initialize_system();
    // Takes the machine down: releases the machine objects, optionally quits the programmers,
    // switches the I/O board off; ends the program or leaves it ready for a new start.
    void shut_down(vbool with_programmers, vbool end_program);
    // Asks for shut_down from inside a step machine. The application performs it once every
    // loop has returned, so that nothing runs on in the objects it releases.
    void request_shut_down(vbool with_programmers, vbool end_program);
    // Performs the shut-down asked for, once; the machine status image first when the request
    // asks for it. False when there was nothing to perform.
    bool run_requested_shut_down();
    // The program ends (its event loop has returned): the shut-down asked for, or without one
    // the orderly shut-down of the program's end.
    void end_program();
    // SIGTERM or SIGINT: logged, and the orderly shut-down of the program's end asked for, with
    // the machine status image saved when the machine was started.
    void on_termination_signal(int signal_number);

    // The eight diagnostic lines of a card axis into text(0..7); returns line 0.
    std::string axis_status_text(int16_t axis, std::vector<std::string>& text);
    // Package file in the folder "package" of the program directory.
    int16_t read_package_file(const std::string& name);
    void write_package_file(const std::string& name);
    void check_position_limits();

    // A run-time error that ended a routine, numbered and worded as the operator is shown it.
    struct RunError {
        int32_t number = 0;
        std::string description;
    };

    // Creates every machine object and work area anew from the package table and the settings,
    // replacing what is there. An error ends the creation at its step: the objects of the later
    // steps are not created, and the error is the result.
    std::optional<RunError> create_objects();
    // Drops every machine object and work area; passes over empty entries.
    void release_objects();
    // The steps of create_objects, for callers that need one kind of object alone. Each throws
    // the RunError that ends the creation.
    void create_gantry();
    std::unique_ptr<Cservor> new_gantry_axis(int16_t card_axis);  // 0..3: X, Y, Z, R
    void create_shuttle();
    void create_tray_loaders();
    void create_trays();
    void create_tubes();
    void create_programmer_sites();
    void create_single_places();
    void create_vision_link();

    // Writes the machine status image machstat.img: the job's package, the lot counters and
    // the status of every place but the label station.
    void save_machine_image();
    // Reads machstat.img back into the lot counters and the work areas, when it belongs to the
    // job's package; with_sites false skips the programmer sites' blocks.
    void load_machine_image(vbool with_sites);
    // Notes the state of the machine as the image would hold it in the journal beside the image
    // (one flush), so that a restart after a crash finds every chip delivered since the last save.
    void journal_machine_state();
    // Brings machstat.img up to date for its readers without a flush: the journal, which holds
    // every delivery, notes the new image first and goes on following the last durable one.
    void refresh_machine_image();

private:
    // Tells the operator why the settings file cannot serve, unless that was told last.
    // Opens the journal at the first write since the start: it goes on when it follows the
    // image on the disk, else it starts again after that image. False when there is none.
    bool open_image_journal();
    // The event log's line, and the operator's message on a failure, of a save of the image.
    void tell_image_saved();
    void tell_image_not_saved(const RunError& e);
    void tell_settings_fault(const std::string& fault, bool some_keys = false, bool damaged = false);

    Machine& m;
    // The journal beside machstat.img, open while the program writes it.
    std::unique_ptr<JournalFile> image_journal_;
    // The day file the event log keeps open while it is today's and nobody else replaces it.
    std::shared_ptr<EventLogFile> event_log_;
    // The messages of the last event that could not be logged: a log that stays broken is told
    // once, not at every event.
    std::optional<std::string> log_fault_told_;
    // What is wrong with the template log.BAK (its message), nothing when it can repair a day file.
    std::optional<std::string> log_template_fault();

    int16_t job_serial_number_site();
};

}  // namespace mod
