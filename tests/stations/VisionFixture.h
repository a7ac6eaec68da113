#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "EventLogRows.h"
#include "TestMachine.h"
#include "jobs/CStdJob.h"
#include "platform/SimulatedVision.h"
#include "stations/CVisionSystem.h"

// A machine with the vision program "COGNEX" on the simulated camera, English texts, the event
// log's day files, the job's package file VIS.txt, and a new vision link.
class VisionTest : public MachineTest {
protected:
    void SetUp() override {
        const auto tmpl = source_dir() / "demo" / "log" / "log.BAK";
        std::filesystem::create_directories(dir / "log");
        std::filesystem::copy_file(tmpl, dir / "log" / "log.BAK");
        for (int day = 1; day <= 7; ++day)
            std::filesystem::copy_file(tmpl, dir / "log" / ("log" + std::to_string(day) + ".MDB"));
        std::filesystem::create_directories(dir / "package");
        clock.set_date({2026, 1, 5, 8, 0, 0});  // a Monday: log2.MDB
        attach();
    }
    // A new machine in the same directory, with a new camera and link.
    void fresh() {
        restart();
        attach();
    }
    void attach() {
        m().settings.language_offset = 1000;
        m().settings.VisionSystem = "COGNEX";
        m().CStdJob->set_Package("VIS.txt");
        sim = std::make_unique<SimulatedVision>(m().paths);
        m().vision_library = sim.get();
        m().vision_link = std::make_unique<CVisionSystem>(m());
    }
    void TearDown() override {
        MachineTest::TearDown();
        m().vision_library = &m().no_vision_library;
    }

    CVisionSystem& link() { return *m().vision_link; }

    // The value of a record in the package file; nullopt when the file or the record is missing.
    std::optional<long> in_package_file(int record) {
        const std::string file = read_file(dir / "package" / "VIS.txt");
        const std::string key = "\n#" + std::to_string(record) + " ";
        const size_t at = file.find(key);
        if (at == std::string::npos) return std::nullopt;
        return std::strtol(file.c_str() + at + key.size(), nullptr, 10);
    }
    // Today's event-log entries (Monday's) as "event | comment".
    std::vector<std::string> log_entries() { return event_log_entries(dir.path(), 2); }

    std::unique_ptr<SimulatedVision> sim;
};
