#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// One page of the help file.
struct HelpTopic {
    int32_t number = 0;
    std::string title;
    std::string text;
};

// The help file: plain text, one section per topic number. A line "[n] title" opens the page
// of topic n; the lines up to the next such line are its text, flowed into paragraphs (a
// blank line between paragraphs, "- ", "* " or "1. " at the start of a list item). Lines
// before the first section are notes for whoever edits the file. When a number stands twice,
// the first page counts.
class HelpFile {
public:
    // A file larger than this is refused rather than read into memory.
    static constexpr std::uintmax_t kMaxBytes = 1u << 20;

    static HelpFile parse(std::string_view content);

    enum class Load { ok, missing, unreadable, too_large };
    static Load load(const std::filesystem::path& path, HelpFile& out);

    const HelpTopic* find(int32_t number) const;

    // In file order, one page per number.
    std::vector<HelpTopic> topics;

private:
    std::unordered_map<int32_t, size_t> index_;  // number -> place in topics
};
