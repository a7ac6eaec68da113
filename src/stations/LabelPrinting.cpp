#include "stations/LabelPrinting.h"

#include <system_error>

#include "stations/MachineStations.h"
#include "core/SettingsFile.h"
#include "core/TextHelpers.h"
#include "jobs/JobHelpers.h"
#include "jobs/ShareFiles.h"

namespace label_printing {

namespace {

constexpr const char* kLabelText = "c:\\lbl.txt";

// A file name inside the directory, matched without regard to case when it exists.
std::filesystem::path in_directory(const std::filesystem::path& dir, const std::string& file) {
    std::error_code ec;
    auto exact = dir / file;
    if (std::filesystem::exists(exact, ec)) return exact;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() == file.size() && jobs::ifind(name, file) == 0) return entry.path();
    }
    return exact;
}

}  // namespace

std::filesystem::path label_directory(MachineStations& m) { return share::native(m, ini::read(m, ini::Labels)); }

std::filesystem::path batch_path(MachineStations& m) { return share::native(m, ini::read(m, ini::LabelBatch)); }

int64_t print_label_text(MachineStations& m) {
    const int64_t handle = m.processes.start(m.paths.program_dir() / "mrprt", {share::native(m, kLabelText).string()});
    if (handle > 0) m.processes.send_keys(handle, "{ENTER}");
    return handle;
}

namespace {

// Starts the batch with its argument once the label file is found in the label directory.
Printed start_batch(MachineStations& m, const std::string& label_file, const std::string& argument) {
    // Both become names under the label directory or the batch's argument: nothing in them
    // may leave the directory or reach a shell.
    if (argument.empty() || !jobs::is_plain_name(argument) || label_file.empty() || !jobs::is_plain_name(label_file))
        return Printed::Refused;
    std::error_code ec;
    if (!std::filesystem::exists(in_directory(label_directory(m), label_file), ec)) return Printed::NoLabel;
    const auto batch = batch_path(m);
    if (m.processes.start(batch, {argument}) > 0) return Printed::Started;
    // A customised batch is kept; only a missing one is replaced by the default.
    if (std::filesystem::exists(batch, ec) || !share::write_atomic(batch, kDefaultBatch)) return Printed::NotStarted;
    std::filesystem::permissions(batch, std::filesystem::perms::owner_exec, std::filesystem::perm_options::add, ec);
    return m.processes.start(batch, {argument}) > 0 ? Printed::Started : Printed::NotStarted;
}

}  // namespace

Printed print_order_label(MachineStations& m, const std::string& order_number) {
    const std::string name = text_helpers::strip_dots(order_number);
    const std::string fixed = ini::read(m, ini::LabelFile);
    return start_batch(m, fixed.empty() ? name + ".prn" : fixed, name);
}

Printed print_blank_label(MachineStations& m) { return start_batch(m, "blank.prn", "BLANK"); }

}  // namespace label_printing
