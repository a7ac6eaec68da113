/*
 * Plays the vision library and its program in memory, and writes each call as text into calls
 * before deciding its outcome. Library calls pass through library_call first, and they change the
 * project, display or results only while program_running() is true. A Find copies the configured
 * scenes into stored results, which AcuGetPose hands out later, in world coordinates if AcuWorld
 * asked for them. ProcessVision keeps those library calls but replaces start, close and the
 * running test, so that a real process decides whether the tools respond.
 */
#include "platform/SimulatedVision.h"

#include <system_error>

#include "platform/AtomicFile.h"
#include "platform/PathMap.h"
#include "platform/ProcessStarter.h"

namespace {

// Arguments are joined without quotes or escapes, so one that holds ", " reads like two.
std::string call_text(const std::string& name, const std::vector<std::string>& args) {
    std::string s = name + "(";
    for (size_t i = 0; i < args.size(); ++i) s += (i ? ", " : "") + args[i];
    return s + ")";
}

// Low byte first, as a bitmap needs on any host: 0x1234 goes out as 34 12.
void put16(std::string& out, uint32_t v) {
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>((v >> 8) & 0xff);
}
void put32(std::string& out, uint32_t v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

// A grey camera picture with the found chip as a dark square in its middle, as a 24-bit bitmap.
std::string camera_bitmap() {
    constexpr uint32_t w = 160, h = 120, row = w * 3;  // rows are a multiple of 4 bytes
    std::string bmp = "BM";
    // The pixels follow 14 bytes of file header and 40 of picture header, so the file has 54 + 480
    // * 120 = 57654 bytes.
    put32(bmp, 54 + row * h);
    put32(bmp, 0);
    put32(bmp, 54);
    put32(bmp, 40);
    put32(bmp, w);
    // A positive height means the rows are stored bottom up; the square lies evenly in the
    // picture, so it looks the same either way.
    put32(bmp, h);
    put16(bmp, 1);
    put16(bmp, 24);
    for (int i = 0; i < 6; ++i) put32(bmp, 0);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const bool chip = x >= 60 && x < 100 && y >= 40 && y < 80;
            // Three equal bytes make a grey, whatever the order of the colours.
            bmp.append(3, static_cast<char>(chip ? 40 : 170));
        }
    return bmp;
}

}  // namespace

void SimulatedVision::program_runs(int64_t task) {
    running_ = true;
    task_ = task;
}

bool SimulatedVision::library_call(const std::string& what) {
    // Recorded before the fault is looked at, so calls that do not get through are in the list
    // too.
    calls.push_back(what);
    return !library_missing;
}

bool SimulatedVision::AcuLoadProject(const std::string& path) {
    if (!library_call(call_text("AcuLoadProject", {path}))) return false;
    // Without the program the call still answers true, because the answer tells only whether the
    // library was reached.
    if (program_running()) project = path;
    return true;
}

bool SimulatedVision::AcuSetFormat(const std::string& object, int32_t format) {
    if (!library_call(call_text("AcuSetFormat", {object, std::to_string(format)}))) return false;
    if (program_running()) display_format = format;
    return true;
}

bool SimulatedVision::AcuSetTitleBar(const std::string& object, int32_t shown) {
    if (!library_call(call_text("AcuSetTitleBar", {object, std::to_string(shown)}))) return false;
    if (program_running()) title_bar = shown;
    return true;
}

bool SimulatedVision::AcuAcquire(const std::string& image, int32_t mode) {
    return library_call(call_text("AcuAcquire", {image, std::to_string(mode)}));
}

bool SimulatedVision::AcuRun(const std::string& tool, const std::string& action) {
    if (!library_call(call_text("AcuRun", {tool, action}))) return false;
    if (!program_running() || tool != kTool) return true;
    if (action == "Teach") ++teach_count;
    if (action == "Find") {
        // Both poses are copied now: a scene changed later shows only after the next Find, and
        // AcuWorld can choose between them without a new one.
        pixel_result_ = pixel_scene;
        world_result_ = world_scene;
    }
    return true;
}

bool SimulatedVision::AcuGetPose(const std::string& tool, Pose& pose) {
    if (!library_call(call_text("AcuGetPose", {tool}))) return false;
    // The request for world coordinates is used up here even when the tool is another one or the
    // program is not running. A missing library returns earlier and leaves it pending.
    const bool world = world_next_;
    world_next_ = false;
    pose = !program_running() || tool != kTool ? Pose{} : world ? world_result_ : pixel_result_;
    return true;
}

bool SimulatedVision::AcuWorld(const std::string& tool) {
    if (!library_call(call_text("AcuWorld", {tool}))) return false;
    // Assigned, not just set: naming another tool takes back a pending request.
    world_next_ = tool == kTool;
    return true;
}

bool SimulatedVision::AcuShow(const std::string& tool, int32_t mode) {
    return library_call(call_text("AcuShow", {tool, std::to_string(mode)}));
}

bool SimulatedVision::AcuSave(const std::string& object, const std::string& file) {
    if (!library_call(call_text("AcuSave", {object, file}))) return false;
    // No program, no file, but the library was reached, so this is no failure.
    if (!program_running()) return true;
    const std::filesystem::path native = paths_.to_native_matching_case(file);
    std::error_code ec;
    // An error here is left to the write below, whose result is the answer.
    std::filesystem::create_directories(native.parent_path(), ec);
    // Replaced whole, as every file the program writes: never written through a link, and a
    // pipe or a device in its place is never opened. A snapshot not written is a failed save.
    return write_file_atomically(native, camera_bitmap()) == 0;
}

bool SimulatedVision::AcuSetPosition(const std::string& object, int32_t x, int32_t y) {
    if (!library_call(call_text("AcuSetPosition", {object, std::to_string(x), std::to_string(y)}))) return false;
    if (program_running()) {
        display_x = x;
        display_y = y;
    }
    return true;
}

bool SimulatedVision::AcuRefresh(const std::string& object, int32_t mode) {
    return library_call(call_text("AcuRefresh", {object, std::to_string(mode)}));
}

VisionLibrary::Search SimulatedVision::find_window(const std::string& title, int64_t& task) {
    calls.push_back(call_text("find_window", {title}));
    // The fault comes before the test for the window, so it also hides a running program. task is
    // written only when the window is found.
    if (search_fails) return Search::failed;
    if (title != kWindowTitle || !program_running()) return Search::not_found;
    task = task_;
    return Search::found;
}

VisionLibrary::Start SimulatedVision::start_program(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    calls.push_back(call_text("start", all));
    if (start_fails) return {0, kFileNotFound, "File not found"};
    // Neither a task nor an error, and the program does not count as running.
    if (start_gives_no_task) return {};
    // Ids are not used again: the first start gives 4100, the next 4101, even after a close. The
    // new id replaces the old one, which can then no longer be closed.
    program_runs(next_task_++);
    return {task_, 0, {}};
}

bool SimulatedVision::close_program(int64_t task) {
    calls.push_back(call_text("close", {std::to_string(task)}));
    if (!running_ || task != task_) return false;
    running_ = false;
    return true;
}

// ---- The program for real -----------------------------------------------------------------------

bool ProcessVision::program_running() const { return task_ > 0 && processes_.running(task_); }

// The program named by the caller is only recorded; the configured program_ is what gets started.
// The start faults of the base class are not consulted here.
VisionLibrary::Start ProcessVision::start_program(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    calls.push_back(call_text("start", all));
    // The program reads its data folder and project from this system's directories.
    std::vector<std::string> native;
    for (const std::string& a : args) {
        // Only the part after "-d" is a path, so it is mapped alone and the switch put back in
        // front. A bare "-d" has no path and takes the other branch.
        if (a.size() > 2 && a.compare(0, 2, "-d") == 0)
            native.push_back("-d" + paths_.to_native(a.substr(2)).string());
        else
            native.push_back(paths_.to_native_matching_case(a).string());
    }
    const int64_t handle = processes_.start(program_, native);
    if (handle <= 0) return {0, kFileNotFound, "File not found"};
    task_ = handle;
    return {handle, 0, {}};
}

bool ProcessVision::close_program(int64_t task) {
    calls.push_back(call_text("close", {std::to_string(task)}));
    // Before the first start task_ is 0, so ids of 0 and below are refused before the comparison.
    if (task <= 0 || task != task_) return false;
    return processes_.stop(task);
}
