#pragma once
#include <array>
#include <string>

// One push button of the message window (SSCommand1..7), as the window's logic set it up.
struct PromptButton {
    bool visible = false;
    std::string caption;
    int left = 0;  // left edge in twips; the set of visible buttons reads left to right
};

// One prompt of the system's message window.
struct Prompt {
    std::string text;
    int style = 1;
    std::string caption;        // the window's title
    bool left_aligned = false;  // long texts are not centred
    std::array<PromptButton, 7> buttons{};

    // SSCommand number (1..7) of the button at this place (1 = leftmost) among the visible
    // ones; 0 when there is none.
    int button_at(int position) const;
    // The caption as a title shows it: without the colon and blanks that end a text naming
    // nothing after it ("Recipe file: " reads "Recipe file").
    std::string title() const;
};

// The close-door dialog as its logic set it up.
struct DoorDialog {
    std::string caption;
    std::string text;
    bool ok_enabled = false;
};
