/*
 * Maps key indexes to characters, edits a line held by the caller and hands the finished text
 * over. confirm() stores it in keyboard_text at fixed width, passes it through ReturnKeyinput() to
 * the target field, then erases it if it was a password.
 */
#include "core/OnScreenKeyboard.h"

#include "core/MachineCore.h"
#include "platform/LegacyValues.h"
#include "platform/PasswordHash.h"
#include "platform/Utf8.h"

char OnScreenKeyboard::key_character(int16_t index) const {
    const bool german = m.settings.language_offset == 0;
    if (index >= 0 && index <= 9) return static_cast<char>('0' + index);
    if (index == 10) return '.';
    // 54 + 11 is 'A' and 54 + 34 is 'X'; the last two letters depend on the language.
    if (index >= 11 && index <= 34) return static_cast<char>(54 + index);
    if (index == 35) return german ? 'Y' : 'Z';
    if (index == 36) return german ? 'Z' : 'Y';
    if (index == kSpaceBar) return ' ';
    return '\0';
}

std::string OnScreenKeyboard::key_caption(int16_t index) const {
    const char c = key_character(index);
    return c == '\0' || c == ' ' ? std::string() : std::string(1, c);
}

std::string OnScreenKeyboard::start_text() const { return std::string(trim_spaces(m.core.keyboard_text)); }

std::string OnScreenKeyboard::after_key(std::string_view edit, int16_t index) const {
    const char c = key_character(index);
    std::string out(edit);
    if (c != '\0') out += c;
    return out;
}

std::string OnScreenKeyboard::after_backspace(std::string_view edit) {
    if (edit.empty()) return {};
    return utf8_drop_last(trim_spaces(edit));
}

std::string OnScreenKeyboard::fixed_width(std::string_view text) {
    std::string out = utf8_left(text, kTextWidth);
    // Counted in characters, not bytes; the cut above keeps the difference from going below zero.
    out.append(kTextWidth - utf8_length(out), ' ');
    return out;
}

void OnScreenKeyboard::confirm(std::string& edit, KeyboardTargets& targets) {
    CoreState& c = m.core;
    password_hash::wipe(c.keyboard_text);
    c.keyboard_text = fixed_width(edit);
    // Takes edit, not keyboard_text, so a text over 40 characters reaches the field uncut.
    ReturnKeyinput(edit, targets);
    if (c.keyboard_password) {
        password_hash::wipe(c.keyboard_text);
        c.keyboard_text.assign(kTextWidth, ' ');
        password_hash::wipe(edit);
    }
}

void OnScreenKeyboard::ReturnKeyinput(const std::string& edit, KeyboardTargets& targets) {
    CoreState& c = m.core;
    if (c.keyboard_target_window == -1 || c.keyboard_target_field == -1) return;
    std::string text(trim_spaces(edit));
    targets.set_text1(c.keyboard_target_window, c.keyboard_target_field, text);
    // This trimmed copy is out of reach of the wipes in confirm().
    if (c.keyboard_password) password_hash::wipe(text);
    // Cleared whatever set_text1() returned, so a later confirm without new targets writes to no
    // field.
    c.keyboard_target_window = -1;
    c.keyboard_target_field = -1;
}
