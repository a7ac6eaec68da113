#pragma once
#include <filesystem>

#include "TestMachine.h"
#include "jobs/CStdJob.h"

// The bundled program directory copied into dir, with the machine status image that a run of
// its active job leaves behind (the start-up loads it).
inline void install_demo(const std::filesystem::path& dir) {
    std::filesystem::copy(source_dir() / "demo", dir,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    VirtualClock clock;
    Pump pump(clock);
    ScriptedOperator op;
    Machine m({clock, pump, op, dir});
    m.diag = [](const std::string&) {};
    m.program_start.read_ini_settings();
    m.new_job();
    m.CStdJob->ReadActJobFile();
    m.package_files.read_package_file(m.CStdJob->Package());
    m.core.hardware_simulation = VB_TRUE;
    m.machine_objects.create_objects();
    m.Morvel.save_machine_image();
    m.machine_objects.release_objects();
}
