/*
 * Checks how numbers become text by pattern, in plain form and with a place for the sign, and how
 * a line of text is reformatted when it is a number.
 */
#include <gtest/gtest.h>

#include "core/NumberText.h"

namespace {

struct FormatCase {
    double value;
    const char* pattern;
    const char* text;
};

TEST(NumberText, PatternsShowDigitsAsTheirPlacesSay) {
    // A half rounds away from zero: 0.0005 gives 0.001 and -0.25 gives -.3. A value that rounds to
    // zero loses its minus sign, and # shows no digit for a zero.
    const FormatCase cases[] = {
        {3.5, "####0.###", "3.5"},
        {2, "####0.###", "2"},
        {-0.0004, "####0.###", "0"},
        {0.0005, "####0.###", "0.001"},
        {1234.56, "####.0", "1234.6"},
        {0, "####.0", ".0"},
        {-0.25, "####.0", "-.3"},
        {2, "####0.0000", "2.0000"},
        {-3.14159, "####0.0000", "-3.1416"},
        {12345678, "#####0.###", "12345678"},
        {7, "000", "007"},
        {0, "##", ""},
        {0.4, "##", ""},
        {85, "##", "85"},
    };
    for (const auto& c : cases) EXPECT_EQ(numtext::format(c.value, c.pattern), c.text) << c.value << " " << c.pattern;
}

TEST(NumberText, PlainTextKeepsFifteenDigitsAndNoTrailingZeros) {
    // In binary 0.1 + 0.2 is slightly above 0.3; fifteen digits hide the difference.
    const std::pair<double, const char*> cases[] = {
        {25, "25"},  {20.5, "20.5"},       {-0.001, "-0.001"}, {0.1 + 0.2, "0.3"},
        {-0.0, "0"}, {1234.56, "1234.56"}, {1e-5, "1E-05"},    {-16000, "-16000"},
    };
    for (auto [v, text] : cases) EXPECT_EQ(numtext::plain(v), text);
    EXPECT_EQ(numtext::with_sign_place(2), " 2");
    EXPECT_EQ(numtext::with_sign_place(-2), "-2");
}

TEST(NumberText, ALineThatIsANumberInFullIsShownWithThePatternAnyOtherAsItIs) {
    // Blanks around a number are ignored and an exponent is accepted, but 12abc stays unchanged
    // although it starts with digits.
    const struct {
        const char* line;
        const char* shown;
    } cases[] = {
        {"3.5", "3.500"}, {"  -2 ", "-2.000"}, {"12abc", "12abc"},  {"", ""},
        {"   ", "   "},   {"ON", "ON"},        {"1e3", "1000.000"},
    };
    for (const auto& c : cases) EXPECT_EQ(numtext::shown_as(c.line, "##0.000"), c.shown) << '"' << c.line << '"';
}

}  // namespace
