/*
 * Drives the on-screen keyboard without a real window: keys and backspace turn one edit line into
 * the next, and confirm hands the result to a text field and to the buffer in the core state. The
 * core state also holds the target window and field, the password flag and the starting text, so
 * the tests set these first and read them again afterwards. FakeWindows takes the place of the
 * open windows and records what was written.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "TestMachine.h"
#include "core/OnScreenKeyboard.h"

namespace {

// Open windows by handle, each with its text-box array Text1.
class FakeWindows final : public KeyboardTargets {
public:
    std::map<int32_t, std::map<int16_t, std::string>> windows;
    // Looking up with find matters here: indexing the maps would create the missing window or
    // field, and a hand-over to a closed window would then seem to succeed.
    bool set_text1(int32_t window, int16_t field, const std::string& text) override {
        auto w = windows.find(window);
        if (w == windows.end()) return false;
        auto f = w->second.find(field);
        if (f == w->second.end()) return false;
        f->second = text;
        return true;
    }
};

class KeyboardTest : public MachineTest {
protected:
    OnScreenKeyboard kb{m()};
    CoreState& c() { return m().core; }
    // A calling window 77 with fields 0..3, aiming the keyboard at field.
    FakeWindows setup_window(int16_t field) {
        // The windows are a local copy for the caller, but the targets live in the shared core
        // state. A confirm that tries the hand-over clears them, so a further confirm needs
        // another call of this.
        FakeWindows w;
        w.windows[77] = {{0, "a"}, {1, "b"}, {2, "c"}, {3, "d"}};
        c().keyboard_target_window = 77;
        c().keyboard_target_field = field;
        return w;
    }
};

TEST_F(KeyboardTest, KeysTypeDigitsPointLettersAndBlankWithYAndZByLanguage) {
    const struct {
        int16_t language;
        std::string typed;  // keys 0..37 in order
    } cases[] = {
        {0, "0123456789.ABCDEFGHIJKLMNOPQRSTUVWXYZ "},
        {1000, "0123456789.ABCDEFGHIJKLMNOPQRSTUVWXZY "},
        {2000, "0123456789.ABCDEFGHIJKLMNOPQRSTUVWXZY "},
    };
    for (const auto& tc : cases) {
        m().settings.language_offset = tc.language;
        std::string edit;
        // Each key works on the result of the one before, so the finished line lists the keys in
        // order: 0 to 9 the digits, 10 the point, 11 to 36 the letters, 37 the blank.
        for (int16_t i = 0; i < OnScreenKeyboard::kKeys; ++i) edit = kb.after_key(edit, i);
        EXPECT_EQ(edit, tc.typed) << "LangId " << tc.language;
        for (int16_t i = 0; i < OnScreenKeyboard::kSpaceBar; ++i)
            EXPECT_EQ(kb.key_caption(i), std::string(1, tc.typed[static_cast<size_t>(i)])) << i;
        // The space bar types a blank but has an empty caption, which is why the loop above stops
        // before it.
        EXPECT_EQ(kb.key_caption(OnScreenKeyboard::kSpaceBar), "");
    }
    // The German layout: Z right of T (key 36 in the upper row), Y left of X (key 35).
    m().settings.language_offset = 0;
    EXPECT_EQ(kb.key_character(36), 'Z');
    EXPECT_EQ(kb.key_character(35), 'Y');
    // Nothing is a key outside the array.
    for (int16_t bad : {int16_t{-1}, int16_t{38}, int16_t{1000}}) {
        // A NUL character means no key, and after_key then returns the line as it was instead of
        // adding the NUL.
        EXPECT_EQ(kb.key_character(bad), '\0');
        EXPECT_EQ(kb.after_key("AB", bad), "AB");
    }
}

TEST_F(KeyboardTest, EditLineStartsTrimmedAndBackspaceTrimsThenDropsOneCharacter) {
    c().keyboard_text = OnScreenKeyboard::fixed_width("  42");
    EXPECT_EQ(kb.start_text(), "42");
    EXPECT_EQ(kb.after_key(kb.start_text(), 7), "427");
    EXPECT_EQ(OnScreenKeyboard::after_backspace("427"), "42");

    const struct {
        std::string edit, after;
    } cases[] = {
        {"", ""},  {" AB ", "A"},     {"   ", ""},
        {"A", ""}, {"GRÖẞE", "GRÖẞ"}, {"MAẞ", "MA"},  // a typed character of several bytes goes whole
    };
    // Trimming comes before the deletion: " AB " becomes "AB" and then "A". A line of blanks is
    // empty after the trim, so nothing is left to drop.
    for (const auto& tc : cases) EXPECT_EQ(OnScreenKeyboard::after_backspace(tc.edit), tc.after) << tc.edit;
    EXPECT_EQ(OnScreenKeyboard::after_backspace(OnScreenKeyboard::after_backspace("GRÖẞE")), "GRÖ");
}

TEST_F(KeyboardTest, OkWritesTheWholeTrimmedTextToTheFieldAndFortyCharactersToTheBuffer) {
    // Five characters more than the buffer holds, so the field and the buffer must end up with
    // different texts.
    const std::string long_text(45, 'K');
    FakeWindows w = setup_window(3);
    std::string edit = long_text + "  ";
    kb.confirm(edit, w);
    EXPECT_EQ(w.windows[77][3], long_text);
    EXPECT_EQ(w.windows[77][1], "b");
    EXPECT_EQ(c().keyboard_text, std::string(40, 'K'));
    EXPECT_EQ(c().keyboard_target_window, -1);
    EXPECT_EQ(c().keyboard_target_field, -1);

    // Short texts are padded; characters count, not bytes.
    const struct {
        // In the third row 39 letters and two umlauts make 41 characters; the buffer keeps 40 of
        // them, which are 41 bytes in UTF-8.
        std::string edit, buffer;
    } cases[] = {
        {"12", "12" + std::string(38, ' ')},
        {"", std::string(40, ' ')},
        {std::string(39, 'A') + "ÄÖ", std::string(39, 'A') + "Ä"},
        {"ÄÖ", "ÄÖ" + std::string(38, ' ')},
    };
    for (const auto& tc : cases) {
        FakeWindows again = setup_window(0);
        std::string e = tc.edit;
        kb.confirm(e, again);
        EXPECT_EQ(c().keyboard_text, tc.buffer) << tc.edit;
        EXPECT_EQ(again.windows[77][0], tc.edit);
    }
}

TEST_F(KeyboardTest, ResultWithoutAnOpenTargetGoesOnlyToTheBuffer) {
    const struct {
        const char* what;
        int32_t window;
        int16_t field;
    } cases[] = {
        {"no window", -1, 2},
        {"no field", 77, -1},
        {"window closed", 78, 2},
        {"no such field", 77, 9},
    };
    for (const auto& tc : cases) {
        FakeWindows w = setup_window(2);
        c().keyboard_target_window = tc.window;
        c().keyboard_target_field = tc.field;
        std::string edit = "NEW";
        kb.confirm(edit, w);
        EXPECT_EQ(w.windows[77][2], "c") << tc.what;
        EXPECT_EQ(c().keyboard_text.substr(0, 4), "NEW ") << tc.what;
        // In the first two rows one target is -1, so nothing is tried and the other target stays
        // set. In the last two the attempt fails, yet both are cleared.
        EXPECT_EQ(c().keyboard_target_window == -1 && c().keyboard_target_field == -1,
                  tc.window != -1 && tc.field != -1)
            << tc.what << ": only a hand-over that was tried clears the targets";
    }
}

TEST_F(KeyboardTest, PasswordIsHandedOverAndThenLeavesTheBufferAndTheEditLine) {
    FakeWindows w = setup_window(1);
    c().keyboard_password = VB_TRUE;
    std::string edit = " SECRET7 ";
    // The field must receive the trimmed password before the buffer and the edit line are wiped;
    // confirm takes the line by reference, so the caller's own string is emptied.
    kb.confirm(edit, w);
    EXPECT_EQ(w.windows[77][1], "SECRET7");
    EXPECT_EQ(c().keyboard_text, std::string(40, ' '));
    EXPECT_EQ(edit, "");
    EXPECT_EQ(c().keyboard_target_window, -1);

    // Without the mask the buffer keeps the text, as callers of the quantity field expect.
    FakeWindows q = setup_window(3);
    c().keyboard_password = VB_FALSE;
    std::string qty = "250";
    kb.confirm(qty, q);
    EXPECT_EQ(c().keyboard_text.substr(0, 3), "250");
    EXPECT_EQ(qty, "250");
}

}  // namespace
