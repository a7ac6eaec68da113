#pragma once
#include <string>

struct MachineCore;

namespace mod {

// The program's start: its settings read and checked, its directory tested, and the one message
// that a directory never set up, or one that cannot be written, gets.
class ProgramStart {
public:
    explicit ProgramStart(MachineCore& m) : m(m) {}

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
};

}  // namespace mod
