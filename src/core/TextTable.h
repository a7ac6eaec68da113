#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The numbered operator texts. Each text number n stands three times: German at n, English
// at n + 1000, French at n + 2000, so that adding the language offset selects the language.
// Two ranges of numbers: 1..999, the operator texts the windows have always had, and
// 3001..3999, the texts this program adds of its own (its messages, captions and status lines),
// which lie above the three blocks of the first range so that the same offsets select them.
//
// Source format (resources/texts.tsv, UTF-8): one text number per line,
//   number <TAB> "German" <TAB> "English" <TAB> "French"
// each text in double quotes with the escapes \n (line break), \r, \t, \" and \\.
// Blank lines and lines starting with # are ignored.
class TextTable {
public:
    static constexpr int kBlock = 1000;  // distance between the language blocks
    static constexpr int kLanguages = 3;
    static constexpr int kOwnBase = kBlock * kLanguages;  // the program's own texts: 3001..3999

    // True for a number of either range.
    static constexpr bool valid_number(int n) {
        return (n > 0 && n < kBlock) || (n > kOwnBase && n < kOwnBase + kBlock);
    }

    // The table built into the program.
    static const TextTable& builtin();

    // Reads a table; every malformed line is described in errors (when given) and skipped.
    static TextTable parse(std::string_view source, std::vector<std::string>* errors = nullptr);

    // The text stored under id (a text number plus a language offset), or nullptr.
    const std::string* find(int32_t id) const {
        if (id < 0 || id >= static_cast<int32_t>(texts_.size()) || !present_[static_cast<size_t>(id)]) return nullptr;
        return &texts_[static_cast<size_t>(id)];
    }
    // The text numbers (1..999, then 3001..3999) that stand in the table.
    std::vector<int> numbers() const;

private:
    std::vector<std::string> texts_;
    std::vector<bool> present_;
};
