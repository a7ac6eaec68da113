#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Hook.h"

struct MachineStations;

// The vision service window's logic (FVision): teaches and saves the chip pattern, finds a
// chip, runs one inspection as a production run would, sets the score's acceptance limit and
// switches the vision light. It keeps no state of its own beyond the texts it shows: every
// value comes from the vision link or the package table. The Qt window shows the texts held
// here and forwards its events.
class VisionService {
public:
    explicit VisionService(MachineStations& m) : m(m) {}
    VisionService(const VisionService&) = delete;
    VisionService& operator=(const VisionService&) = delete;

    static constexpr const char* kCaption = "VISION SYSTEM";
    // The display object as the service window names it.
    static constexpr const char* kDisplay = "ObjMan.Display";
    static constexpr const char* kSnapshotFile = "C:\\acuwin95\\test\\test.bmp";
    static constexpr int32_t kHelpTopic = 130;

    std::array<std::string, 3> reference{};   // taught position: "X: ", "Y: ", "A: "
    std::array<std::string, 5> pose{};        // last find: X, Y, A, score "S: ", "V: "
    std::array<std::string, 4> inspection{};  // "PASS" or "FAIL", then the offsets
    // A teach, find or inspection under way: every other command is refused meanwhile.
    bool busy = false;

    // Shows the new texts; called whenever a pose or the reference changed.
    Hook<void()> changed{"VisionService.changed", [] {}};
    std::vector<std::string> window_hooks_not_installed() const { return hooks_not_installed(changed); }

    void load();
    void unload();
    void refresh_display();
    // Reads the taught position into reference.
    void read_reference();
    std::string project_file() const;
    std::string min_score_text() const;

    // Each does nothing while another runs or without a vision link. teach asks whether to
    // save the taught pattern and logs the save under the teach button's caption.
    void find();
    void teach(const std::string& teach_caption);
    void inspect();
    // The light switch; false when it was refused.
    bool light(bool on);
    void show_help();
    // A typed acceptance limit above 30 and below 101 goes into the package file.
    void limit_typed(const std::string& typed);

    // Takes a picture into the snapshot file; answers its native path.
    std::string snapshot();
    void start_vision();
    void load_project();
    void exit_vision();

private:
    void read_pose();
    void log(const std::string& event, const std::string& comment);
    void tell() {
        if (changed) changed();
    }

    MachineStations& m;
};
