#include "platform/LegacyValues.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

namespace {

// The common case of whole numbers ("#12", "  -350 "): blanks, a sign, up to 15 digits and an
// end that cannot continue the number. Such a number is exact in a double, so the result is
// the general reading's; anything else gives nothing and is read the general way.
std::optional<double> plain_integer(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && is_blank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const size_t first = i;
    while (i < text.size() && is_digit(text[i])) ++i;
    if (i == first || i - first > 15) return std::nullopt;
    if (i < text.size()) {
        const char c = text[i];
        if (is_blank(c) || c == '.' || c == 'e' || c == 'E' || c == 'd' || c == 'D') return std::nullopt;
    }
    int64_t n = 0;
    std::from_chars(text.data() + first, text.data() + i, n);
    const double v = static_cast<double>(n);
    return negative ? -v : v;
}

}  // namespace

double leading_number(std::string_view text) {
    if (const auto v = plain_integer(text)) return *v;
    // Collect the number's characters without the blanks, then convert in the "C" form, so the
    // result never depends on the locale's decimal separator.
    std::string num;
    num.reserve(24);
    size_t i = 0;
    auto next = [&]() -> char {  // next character that is not a blank, 0 at the end
        while (i < text.size() && is_blank(text[i])) ++i;
        return i < text.size() ? text[i] : '\0';
    };

    char c = next();
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        ++i;
        c = next();
    }
    bool digits = false;
    while (is_digit(c)) {
        num += c;
        digits = true;
        ++i;
        c = next();
    }
    if (c == '.') {
        num += '.';
        ++i;
        c = next();
        while (is_digit(c)) {
            num += c;
            digits = true;
            ++i;
            c = next();
        }
    }
    if (!digits) return 0.0;

    bool exp_negative = false;
    if (c == 'e' || c == 'E' || c == 'd' || c == 'D') {
        // Only an exponent with digits belongs to the number.
        size_t mark = i;
        std::string exp = "e";
        ++i;
        c = next();
        if (c == '+' || c == '-') {
            exp_negative = c == '-';
            exp += c;
            ++i;
            c = next();
        }
        bool exp_digits = false;
        while (is_digit(c)) {
            exp += c;
            exp_digits = true;
            ++i;
            c = next();
        }
        if (exp_digits)
            num += exp;
        else
            i = mark;
    }

    double v = 0.0;
    auto r = std::from_chars(num.data(), num.data() + num.size(), v);
    if (r.ec == std::errc::result_out_of_range) v = exp_negative ? 0.0 : std::numeric_limits<double>::infinity();
    return negative ? -v : v;
}

double round_half_even(double v) {
    // nearbyint rounds in the current mode, which the program never changes from to-nearest-even.
    return std::nearbyint(v);
}

std::optional<int16_t> to_int16(double v) {
    double r = round_half_even(v);
    if (!(r >= -32768.0 && r <= 32767.0)) return std::nullopt;
    return static_cast<int16_t>(r);
}

std::optional<int32_t> to_int32(double v) {
    double r = round_half_even(v);
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) return std::nullopt;
    return static_cast<int32_t>(r);
}

std::optional<int32_t> cut_thousandths(double v) {
    const double t = v * 1000;
    const double cut = std::trunc(t + (t < 0 ? -1e-6 : 1e-6));
    if (!(cut >= -2147483648.0 && cut <= 2147483647.0)) return std::nullopt;
    return static_cast<int32_t>(cut);
}

double shown_thousandths(double v) { return std::trunc(v * 1000.0) + 0.0; }

std::optional<int16_t> to_count16(double v) {
    const std::optional<int16_t> n = to_int16(v);
    if (!n || *n < 0) return std::nullopt;
    return n;
}

std::string upper_case(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

namespace {
// A plain loop: these run for every line of every file read, and the characters to trim are few.
template <class Trimmed>
std::string_view trim_of(std::string_view s, Trimmed trimmed) {
    size_t b = 0, e = s.size();
    while (b < e && trimmed(s[b])) ++b;
    while (e > b && trimmed(s[e - 1])) --e;
    return s.substr(b, e - b);
}
}  // namespace

std::string_view trim_blanks(std::string_view s) {
    return trim_of(s, [](char c) { return c == ' ' || c == '\t'; });
}
std::string_view trim_spaces(std::string_view s) {
    return trim_of(s, [](char c) { return c == ' '; });
}

bool equal_no_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}
