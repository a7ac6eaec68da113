/*
 * Cuts the image's bytes into fields with one position that only moves forward. Both item and line
 * go through take, differing in whether a comma ends the field, and number converts what item
 * delivers.
 */
#include "core/ImageReader.h"

#include <charconv>

namespace {
bool blank(char c) { return c == ' ' || c == '\t'; }
}  // namespace

bool ImageReader::item(std::string& out) { return take(out, true); }

bool ImageReader::line(std::string& out) { return take(out, false); }

bool ImageReader::take(std::string& out, bool comma_ends) {
    if (at_end()) return false;
    while (pos_ < bytes_.size() && blank(bytes_[pos_])) ++pos_;
    const size_t start = pos_;
    while (pos_ < bytes_.size() && !(comma_ends && bytes_[pos_] == ',') && bytes_[pos_] != '\r' && bytes_[pos_] != '\n')
        ++pos_;
    size_t end = pos_;
    while (end > start && blank(bytes_[end - 1])) --end;
    out.assign(bytes_, start, end - start);
    ended_ = pos_ < bytes_.size();
    if (ended_) {
        // CR LF is one line end; stopping after the CR would make the LF an extra empty item.
        if (bytes_[pos_] == '\r' && pos_ + 1 < bytes_.size() && bytes_[pos_ + 1] == '\n') ++pos_;
        ++pos_;
    }
    return true;
}

bool ImageReader::text(std::string& out) { return item(out); }

bool ImageReader::number(int32_t& out) {
    std::string s;
    if (!item(s) || s.empty()) return false;
    const char* first = s.data();
    // from_chars takes no plus sign, so it is skipped here, and "+-5" is refused rather than read
    // as -5.
    if (*first == '+' && ++first != s.data() + s.size() && *first == '-') return false;
    int32_t v = 0;
    auto [p, ec] = std::from_chars(first, s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size()) return false;
    out = v;
    return true;
}
