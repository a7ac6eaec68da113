#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "core/Types.h"

struct MachineStations;
class VisionLibrary;

// The link to the vision program: starts and closes it, loads the job's project, teaches and
// finds the chip with the tool "Search00", keeps the taught reference pose and turns a find into
// a verdict and the offsets the gantry corrects a place by.
class CVisionSystem {
public:
    explicit CVisionSystem(MachineStations& m) : m(m) {}

    // X, Y (inches in world coordinates), angle in degrees, scale, score in percent; element 5
    // is never read.
    using Pose = std::array<float, 6>;

    static constexpr const char* kProgram = "C:\\acuWin95\\ACUWIN32.EXE";
    static constexpr const char* kDataOption = "-dC:\\acuWin95";
    static constexpr const char* kProjectFolder = "c:\\acuWin95\\Test\\";
    static constexpr const char* kWindowTitle = "acuWin32";
    static constexpr const char* kTool = "Search00";
    static constexpr const char* kImage = "Search00.image";
    static constexpr const char* kDisplay = "objMan.display";
    static constexpr const char* kDefaultProject = "unmanned.prj";
    static constexpr size_t kProjectFileLength = 12;
    // The rotation that asks for offsets as measured, not turned by quarter turns.
    static constexpr double kNoRotation = 5.0;
    // The operator's text for a vision program that could not be started.
    static constexpr int16_t kStartFailedText = 3314;  // res_text: 3314

    // Turns the offset (Icc_x, Icc_y) in place from the camera's to the gantry's orientation for
    // a place of rotation rot_1 (turns); Icc_r is left as it is.
    void VisionTransform(double& Icc_x, double& Icc_y, double& Icc_r, double rot_1);
    // One find and its verdict: "PASS" with the status and the offsets from the reference
    // written, or "" with all four left as passed in.
    std::string VisionInspection(vbool& Icc_status, double& Icc_x, double& Icc_y, double& Icc_r, double rot_1);

    void teach();
    void find();

    // Elements 0 to 5 of the last find, in image and world coordinates, and of the reference;
    // any other element reads 0.
    float REQ_Position(int16_t which_position) const;
    float REQ_WorldPosition(int16_t which_position) const;
    float REQ_Ref_WorldPosition(int16_t which_position) const;
    // Reference element := value / 1000 (value in thousandths); the result is always 0.
    int16_t ASIGN_Ref_WorldPosition(int16_t which_position, double value);

    // Whether the vision program's window exists; notes its task id.
    vbool find_acuwin();
    void start_acuwin();
    void load_project(const std::string& path);
    void exit_acuwin();
    // The last find becomes the reference and is saved into the package file.
    void save_position();

    // Rotation of the camera against the gantry, turns.
    double ThetaOffset() const { return ThetaOffset_; }
    void set_ThetaOffset(double v) { ThetaOffset_ = v; }
    // Always 0; an assignment changes nothing.
    double XOffset() const { return 0.0; }
    void set_XOffset(double) {}
    double YOffset() const { return 0.0; }
    void set_YOffset(double) {}
    // The project's file name (no folder): a plain name of at most 12 characters ending in
    // ".PRJ" in any case, otherwise "unmanned.prj".
    const std::string& ProjectFile() const { return ProjectFile_; }
    void set_ProjectFile(const std::string& v);

    vbool vision_running() const { return vision_running_; }

    Pose pixel_pose{};
    Pose world_pose{};
    Pose reference_pose{};

private:
    VisionLibrary& library();
    // Turns (x, y) by the whole quarter turns between ThetaOffset and rot_1, taken modulo a
    // full turn; false (and out_x, out_y untouched) when the turn is not a number.
    bool quarter_turn(double rot_1, double x, double y, double& out_x, double& out_y) const;
    void vision_message(const std::string& text);

    MachineStations& m;
    double ThetaOffset_ = 0.0;
    std::string ProjectFile_;
    vbool vision_running_ = VB_FALSE;
};
