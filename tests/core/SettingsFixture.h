#pragma once
#include <filesystem>
#include <string>

#include "TestMachine.h"
#include "core/Machine.h"

// A machine whose program directory holds the event log's template (when the demo has one), so
// that the reading's log entry finds its day file.
class SettingsTest : public MachineTest {
protected:
    void SetUp() override {
        const auto log = source_dir() / "demo" / "log";
        if (std::filesystem::is_directory(log))
            std::filesystem::copy(log, dir / "log", std::filesystem::copy_options::recursive);
    }
    // winorvel.ini with section [Orvel] holding these lines (CRLF, as the machine's own files).
    void ini(const std::string& lines) { write_file(dir / "winorvel.ini", "[Orvel]\r\n" + lines); }
    // The demo program directory as this machine's program directory.
    void use_demo() {
        std::filesystem::copy(source_dir() / "demo", dir.path(),
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
        restart();
    }
    void read() { m().Morvel.read_ini_settings(); }
    Settings& s() { return m().settings; }
};
