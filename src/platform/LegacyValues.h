#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Number and text conversions with the rules the machine's files and settings were written for.

// The number at the start of a text. Blanks (space, tab, line feed) are skipped wherever they
// stand; the number ends at the first character that cannot continue it; a text without a
// leading number gives 0. Reads a sign, digits, one decimal point and an exponent (E or D).
// A number too large for a double gives plus or minus infinity.
double leading_number(std::string_view text);

// Nearest whole number, halves to the even neighbour (12.5 -> 12, 13.5 -> 14).
double round_half_even(double v);

// Rounded half to even; empty when the result lies outside the signed 16-bit (32-bit) range.
std::optional<int16_t> to_int16(double v);
std::optional<int32_t> to_int32(double v);

// Thousandths of v cut toward zero, allowing for a typed decimal that binary cannot hold exactly
// ("2.001" is 2.000999...: 2001); empty when they lie outside the signed 32-bit range.
std::optional<int32_t> cut_thousandths(double v);
// Thousandths of v cut toward zero as a measured value is shown: no allowance and no range
// limit, and never a negative zero (-0.0004 gives 0).
double shown_thousandths(double v);
// Whole count typed into a field: v rounded as to_int16, empty outside 0 to 32767.
std::optional<int16_t> to_count16(double v);

// ASCII upper case, as the settings compare their words.
std::string upper_case(std::string_view s);
// Without leading and trailing blanks (spaces and tabs).
std::string_view trim_blanks(std::string_view s);
// Without leading and trailing spaces (tabs stay), as names and package lines are trimmed.
std::string_view trim_spaces(std::string_view s);
// ASCII comparison without regard to case.
bool equal_no_case(std::string_view a, std::string_view b);
