/*
 * Runs the vision service window: it finds, teaches and inspects through m.vision_link, and sets
 * up the display and takes snapshots through m.vision_library. The longer functions set busy while
 * they work, so that a second one started meanwhile returns at once. Results are turned into text
 * in pose, reference and inspection, and tell() then announces them. Without a vision link these
 * functions do nothing.
 */
#include "stations/VisionService.h"

#include <cmath>

#include "stations/MachineStations.h"
#include "core/NumberText.h"
#include "core/PackageRecords.h"
#include "jobs/CStdJob.h"
#include "platform/LegacyValues.h"
#include "platform/VisionLibrary.h"
#include "stations/CVisionSystem.h"

namespace {

constexpr const char* kPoseFormat = "0.000";

// A pose or reference value with its prefix.
std::string pose_text(const char* prefix, float v) {
    return prefix + numtext::format(static_cast<double>(v), kPoseFormat);
}

// An inspection offset in thousandths, cut toward zero.
std::string offset_text(const char* prefix, double v) { return prefix + numtext::plain(shown_thousandths(v)); }

}  // namespace

void VisionService::load() { m.vision_library->AcuSetFormat(CVisionSystem::kDisplay, 0); }

void VisionService::unload() {
    m.vision_library->AcuSetFormat(CVisionSystem::kDisplay, 2);
    m.ContextIDs.quit_help();
}

// Skipped for another vision system and under hardware simulation, so callers can ask for a
// refresh without testing for either.
void VisionService::refresh_display() {
    if (m.settings.VisionSystem != "COGNEX" || m.core.hardware_simulation) return;
    m.vision_library->AcuSetPosition(kDisplay, 20, 20);
    m.vision_library->AcuRefresh(kDisplay, 0);
}

// Unlike read_pose() this does not call tell(), so the caller must do so once the texts are
// filled. A value of 1.5 becomes "X: 1.500".
void VisionService::read_reference() {
    CVisionSystem* v = m.vision_link.get();
    if (!v) return;
    static constexpr const char* kPrefixes[3] = {"X: ", "Y: ", "A: "};
    for (int16_t i = 0; i < 3; ++i)
        reference[static_cast<size_t>(i)] = pose_text(kPrefixes[i], v->REQ_Ref_WorldPosition(i));
}

void VisionService::read_pose() {
    CVisionSystem* v = m.vision_link.get();
    if (!v) return;
    static constexpr const char* kPrefixes[5] = {"X: ", "Y: ", "A: ", "S: ", "V: "};
    for (int16_t i = 0; i < 5; ++i) pose[static_cast<size_t>(i)] = pose_text(kPrefixes[i], v->REQ_WorldPosition(i));
    tell();
}

std::string VisionService::project_file() const {
    const CVisionSystem* v = m.vision_link.get();
    return v ? v->ProjectFile() : std::string();
}

std::string VisionService::min_score_text() const {
    return numtext::format(m.PackageTable[rec::vision_min_score], "##");
}

void VisionService::log(const std::string& event, const std::string& comment) {
    m.event_log.log_event(m.clock.now(), m.core.run_number, event, comment);
}

void VisionService::find() {
    CVisionSystem* v = m.vision_link.get();
    if (busy || !v) return;
    busy = true;
    v->find();
    read_pose();
    refresh_display();
    busy = false;
}

// A find follows the teach so that the operator sees the resulting pose before being asked whether
// to keep it. On yes the position is saved first, and then the reference is read again and the
// event logged; any other answer skips all three.
void VisionService::teach(const std::string& teach_caption) {
    CVisionSystem* v = m.vision_link.get();
    if (busy || !v) return;
    busy = true;
    v->teach();
    refresh_display();
    v->find();
    read_pose();
    refresh_display();
    mod::MWzAdds& w = m.MWzAdds;
    if (w.message_box(w.res_text(105) + "\r" + w.res_text(106), MB_STYLE_YES_NO, w.res_text(1)) == MB_YES) {
        v->save_position();
        read_reference();
        tell();
        log(std::string(kCaption) + ":" + teach_caption, "OK");
    }
    refresh_display();
    busy = false;
}

void VisionService::inspect() {
    CVisionSystem* v = m.vision_link.get();
    if (busy || !v) return;
    busy = true;
    vbool status = VB_FALSE;
    double x = 0.0, y = 0.0, r = 0.0;
    // Offsets are shown on a pass, in whole thousandths: an x of 0.0127 reads "X=12".
    if (v->VisionInspection(status, x, y, r, CVisionSystem::kNoRotation) == "PASS")
        inspection = {"PASS", offset_text("X=", x), offset_text("Y=", y), offset_text("A=", r)};
    else
        inspection[0] = "FAIL";
    tell();
    refresh_display();
    read_pose();
    refresh_display();
    busy = false;
}

// False tells the caller that the light was not switched because another function is running.
bool VisionService::light(bool on) {
    if (busy) return false;
    if (on)
        m.Mquibo.vision_light_on();
    else
        m.Mquibo.vision_light_off();
    return true;
}

void VisionService::show_help() {
    if (!busy) m.ContextIDs.show_help_topic(kHelpTopic);
}

void VisionService::limit_typed(const std::string& typed) {
    // What a teach saves goes into the package file alone.
    if (busy) return;
    const double value = leading_number(typed);
    // Accepts values above 30 and below 101; anything else leaves the package as it was. Halves
    // round to the even number, so 85.5 is stored as 86 and 84.5 as 84.
    if (!(value > 30 && value < 101)) return;
    m.PackageTable.set(rec::vision_min_score, static_cast<int32_t>(round_half_even(value)));
    m.package_files.write_package_file(m.CStdJob->Package());
}

// Acquires before saving, so the file holds a fresh image. The path returned is the native form of
// the name given to the library.
std::string VisionService::snapshot() {
    m.vision_library->AcuAcquire(CVisionSystem::kImage, 1);
    m.vision_library->AcuSave("Search00.proces", kSnapshotFile);
    return m.paths.to_native_matching_case(kSnapshotFile).string();
}

void VisionService::start_vision() {
    if (CVisionSystem* v = m.vision_link.get()) v->start_acuwin();
}

// The entry is logged after the load has returned, so a load that throws leaves no "loaded" entry.
void VisionService::load_project() {
    CVisionSystem* v = m.vision_link.get();
    if (!v) return;
    v->load_project(CVisionSystem::kProjectFolder + v->ProjectFile());
    log(std::string(kCaption) + ":" + v->ProjectFile(), "loaded");
}

void VisionService::exit_vision() {
    if (CVisionSystem* v = m.vision_link.get()) v->exit_acuwin();
}
