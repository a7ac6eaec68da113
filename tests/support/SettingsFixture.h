#pragma once
#include <filesystem>
#include <string>

#include "TestMachine.h"
#include "machine/Machine.h"

// A machine whose program directory holds the event log's day files, so that the reading's log
// entry is written without a repair.
class SettingsTest : public MachineTest {
protected:
    void SetUp() override { install_log(dir.path()); }
    static void install_log(const std::filesystem::path& program_dir) {
        const auto tmpl = source_dir() / "demo" / "log" / "log.BAK";
        std::filesystem::create_directories(program_dir / "log");
        std::filesystem::copy_file(tmpl, program_dir / "log" / "log.BAK",
                                   std::filesystem::copy_options::overwrite_existing);
        for (int day = 1; day <= 7; ++day)
            std::filesystem::copy_file(tmpl, program_dir / "log" / ("log" + std::to_string(day) + ".MDB"),
                                       std::filesystem::copy_options::overwrite_existing);
    }
    // winorvel.ini with section [Orvel] holding these lines (CRLF, as the machine's own files),
    // and the number of programmer sites that every machine's file holds (its default, one site)
    // when the lines lack it.
    void ini(const std::string& lines) {
        std::string file = "[Orvel]\r\n" + lines;
        if (lines.find("TotalProgrammers=") == std::string::npos) {
            if (!lines.empty() && lines.back() != '\n' && lines.back() != '\r') file += "\r\n";
            file += "TotalProgrammers=1\r\n";
        }
        write_file(dir / "winorvel.ini", file);
    }
    // The demo program directory as this machine's program directory.
    void use_demo() {
        std::filesystem::copy(
            source_dir() / "demo", dir.path(),
            std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
        restart();
    }
    void read() { m().program_start.read_ini_settings(); }
    // What the start window's load does before the configuration check: the settings, then a
    // job object that takes its directories from them.
    void read_and_create_job() {
        read();
        m().new_job();
    }
    Settings& s() { return m().settings; }
};
