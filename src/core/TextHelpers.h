#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Small text rules the machine's routines share; they need no machine.
namespace text_helpers {

// Position (from 1) of the first character of the last occurrence of find in text,
// overlapping occurrences included; 0 when find does not occur.
int16_t last_match_end(std::string_view text, std::string_view find);
// The text with every "." removed.
std::string strip_dots(std::string_view text);

}  // namespace text_helpers
