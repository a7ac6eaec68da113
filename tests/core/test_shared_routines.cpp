/*
 * Checks routines that the machine's code shares: two text helpers, minimum and maximum of
 * variants, two values read from the settings and the package table, and the placing of windows.
 * Most tests walk a table of inputs and expected results. Where a routine depends on machine
 * state, the test first writes that state through m() and then calls the routine. The window tests
 * pass fake windows to center_form and park_form and read the new corner back from them. Parking
 * keeps state between calls in park_stack, so there the order of parks and returns matters.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "FakeFormPlace.h"
#include "TestMachine.h"
#include "core/TextHelpers.h"
#include "core/Variant.h"

// Readable failure messages for variants.
void PrintTo(const Variant& v, std::ostream* os) {
    // GoogleTest finds PrintTo through the namespace of the argument's type, so this function must
    // stay outside the unnamed namespace below. Texts are printed in quotes, so that the text "10"
    // and the number 10 look different in a failure.
    switch (v.kind()) {
        case Variant::Kind::Empty: *os << "Empty"; break;
        case Variant::Kind::Null: *os << "Null"; break;
        case Variant::Kind::Number: *os << v.number(); break;
        case Variant::Kind::Text: *os << '"' << v.text() << '"'; break;
    }
}

namespace {

class SharedRoutinesTest : public MachineTest {};

// The result is the 1-based position where the last occurrence starts, and 0 when there is none.
// In "aaa" the last "aa" starts at the second character, so the result is 2. For a one-character
// find, start and end are the same position. An empty find gives the length of the text.
TEST_F(SharedRoutinesTest, LastMatchEndFindsTheStartOfTheLastOccurrence) {
    struct Case {
        std::string text, find;
        int16_t expected;
    };
    // The backslash is character 40001, which does not fit in an int16_t.
    const std::string long_text = std::string(40000, 'x') + "\\";
    const std::vector<Case> cases = {
        {"a\\b\\c", "\\", 4},     {"abc", "\\", 0},
        {"aaa", "aa", 2},                                         // overlapping occurrences count
        {"abcabc", "abc", 4},     {"C:\\jobs\\lot\\", "\\", 12},  // a trailing separator is the last one
        {"\\", "\\", 1},          {"", "\\", 0},
        {"ab", "abc", 0},  // longer than the text
        {"ABC", "b", 0},   // characters compare exactly
        {"abc", "", 3},           {"", "", 0},
        {long_text, "\\", 32767},  // beyond the 16-bit result: held at its limit
    };
    // Only the first 20 characters go into the message, as the long case would otherwise print
    // 40001 of them.
    for (const auto& c : cases)
        EXPECT_EQ(text_helpers::last_match_end(c.text, c.find), c.expected)
            << "text \"" << c.text.substr(0, 20) << "\" find \"" << c.find << "\"";
}

TEST_F(SharedRoutinesTest, StripDotsRemovesEveryDotAndKeepsTheRest) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"1.2.3", "123"}, {"abc", "abc"}, {"", ""}, {"...", ""}, {".a..b.", "ab"}, {"1,5 x", "1,5 x"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(text_helpers::strip_dots(text), expected) << text;
}

// Two rules cover the table. On a tie both functions return b, and where no order exists, as with
// Null, both return a. Empty ties with 0 and with "", but it is less than "a". The pair 10 and "9"
// shows that a number and a text are ordered by kind: the number is the minimum although 9 is the
// smaller value.
TEST_F(SharedRoutinesTest, MinAndMaxCompareAsVariantsAndPreferBOnATie) {
    struct Case {
        Variant a, b, min, max;
    };
    const Variant empty, null = Variant::null();
    const std::vector<Case> cases = {
        {3, 3, 3, 3},
        {empty, 0, 0, 0},  // equal: b, so a number comes back for an empty a
        {0, empty, empty, empty},
        {empty, "", "", ""},
        {empty, "a", empty, "a"},
        {1, 0, 0, 1},
        {0, 1, 0, 1},
        {-5, 2.5, -5, 2.5},
        {"abc", "abd", "abc", "abd"},
        {"10", "9", "10", "9"},  // texts compare as texts
        {10, "9", 10, "9"},      // a number is less than any text
        {"9", 10, 10, "9"},
        {null, 5, null, null},  // no comparison: a
        {5, null, 5, 5},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(min_of(c.a, c.b), c.min) << "case " << i;
        EXPECT_EQ(max_of(c.a, c.b), c.max) << "case " << i;
    }
    // Kinds matter on a tie, not only values.
    EXPECT_EQ(min_of(empty, 0).kind(), Variant::Kind::Number);
    EXPECT_EQ(max_of(0, empty).kind(), Variant::Kind::Empty);
}

TEST_F(SharedRoutinesTest, IsPexoOnlyForTheExactName) {
    const std::vector<std::pair<std::string, vbool>> cases = {
        {"Pexo", VB_TRUE},   {"PEXO", VB_FALSE}, {"pexo", VB_FALSE}, {"Pexo ", VB_FALSE},
        {" Pexo", VB_FALSE}, {"", VB_FALSE},     {"BPM", VB_FALSE},
    };
    for (const auto& [make, expected] : cases) {
        // The setting changes between calls on the same machine, so is_pexo has to answer from the
        // current value and not from one remembered at the first call.
        m().settings.ProgrammerManufactury = make;
        EXPECT_EQ(m().MWzAdds.is_pexo(), expected) << "\"" << make << "\"";
    }
}

// Values outside the 16-bit range are held at the nearer limit. Plain wrapping would turn 70000
// into 4464, a believable but wrong count.
TEST_F(SharedRoutinesTest, LabelsInLoopReadsRecord341WithinSixteenBits) {
    const std::vector<std::pair<int32_t, int16_t>> cases = {
        {10, 10}, {0, 0}, {-3, -3}, {32767, 32767}, {70000, 32767}, {-70000, -32768},
    };
    for (const auto& [record, expected] : cases) {
        m().PackageTable.set(341, record);
        EXPECT_EQ(m().MWzAdds.labels_in_loop(), expected) << record;
    }
}

// A window of that place and size on a screen of 12000 x 9000 twips.
FakeFormPlace form(float left, float top, float width, float height) {
    return {left, top, {width, height}, {12000, 9000}};
}

// The corner is half of what the screen leaves over: (12000 - 6001) / 2 = 2999.5 and (9000 - 2999)
// / 2 = 3000.5. Rounding to whole twips would fail the second case, and a lower bound of 0 would
// fail the last one.
TEST_F(SharedRoutinesTest, CenterFormCentresInSinglePrecisionTwips) {
    struct Case {
        float width, height, left, top;
    };
    const std::vector<Case> cases = {
        {6000, 3000, 3000, 3000},
        {6001, 2999, 2999.5f, 3000.5f},  // halves stay halves
        {12000, 9000, 0, 0},
        {15000, 10000, -1500, -500},  // larger than the screen: edges off screen
    };
    for (const auto& c : cases) {
        // The starting corner differs from every expected one, so a center_form that moved nothing
        // would fail.
        FakeFormPlace f = form(777, 888, c.width, c.height);
        m().window_places.center_form(f);
        EXPECT_FLOAT_EQ(f.l, c.left) << c.width;
        EXPECT_FLOAT_EQ(f.t, c.top) << c.height;
    }
}

TEST_F(SharedRoutinesTest, NestedParksComeBackInReverseOrder) {
    FakeFormPlace setup = form(1200, 600, 9000, 7000), menu = form(3000, 1500, 5000, 4000);
    m().window_places.park_form(setup, VB_TRUE);
    // The upper left corner stands 20 twips inside the lower right corner of the screen.
    EXPECT_FLOAT_EQ(setup.l, 11980);
    EXPECT_FLOAT_EQ(setup.t, 8980);
    // The second park must not disturb the position saved for the first window.
    m().window_places.park_form(menu, VB_TRUE);
    EXPECT_FLOAT_EQ(menu.l, 11980);
    EXPECT_FLOAT_EQ(menu.t, 8980);
    EXPECT_EQ(m().window_places.park_stack.count, 2);

    // The window parked last returns first. Each return has to give back that window's own corner
    // and lower the count by one.
    m().window_places.park_form(menu, VB_FALSE);
    EXPECT_FLOAT_EQ(menu.l, 3000);
    EXPECT_FLOAT_EQ(menu.t, 1500);
    EXPECT_FLOAT_EQ(setup.l, 11980);  // still parked
    m().window_places.park_form(setup, VB_FALSE);
    EXPECT_FLOAT_EQ(setup.l, 1200);
    EXPECT_FLOAT_EQ(setup.t, 600);
    EXPECT_EQ(m().window_places.park_stack.count, 0);
}

TEST_F(SharedRoutinesTest, ParksBeyondTheSixSlotsStayInViewAndKeepTheStackBalanced) {
    std::vector<FakeFormPlace> forms;
    for (int i = 0; i < 8; ++i)
        forms.push_back(form(100.0f * static_cast<float>(i), 50.0f * static_cast<float>(i), 1000, 1000));
    // The loop takes references, because park_form moves the window it is given and the checks
    // below read the same objects.
    for (auto& f : forms) m().window_places.park_form(f, VB_TRUE);
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(forms[static_cast<size_t>(i)].l, 11980) << i;
    for (int i = 6; i < 8; ++i) EXPECT_FLOAT_EQ(forms[static_cast<size_t>(i)].l, 100.0f * static_cast<float>(i)) << i;
    EXPECT_EQ(m().window_places.park_stack.count, 6);

    // The returns start with the two windows that got no slot. If the return of window 7 used up a
    // saved position, it would land at window 5's 500 instead of staying at 700, and the windows
    // returned last would find no position left.
    for (int i = 7; i >= 0; --i) m().window_places.park_form(forms[static_cast<size_t>(i)], VB_FALSE);
    for (int i = 0; i < 8; ++i) {
        EXPECT_FLOAT_EQ(forms[static_cast<size_t>(i)].l, 100.0f * static_cast<float>(i)) << i;
        EXPECT_FLOAT_EQ(forms[static_cast<size_t>(i)].t, 50.0f * static_cast<float>(i)) << i;
    }

    // A return with nothing parked leaves the window where it is.
    FakeFormPlace lone = form(400, 300, 1000, 1000);
    // The count must also stay at 0 here and not go below it, or the next park would start from a
    // wrong depth.
    m().window_places.park_form(lone, VB_FALSE);
    EXPECT_FLOAT_EQ(lone.l, 400);
    EXPECT_FLOAT_EQ(lone.t, 300);
    EXPECT_EQ(m().window_places.park_stack.count, 0);
}

}  // namespace
