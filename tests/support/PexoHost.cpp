/*
 * Carries one programmer's handshake through files alone: a command waits for as long as
 * remote.bat exists, and answer() logs it, writes the report and removes it.
 */
#include "PexoHost.h"

#include <algorithm>

#include "TempFiles.h"

namespace fs = std::filesystem;

PexoHost::PexoHost(fs::path handshake_dir) : dir_(std::move(handshake_dir)) { fs::create_directories(dir_); }

std::optional<std::string> PexoHost::command() const {
    if (!fs::exists(command_file())) return std::nullopt;
    return read_file(command_file());
}

bool PexoHost::report_present() const { return fs::exists(report_file()); }

bool PexoHost::answer(const std::vector<std::string>& entries) {
    auto cmd = command();
    if (!cmd) return false;
    taken.push_back(*cmd);
    std::string report;
    for (const auto& e : entries) report += e + "\r\n";
    write_report(report);
    // Removed last, so that the report is complete before the command file disappears: a program
    // that waits for remote.bat to go finds its answer there.
    fs::remove(command_file());
    return true;
}

void PexoHost::write_report(const std::string& bytes) { write_file(report_file(), bytes); }

std::vector<std::string> PexoHost::files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}
