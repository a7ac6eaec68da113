#pragma once
#include <cstdint>
#include <string>

// A number as the machine prints it into text files and onto pictures: a blank in place of the
// sign of a non-negative value, the digits, one trailing blank (" 5 ", "-3 ").
inline std::string number_print_form(int64_t v) {
    return (v < 0 ? std::string() : std::string(" ")) + std::to_string(v) + " ";
}
