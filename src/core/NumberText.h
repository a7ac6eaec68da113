#pragma once
#include <string>
#include <string_view>

// Numbers as the machine's texts and fields show them.
namespace numtext {

// Plain decimal text: up to 15 significant digits, no trailing zeros, no leading blank
// ("25", "20.5", "-0.001", "1234.56"); very large or small values in the "1E-05" form.
std::string plain(double v);

// The plain text with a leading blank when the number is not negative (" 2", "-2").
std::string with_sign_place(double v);

// A display pattern of '#' (a digit shown when needed), '0' (a digit always shown) and at
// most one '.': "####0.###" shows 3.5 as "3.5", "####.0" shows 0 as ".0" and 1234.56 as
// "1234.6", "####0.0000" shows 2 as "2.0000", "##" shows 0 as "". Decimals round half away
// from zero.
std::string format(double v, std::string_view pattern);

// A line that reads as a number in full (blanks around it allowed) shown with the pattern; any
// other line as it is. Service windows show the card's and the units' report lines this way.
std::string shown_as(const std::string& line, std::string_view pattern);

}  // namespace numtext
