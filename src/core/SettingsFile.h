#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Types.h"

struct MachineCore;

// The settings file winorvel.ini in the program directory: the keys that their users read each
// time they need them, and small helpers to read and write them. Section [Orvel] as a whole is
// read into memory by program_start.read_ini_settings.
namespace ini {

// What a default is built from, for the keys whose default depends on the machine.
enum class DefaultBase { None, NetWorkDirectory, ProgramDir };

struct Key {
    std::string_view section;
    std::string_view name;
    std::string_view def;  // with a base: the text that follows the base
    int16_t size;          // the value has at most size - 1 characters
    DefaultBase base = DefaultBase::None;
};

inline constexpr std::string_view kOrvel = "Orvel";
inline constexpr std::string_view kSimulation = "SIMULATION";
inline constexpr std::string_view kProAutomation = "PRO AUTOMATION";

// The keys that every machine's settings file holds: the number of programmer sites, whose
// default (one site) describes only some machines. A file without it is cut short or is no
// settings file.
inline constexpr std::array<std::string_view, 1> kEveryMachine{"TotalProgrammers"};

// [Orvel], read by their users.
inline constexpr Key DesktopMode{kOrvel, "Desktop Mode", "FALSE", 20};
// The language of the texts (0 German, 1000 English, 2000 French).
inline constexpr Key LangId{kOrvel, "LangId", "1000", 5};
// Compared exactly with "TRUE" by the creation of the machine objects.
inline constexpr std::array<Key, 5> FeederSorted{{{kOrvel, "", "", 0},
                                                  {kOrvel, "Feeder1Sorted", "FALSE", 6},
                                                  {kOrvel, "Feeder2Sorted", "FALSE", 6},
                                                  {kOrvel, "Feeder3Sorted", "FALSE", 6},
                                                  {kOrvel, "Feeder4Sorted", "FALSE", 6}}};
// Read again by the set-up window, by the same rule as at start-up (read_switch).
inline constexpr Key UseTray4{kOrvel, "UseTray4", "FALSE", 6};
inline constexpr Key DisableTray3{kOrvel, "DisableTray3", "FALSE", 6};
// The job object's paths (programmer make "Pexo" only).
inline constexpr Key AKTJOBFILE{kOrvel, "AKTJOBFILE", "\\AktJob.txt", 80, DefaultBase::NetWorkDirectory};
inline constexpr Key STATDIR{kOrvel, "STATDIR", "\\STAT", 80, DefaultBase::NetWorkDirectory};
inline constexpr Key REPORT_PATH{kOrvel, "REPORT_PATH", "\\REPORT", 80, DefaultBase::NetWorkDirectory};
inline constexpr Key BATCHDEST{kOrvel, "BATCHDEST", "\\PROG", 80, DefaultBase::NetWorkDirectory};
inline constexpr Key PGMRBATCH{kOrvel, "PGMRBATCH", "\\JOB", 80, DefaultBase::NetWorkDirectory};
inline constexpr Key PGMRSERNR{kOrvel, "PGMRSERNR", "\\JOB\\SERIE.JOB", 80, DefaultBase::NetWorkDirectory};
// The job object, every make.
inline constexpr Key AutoAnr{kOrvel, "AutoAnr", "", 128};
inline constexpr Key LdLblOnly{kOrvel, "LdLblOnly", "FALSE", 6};
inline constexpr Key AutoLdJob{kOrvel, "AutoLdJob", "FALSE", 6};
// Label printing.
inline constexpr Key Labels{kOrvel, "Labels", "M:\\Labels", 80};
inline constexpr Key LabelBatch{kOrvel, "LabelBatch", "\\Kopi_Lbl.BAT", 80, DefaultBase::ProgramDir};
inline constexpr Key LabelFile{kOrvel, "LabelFile", "", 80};

// [SIMULATION], milliseconds.
inline constexpr Key XYMovementOverhead{kSimulation, "X/Y Movement Overhead (msec)", "30", 6};
inline constexpr Key ZMovementOverhead{kSimulation, "Z Movement Overhead (msec)", "30", 6};
inline constexpr Key RMovementOverhead{kSimulation, "R Movement Overhead (msec)", "30", 6};
inline constexpr Key SocketOpenerUpTime{kSimulation, "Socket Opener Up Time (msec)", "162", 6};
inline constexpr Key SocketOpenerDownTime{kSimulation, "Socket Opener Down Time (msec)", "217", 6};
inline constexpr Key VacuumDetectedTime{kSimulation, "Vacuum Detected Time (msec)", "73", 6};
inline constexpr Key VacuumNotDetectedTime{kSimulation, "Vacuum Not Detected Time (msec)", "16", 6};
inline constexpr Key VisionAcquireTime{kSimulation, "Vision Acquire Time (msec)", "200", 6};
inline constexpr Key MarkingLabelingTime{kSimulation, "Marking/Labeling Time (msec)", "1400", 6};

// [PRO AUTOMATION], milliseconds.
inline constexpr Key LabelingInProgressWatchdog{kProAutomation, "Labeling In Progress Watchdog Timeout (msec)", "100",
                                                6};
inline constexpr Key LabelingCompleteWatchdog{kProAutomation, "Labeling Complete Watchdog Timeout (msec)", "10000", 6};

// "program directory\winorvel.ini", as the settings readers name the file.
std::string file_text(const MachineCore& m);
// The settings file on this computer.
std::filesystem::path file_path(const MachineCore& m);
// Whether the settings file can be read at all: empty when it is there and readable, else why
// not (kMissing, "unreadable: reason", what it is when it is no regular file: "a directory",
// "not a regular file (a pipe)"). What it holds is not looked at, and nothing but a regular file
// is opened.
std::string file_fault(const MachineCore& m);
inline constexpr const char* kMissing = "missing";
// The key's default as its reader passes it.
std::string default_of(const MachineCore& m, const Key& k);

// The value as text (through MWzAdds.read_ini_value).
std::string read(MachineCore& m, const Key& k);
// Upper-cased value equals "TRUE".
vbool read_switch(MachineCore& m, const Key& k);
// The value equals "TRUE" exactly (case counts).
vbool read_exact_true(MachineCore& m, const Key& k);
// The leading number of the value; the reader converts it to the width it needs.
double read_number(MachineCore& m, const Key& k);

// How a value is read as a number. Leading: the number at its start by the settings' own rule
// (leading_number: text without one gives 0). Whole and Decimal: as the C library's strtol
// (base 10, within int) and strtod read it: blanks before it are skipped and what follows it is
// passed over; text that starts with no number, or one out of range, gives none.
enum class NumberForm { Leading, Whole, Decimal };
// A value read as a number: its text, and its number unless there is none; each reader answers
// a missing number with a fallback of its own.
struct NumberRead {
    std::string text;
    std::optional<double> value;
};
NumberRead number_in(std::string text, NumberForm form);
// Every number read from a profile file: the key as MWzAdds.read_ini_value reads it.
NumberRead read_number_as(MachineCore& m, std::string_view section, std::string_view key, std::string_view def,
                          int16_t size, const std::string& file, NumberForm form);
// A key of the settings file.
NumberRead read_number_as(MachineCore& m, const Key& k, NumberForm form);

// Writes key = value into section [Orvel] of the settings file. The program writes back only
// SystemAborted, LabelTimer, AutoAnr, LdLblOnly and AutoLdJob, and replaces a password found in
// the clear by its hash. False when the file could not be written, and when there is no file:
// the program never makes a settings file of its own. False too, and nothing written, while the
// settings last read could not be taken whole from the file (damaged, empty): it stays as it
// was told. A symbolic link in its place that leads out of the program directory is never
// written through: the file replaces it, and that is told by name.
bool write_setting(MachineCore& m, std::string_view key, std::string_view value);
// Several keys of [Orvel] in one replace of the file: all of them or none.
bool write_settings(MachineCore& m, const std::vector<std::pair<std::string_view, std::string_view>>& keys);
// SystemAborted: TRUE while a run is under way, FALSE once it has ended in order. A failure is
// reported, unless the file was told as missing, unreadable or not to be used: such a file is
// never written.
void write_system_aborted(MachineCore& m, bool aborted);

// The job object's directories: for the programmer make "Pexo" the six keys above (defaults
// from the trimmed NetWorkDirectory), for any other make empty texts.
struct JobPaths {
    std::string AKTJOBFILE, STATDIR, REPORT_PATH, BATCHDEST, PGMRBATCH, PGMRSERNR;
};
JobPaths read_job_paths(MachineCore& m);

// The operator's entry against a stored password (PassWord, MarkerOnlyPassword): an empty
// stored value means there is no password; otherwise the trimmed, upper-cased entry must match
// the stored hash.
bool password_accepted(const std::string& stored, std::string_view entry);

}  // namespace ini
