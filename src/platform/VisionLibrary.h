#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class PathMap;
class ProcessStarter;

// The machine-vision software beside the handler: the link library, whose calls work the tools
// of the running vision program, and the program itself (found by its window title, started
// with an argument list, closed like its window).
//
// A library call answers false only when the library cannot be called at all. The library's own
// result codes are not handed on: the link never reads them.
class VisionLibrary {
public:
    // X, Y, angle in degrees, scale, score in percent; element 5 is not used.
    using Pose = std::array<float, 6>;

    enum class Search { found, not_found, failed };
    // The outcome of a start: the program's task id (0 when the system gave none), or an error
    // number above 0 with its description when the program could not be started at all.
    struct Start {
        int64_t task = 0;
        int32_t error = 0;
        std::string description;
    };
    // What a start of a program that does not exist answers.
    static constexpr int32_t kFileNotFound = 53;

    virtual ~VisionLibrary() = default;

    virtual bool AcuLoadProject(const std::string& path) = 0;
    virtual bool AcuSetFormat(const std::string& object, int32_t format) = 0;
    virtual bool AcuSetTitleBar(const std::string& object, int32_t shown) = 0;
    // A new camera image into the image object when the call returns.
    virtual bool AcuAcquire(const std::string& image, int32_t mode) = 0;
    // "Teach" or "Find"; done when the call returns.
    virtual bool AcuRun(const std::string& tool, const std::string& action) = 0;
    // The tool's last result; after AcuWorld in world coordinates, once.
    virtual bool AcuGetPose(const std::string& tool, Pose& pose) = 0;
    virtual bool AcuWorld(const std::string& tool) = 0;
    virtual bool AcuShow(const std::string& tool, int32_t mode) = 0;
    // Writes the image object to a bitmap file.
    virtual bool AcuSave(const std::string& object, const std::string& file) = 0;
    virtual bool AcuSetPosition(const std::string& object, int32_t x, int32_t y) = 0;
    virtual bool AcuRefresh(const std::string& object, int32_t mode) = 0;

    // The program's main window by its title; found: task is the id of the window's owner.
    virtual Search find_window(const std::string& title, int64_t& task) = 0;
    // Starts the program in a normal window with the focus.
    virtual Start start_program(const std::string& program, const std::vector<std::string>& args) = 0;
    // Activates the task and closes its window (Alt+F4), waiting until that is done. Nothing
    // reaches any other window; false when the task does not exist.
    virtual bool close_program(int64_t task) = 0;

    // The backend named by a start-up choice:
    //   "hardware" (the default): neither library nor program exists on this system;
    //   "sim" with optional faults after a colon, separated by commas: a simulated camera and
    //     program, faults "no-library" (no call reaches the library), "no-start" (the program
    //     cannot be started), "task-0" (its start gives no task id) and "score=N" (the score of
    //     every find, percent);
    //   "program:PATH": the simulated camera, with the program PATH started and ended for real.
    // Null with a reason in error when the choice is not understood.
    static std::unique_ptr<VisionLibrary> make(const std::string& choice, const PathMap& paths,
                                               ProcessStarter& processes, std::string& error);
};

// No vision software on this system: no library call gets through, no window is found and the
// program cannot be started.
class NoVisionLibrary final : public VisionLibrary {
public:
    bool AcuLoadProject(const std::string&) override { return false; }
    bool AcuSetFormat(const std::string&, int32_t) override { return false; }
    bool AcuSetTitleBar(const std::string&, int32_t) override { return false; }
    bool AcuAcquire(const std::string&, int32_t) override { return false; }
    bool AcuRun(const std::string&, const std::string&) override { return false; }
    bool AcuGetPose(const std::string&, Pose&) override { return false; }
    bool AcuWorld(const std::string&) override { return false; }
    bool AcuShow(const std::string&, int32_t) override { return false; }
    bool AcuSave(const std::string&, const std::string&) override { return false; }
    bool AcuSetPosition(const std::string&, int32_t, int32_t) override { return false; }
    bool AcuRefresh(const std::string&, int32_t) override { return false; }

    Search find_window(const std::string&, int64_t&) override { return Search::not_found; }
    Start start_program(const std::string&, const std::vector<std::string>&) override {
        return {0, kFileNotFound, "File not found"};
    }
    bool close_program(int64_t) override { return false; }
};
