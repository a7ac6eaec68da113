#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// One record of the machine parameter table.
struct PackageRecord {
    int32_t value = 0;
    std::string description;  // 80 characters, left-aligned (empty until first set)
};

// The machine parameter table: records 0..366. Record numbers and their meaning are in
// PackageRecords.h; the package file is read and written by package_files (motion_io).
struct PackageTable {
    static constexpr int kRecords = 367;
    static constexpr int kFileRecords = 366;  // records 0..365 are written to a package file
    static constexpr size_t kDescriptionWidth = 80;

    std::array<PackageRecord, kRecords> records{};

    static bool valid(int n) { return n >= 0 && n < kRecords; }
    // Value of record n; an index outside the table reads 0.
    int32_t operator[](int n) const { return valid(n) ? records[static_cast<size_t>(n)].value : 0; }
    // Writes record n; an index outside the table is refused (false).
    bool set(int n, int32_t v) {
        if (!valid(n)) return false;
        records[static_cast<size_t>(n)].value = v;
        return true;
    }

    // Description of record n, 80 characters once set; empty outside the table.
    std::string_view description(int n) const {
        return valid(n) ? std::string_view(records[static_cast<size_t>(n)].description) : std::string_view();
    }
    // Stores the text cut to 80 characters or padded with blanks; refused outside the table.
    bool set_description(int n, std::string_view text) {
        if (!valid(n)) return false;
        std::string& d = records[static_cast<size_t>(n)].description;
        d.assign(text.substr(0, kDescriptionWidth));
        // A line break would split the record's line in the package file; every other
        // character is kept, so that a description reads back as it was read.
        for (char& c : d)
            if (c == '\r' || c == '\n') c = ' ';
        d.resize(kDescriptionWidth, ' ');
        return true;
    }
};
