/*
 * Searches and rewrites short texts without changing the input; positions count from 1, so 0 is
 * free to mean not found.
 */
#include "core/TextHelpers.h"

#include <algorithm>
#include <limits>

namespace text_helpers {

// "aa" in "aaa" is hit at offsets 0 and 1, so the result is 2. An empty find gives the text's
// length.
int16_t last_match_end(std::string_view text, std::string_view find) {
    size_t reached = 0;
    if (find.empty()) {
        reached = text.size();  // the empty text is found at every character
    } else {
        // Each search starts one character after the previous hit began.
        for (size_t at = text.find(find); at != std::string_view::npos; at = text.find(find, at + 1)) reached = at + 1;
    }
    // Capped at 32767, since the cast of a larger offset would not keep its value.
    return static_cast<int16_t>(std::min<size_t>(reached, std::numeric_limits<int16_t>::max()));
}

std::string strip_dots(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '.') out += c;
    return out;
}

std::string insert_values(std::string_view text, std::initializer_list<std::string_view> values) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
            const size_t k = static_cast<size_t>(text[i + 1] - '1');
            if (k < values.size()) {
                // Goes straight to the output and is not scanned again; "%12" gives the first
                // value followed by "2".
                out += *(values.begin() + k);
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

}  // namespace text_helpers
