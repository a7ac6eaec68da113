/*
 * Measures and cuts UTF-8 text by characters, and makes foreign bytes fit to be shown. The length
 * and cutting functions only tell continuation bytes from others and do not check the text.
 * printable_bytes checks each sequence in full through character_length.
 */
#include "platform/Utf8.h"

namespace {
// Continuation bytes have the form 10xxxxxx: in C3 A9 the C3 starts a character and A9 does not.
bool starts_character(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }
}  // namespace

size_t utf8_length(std::string_view s) {
    size_t n = 0;
    for (char c : s) n += starts_character(c);
    return n;
}

std::string utf8_right(std::string_view s, size_t n) {
    // The count below starts at 1, so an n of 0 would never match and would return the whole text.
    if (n == 0) return {};
    size_t chars = 0;
    for (size_t i = s.size(); i > 0; --i)
        if (starts_character(s[i - 1]) && ++chars == n) return std::string(s.substr(i - 1));
    return std::string(s);
}

std::string utf8_left(std::string_view s, size_t n) {
    size_t chars = 0;
    // Compares before counting, so the cut falls where character n + 1 starts: "abc" with n = 2
    // stops at "c" and gives "ab".
    for (size_t i = 0; i < s.size(); ++i)
        if (starts_character(s[i]) && chars++ == n) return std::string(s.substr(0, i));
    return std::string(s);
}

std::string utf8_drop_last(std::string_view s) {
    size_t i = s.size();
    while (i > 0 && !starts_character(s[i - 1])) --i;
    return std::string(s.substr(0, i > 0 ? i - 1 : 0));
}

namespace {

// The length of the whole UTF-8 character that starts at s[i], 0 when none starts there.
size_t character_length(std::string_view s, size_t i) {
    // Past the end this reads 0, which is no continuation byte, so a sequence cut short fails
    // without a length check.
    const auto at = [&](size_t k) { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0u; };
    const unsigned lead = at(i);
    const auto follows = [&](size_t k, unsigned low = 0x80, unsigned high = 0xBF) {
        return at(k) >= low && at(k) <= high;
    };
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return follows(i + 1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        // E0 with a second byte below A0 would be an overlong form, and ED with one above 9F a
        // surrogate.
        const unsigned low = lead == 0xE0 ? 0xA0 : 0x80, high = lead == 0xED ? 0x9F : 0xBF;
        return follows(i + 1, low, high) && follows(i + 2) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        // The limits keep out overlong forms after F0 and values above U+10FFFF after F4.
        const unsigned low = lead == 0xF0 ? 0x90 : 0x80, high = lead == 0xF4 ? 0x8F : 0xBF;
        return follows(i + 1, low, high) && follows(i + 2) && follows(i + 3) ? 4 : 0;
    }
    return 0;
}

}  // namespace

std::string printable_bytes(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size());
    const auto escape = [&](size_t from, size_t n) {
        for (size_t k = from; k < from + n; ++k) {
            const auto c = static_cast<unsigned char>(bytes[k]);
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    };
    for (size_t i = 0; i < bytes.size();) {
        const size_t n = character_length(bytes, i);
        const auto lead = static_cast<unsigned char>(bytes[i]);
        // U+0080 to U+009F, the C1 controls, are C2 80 to C2 9F.
        const bool control = n == 0 || lead < 0x20 || lead == 0x7F ||
                             (n == 2 && lead == 0xC2 && static_cast<unsigned char>(bytes[i + 1]) <= 0x9F);
        if (control) {
            escape(i, n == 0 ? 1 : n);
        } else {
            out.append(bytes.substr(i, n));
        }
        // After a bad byte only that byte is passed, so the next gets its own test: E2 82 41
        // becomes "\xe2\x82A".
        i += n == 0 ? 1 : n;
    }
    return out;
}
