/*
 * Checks how a number is taken from the front of a text, and how a double is then rounded and
 * fitted into 32 or 16 bits. An empty optional means out of range, while text with no number in
 * front counts as 0.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/LeadingNumber.h"

// Blanks are skipped inside the number too, so "1 E 3" is 1000. D marks an exponent as E does, and
// an exponent without digits is dropped: "1e+" is 1.
TEST(LeadingNumberTest, ReadsTheLeadingNumberSkippingBlanks) {
    struct Case {
        const char* text;
        double expected;
    } cases[] = {
        {"1200", 1200},       {" 1 2 0 0 ", 1200},  {"12.5", 12.5},   {"-7x", -7},     {"  - 7", -7},
        {"+3", 3},            {".5", 0.5},          {"1.2.3", 1.2},   {"1e3", 1000},   {"1 E 3", 1000},
        {"2D2", 200},         {"1E", 1},            {"1e+", 1},       {"12abc", 12},   {"1,5", 1},
        {"abc", 0},           {"", 0},              {"-", 0},         {".", 0},        {"&H10", 0},
        {"\t5", 0},  // only blanks are skipped
    };
    for (const auto& c : cases) {
        auto v = leading_number(c.text);
        ASSERT_TRUE(v.has_value()) << c.text;
        EXPECT_DOUBLE_EQ(*v, c.expected) << c.text;
    }
    // Too large for a double, which gives no value rather than infinity.
    EXPECT_FALSE(leading_number("1e999").has_value());
    EXPECT_FALSE(leading_number("-9e400").has_value());
}

TEST(LeadingNumberTest, RoundsHalvesToEvenAndChecksTheRange) {
    struct Case {
        double x, rounded;
    } cases[] = {{12.5, 12}, {13.5, 14}, {-12.5, -12}, {-13.5, -14}, {0.5, 0}, {1.5, 2}, {2.4999, 2}, {2.5001, 3}};
    for (const auto& c : cases) EXPECT_EQ(round_half_even(c.x), c.rounded) << c.x;

    EXPECT_EQ(to_int32(2147483647.4), 2147483647);
    EXPECT_FALSE(to_int32(2147483647.5).has_value());  // rounds to 2147483648
    EXPECT_EQ(to_int32(-2147483648.5), INT32_MIN);     // halves to the even -2147483648
    EXPECT_FALSE(to_int32(-2147483649.0).has_value());
    EXPECT_FALSE(to_int32(NAN).has_value());
    // The range is checked after rounding: 32767.5 goes to the even 32768 and is refused, while
    // -32768.4 goes to -32768 and fits.
    EXPECT_EQ(to_int16(32767.0), 32767);
    EXPECT_FALSE(to_int16(32767.5).has_value());
    EXPECT_EQ(to_int16(-32768.4), -32768);
    EXPECT_FALSE(to_int16(-32769.0).has_value());
}
