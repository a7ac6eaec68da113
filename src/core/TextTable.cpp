/*
 * Turns the tab-separated text source into a table indexed by text number and language. Each line
 * passes through number check, duplicate check and quoted fields before anything of it is stored.
 * A faulty line is reported and skipped, and parsing goes on with the next one.
 */
#include "core/TextTable.h"

#include <charconv>

// Generated from resources/texts.tsv at build time.
extern const std::string_view orvel_text_table_source;

namespace {

// Reads one quoted field at s[pos]; pos ends after the closing quote.
bool read_quoted(std::string_view s, size_t& pos, std::string& out, std::string& why) {
    if (pos >= s.size() || s[pos] != '"') {
        why = "a text must stand in double quotes";
        return false;
    }
    ++pos;
    out.clear();
    while (pos < s.size()) {
        char c = s[pos++];
        if (c == '"') return true;
        if (c != '\\') {
            out += c;
            continue;
        }
        // A backslash as the last character has nothing to escape, so it ends as a missing closing
        // quote.
        if (pos >= s.size()) break;
        switch (s[pos++]) {
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            default: why = "unknown escape"; return false;
        }
    }
    why = "missing closing quote";
    return false;
}

}  // namespace

// Parsed once, at the first call, and shared from then on; no error list is passed, so faulty
// lines are dropped silently.
const TextTable& TextTable::builtin() {
    static const TextTable table = parse(orvel_text_table_source);
    return table;
}

TextTable TextTable::parse(std::string_view source, std::vector<std::string>* errors) {
    TextTable t;
    // Sized up front, so that number + lang * kBlock can index both vectors directly; a number
    // without a line stays not present.
    t.texts_.resize(2 * kOwnBase);
    t.present_.resize(2 * kOwnBase);
    int line_no = 0;
    while (!source.empty()) {
        size_t eol = source.find('\n');
        std::string_view line = source.substr(0, eol);
        // A last line without a newline takes the whole rest, which empties source and ends the
        // loop.
        source.remove_prefix(eol == std::string_view::npos ? source.size() : eol + 1);
        ++line_no;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;

        auto fail = [&](const std::string& why) {
            if (errors) errors->push_back("line " + std::to_string(line_no) + ": " + why);
        };
        int number = 0;
        // from_chars skips no leading blanks and accepts no plus sign, so the digits must open the
        // line; end then marks where the first tab is due.
        auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), number);
        size_t pos = static_cast<size_t>(end - line.data());
        if (ec != std::errc() || !valid_number(number)) {
            fail("a line starts with a text number 1 to 999 or 3001 to 3999");
            continue;
        }
        // The first good line of a number wins. A line rejected further down sets no flag, so a
        // later line may still supply that number.
        if (t.present_[static_cast<size_t>(number)]) {
            fail("text " + std::to_string(number) + " stands twice");
            continue;
        }
        std::string texts[kLanguages];
        std::string why;
        bool ok = true;
        for (auto& text : texts) {
            if (pos >= line.size() || line[pos] != '\t') {
                why = "three texts, each after a tab";
                ok = false;
                break;
            }
            ++pos;
            if (!read_quoted(line, pos, text, why)) {
                ok = false;
                break;
            }
            if (text.empty()) {
                why = "a text may not be empty";
                ok = false;
                break;
            }
        }
        if (ok && pos != line.size()) {
            why = "nothing may follow the third text";
            ok = false;
        }
        // Nothing has been stored up to here, so a number has its text in every language or in
        // none.
        if (!ok) {
            fail("text " + std::to_string(number) + ": " + why);
            continue;
        }
        for (int lang = 0; lang < kLanguages; ++lang) {
            size_t id = static_cast<size_t>(number + lang * kBlock);
            t.texts_[id] = std::move(texts[lang]);
            t.present_[id] = true;
        }
    }
    return t;
}

std::vector<int> TextTable::numbers() const {
    std::vector<int> out;
    // Walks the first language's numbers only; parse sets all languages together, so this one flag
    // answers for the others.
    for (int n = 1; n < kOwnBase + kBlock; ++n)
        if (valid_number(n) && present_[static_cast<size_t>(n)]) out.push_back(n);
    return out;
}
