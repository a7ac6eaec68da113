/*
 * Turns dates into texts and numbers and tests names and paths as pure functions, so no call
 * depends on an earlier one. Dates pass through a whole-day number counted from 1899, which the
 * period endings subtract to find the day of the year. The date formatter reads its pattern from
 * left to right and takes month and day names from tables picked by the language offset. The path
 * test compares texts only and never looks at the disk.
 */
#include "jobs/JobHelpers.h"

#include <cctype>

#include "core/PackageFile.h"
#include "platform/LegacyValues.h"

namespace jobs {

namespace {

// Rows follow language_index: German, English, French. Columns start at January here and at Sunday
// in the day tables, so reordering either changes what format_date prints.
const char* const kMonthsShort[3][12] = {
    {"Jan", "Feb", "Mrz", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"},
    {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"},
    {"janv.", "févr.", "mars", "avr.", "mai", "juin", "juil.", "août", "sept.", "oct.", "nov.", "déc."}};
const char* const kMonthsLong[3][12] = {{"Januar", "Februar", "März", "April", "Mai", "Juni", "Juli", "August",
                                         "September", "Oktober", "November", "Dezember"},
                                        {"January", "February", "March", "April", "May", "June", "July", "August",
                                         "September", "October", "November", "December"},
                                        {"janvier", "février", "mars", "avril", "mai", "juin", "juillet", "août",
                                         "septembre", "octobre", "novembre", "décembre"}};
const char* const kDaysShort[3][7] = {{"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"},
                                      {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"},
                                      {"dim.", "lun.", "mar.", "mer.", "jeu.", "ven.", "sam."}};
const char* const kDaysLong[3][7] = {{"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"},
                                     {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"},
                                     {"dimanche", "lundi", "mardi", "mercredi", "jeudi", "vendredi", "samedi"}};

// An offset other than 0 or 2000 falls back to English, so the result is always a valid table row.
int language_index(int offset) { return offset == 0 ? 0 : offset == 2000 ? 2 : 1; }

std::string two(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }
}  // namespace

std::string trim(const std::string& s) { return std::string(trim_spaces(s)); }

// The position comes from the upper-cased copy, yet callers such as MReport cut the original line
// with it, so upper_case must keep the length of the text.
size_t ifind(const std::string& text, const std::string& needle) { return upper_case(text).find(upper_case(needle)); }

// Empty passes here by its own test; a caller that needs a name has to check for that itself.
bool is_plain_name(const std::string& s) { return s.empty() || package_file::is_plain_name(s); }

bool lies_in(const std::string& path, const std::string& dir) {
    const auto separator = [](char c) { return c == '\\' || c == '/'; };
    size_t end = dir.size();
    while (end > 0 && separator(dir[end - 1])) --end;
    // Demanding a separator right after the directory keeps "C:\jobs2\a" from counting as below
    // "C:\jobs". The size test comes first, so path[end] exists and at least one character follows
    // it.
    if (end == 0 || path.size() <= end + 1 || !separator(path[end])) return false;
    for (size_t i = 0; i < end; ++i) {
        const char a = path[i], b = dir[i];
        if (separator(a) && separator(b)) continue;
        if (std::toupper(static_cast<unsigned char>(a)) != std::toupper(static_cast<unsigned char>(b))) return false;
    }
    // Each part below the directory must be a plain name by itself, so one ".." anywhere refuses
    // the whole path.
    size_t start = end + 1;
    for (;;) {
        size_t stop = start;
        while (stop < path.size() && !separator(path[stop])) ++stop;
        if (!package_file::is_plain_name(std::string_view(path).substr(start, stop - start))) return false;
        if (stop == path.size()) return true;
        start = stop + 1;
    }
}

int32_t day_number(const DateTime& d) {
    DateTime day = d;
    // Clearing the time gives every moment of one day the same number.
    day.hour = day.minute = day.second = 0;
    // 30 December 1899 lies 25569 days before 1 January 1970.
    return static_cast<int32_t>(day.epoch_seconds() / 86400 + 25569);
}

// Widened before multiplying: 32-bit seconds would overflow for days past 50424, which is 24855
// days after 1 January 1970.
DateTime date_of_day_number(int32_t day) { return DateTime::from_epoch_seconds((int64_t{day} - 25569) * 86400); }

std::string format_date(const DateTime& d, const std::string& pattern, int language_offset) {
    const int lang = language_index(language_offset);
    // weekday() counts from 1 for Sunday, while the tables count from 0. It and the month index
    // the tables unchecked, so the date must be a valid one.
    const int wd = d.weekday() - 1;
    std::string out;
    bool after_hour = false;  // "m" right after an hour token means minutes
    size_t i = 0;
    auto run = [&](char c) {
        size_t n = 0;
        while (i + n < pattern.size() && std::tolower(static_cast<unsigned char>(pattern[i + n])) == c) ++n;
        return n;
    };
    while (i < pattern.size()) {
        char c = static_cast<char>(std::tolower(static_cast<unsigned char>(pattern[i])));
        if (pattern[i] == '"') {
            size_t close = pattern.find('"', i + 1);
            // An unclosed quote takes the rest of the pattern as literal text.
            if (close == std::string::npos) close = pattern.size();
            out += pattern.substr(i + 1, close - i - 1);
            i = close + 1;
            continue;
        }
        if (pattern[i] == '\\' && i + 1 < pattern.size()) {
            out += pattern[i + 1];
            i += 2;
            continue;
        }
        size_t n = 0;
        switch (c) {
            case 'd':
                n = run('d');
                if (n == 1)
                    out += std::to_string(d.day);
                else if (n == 2)
                    out += two(d.day);
                else if (n == 3)
                    out += kDaysShort[lang][wd];
                else
                    out += kDaysLong[lang][wd];
                break;
            case 'm':
                n = run('m');
                // In "mm/dd/yy" the first run is the month; in "hh:mm" it is the minutes. Three or
                // more letters give a month name even after an hour.
                if (after_hour && n <= 2)
                    out += n == 1 ? std::to_string(d.minute) : two(d.minute);
                else if (n == 1)
                    out += std::to_string(d.month);
                else if (n == 2)
                    out += two(d.month);
                else if (n == 3)
                    out += kMonthsShort[lang][d.month - 1];
                else
                    out += kMonthsLong[lang][d.month - 1];
                after_hour = false;
                break;
            case 'y':
                n = run('y');
                if (n <= 2)
                    out += two(d.year % 100);
                else
                    out += std::to_string(d.year);
                break;
            case 'h':
                n = run('h');
                out += n == 1 ? std::to_string(d.hour) : two(d.hour);
                after_hour = true;
                // Advances by itself and skips the common end of the loop, which would clear
                // after_hour before the minutes are reached.
                i += n;
                continue;
            case 'n':
                n = run('n');
                out += n == 1 ? std::to_string(d.minute) : two(d.minute);
                break;
            case 's':
                n = run('s');
                out += n == 1 ? std::to_string(d.second) : two(d.second);
                break;
            default:
                out += pattern[i];
                n = 1;
                // Separators between an hour and its minutes keep the minute reading.
                if (pattern[i] != ':' && pattern[i] != ' ') after_hour = false;
                i += n;
                continue;
        }
        if (c != 'm') after_hour = false;
        i += n;
    }
    return out;
}

std::array<std::string, 4> period_endings(const DateTime& d) {
    DateTime jan1{d.year, 1, 1, 0, 0, 0};
    int doy = static_cast<int>(day_number(d) - day_number(jan1)) + 1;
    // Mondays after 1 January up to and including today.
    int mondays = 0;
    // k is the number of days after 1 January, so a Monday on 1 January itself is not counted; it
    // already belongs to W01. For 13 December 2026, day 347 of a year that began on a Thursday, 49
    // Mondays are counted, giving "W50". A leap year that begins on a Sunday reaches "W54".
    for (int k = 1; k < doy; ++k) {
        int wd = (jan1.weekday() - 1 + k) % 7;  // 0 Sunday
        if (wd == 1) ++mondays;
    }
    std::string day = std::to_string(doy);
    if (day.size() < 3) day.insert(0, 3 - day.size(), '0');
    // The month letter is 64 plus the month, A for January to L for December, so December 2026
    // gives "L26".
    std::string yy = two(d.year % 100);
    return {day, "W" + two(mondays + 1), std::string(1, static_cast<char>(64 + d.month)) + yy, "_" + yy};
}

}  // namespace jobs
