#include "platform/HelpFile.h"

#include <cerrno>
#include <charconv>
#include <optional>
#include <system_error>

#include "platform/AtomicFile.h"

namespace {

std::string_view trim_right(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

std::string_view trim_left(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    return s;
}

// "[n] title": the topic number and its title; false for any other line.
bool section_line(std::string_view line, int32_t& number, std::string_view& title) {
    if (line.size() < 3 || line.front() != '[') return false;
    const char* first = line.data() + 1;
    const char* last = line.data() + line.size();
    auto [end, ec] = std::from_chars(first, last, number);
    if (ec != std::errc() || end == first || end == last || *end != ']') return false;
    title = trim_left(std::string_view(end + 1, static_cast<size_t>(last - end - 1)));
    return true;
}

bool list_item(std::string_view line) {
    if (line.starts_with("- ") || line.starts_with("* ")) return true;
    size_t digits = 0;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
    return digits > 0 && line.substr(digits).starts_with(". ");
}

// The lines of a page flow into paragraphs, so the viewer can wrap them at its own width: a
// blank line ends a paragraph, a list item ("- ", "* ", "1. ") starts a line of its own, any
// other line continues the one before. Paragraphs are joined by a line break, with a blank line
// where one or more stood between them; none stands before the first or after the last.
std::string page_text(const std::vector<std::string_view>& lines) {
    std::string text;
    bool in_paragraph = false, blank_before = false;
    for (std::string_view raw : lines) {
        std::string_view line = trim_left(raw);
        if (line.empty()) {
            in_paragraph = false;
            blank_before = !text.empty();
        } else if (list_item(line) || !in_paragraph) {
            if (!text.empty()) text += blank_before ? "\n\n" : "\n";
            text += line;
            in_paragraph = true;
            blank_before = false;
        } else {
            text += ' ';
            text += line;
        }
    }
    return text;
}

}  // namespace

HelpFile HelpFile::parse(std::string_view content) {
    HelpFile file;
    // The page being read (an index: the vector grows), none before the first section and
    // while a number's second page is skipped.
    std::optional<size_t> page;
    std::vector<std::string_view> lines;
    auto finish = [&] {
        if (page) file.topics[*page].text = page_text(lines);
        lines.clear();
    };
    while (!content.empty()) {
        size_t nl = content.find('\n');
        std::string_view line = trim_right(content.substr(0, nl));
        content.remove_prefix(nl == std::string_view::npos ? content.size() : nl + 1);

        int32_t number = 0;
        std::string_view title;
        if (section_line(line, number, title)) {
            finish();
            page.reset();
            if (file.index_.emplace(number, file.topics.size()).second) {
                page = file.topics.size();
                file.topics.push_back({number, std::string(title), {}});
            }
            continue;
        }
        if (page) lines.push_back(line);
    }
    finish();
    return file;
}

HelpFile::Load HelpFile::load(const std::filesystem::path& path, HelpFile& out) {
    std::error_code ec;
    auto status = std::filesystem::status(path, ec);
    if (!std::filesystem::exists(status)) return Load::missing;
    if (!std::filesystem::is_regular_file(status)) return Load::unreadable;
    std::string content;
    if (int err = read_whole_file(path, content, kMaxBytes)) return err == EFBIG ? Load::too_large : Load::unreadable;
    out = parse(content);
    return Load::ok;
}

const HelpTopic* HelpFile::find(int32_t number) const {
    const auto it = index_.find(number);
    return it == index_.end() ? nullptr : &topics[it->second];
}
