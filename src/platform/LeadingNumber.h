#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

// Numbers read from text the way the machine's files and fields have always been read:
// blanks are skipped wherever they stand, the number ends at the first character that cannot
// continue it, and text without a leading number reads as 0.

// The leading number of the text; nullopt when it is too large for a double (an overflow).
std::optional<double> leading_number(std::string_view text);

// Nearest whole number, halves to the even neighbour (12.5 -> 12, 13.5 -> 14).
double round_half_even(double x);

// Rounded as above; nullopt when the result does not fit the type (an overflow).
std::optional<int32_t> to_int32(double x);
std::optional<int16_t> to_int16(double x);
