/*
 * Keeps a grid of places, each with a status and a name, and handles its geometry, its part of the
 * machine status image and its redrawing. Places are numbered from 1. Changing rows or columns
 * renews the stores, which empties every place, so the geometry has to stand before statuses are
 * set or an image is read.
 */
#include "areas/PlaceGrid.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "areas/AreaTypes.h"
#include "core/ImageReader.h"
#include "core/ImageWriter.h"
#include "areas/MachineAreas.h"
#include "platform/LegacyValues.h"

namespace {

// Cut or blank-padded to the width.
std::string fixed(std::string_view s, size_t width) {
    std::string out(s.substr(0, width));
    out.resize(width, ' ');
    return out;
}

}  // namespace

PlaceGrid::PlaceGrid(MachineAreas& m, char unset, const char* place_word)
    : m(m),
      name_(kNameLength, unset),
      program_(kTextLength, unset),
      id_(kTextLength, unset),
      status_(2, EMPTY),
      names_(2, Name{}),
      place_word_(place_word) {}

// --- names and texts ------------------------------------------------------------------------

void PlaceGrid::SetArrayName(const std::string& text) { name_ = fixed(trim_spaces(text), kNameLength); }
void PlaceGrid::Program(const std::string& text) { program_ = fixed(trim_spaces(text), kTextLength); }
void PlaceGrid::ID(const std::string& text) { id_ = fixed(trim_spaces(text), kTextLength); }

PlaceGrid::Name PlaceGrid::name_of(std::string_view text) {
    Name n{};
    const std::string t = fixed(text, kNameLength);
    std::copy(t.begin(), t.end(), n.begin());
    return n;
}

// Strips zero characters as well as blanks, since an unset name may consist of them. The view
// points into name_ and ends with the next SetArrayName.
std::string_view PlaceGrid::bare_name() const {
    auto blank = [](char c) { return c == ' ' || c == '\0'; };
    std::string_view s(name_);
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// Makes no check itself: the caller has found the position out of range. The constant true lets it
// report and turn away in one expression.
bool PlaceGrid::refuse(int position, const char* member, int first, int last) const {
    m.report_fault(std::string(bare_name()) + "." + member + ": " + place_word_ + " " + std::to_string(position) +
                   " outside " + std::to_string(first) + ".." + std::to_string(last) + " refused");
    return true;
}

// --- geometry -------------------------------------------------------------------------------

// A dimension set to what it is changes nothing: the places keep their chips (a geometry taught
// anew moves no chip).
void PlaceGrid::SetArrayRows(int16_t rows) {
    if (rows == rows_ && !status_.empty()) return;
    rows_ = rows;
    renew_stores();
}

void PlaceGrid::SetArrayCols(int16_t columns) {
    if (columns == columns_ && !status_.empty()) return;
    columns_ = columns;
    renew_stores();
}

// Any status but EMPTY counts as a chip, error statuses included.
bool PlaceGrid::holds_chip() const {
    for (int k = 1; k <= count_; ++k)
        if (status_at(k) != EMPTY) return true;
    return false;
}

void PlaceGrid::renew_stores() {
    const int count = rows_ * columns_;
    // Place numbers are 16 bits wide, so 200 by 200 is refused; the old stores and count stay in
    // use.
    if (count > INT16_MAX) {
        m.report_fault(std::string(bare_name()) + ": " + std::to_string(count) + " " + place_word_ +
                       "s are too many; kept " + std::to_string(count_));
        return;
    }
    count_ = static_cast<int16_t>(count);
    // While one dimension is still 0 there are no places, and the loops over 1..count_ do nothing.
    if (count_ <= 0) return;
    status_.assign(static_cast<size_t>(count_) + 2, EMPTY);
    names_.assign(static_cast<size_t>(count_) + 2, Name{});
    // Called last, when the count and both stores already have their new size.
    stores_renewed();
}

// Numbers run along x first, then on to the next column. With 3 rows and 4 columns, place 5 gets c
// = 1 and r = 1: one pitch_x above ref_x_ and two pitch_y below ref_y_. The reference is thus the
// first place of the last column. The max avoids a division by zero without rows.
void PlaceGrid::grid_place(int k, double& x, double& y) const {
    const int c = static_cast<int>(std::floor(static_cast<double>(k - 1) / std::max<int>(rows_, 1)));
    const int r = (k - 1) - rows_ * c;
    x = ref_x_ + r * pitch_x_;
    y = ref_y_ - (columns_ - 1 - c) * pitch_y_;
}

void PlaceGrid::compute_coordinates(int position) { get_coordinates(position, current_x_, current_y_); }

// --- machine status image -------------------------------------------------------------------

// Places 1..count, each as its status and its name.
void PlaceGrid::save_image(ImageWriter& file, int empty_place) const {
    for (int k = 1; k <= count_; ++k) {
        // empty_place is written as EMPTY while its stored status stays; its name is written
        // unchanged.
        file.number(k == empty_place ? int16_t{EMPTY} : status_[static_cast<size_t>(k)]);
        const Name& n = names_[static_cast<size_t>(k)];
        file.text(std::string_view(n.data(), n.size()));
    }
}

// Needs the same count as when saving, or the blocks that follow are read out of step. A status
// that cannot be read or does not fit leaves the present one.
void PlaceGrid::read_image(ImageReader& file) {
    for (int k = 1; k <= count_; ++k) {
        int32_t value = 0;
        if (file.number(value) && value >= INT16_MIN && value <= INT16_MAX)
            status_[static_cast<size_t>(k)] = static_cast<int16_t>(value);
        std::string text;
        if (file.line(text)) names_[static_cast<size_t>(k)] = name_of(text);  // a program name may hold a comma
    }
}

// --- drawing --------------------------------------------------------------------------------

void PlaceGrid::ShowDevice(Canvas& picture, int position, int16_t status) {
    // Draws only when Setstatus returns true.
    if (Setstatus(position, status)) show_device(picture, position);
}

void PlaceGrid::show_devices(Canvas& picture) {
    if (!drawn()) return;
    for (int k = 1; k <= count_; ++k) show_device(picture, k);
    // Numbers come after all the places, so no place is drawn over them.
    show_numbers(picture);
}
