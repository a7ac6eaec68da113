#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/PackageTable.h"
#include "core/RunError.h"
#include "platform/Clock.h"

// The package file: a text listing of the PackageTable, one line per record, lines ending in
// CR LF. package_files.read_package_file and package_files.write_package_file use these.
namespace package_file {

// A run-time error in the numbering and wording the operator has always been shown.
using Error = ::RunError;

struct ParseResult {
    int16_t last_record = 0;   // number of the last record line handled, 0 when none
    bool record_line = false;  // some line begins with "#": there was a record line to handle
    std::optional<Error> error;
};

// Reads every record line of the text into the table. Lines not starting with "#" are skipped;
// a record number above 366 ends the reading. On an error the records read before it keep their
// new values. CR LF, CR and LF all end a line.
ParseResult parse(std::string_view text, PackageTable& table);

// Whether the text is a listing in the writer's own layout that ends early: its lines are the
// writer's header lines and then the record lines from record 0 on in the writer's order, and
// it ends before the line of the last record written (365) is whole and without the closing
// line, or it ends inside a line (the writer ends every line). A text that lists only some
// records in any other way is no listing cut short: it is read for what it lists.
bool cut_short(std::string_view text);

// The whole file for records 0..365, byte for byte.
std::string format(const PackageTable& table);

// Description of record 0 after a save at the given time.
std::string save_stamp(const DateTime& now);

// A name with no path separator, drive, "..", or control character, and not empty.
bool is_plain_name(std::string_view name);

}  // namespace package_file
