#pragma once
#include <array>
#include <cstdint>
#include <string>

// One record of the machine parameter table.
struct PackageRecord {
    int32_t value = 0;
    std::string description;  // 80 characters, left-aligned
};

// The machine parameter table: records 0..366.
struct PackageTable {
    static constexpr int kRecords = 367;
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
};
