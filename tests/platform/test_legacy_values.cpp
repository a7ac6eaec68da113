/*
 * Holds the conversion helpers of LegacyValues to tables of inputs and expected results. Text
 * becomes a double by its leading number, doubles become integers by rounding or by cutting to
 * thousandths, and strings are trimmed, upper-cased and compared. Text without a number gives 0,
 * while a double that does not fit the integer type gives nullopt, so callers can tell only the
 * second failure from a real value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "platform/LegacyValues.h"

TEST(LeadingNumberTest, ReadsTheNumberAtTheStartOfAText) {
    struct Case {
        // A std::string, not a char pointer, so that the last case keeps its five characters past
        // the embedded NUL.
        std::string text;
        double expected;
    };
    const Case cases[] = {
        {"", 0},
        {"abc", 0},
        {"-", 0},
        {".", 0},
        {"42", 42},
        {"  42", 42},
        {"-25", -25},
        {"+7", 7},
        {"- 25", -25},  // blanks are skipped wherever they stand
        {"1 2 3", 123},
        {"\t1\n0", 10},
        {"12.5", 12.5},
        {".5", 0.5},
        {"3.", 3},
        {"12.5.3", 12.5},  // a second point cannot continue the number
        {"3,5", 3},        // nor can a comma
        {"200ms", 200},
        {"1e3", 1000},
        {"1E-2", 0.01},
        {"2d2", 200},
        {"5e", 5},  // an exponent without digits is not part of the number
        {"5e+", 5},
        {"7 e 1", 70},
        {"--5", 0},
        {"0x10", 0},
        {"TRUE", 0},
        {std::string("12\0"
                     "34",
                     5),
         12},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(leading_number(c.text), c.expected) << "[" << c.text << "]";
}

TEST(LeadingNumberTest, HugeNumbersBecomeInfiniteAndTinyOnesZero) {
    EXPECT_TRUE(std::isinf(leading_number("1e999")));
    // Checks the sign only: the minus must survive the overflow.
    EXPECT_LT(leading_number("-1e999"), 0);
    EXPECT_EQ(leading_number("1e-999"), 0.0);
    // Forty nines are 10^40 - 1, whose nearest double is 1e40; digits gathered in a 64-bit integer
    // would overflow here.
    EXPECT_DOUBLE_EQ(leading_number(std::string(40, '9')), 1e40);
}

TEST(RoundingTest, HalvesGoToTheEvenNeighbour) {
    const std::pair<double, double> cases[] = {
        {12.5, 12}, {13.5, 14}, {-12.5, -12}, {-13.5, -14}, {0.5, 0}, {1.5, 2}, {2.4999, 2}, {2.5001, 3}, {-0.4, 0},
    };
    for (auto [in, out] : cases) EXPECT_EQ(round_half_even(in), out) << in;
}

TEST(RoundingTest, SixteenAndThirtyTwoBitRangesAreCheckedAfterRounding) {
    // The two ends differ because halves go to even: 32767.5 becomes 32768 and is refused, while
    // -32768.5 becomes -32768 and still fits.
    const std::pair<double, std::optional<int16_t>> cases16[] = {
        {32767, 32767},           {32767.4, 32767},    {32767.5, std::nullopt},  {32768, std::nullopt},
        {-32768, -32768},         {-32768.5, -32768},  {-32768.6, std::nullopt}, {1e300, std::nullopt},
        {INFINITY, std::nullopt}, {NAN, std::nullopt}, {99999, std::nullopt},    {-25, -25},
    };
    for (auto [in, out] : cases16) EXPECT_EQ(to_int16(in), out) << in;

    EXPECT_EQ(to_int32(2147483647.0), 2147483647);
    EXPECT_EQ(to_int32(-2147483648.0), INT32_MIN);
    EXPECT_EQ(to_int32(2147483647.5), std::nullopt);
    EXPECT_EQ(to_int32(2.5), 2);
}

// Typed values are cut with an allowance for decimals binary cannot hold; measured values are
// shown cut as they are, and a value that cuts to nothing shows as 0, not -0.
TEST(ThousandthsTest, TypedAndShownValuesAreCutTheirOwnWay) {
    struct Case {
        double v;
        std::optional<int32_t> typed;
        double shown;
    };
    // 1.001 * 1000 comes out just below 1001 in binary, so the plain cut shows 1000 and the typed
    // one gives 1001. 3e6 makes 3e9 thousandths, too many for int32_t but not for the double that
    // is shown.
    const Case cases[] = {
        {1.001, 1001, 1000}, {-1.005, -1005, -1004}, {1.5, 1500, 1500},        {-1.2345, -1234, -1234},
        {0.0009, 0, 0},      {-0.0004, 0, 0},        {3e6, std::nullopt, 3e9}, {-3e6, std::nullopt, -3e9},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cut_thousandths(c.v), c.typed) << c.v;
        EXPECT_EQ(shown_thousandths(c.v), c.shown) << c.v;
        // EXPECT_EQ takes -0.0 and 0.0 as equal, so the sign bit needs its own check; -0.0004 is
        // the case that could leave it set.
        EXPECT_FALSE(std::signbit(shown_thousandths(c.v)) && c.shown == 0) << c.v;
    }
}

TEST(TextHelpersTest, CaseAndBlanks) {
    EXPECT_EQ(upper_case("m&r+tape"), "M&R+TAPE");
    EXPECT_EQ(upper_case("Ü-true"), "Ü-TRUE");  // only ASCII letters change
    EXPECT_EQ(trim_blanks(" \t M: \t"), "M:");
    EXPECT_EQ(trim_blanks("   "), "");
    EXPECT_TRUE(equal_no_case("PassWord", "PASSWORD"));
    EXPECT_FALSE(equal_no_case("PassWord", "PassWord2"));
}
