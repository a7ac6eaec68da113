#include "platform/Utf8.h"

namespace {
bool starts_character(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }
}  // namespace

size_t utf8_length(std::string_view s) {
    size_t n = 0;
    for (char c : s) n += starts_character(c);
    return n;
}

std::string utf8_right(std::string_view s, size_t n) {
    if (n == 0) return {};
    size_t chars = 0;
    for (size_t i = s.size(); i > 0; --i)
        if (starts_character(s[i - 1]) && ++chars == n) return std::string(s.substr(i - 1));
    return std::string(s);
}

std::string utf8_left(std::string_view s, size_t n) {
    size_t chars = 0;
    for (size_t i = 0; i < s.size(); ++i)
        if (starts_character(s[i]) && chars++ == n) return std::string(s.substr(0, i));
    return std::string(s);
}

std::string utf8_drop_last(std::string_view s) {
    size_t i = s.size();
    while (i > 0 && !starts_character(s[i - 1])) --i;
    return std::string(s.substr(0, i > 0 ? i - 1 : 0));
}
