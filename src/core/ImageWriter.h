#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Items of the machine status image as they are written: one item per line, each line ended by
// CR LF; numbers in their print form (" 5 "), texts as they stand.
class ImageWriter {
public:
    void number(int64_t v);
    void text(std::string_view s);

    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
};
