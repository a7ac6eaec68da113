#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

// Small text rules the machine's routines share; they need no machine.
namespace text_helpers {

// Position (from 1) of the first character of the last occurrence of find in text,
// overlapping occurrences included; 0 when find does not occur.
int16_t last_match_end(std::string_view text, std::string_view find);
// The text with every "." removed.
std::string strip_dots(std::string_view text);
// The text with each placeholder %1 .. %9 replaced by that value of the list, so that a language
// puts a value where its grammar wants it. A value is inserted as it is (a "%2" in a value stays);
// a placeholder without a value, and a "%" before anything but 1 to 9, stay as they stand.
std::string insert_values(std::string_view text, std::initializer_list<std::string_view> values);

}  // namespace text_helpers
