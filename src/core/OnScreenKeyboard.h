#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct MachineCore;

// The windows a keyboard result can go to: element field of the text-box array Text1 of the
// first open window whose handle is window.
class KeyboardTargets {
public:
    virtual ~KeyboardTargets() = default;
    // False when no open window has that handle or it has no such element.
    virtual bool set_text1(int32_t window, int16_t field, const std::string& text) = 0;
};

// The on-screen keyboard's logic: its keys, its edit line and the hand-over of the result to
// the calling window's field and to keyboard_text. The edit line itself lives in the window,
// where a real keyboard can type into it too.
class OnScreenKeyboard {
public:
    explicit OnScreenKeyboard(MachineCore& m) : m(m) {}

    static constexpr int16_t kKeys = 38;  // 0..9 digits, 10 point, 11..36 letters, 37 space
    static constexpr int16_t kSpaceBar = 37;
    static constexpr size_t kTextWidth = 40;  // characters of keyboard_text
    static constexpr int32_t kHelpTopic = 30;

    // The character a key adds: the letter keys 35 and 36 follow the configured language
    // (German: Y and Z, else Z and Y). '\0' for an index that is no key.
    char key_character(int16_t index) const;
    // The key's caption: its character; the space bar has a blank caption.
    std::string key_caption(int16_t index) const;

    // The edit line a showing starts from.
    std::string start_text() const;
    // The edit line after a key: its character appended; unchanged for an index that is no key.
    std::string after_key(std::string_view edit, int16_t index) const;
    // The edit line after backspace: trimmed, then its last character removed.
    static std::string after_backspace(std::string_view edit);
    // Cut to 40 characters or padded with blanks.
    static std::string fixed_width(std::string_view text);

    // OK: keyboard_text := the edit line in 40 characters, then ReturnKeyinput. A password
    // leaves memory once handed over: the edit line is wiped and keyboard_text blanked.
    void confirm(std::string& edit, KeyboardTargets& targets);
    // Writes the trimmed edit line, whole, into the target field when both targets are set,
    // then clears both targets.
    void ReturnKeyinput(const std::string& edit, KeyboardTargets& targets);

private:
    MachineCore& m;
};
