/*
 * Drives the vision program through VisionLibrary and turns a find into a verdict and offsets. A
 * find fills pixel_pose, whose score decides the verdict, and world_pose, which VisionInspection
 * compares with reference_pose before quarter_turn brings the difference into the gantry's
 * orientation. save_position makes the last world_pose the reference, so a find must come before
 * it; teach alone changes no pose. m.vision_task_id carries the program's id from find_acuwin or
 * start_acuwin to exit_acuwin.
 */
#include "stations/CVisionSystem.h"

#include <cmath>

#include "stations/MachineStations.h"
#include "core/PackageFile.h"
#include "core/PackageRecords.h"
#include "jobs/CStdJob.h"
#include "platform/LegacyValues.h"
#include "platform/VisionLibrary.h"

namespace {

bool valid_element(int16_t which_position) { return which_position >= 0 && which_position <= 5; }

}  // namespace

VisionLibrary& CVisionSystem::library() { return *m.vision_library; }

// ---- Offsets --------------------------------------------------------------------------------

bool CVisionSystem::quarter_turn(double rot_1, double x, double y, double& out_x, double& out_y) const {
    // Rotations are in turns, so four times the difference counts quarter turns. ThetaOffset 0.75
    // and rot_1 0 give 3, which folds to -1 below and turns (2, 1) into (-1, 2). x and y are
    // copies, so the outputs may be the same variables the caller passed in.
    const double turns = round_half_even((ThetaOffset_ - rot_1) * 4.0);
    if (!std::isfinite(turns)) return false;
    // Whole turns change nothing: three quarter turns one way are one the other way.
    double n = std::fmod(turns, 4.0);
    // fmod keeps the sign of turns, so n runs from -3 to 3 and both ends need folding. 2 and -2
    // are the same half turn and share the last branch.
    if (n > 2) n -= 4;
    if (n < -2) n += 4;
    if (n == 0) {
        out_x = x;
        out_y = y;
    } else if (n == 1) {
        out_x = y;
        out_y = -x;
    } else if (n == -1) {
        out_x = -y;
        out_y = x;
    } else {
        out_x = -x;
        out_y = -y;
    }
    return true;
}

void CVisionSystem::VisionTransform(double& Icc_x, double& Icc_y, double&, double rot_1) {
    quarter_turn(rot_1, Icc_x, Icc_y, Icc_x, Icc_y);
}

std::string CVisionSystem::VisionInspection(vbool& Icc_status, double& Icc_x, double& Icc_y, double& Icc_r,
                                            double rot_1) {
    find();
    // A score equal to the minimum fails too. Returning before the first assignment keeps the
    // caller's status and offsets as they were.
    if (!(static_cast<double>(pixel_pose[4]) > static_cast<double>(m.PackageTable[rec::vision_min_score]))) return "";
    Icc_status = VB_TRUE;
    const double dx = static_cast<double>(world_pose[0]) - static_cast<double>(reference_pose[0]);
    const double dy = static_cast<double>(world_pose[1]) - static_cast<double>(reference_pose[1]);
    // Tested before any turning, because quarter_turn would take 5.0 as five whole turns and still
    // turn the offset by ThetaOffset.
    if (rot_1 == kNoRotation) {
        Icc_x = dx;
        Icc_y = dy;
    } else {
        quarter_turn(rot_1, dx, dy, Icc_x, Icc_y);
    }
    // Degrees become turns: 93 found against a reference of 90 gives 3 / 360, about 0.0083.
    Icc_r = (static_cast<double>(world_pose[2]) - static_cast<double>(reference_pose[2])) / 360.0;
    return "PASS";
}

// ---- Tool -----------------------------------------------------------------------------------

void CVisionSystem::teach() {
    if (m.core.hardware_simulation) return;
    VisionLibrary& lib = library();
    if (!lib.AcuAcquire(kImage, -1)) return;
    m.Mquibo.wait_ms(100);
    lib.AcuRun(kTool, "Teach");
}

void CVisionSystem::find() {
    if (m.core.hardware_simulation) return;
    VisionLibrary& lib = library();
    // The order matters: the first pose is read in image coordinates, and AcuWorld must run before
    // the second is read in world coordinates. A failure at any step, even AcuShow, skips the rest
    // and clears both poses, so the score reads 0.
    const bool done = lib.AcuAcquire(kImage, -1) && lib.AcuRun(kTool, "Find") && lib.AcuGetPose(kTool, pixel_pose) &&
                      lib.AcuWorld(kTool) && lib.AcuGetPose(kTool, world_pose) && lib.AcuShow(kTool, 1);
    // A find that never reached the camera must not pass the chip on the last one's result.
    if (!done) {
        pixel_pose = {};
        world_pose = {};
    }
}

float CVisionSystem::REQ_Position(int16_t which_position) const {
    return valid_element(which_position) ? pixel_pose[static_cast<size_t>(which_position)] : 0.0f;
}

float CVisionSystem::REQ_WorldPosition(int16_t which_position) const {
    return valid_element(which_position) ? world_pose[static_cast<size_t>(which_position)] : 0.0f;
}

float CVisionSystem::REQ_Ref_WorldPosition(int16_t which_position) const {
    return valid_element(which_position) ? reference_pose[static_cast<size_t>(which_position)] : 0.0f;
}

int16_t CVisionSystem::ASIGN_Ref_WorldPosition(int16_t which_position, double value) {
    if (valid_element(which_position))
        reference_pose[static_cast<size_t>(which_position)] = static_cast<float>(value / 1000.0);
    return 0;
}

void CVisionSystem::save_position() {
    // Five elements become the reference in memory, but only X, Y and angle go into the package
    // records, in thousandths: 1.25 is stored as 1250.
    for (size_t i = 0; i < 5; ++i) reference_pose[i] = world_pose[i];
    constexpr int kRecords[] = {rec::vision_ref_x, rec::vision_ref_y, rec::vision_ref_angle};
    for (size_t i = 0; i < 3; ++i) {
        // A value no record can hold leaves the record as it was.
        if (auto v = to_int32(static_cast<double>(world_pose[i]) * 1000.0)) m.PackageTable.set(kRecords[i], *v);
    }
    m.package_files.write_package_file(m.CStdJob->Package());
}

// The name is cut to 12 characters before it is checked, so a longer one usually loses its ending
// and gives the default: "longproject1.prj" becomes "longproject1" and is refused.
void CVisionSystem::set_ProjectFile(const std::string& v) {
    const std::string head(trim_spaces(v).substr(0, kProjectFileLength));
    // The name goes into a path and a command line: anything but a plain name is refused.
    const bool ok = head.size() > 4 && equal_no_case(std::string_view(head).substr(head.size() - 4), ".PRJ") &&
                    package_file::is_plain_name(head);
    ProjectFile_ = ok ? head : kDefaultProject;
}

// ---- Program --------------------------------------------------------------------------------

// res_text: 419
void CVisionSystem::vision_message(const std::string& text) {
    m.MWzAdds.message_box(text, MB_STYLE_OK, m.MWzAdds.res_text(419));
}

// A failed search tells nothing about the window, so it leaves vision_running_ and the task id
// alone, though the caller still gets false.
vbool CVisionSystem::find_acuwin() {
    int64_t task = 0;
    switch (library().find_window(kWindowTitle, task)) {
        case VisionLibrary::Search::found:
            vision_running_ = VB_TRUE;
            m.vision_task_id = static_cast<double>(task);
            return VB_TRUE;
        case VisionLibrary::Search::not_found: vision_running_ = VB_FALSE; return VB_FALSE;
        case VisionLibrary::Search::failed: break;
    }
    return VB_FALSE;
}

void CVisionSystem::start_acuwin() {
    vision_running_ = find_acuwin();
    if (vision_running_ || m.core.hardware_simulation) return;
    const std::string project = kProjectFolder + ProjectFile_;
    // An argument list: the project name never passes through a shell.
    const VisionLibrary::Start started = library().start_program(kProgram, {kDataOption, project});
    if (started.error != 0) {
        vision_message("E#" + std::to_string(started.error) + "\r" + started.description + "\r\n" + project + " " +
                       m.MWzAdds.res_text(kStartFailedText));
        return;
    }
    // A start without an error may still give task 0; that is stored, reported as a failed start,
    // and later closes nothing.
    m.vision_task_id = static_cast<double>(started.task);
    if (started.task != 0)
        vision_running_ = VB_TRUE;
    else
        vision_message(m.MWzAdds.res_text(kStartFailedText));
}

void CVisionSystem::load_project(const std::string& path) {
    if (m.settings.VisionSystem != "COGNEX" || m.core.hardware_simulation) return;
    VisionLibrary& lib = library();
    if (!lib.AcuLoadProject(path) || !lib.AcuSetFormat(kDisplay, 2) || !lib.AcuSetTitleBar(kDisplay, 0))
        vision_message(m.MWzAdds.res_text(920) + path);
}

void CVisionSystem::exit_acuwin() {
    const double task = m.vision_task_id;
    // A task id that is no whole number of the platform's range names no program.
    if (!std::isfinite(task) || task < 1 || task > 9.0e18) return;
    // The upper bound above lies below the int64_t limit of about 9.22e18, which keeps this cast
    // defined.
    library().close_program(static_cast<int64_t>(task));
}
