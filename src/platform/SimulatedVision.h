#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/VisionLibrary.h"

class PathMap;
class ProcessStarter;

// A simulated camera with its vision program. While the program runs, a find of the tool
// "Search00" gives the configured poses; while it does not, the tools do nothing and a find gives
// an empty pose (score 0). Every call is recorded.
class SimulatedVision : public VisionLibrary {
public:
    explicit SimulatedVision(const PathMap& paths) : paths_(paths) {}

    static constexpr const char* kTool = "Search00";
    static constexpr const char* kWindowTitle = "acuWin32";

    // What the camera sees: the pose a find gives, in image and in world coordinates.
    Pose pixel_scene{320.0f, 240.0f, 0.0f, 1.0f, 95.0f, 0.0f};
    Pose world_scene{0.0f, 0.0f, 0.0f, 1.0f, 95.0f, 0.0f};

    // Faults.
    bool library_missing = false;      // no library call gets through
    bool start_fails = false;          // the program cannot be started
    bool start_gives_no_task = false;  // its start gives task id 0
    bool search_fails = false;         // the window search itself fails

    // Every call in order, written like "AcuRun(Search00, Find)" or
    // "start(C:\acuWin95\ACUWIN32.EXE, -dC:\acuWin95, c:\acuWin95\Test\a.prj)".
    std::vector<std::string> calls;
    // What the program holds: the project path last loaded, the display's format, title bar
    // and place, and how often the tool was taught.
    std::string project;
    int32_t display_format = -1;
    int32_t title_bar = -1;
    int32_t display_x = -1, display_y = -1;
    int32_t teach_count = 0;

    // The simulated program runs (as if started earlier) with this task id.
    void program_runs(int64_t task);
    virtual bool program_running() const { return running_; }
    int64_t task() const { return task_; }

    bool AcuLoadProject(const std::string& path) override;
    bool AcuSetFormat(const std::string& object, int32_t format) override;
    bool AcuSetTitleBar(const std::string& object, int32_t shown) override;
    bool AcuAcquire(const std::string& image, int32_t mode) override;
    bool AcuRun(const std::string& tool, const std::string& action) override;
    bool AcuGetPose(const std::string& tool, Pose& pose) override;
    bool AcuWorld(const std::string& tool) override;
    bool AcuShow(const std::string& tool, int32_t mode) override;
    bool AcuSave(const std::string& object, const std::string& file) override;
    bool AcuSetPosition(const std::string& object, int32_t x, int32_t y) override;
    bool AcuRefresh(const std::string& object, int32_t mode) override;

    Search find_window(const std::string& title, int64_t& task) override;
    Start start_program(const std::string& program, const std::vector<std::string>& args) override;
    bool close_program(int64_t task) override;

protected:
    // Records one call; false when the library cannot be called.
    bool library_call(const std::string& what);
    const PathMap& paths_;
    bool running_ = false;
    int64_t task_ = 0;

private:
    int64_t next_task_ = 4100;
    bool world_next_ = false;
    Pose pixel_result_{};
    Pose world_result_{};
};

// The simulated camera beside a real program: the configured program is started with the
// vision program's arguments (the data folder and the project as native paths) through the
// process starter, and ended again.
class ProcessVision final : public SimulatedVision {
public:
    ProcessVision(const PathMap& paths, ProcessStarter& processes, std::filesystem::path program)
        : SimulatedVision(paths), processes_(processes), program_(std::move(program)) {}

    bool program_running() const override;

    Start start_program(const std::string& program, const std::vector<std::string>& args) override;
    bool close_program(int64_t task) override;

private:
    ProcessStarter& processes_;
    std::filesystem::path program_;
};
