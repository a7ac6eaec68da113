#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Items of the machine status image as they are written: one item per line, each line ended by
// CR LF; numbers in their print form (" 5 "), texts as they stand.
class ImageWriter {
public:
    void number(int64_t v);
    void text(std::string_view s);

    const std::string& bytes() const { return bytes_; }
    // For each item written, in order, whether it was a number: the layout that a reader of
    // these bytes expects.
    const std::vector<bool>& number_items() const { return numbers_; }

private:
    std::string bytes_;
    std::vector<bool> numbers_;
};
