#pragma once
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "machine/Machine.h"
#include "ScriptedOperator.h"
#include "jobs/CStdJob.h"
#include "jobs/ShareFiles.h"
#include "platform/Clock.h"
#include "platform/Pump.h"

namespace fuzz {

// A file of the source tree (the demo program directory's files).
inline std::filesystem::path source_file(const std::string& relative) {
    return std::filesystem::path(ORVEL_SOURCE_DIR) / relative;
}

inline std::string read_bytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The parts of an input separated by NUL bytes, at most n (the last takes the rest); missing
// parts are empty.
inline std::vector<std::string> parts(std::string_view in, size_t n) {
    std::vector<std::string> out;
    while (out.size() + 1 < n) {
        const size_t cut = in.find('\0');
        if (cut == std::string_view::npos) break;
        out.emplace_back(in.substr(0, cut));
        in.remove_prefix(cut + 1);
    }
    out.emplace_back(in);
    out.resize(n);
    return out;
}

// A machine of the file-handshake make on the virtual clock, its program directory and the
// programmers' share (drive M:) in the harness's scratch directory. Every prompt is answered
// with OK; a harness looks at what was shown and clears it.
struct MachineRig {
    VirtualClock clock{{2026, 12, 13, 10, 0, 0}};
    Pump pump{clock};
    ScriptedOperator op;
    Machine m{MachineEnv{clock, pump, op, scratch_dir()}};

    MachineRig() {
        put(scratch_dir() / "winorvel.ini", "[Orvel]\r\nProgrammerManufactury=Pexo\r\n");
        op.default_button = 1;
        m.diag = [](const std::string&) {};
        m.settings.ProgrammerManufactury = "Pexo";
        m.settings.NetWorkDirectory = "M:";
        m.settings.last_area = 20;
        m.settings.NetIsNetware = VB_TRUE;
        m.new_job();
        for (const char* d : {"M:\\JOB", "M:\\STAT", "M:\\PROG1", "M:\\PROG2", "M:\\BATCH", "M:\\REPORT"})
            std::filesystem::create_directories(native(d));
    }
    std::filesystem::path native(const std::string& text) { return share::native(m, text); }
    // The event log's template and day files as the program ships them, so that what a reader
    // logs is written without a repair.
    void install_event_log() {
        const std::filesystem::path log = scratch_dir() / "log";
        std::filesystem::create_directories(log);
        for (const char* name :
             {"log.BAK", "log1.MDB", "log2.MDB", "log3.MDB", "log4.MDB", "log5.MDB", "log6.MDB", "log7.MDB"})
            std::filesystem::copy_file(source_file("demo/log/log.BAK"), log / name,
                                       std::filesystem::copy_options::overwrite_existing);
    }
    // The demo's settings and its package read, as a start on the demo directory has them.
    void load_demo_package() {
        install_event_log();
        std::filesystem::copy_file(source_file("demo/winorvel.ini"), scratch_dir() / "winorvel.ini",
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::create_directories(scratch_dir() / "package");
        std::filesystem::copy_file(source_file("demo/package/044PLCC.txt"), scratch_dir() / "package" / "044PLCC.txt",
                                   std::filesystem::copy_options::overwrite_existing);
        m.program_start.read_ini_settings();
        m.CStdJob->set_Package("044PLCC.txt");
        FUZZ_CHECK(m.package_files.read_package_file("044PLCC.txt") == 365);
    }
    // The package's deck made afresh, the run's values cleared and the done count marked, so
    // that an image load that restores nothing is seen.
    void fresh_deck() {
        m.machine_objects.create_trays();
        m.machine_objects.create_tubes();
        m.machine_objects.create_programmer_sites();
        m.machine_objects.create_single_places();
        m.run = RunState{};
        m.lot = LotCounters{};
        m.lot.chips_done = -1;
    }
    // Forgets what the last input left in the job and the prompts.
    void reset() {
        m.new_job();
        op.shown.clear();
        op.unexpected.clear();
        op.stuck.clear();
    }
};

// Every regular file below a directory with its contents.
inline std::map<std::filesystem::path, std::string> files_below(const std::filesystem::path& root) {
    std::map<std::filesystem::path, std::string> out;
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        std::ifstream in(it->path(), std::ios::binary);
        out[it->path()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return out;
}

// Whether a path lies below a directory (or is it).
inline bool below(const std::filesystem::path& p, const std::filesystem::path& dir) {
    const auto rel = p.lexically_normal().lexically_relative(dir.lexically_normal());
    return !rel.empty() && *rel.begin() != "..";
}

}  // namespace fuzz
