// The help file: any text parsed without harm, into one page for each topic number in the
// order the numbers first stand, the first page of a number counting. A page keeps its
// section's title and every word of its lines, in order, and only flows them: no blank line
// at its start or end, never two in a row. The help engine shows the same page from the file.
#include <optional>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "platform/HelpFile.h"
#include "platform/RecordingHelpEngine.h"

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed_right(std::string_view s) {
    while (!s.empty() && (blank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

std::string_view trimmed(std::string_view s) {
    s = trimmed_right(s);
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    return s;
}

std::vector<std::string_view> words(std::string_view s) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (blank(s[i]) || s[i] == '\r' || s[i] == '\n')) ++i;
        const size_t from = i;
        while (i < s.size() && !(blank(s[i]) || s[i] == '\r' || s[i] == '\n')) ++i;
        if (i > from) out.push_back(s.substr(from, i - from));
    }
    return out;
}

// A section line "[n] title" read on its own terms: "[" first, n an optional minus and digits
// within 32 bits, then "]"; blanks at its end are no part of it.
std::optional<int32_t> section_number(std::string_view line, std::string_view& title) {
    if (line.empty() || line[0] != '[') return std::nullopt;
    size_t i = 1;
    const bool minus = i < line.size() && line[i] == '-';
    if (minus) ++i;
    int64_t n = 0;
    const size_t digits_from = i;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
        n = n * 10 + (line[i] - '0');
        if (n > int64_t{INT32_MAX} + 1) return std::nullopt;
    }
    if (i == digits_from || i >= line.size() || line[i] != ']') return std::nullopt;
    if (minus) n = -n;
    if (n < INT32_MIN || n > INT32_MAX) return std::nullopt;
    title = trimmed(line.substr(i + 1));
    return static_cast<int32_t>(n);
}

struct Page {
    int32_t number;
    std::string_view title;
    std::vector<std::string_view> words;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view content = fuzz::text(data, size);
    const HelpFile help = HelpFile::parse(content);

    std::vector<Page> pages;
    Page* page = nullptr;  // the page whose lines follow; none in a number's second section
    for (size_t pos = 0; pos < content.size();) {
        const size_t nl = content.find('\n', pos);
        const size_t end = nl == std::string_view::npos ? content.size() : nl;
        const std::string_view line = content.substr(pos, end - pos);
        pos = end + 1;
        std::string_view title;
        if (const auto n = section_number(trimmed_right(line), title)) {
            page = nullptr;
            bool seen = false;
            for (const Page& p : pages) seen = seen || p.number == *n;
            if (!seen) page = &pages.emplace_back(Page{*n, title, {}});
            continue;
        }
        if (page)
            for (std::string_view w : words(line)) page->words.push_back(w);
    }

    FUZZ_CHECK(help.topics.size() == pages.size());
    for (size_t i = 0; i < pages.size(); ++i) {
        const HelpTopic& t = help.topics[i];
        FUZZ_CHECK(t.number == pages[i].number);
        FUZZ_CHECK(t.title == pages[i].title);
        FUZZ_CHECK(words(t.text) == pages[i].words);
        FUZZ_CHECK(t.text.empty() || (t.text.front() != '\n' && t.text.back() != '\n'));
        FUZZ_CHECK(t.text.find("\n\n\n") == std::string::npos);
        FUZZ_CHECK(help.find(t.number) == &t);
    }

    // Through the engine, twice: parsed from the file once and kept.
    if (!help.topics.empty()) {
        const std::string file = (fuzz::scratch_dir() / "Orvel.HLP").string();
        fuzz::put(file, content);
        RecordingHelpEngine engine;
        const HelpTopic& last = help.topics.back();
        for (int i = 0; i < 2; ++i) {
            const HelpPage shown = engine.look_up(1, file, last.number);
            FUZZ_CHECK(shown.found && shown.text == last.text);
        }
    }
    return 0;
}
