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

// Bytes that came from a file or a peer as they may be shown in a message, the event log or
// the error output: a control character (C0, DEL, C1) and a byte that is no part of a whole
// UTF-8 character become "\x" and two lowercase hex digits (ESC is "\x1b"), so that nothing read
// can ring, move the cursor or end a line there. Every other character stays as it is, the
// backslash of a path included: a plain name reads unchanged.
std::string printable_bytes(std::string_view bytes);
