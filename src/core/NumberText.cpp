/*
 * Turns doubles into display text, either with up to 15 significant digits or by a pattern of '#'
 * and '0'. format() rounds first, prints as many decimals as the pattern has places, then strips
 * or pads digits; shown_as() applies it to text lines that are numbers throughout.
 */
#include "core/NumberText.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/LegacyValues.h"

namespace numtext {

std::string plain(double v) {
    if (v == 0) return "0";  // also for -0
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15G", v);
    return buf;
}

std::string with_sign_place(double v) { return (v < 0 ? "" : " ") + plain(v); }

std::string format(double v, std::string_view pattern) {
    const size_t point = pattern.find('.');
    const std::string_view whole = pattern.substr(0, point);
    const std::string_view part = point == std::string_view::npos ? std::string_view{} : pattern.substr(point + 1);
    size_t min_whole = 0, min_part = 0;
    // Only the '0's count before the point: '#' sets no upper width, so 1234 under "##" stays
    // "1234".
    for (char c : whole) min_whole += c == '0';
    for (char c : part) min_part += c == '0';
    const int max_part = static_cast<int>(part.size());

    // Half away from zero at the last decimal the pattern keeps.
    const double scale = std::pow(10.0, max_part);
    double r = std::round(std::fabs(v) * scale) / scale;
    // The sign is decided after rounding: -0.004 under "0.00" gives "0.00", not "-0.00".
    const bool negative = v < 0 && r != 0;

    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", max_part, r);
    std::string digits(buf);
    std::string int_part = digits.substr(0, digits.find('.'));
    std::string dec_part = max_part > 0 ? digits.substr(digits.find('.') + 1) : std::string();

    while (dec_part.size() > min_part && dec_part.back() == '0') dec_part.pop_back();
    if (int_part == "0" && min_whole == 0) int_part.clear();
    while (int_part.size() < min_whole) int_part.insert(int_part.begin(), '0');

    std::string out = negative ? "-" : "";
    out += int_part;
    if (!dec_part.empty()) out += "." + dec_part;
    // A pattern without '0' shows nothing for a value that rounds to zero ("##": 0 is "").
    return out;
}

std::string shown_as(const std::string& line, std::string_view pattern) {
    const std::string t(trim_blanks(line));
    if (t.empty()) return line;
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    // strtod stops at the first character it cannot use, so "12 mm" ends early and the line goes
    // back untouched, outer blanks included.
    if (end != t.c_str() + t.size()) return line;
    return format(v, pattern);
}

}  // namespace numtext
