#pragma once
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "core/PackageTable.h"

// A package file's record lines read on their own terms, for the harnesses of the package
// reader: the parse of a text and the load of a file give what they say.
namespace fuzz {

inline std::string_view without_spaces(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// Reading a number from text: blanks (space, tab, line feed) are skipped wherever they stand;
// then an optional sign, digits with at most one decimal point, and an exponent (E or D, an
// optional sign, digits) when it has digits; the number ends at the first character that cannot
// continue it, and without a digit it is 0. Rounded to the nearest whole number, halves to the
// even one.
inline double read_number(std::string_view text) {
    std::string t;
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\n') t += c;
    const auto digits_from = [&](size_t i) {
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
        return i;
    };
    const size_t first = t.starts_with('+') || t.starts_with('-') ? 1 : 0;
    size_t end = digits_from(first);
    size_t digits = end - first;
    if (end < t.size() && t[end] == '.') {
        const size_t point = end;
        end = digits_from(point + 1);
        digits += end - point - 1;
    }
    if (digits == 0) return 0;
    if (end < t.size() && std::string_view("eEdD").find(t[end]) != std::string_view::npos) {
        const size_t sign = end + 1 < t.size() && (t[end + 1] == '+' || t[end + 1] == '-') ? 1 : 0;
        const size_t exponent_end = digits_from(end + 1 + sign);
        if (exponent_end > end + 1 + sign) {
            t[end] = 'e';
            end = exponent_end;
        }
    }
    // Out of a double's range: as large as a double goes, or 0.
    return std::nearbyint(std::strtod(t.substr(0, end).c_str(), nullptr));
}

// What a file gives read on its own terms, starting from a table: lines (ended by CR LF, CR or LF)
// that do not begin with "#" (spaces around them aside) are skipped. The record number is read
// from the three characters after the "#"; the rest of the line from its fifth character on,
// spaces around it aside, holds the value up to its first space at its second character or
// later, looked for up to its 120th (the value is those characters, read as a number), and the
// description after it, spaces before it aside. A record number beyond the table's last ends the
// reading. A record number outside 16 bits or a value outside 32 bits ends it with Overflow (6),
// a value of a record below 0 with Subscript out of range (9); the records before keep what
// they were given.
struct Reading {
    PackageTable table;
    int last_record = 0;
    std::optional<int> error;
};
inline Reading read_listing(std::string_view text, const PackageTable& start) {
    Reading out{start, 0, std::nullopt};
    while (!text.empty()) {
        const size_t brk = std::min(text.find_first_of("\r\n"), text.size());
        const std::string_view line = without_spaces(text.substr(0, brk));
        text.remove_prefix(std::min(text.size(), brk + (text.substr(brk, 2) == "\r\n" ? 2 : 1)));
        if (!line.starts_with('#')) continue;
        const double n = read_number(line.substr(1, 3));
        if (n < INT16_MIN || n > INT16_MAX) {
            out.error = 6;
            return out;
        }
        out.last_record = static_cast<int>(n);
        if (out.last_record >= PackageTable::kRecords) return out;
        const std::string_view rest = without_spaces(line.substr(std::min<size_t>(line.size(), 4)));
        const size_t blank = rest.substr(0, 120).find(' ', 1);
        const size_t p = blank == std::string_view::npos ? 120 : blank + 1;
        const double value = read_number(rest.substr(0, p));
        if (value < INT32_MIN || value > INT32_MAX) {
            out.error = 6;
            return out;
        }
        if (out.last_record < 0) {
            out.error = 9;
            return out;
        }
        out.table.set(out.last_record, static_cast<int32_t>(value));
        out.table.set_description(out.last_record, without_spaces(rest.substr(std::min(p, rest.size()))));
    }
    return out;
}

}  // namespace fuzz
