/*
 * Gathers a number's characters from the front of a text for strtod to convert, and narrows
 * doubles to integers. Both narrowing functions round first and test the range afterwards, so the
 * limits apply to the rounded value.
 */
#include "platform/LeadingNumber.h"

#include <cmath>
#include <cstdlib>
#include <string>

std::optional<double> leading_number(std::string_view text) {
    // Gather the characters that form the number, dropping blanks, then let strtod read them.
    std::string s;
    size_t i = 0;
    auto skip_blanks = [&] {
        while (i < text.size() && text[i] == ' ') ++i;
    };
    auto digits = [&] {
        size_t n = 0;
        // Blanks are skipped before each test, so "1 2" gives 12 and i ends on a non-blank or at
        // the end.
        for (skip_blanks(); i < text.size() && text[i] >= '0' && text[i] <= '9'; skip_blanks()) {
            s += text[i++];
            ++n;
        }
        return n;
    };
    skip_blanks();
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) s += text[i++];
    size_t mantissa = digits();
    if (i < text.size() && text[i] == '.') {
        s += text[i++];
        mantissa += digits();
    }
    if (mantissa == 0) return 0.0;
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
        // strtod knows no D exponent, so either letter becomes e.
        std::string mark = "e";
        size_t save_i = i, save_len = s.size();
        ++i;
        skip_blanks();
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) mark += text[i++];
        s += mark;
        if (digits() == 0) {  // "1E" or "1E+" is just 1
            i = save_i;
            s.resize(save_len);
        }
    }
    double v = std::strtod(s.c_str(), nullptr);
    if (std::isinf(v)) return std::nullopt;
    return v;
}

double round_half_even(double x) {
    double r = std::round(x);  // halves away from zero
    // 2.5 halves to 1.25, rounds to 1 and doubles to 2; 3.5 goes through 1.75 to 4.
    if (std::fabs(x - std::trunc(x)) == 0.5) r = 2.0 * std::round(x / 2.0);
    return r;
}

std::optional<int32_t> to_int32(double x) {
    double r = round_half_even(x);
    // Negated so that NaN, which fails both comparisons, is refused too.
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) return std::nullopt;
    return static_cast<int32_t>(r);
}

std::optional<int16_t> to_int16(double x) {
    double r = round_half_even(x);
    // -32768.5 rounds to -32768 and fits; 32767.5 rounds to 32768 and does not.
    if (!(r >= -32768.0 && r <= 32767.0)) return std::nullopt;
    return static_cast<int16_t>(r);
}
