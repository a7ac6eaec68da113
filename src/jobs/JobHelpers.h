#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "platform/Clock.h"

// Small value rules of the job subsystem: plain names, calendar values of the statistics files
// and the date patterns of the operator texts.
namespace jobs {

// Without surrounding spaces (tabs stay), as the job files' values are trimmed.
std::string trim(const std::string& s);
// Position of the first occurrence of needle in text without regard to case, or npos.
size_t ifind(const std::string& text, const std::string& needle);

// A plain name: no path separator, no "..", no drive, no control character. Empty is plain.
bool is_plain_name(const std::string& s);
// Whether a path text names a file below a directory text: the directory (its case aside),
// then one or more plain names, each after a separator (\ or /). An empty directory holds
// nothing.
bool lies_in(const std::string& path, const std::string& dir);

// Whole days from 30 December 1899 to the given date.
int32_t day_number(const DateTime& d);
DateTime date_of_day_number(int32_t day);

// A date and time in a pattern of the operator texts ("mmm.d, yyyy  hh:mm", "mm/dd/yy"):
// d dd ddd dddd, m mm mmm mmmm (minutes right after an hour), yy yyyy, h hh, n nn, s ss;
// month names in the language of the language offset (0 German, 1000 English, 2000 French).
std::string format_date(const DateTime& d, const std::string& pattern, int language_offset);

// Endings of the period totals files for a date: day "347", week "W50" (weeks start on
// Monday), month "L26", year "_26".
std::array<std::string, 4> period_endings(const DateTime& d);

}  // namespace jobs
