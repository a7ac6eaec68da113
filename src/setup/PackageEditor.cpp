/*
 * Backs a grid for editing the package table: a row or a label is turned into a record number, and
 * an edit goes through that number into the table in memory. Neither entry method writes the
 * package file; that is left to save.
 */
#include "setup/PackageEditor.h"

#include "machine/Machine.h"
#include "jobs/CStdJob.h"
#include "platform/LegacyValues.h"

namespace {

// At most 80 bytes, never ending inside a character.
std::string_view cut_to_description(std::string_view text) {
    if (text.size() <= PackageTable::kDescriptionWidth) return text;
    // The search starts at the first byte left out and steps back while that byte continues a
    // UTF-8 character. If a two-byte character fills bytes 79 and 80, n drops from 80 to 79 and
    // the character goes as a whole.
    size_t n = PackageTable::kDescriptionWidth;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return text.substr(0, n);
}

}  // namespace

std::string PackageEditor::caption() const { return m.MWzAdds.res_text(374) + m.CStdJob->Package(); }

std::array<std::string, 3> PackageEditor::row(int r) const {
    if (r == 0) return {m.MWzAdds.res_text(371), m.MWzAdds.res_text(372), m.MWzAdds.res_text(373)};
    const auto n = record_of_row(r);
    if (!n) return {};
    return {std::to_string(*n), std::to_string(m.PackageTable[*n]), std::string(m.PackageTable.description(*n))};
}

std::optional<int> PackageEditor::record_of_row(int r) {
    if (r < 1 || r >= kRows) return std::nullopt;
    return r - 1;
}

std::optional<int> PackageEditor::record_of_label(std::string_view label) {
    const auto n = to_int32(leading_number(label));
    if (!n || *n < 0 || *n > kLastRecord) return std::nullopt;
    return *n;
}

std::optional<int> PackageEditor::enter_value(std::string_view record_label, std::string_view text) {
    const auto n = record_of_label(record_label);
    if (!n) return std::nullopt;
    const auto value = to_int32(leading_number(trim_spaces(text)));
    if (!value) {
        m.MWzAdds.message_box(m.MWzAdds.res_text(375), MB_STYLE_OK, m.MWzAdds.res_text(1));
        return std::nullopt;
    }
    m.PackageTable.set(*n, *value);
    return n;
}

std::optional<int> PackageEditor::enter_description(std::string_view record_label, std::string_view text) {
    const auto n = record_of_label(record_label);
    if (!n) return std::nullopt;
    m.PackageTable.set_description(*n, cut_to_description(trim_spaces(text)));
    return n;
}

void PackageEditor::save() {
    m.package_files.write_package_file(m.CStdJob->Package());
    // The entry methods do not recompute the derived values themselves, so an edit has to pass
    // through here.
    m.Mglobals.update_package_globals();
}
