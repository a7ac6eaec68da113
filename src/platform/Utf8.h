#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// Text lengths in characters (UTF-8 code points), not bytes: a continuation byte counts with
// the byte that starts its character.
size_t utf8_length(std::string_view s);
// The last n characters of s (all of s when it is shorter).
std::string utf8_right(std::string_view s, size_t n);
// The first n characters of s (all of s when it is shorter).
std::string utf8_left(std::string_view s, size_t n);
// s without its last character.
std::string utf8_drop_last(std::string_view s);
