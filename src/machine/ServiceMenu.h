#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Hook.h"

class FormPlace;
class Machine;

// The service menu "SYSTEM": one button per service window in four frames. A button opens its
// window modally and records the opening in the event log. Buttons of equipment the machine
// does not have are hidden.
class ServiceMenu {
public:
    enum Button : int {
        Gantry,
        TrayLoader,
        TrayUnloader,
        Programmer,
        Vision,
        Shuttle,
        MiscIO,
        Quibo,
        Servos,
        PackageFile,
        LogFile,
        kButtonCount
    };
    enum Frame : int { Interfaces, Adjust, Hardware, Files, kFrameCount };

    struct ButtonDef {
        const char* name;    // the button's control name
        const char* window;  // the window it opens
        int16_t text;        // caption
        Frame frame;
    };
    static constexpr std::array<ButtonDef, kButtonCount> kButtons{{
        {"SSCommand2", "FGantry", 351, Adjust},
        {"SSCommand12", "FTrayloader", 360, Adjust},
        {"SSCommand14", "FTrayUnloader", 361, Adjust},
        {"SSCommand6", "FProgInterface", 355, Interfaces},
        {"SSCommand10", "FVision", 358, Interfaces},
        {"SSCommand11", "FLaser", 436, Interfaces},
        {"SSCommand9", "FIOInterface", 357, Hardware},
        {"SSCommand5", "Fquibo", 354, Hardware},
        {"SSCommand4", "FServor", 353, Hardware},
        {"SSCommand3", "Frecipe", 352, Files},
        {"SSCommand7", "FLogFile", 356, Files},
    }};
    struct FrameDef {
        const char* name;
        int16_t text;
    };
    static constexpr std::array<FrameDef, kFrameCount> kFrames{{
        {"SSFrame1", 362},
        {"SSFrame2", 363},
        {"SSFrame3", 364},
        {"SSFrame4", 365},
    }};
    static constexpr int16_t kCaptionText = 350;
    static constexpr int16_t kHelpText = 9;
    static constexpr int16_t kExitText = 8;
    static constexpr int32_t kHelpTopic = 170;

    explicit ServiceMenu(Machine& m);
    // The shows hold the menu itself.
    ServiceMenu(const ServiceMenu&) = delete;
    ServiceMenu& operator=(const ServiceMenu&) = delete;

    // How each button's window is shown modally; returns when it has closed. The windows that
    // are built elsewhere come from the machine's service-window hooks; the Qt menu installs
    // the others.
    std::array<Hook<void()>, kButtonCount> show{{
        Hook<void()>{"ServiceMenu.show[Gantry]"},
        Hook<void()>{"ServiceMenu.show[TrayLoader]"},
        Hook<void()>{"ServiceMenu.show[TrayUnloader]"},
        Hook<void()>{"ServiceMenu.show[Programmer]"},
        Hook<void()>{"ServiceMenu.show[Vision]"},
        Hook<void()>{"ServiceMenu.show[Shuttle]"},
        Hook<void()>{"ServiceMenu.show[MiscIO]"},
        Hook<void()>{"ServiceMenu.show[Quibo]"},
        Hook<void()>{"ServiceMenu.show[Servos]"},
        Hook<void()>{"ServiceMenu.show[PackageFile]"},
        Hook<void()>{"ServiceMenu.show[LogFile]"},
    }};
    // The buttons' shows that neither the menu nor its window installed.
    std::vector<std::string> window_hooks_not_installed() const;

    // Warns when main air is off, decides which buttons are shown and takes the captions from
    // the text table. The menu opens all the same.
    void load();
    bool shown(Button b) const { return shown_[b]; }
    const std::string& caption() const { return caption_; }
    const std::string& button_caption(Button b) const { return button_captions_[b]; }
    const std::string& frame_caption(Frame f) const { return frame_captions_[f]; }
    const std::string& help_caption() const { return help_caption_; }
    const std::string& exit_caption() const { return exit_caption_; }

    // Opens the button's window modally. Every window but the I/O panel is logged first; the
    // menu (place) is parked out of sight while the vision window is open. A button without a
    // show is noted as not built.
    void open(Button b, FormPlace& place);
    void help();

private:
    // Shows a window through its hook; one not installed leaves a note that it is not built yet.
    void show_hooked(const Hook<void()>& hook, const char* window);

    Machine& m;
    std::array<bool, kButtonCount> shown_{};
    std::string caption_;
    std::array<std::string, kButtonCount> button_captions_;
    std::array<std::string, kFrameCount> frame_captions_;
    std::string help_caption_;
    std::string exit_caption_;
};
