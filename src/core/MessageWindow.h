#pragma once
#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>

#include "core/Prompt.h"
#include "platform/Clock.h"
#include "platform/Pump.h"

struct MachineCore;

// The logic of the system's message window FMessageBox: what its load, button clicks, timer
// ticks and unload do. The Qt window and the scripted operator only show it and report clicks.
class MessageWindow {
public:
    explicit MessageWindow(MachineCore& m);
    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;

    // Loads the window for message_box_text, _style and _title, has the operator show it and
    // processes the pump until it closes. An error raised meanwhile (by a background step or
    // the operator) comes out of here with the window still loaded.
    void show_modal();

    // Events of the window.
    void load();
    void click(int button);  // SSCommand1..7; a hidden button or one without action does nothing
    void tick();
    void unload();
    void add_wait_time();

    bool loaded() const { return loaded_; }
    // The prompt the window shows for a text of a style under a title, its buttons captioned by
    // the operator texts res_text gives.
    static Prompt prompt_for(const std::string& text, int16_t style, const std::string& title,
                             const std::function<std::string(int16_t)>& res_text);
    const Prompt& prompt() const { return prompt_; }

    // The window's own values. tick_count carries over from one window to the next.
    DateTime open_time;
    int16_t tick_count = 0;
    MachineTimer Timer1;

    // Place (left edge, twips) and answer code of SSCommand1..7; SSCommand7 answers nothing.
    struct ButtonPlace {
        int left;
        int16_t answer;
    };
    static constexpr std::array<ButtonPlace, 7> kButtons{
        {{2160, 1}, {1440, 6}, {2880, 7}, {720, 3}, {2160, 4}, {3600, 5}, {2160, 0}}};
    // Texts longer than this are shown left-aligned.
    static constexpr int kCentredLength = 40;

private:
    MachineCore& m;
    bool loaded_ = false;
    Prompt prompt_;
    std::exception_ptr tick_error_;
};
