#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>

class Machine;

// The package-table editor's logic: its grid of records 0..365, the choice of a record and
// the storing of an edited value or description into the table in memory.
class PackageEditor {
public:
    explicit PackageEditor(Machine& m) : m(m) {}

    // Grid rows: the header, then one row per record 0..365 (row r shows record r - 1).
    static constexpr int kRows = 367;
    static constexpr int kLastRecord = kRows - 2;
    static constexpr int32_t kHelpTopic = 60;

    // "Package File: " and the job's package name.
    std::string caption() const;
    // The header row's texts, then any other row's record number, value and description.
    std::array<std::string, 3> row(int row) const;
    // The record a grid row shows; none for the header row and outside the grid.
    static std::optional<int> record_of_row(int row);

    // Enter in the value box: record_label names the record (a blank label is record 0); the
    // trimmed text read as a number becomes its value. A number the record cannot hold is
    // refused with a message. Returns the record changed, none when nothing was stored.
    std::optional<int> enter_value(std::string_view record_label, std::string_view text);
    // Enter in the description box: the trimmed text, cut or padded to 80 characters.
    std::optional<int> enter_description(std::string_view record_label, std::string_view text);

    // Writes the package file of the job's package and recomputes the derived values.
    void save();

private:
    // The record a label names, when this window shows it.
    static std::optional<int> record_of_label(std::string_view label);

    Machine& m;
};
