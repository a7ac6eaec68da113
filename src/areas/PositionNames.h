#pragma once
#include <array>
#include <climits>
#include <cstdint>
#include <string>
#include <string_view>
#include <algorithm>
#include <vector>

#include "core/ImageReader.h"
#include "core/ImageWriter.h"

// The fixed-width program names and status codes that trays and programmer sites keep per
// position, and how both stand in the machine status image.
namespace position_names {

// Cut or blank-padded to the width.
inline std::string fixed(std::string_view s, size_t width) {
    std::string out(s.substr(0, width));
    out.resize(width, ' ');
    return out;
}

template <size_t N>
void assign(std::array<char, N>& name, std::string_view text) {
    const std::string t = fixed(text, N);
    std::copy(t.begin(), t.end(), name.begin());
}

// Positions 1..count, each as its status and its name.
template <size_t N>
void save_image(ImageWriter& file, const std::vector<int16_t>& status, const std::vector<std::array<char, N>>& names,
                int count) {
    for (int k = 1; k <= count; ++k) {
        file.number(status[static_cast<size_t>(k)]);
        const std::array<char, N>& n = names[static_cast<size_t>(k)];
        file.text(std::string_view(n.data(), n.size()));
    }
}

// A value the file lacks or that does not fit leaves the position as it was.
template <size_t N>
void read_image(ImageReader& file, std::vector<int16_t>& status, std::vector<std::array<char, N>>& names, int count) {
    for (int k = 1; k <= count; ++k) {
        int32_t value = 0;
        if (file.number(value) && value >= INT16_MIN && value <= INT16_MAX)
            status[static_cast<size_t>(k)] = static_cast<int16_t>(value);
        std::string text;
        if (file.line(text)) assign(names[static_cast<size_t>(k)], text);  // a program name may hold a comma
    }
}

}  // namespace position_names
