#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

struct MachineStations;

// Label printing ahead of the label systems: the label utility mrprt prints the job's label
// text c:\lbl.txt; the label batch copies a label file of the label directory to the printer.
// Both start with an argument list, never through a shell.
namespace label_printing {

// The single line of the batch written when there is none.
inline constexpr const char* kDefaultBatch = "copy %1.prn /b LPT1:\r\n";

// Starts the label utility on the label text file and presses Enter in it; its handle, or 0
// when it could not be started.
int64_t print_label_text(MachineStations& m);

enum class Printed {
    Started,     // the batch runs
    NoLabel,     // the label file is not in the label directory
    Refused,     // the name is not a plain name
    NotStarted,  // the batch could not be started, even after the default one was written
};

// The batch runs with one argument once its label file is found in the label directory. When
// it cannot be started and no batch file exists, the default batch is written (whole or not at
// all) and started once more; an existing batch is never replaced.
// The order's label: the file named by the setting LabelFile when it is not empty, else the
// order number without its points and ".prn"; the argument is the order number without points.
Printed print_order_label(MachineStations& m, const std::string& order_number);
// blank.prn, as the argument "BLANK".
Printed print_blank_label(MachineStations& m);

// The native path of the label directory and of the batch, from the settings.
std::filesystem::path label_directory(MachineStations& m);
std::filesystem::path batch_path(MachineStations& m);

}  // namespace label_printing
