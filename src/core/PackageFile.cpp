#include "core/PackageFile.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <cstdio>
#include <filesystem>

#include "core/PackageRecords.h"
#include "platform/AtomicFile.h"
#include "platform/LegacyValues.h"

namespace package_file {

namespace {

constexpr std::string_view kHeader =
    "       Machine Parameters Listing (RECIPE.TXT file)\r\n"
    "      \r\n"
    "RECORD  VALUE      DESCRIPTION\r\n"
    "------ ------   ----------------------------------------\r\n";
constexpr std::string_view kClosingText = "**** Recipe Listing Complete ****";
constexpr std::string_view kFooter =
    "         \r\n"
    "             **** Recipe Listing Complete ****\r\n";

constexpr size_t kValueColumn = 8;  // 1-based columns of a record line
constexpr size_t kDescriptionColumn = 20;
constexpr size_t kBlankSearchEnd = 120;  // the value ends at the first blank up to here

Error overflow() { return {6, "Overflow"}; }
Error subscript() { return {9, "Subscript out of range"}; }

// The fast reading of a record line keeps to what the general rules give; any text outside the
// plain forms below is read by those rules.

// Digits only: the record number as the general reading gives it for the three characters
// after "#", when they are digits followed by nothing but spaces.
std::optional<int16_t> plain_record_number(std::string_view window) {
    size_t i = 0;
    int n = 0;
    while (i < window.size() && window[i] >= '0' && window[i] <= '9') n = n * 10 + (window[i++] - '0');
    if (i == 0) return std::nullopt;
    while (i < window.size() && window[i] == ' ') ++i;
    if (i != window.size()) return std::nullopt;
    return static_cast<int16_t>(n);
}

// An optional minus and up to nine digits, nothing else: always within 32 bits.
std::optional<int32_t> plain_value(std::string_view text) {
    const bool negative = !text.empty() && text[0] == '-';
    const std::string_view digits = text.substr(negative ? 1 : 0);
    if (digits.empty() || digits.size() > 9) return std::nullopt;
    uint32_t v = 0;  // unsigned: a second sign is no digit
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    const auto value = static_cast<int32_t>(v);
    return negative ? -value : value;
}

const char* skip_spaces(const char* b, const char* e) {
    while (b < e && *b == ' ') ++b;
    return b;
}

const char* drop_trailing_spaces(const char* b, const char* e) {
    // Descriptions are padded to their width: skip the padding a word at a time.
    while (e - b >= 8 && std::memcmp(e - 8, "        ", 8) == 0) e -= 8;
    while (e > b && e[-1] == ' ') --e;
    return e;
}

// The next occurrence of c at or after from, end when there is none; looked up again only once
// the one found lies behind.
struct NextChar {
    char c;
    const char* at = nullptr;
    const char* find(const char* from, const char* end) {
        if (at == nullptr || at < from) {
            const void* hit = std::memchr(from, c, static_cast<size_t>(end - from));
            at = hit ? static_cast<const char*>(hit) : end;
        }
        return at;
    }
};

}  // namespace

ParseResult parse(std::string_view text, PackageTable& table) {
    ParseResult r;
    const char* pos = text.data();
    const char* const end = pos + text.size();
    NextChar cr{'\r'}, lf{'\n'};
    while (pos < end) {
        const char* const line_end = std::min(cr.find(pos, end), lf.find(pos, end));
        const char* const b = skip_spaces(pos, line_end);
        pos = line_end + 1;
        if (line_end + 1 < end && *line_end == '\r' && line_end[1] == '\n') ++pos;
        if (b == line_end || *b != '#') continue;
        r.record_line = true;
        const std::string_view line(b, static_cast<size_t>(drop_trailing_spaces(b, line_end) - b));

        const std::string_view window = line.substr(1, 3);
        std::optional<int16_t> n16 = plain_record_number(window);
        if (!n16) n16 = to_int16(leading_number(window));
        if (!n16) {
            r.error = overflow();
            return r;
        }
        const int16_t n = *n16;
        // The line is trimmed at its end already.
        std::string_view rest = line.size() > 4 ? line.substr(4) : std::string_view();
        rest.remove_prefix(static_cast<size_t>(skip_spaces(rest.data(), rest.data() + rest.size()) - rest.data()));
        size_t p = kBlankSearchEnd;
        size_t blank = rest.substr(0, kBlankSearchEnd).find(' ', 1);
        if (blank != std::string_view::npos) p = blank + 1;
        r.last_record = n;
        if (n > PackageTable::kRecords - 1) return r;

        const std::string_view value_text = trim_spaces(rest.substr(0, p));
        std::optional<int32_t> value = plain_value(value_text);
        if (!value) value = to_int32(leading_number(value_text));
        if (!value) {
            r.error = overflow();
            return r;
        }
        if (!PackageTable::valid(n)) {
            r.error = subscript();
            return r;
        }
        table.set(n, *value);
        std::string_view description = rest.substr(std::min(p, rest.size()));
        description.remove_prefix(static_cast<size_t>(
            skip_spaces(description.data(), description.data() + description.size()) - description.data()));
        table.set_description(n, description);
    }
    return r;
}

namespace {

// The closing line, or the line of the last record written (365) ended by a line break.
bool reaches_end(std::string_view text) {
    const std::string last = "#" + std::to_string(PackageTable::kFileRecords - 1);
    for (size_t pos = 0; pos < text.size();) {
        const size_t brk = text.find_first_of("\r\n", pos);
        const bool ended = brk != std::string_view::npos;
        const std::string_view line = trim_spaces(text.substr(pos, (ended ? brk : text.size()) - pos));
        if (line == kClosingText) return true;
        if (ended && line.starts_with(last) && (line.size() == last.size() || line[last.size()] == ' ')) return true;
        if (!ended) break;
        pos = brk + 1;
    }
    return false;
}

constexpr size_t kHeaderLines = 4;

// Line i (from 0) of the writer's header, without its line break.
std::string_view header_line(size_t i) {
    std::string_view h = kHeader;
    for (; i > 0; --i) h.remove_prefix(h.find("\r\n") + 2);
    return h.substr(0, h.find("\r\n"));
}

// Whether a line is the one the writer writes as line i (from 0) of the file: a header line,
// or the line of the record it holds there. Blanks around it aside.
bool writers_line(std::string_view line, size_t i) {
    line = trim_spaces(line);
    if (i < kHeaderLines) return line == trim_spaces(header_line(i));
    const std::string number = "#" + std::to_string(i - kHeaderLines);
    return line.starts_with(number) && (line.size() == number.size() || line[number.size()] == ' ');
}

}  // namespace

bool cut_short(std::string_view text) {
    if (reaches_end(text)) return false;
    size_t index = 0;
    for (size_t pos = 0; pos < text.size(); ++index) {
        const size_t brk = text.find_first_of("\r\n", pos);
        // The writer ends every line: after a line of its own, one without its break was cut,
        // whatever it holds; as the first line, when it begins as the writer's does.
        if (brk == std::string_view::npos) return index > 0 || header_line(0).starts_with(text.substr(pos));
        if (!writers_line(text.substr(pos, brk - pos), index)) return false;
        pos = brk + 1;
        if (text[brk] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
    }
    return true;  // ended at a line break before the listing's end, or empty
}

std::string format(const PackageTable& table) {
    constexpr size_t kLine = kDescriptionColumn - 1 + PackageTable::kDescriptionWidth + 2;
    std::string out;
    out.reserve(kHeader.size() + kFooter.size() + PackageTable::kFileRecords * kLine);
    out += kHeader;
    char value[16];
    for (int n = 0; n < PackageTable::kFileRecords; ++n) {
        size_t start = out.size();
        out += '#';
        out += std::to_string(n);
        out.resize(start + kValueColumn - 1, ' ');
        int32_t v = table[n];
        std::snprintf(value, sizeof value, v < 0 ? "%d " : " %d ", v);
        out += value;
        out.resize(start + kDescriptionColumn - 1, ' ');
        std::string_view d = table.description(n);
        out += d.substr(0, PackageTable::kDescriptionWidth);
        out.resize(start + kDescriptionColumn - 1 + PackageTable::kDescriptionWidth, ' ');
        out += "\r\n";
    }
    out += kFooter;
    return out;
}

std::string save_stamp(const DateTime& t) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "Quibo ID CODE.Last Update:%02d:%02d:%02d %04d-%02d-%02d", t.hour, t.minute,
                  t.second, t.year, t.month, t.day);
    return std::string(buf).substr(0, PackageTable::kDescriptionWidth);
}

bool is_plain_name(std::string_view name) {
    if (name.empty() || name == "." || name.find("..") != std::string_view::npos) return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == ':') return false;
    return true;
}

}  // namespace package_file
