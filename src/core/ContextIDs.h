#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/HelpEngine.h"
#include "platform/RecordingHelpEngine.h"

struct MachineCore;

// One window with context help: its help button, its topic, when it registers itself as the
// help owner and whether its unload closes help.
struct HelpContext {
    enum : uint8_t { on_load = 1, on_repaint = 2, on_activation = 4 };
    std::string_view window;
    std::string_view help_button;  // empty: the window has no help button
    int16_t button_element;        // element of a control array, -1 for a single button
    int32_t topic;                 // 0: none
    uint8_t registers_on;
    bool quits_on_unload;
};

// Every window with help. Windows not listed (message window, close-door dialog, job dialog,
// label change dialog, statistics window, programmer window) have none.
inline constexpr std::array<HelpContext, 17> kHelpContexts{{
    {"Fsetup", "SSCommand3", -1, 20, HelpContext::on_activation, true},
    {"Fkeyboard", "SSCommand4", -1, 30, HelpContext::on_load | HelpContext::on_repaint, true},
    {"FServor", "SSCommand5", -1, 40, HelpContext::on_load, true},
    {"Frecipe", "SSCommand3", -1, 60, HelpContext::on_load, true},
    {"Fquibo", "SSCommand6", -1, 70, HelpContext::on_repaint, true},
    {"FGantry", "SSCommand3", 1, 80, HelpContext::on_load | HelpContext::on_repaint, true},
    {"Frunning", "SSCommand6", -1, 90, HelpContext::on_load, true},
    {"FLogFile", "SSCommand3", -1, 110, HelpContext::on_load | HelpContext::on_repaint, true},
    {"FProgInterface", "SSCommand3", -1, 120, HelpContext::on_load | HelpContext::on_repaint, true},
    {"FVision", "SSCommand3", -1, 130, HelpContext::on_repaint, true},
    {"FIOInterface", "SSCommand8", -1, 140, HelpContext::on_repaint, true},
    {"Fsystem", "SSCommand8", -1, 170, HelpContext::on_repaint, true},
    {"FTrayloader", "SSCommand3", 1, 180, HelpContext::on_repaint, true},
    {"FTrayUnloader", "SSCommand3", 1, 190, HelpContext::on_repaint, true},
    {"FLaser", "SSCommand3", -1, 200, HelpContext::on_repaint, false},
    {"Forvel", "SSCommand3", -1, 210, HelpContext::on_load | HelpContext::on_repaint, true},
    {"FRunTimeStatus", "", -1, 0, 0, true},
}};

// The help context of a window by its name; nullptr for a window without help.
constexpr const HelpContext* help_context(std::string_view window) {
    for (const auto& c : kHelpContexts)
        if (c.window == window) return &c;
    return nullptr;
}

namespace mod {

// Context help of the windows.
class ContextIDs {
public:
    explicit ContextIDs(MachineCore& m) : m(m) { recorder.use_words(words()); }

    static constexpr const char* kHelpFileName = "Orvel.HLP";

    // Makes the window the help owner and sets the help file path.
    void set_help_owner(int32_t window_handle);
    // Closes the help engine for the help file.
    void quit_help();
    // Shows one topic of the help file.
    void show_help_topic(int32_t topic);

    int32_t help_owner = 0;  // 0 until the first window registers
    std::string help_file;   // empty until the first window registers

    // The engine that shows help: records calls until the application installs its viewer.
    HelpEngine& engine() { return *engine_; }
    void use_engine(HelpEngine& e) {
        engine_ = &e;
        e.use_words(words());
    }
    RecordingHelpEngine recorder;

private:
    // The engine's words: the operator's texts.
    HelpEngine::Words words() const;

    MachineCore& m;
    HelpEngine* engine_ = &recorder;
};

}  // namespace mod
