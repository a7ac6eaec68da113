#pragma once
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

// A programmer's result report read on its own terms, for the harnesses of its reader.
namespace fuzz {

// The report's fields as the host writes them: parted by commas and by line ends (CR LF, CR or
// LF), blanks before a field skipped. A field that opens with a quote runs to the closing quote
// (over commas and line ends; to the end without one), and what follows that quote up to the
// next parting is dropped. Blanks after the last parting make one more (empty) field. The
// first `most` of them.
inline std::vector<std::string> report_fields(std::string_view text, size_t most) {
    std::vector<std::string> out;
    const auto parting = [](char c) { return c == ',' || c == '\r' || c == '\n'; };
    while (out.size() < most && !text.empty()) {
        text.remove_prefix(std::min(text.size(), text.find_first_not_of(" \t")));
        std::string_view field;
        if (text.starts_with('"')) {
            const size_t close = text.find('"', 1);
            field = text.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
            text.remove_prefix(close == std::string_view::npos ? text.size() : close + 1);
            while (!text.empty() && !parting(text.front())) text.remove_prefix(1);
        } else {
            size_t end = 0;
            while (end < text.size() && !parting(text[end])) ++end;
            field = text.substr(0, end);
            text.remove_prefix(end);
        }
        out.emplace_back(field);
        if (text.starts_with("\r\n"))
            text.remove_prefix(2);
        else if (!text.empty())
            text.remove_prefix(1);
    }
    return out;
}

}  // namespace fuzz
