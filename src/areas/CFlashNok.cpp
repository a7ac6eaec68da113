#include "areas/CFlashNok.h"

#include <cmath>
#include <string>
#include <tuple>

#include "areas/AreaTypes.h"
#include "core/Canvas.h"
#include "core/PrintForm.h"

namespace {
// Room left of a column of sockets for their numbers, inches.
constexpr double kNumberRoom = 0.45;
// Room right of the sockets for the job totals, inches: four digits at the least type that
// reads, within the demo's 4.5 in between sites.
constexpr double kTotalsRoom = 1.55;
}  // namespace

bool CFlashNok::stop_blocked() const {
    for (int k = 1; k <= 4; ++k)
        if (stored(k) && status_at(k) == PROGRAMMING) return true;
    return false;
}

void CFlashNok::outline_a(double& left, double& right, double& lower, double& upper) const {
    double x1 = 0, y1 = 0, xc = 0, yc = 0;
    get_coordinates(1, x1, y1);
    get_coordinates(count_, xc, yc);
    left = x1 - 0.7, right = xc + 0.6 + kTotalsRoom, lower = y1 - 1.25, upper = yc + 1.3;
    if (column()) left -= kNumberRoom;
}

bool CFlashNok::column() const { return std::abs(pitch_y_) > std::abs(pitch_x_); }

// Counted along the line whether the site lies as 4 rows (machine "A") or as 4 columns: the
// steps hold a third of the distance from socket 1 to socket 4 on both machines, so the taught
// socket 4 is reached on both.
void CFlashNok::socket_place(int k, double& x, double& y) const {
    x = ref_x_ + (k - 1) * pitch_x_;
    y = ref_y_ + (k - 1) * pitch_y_;
}

std::vector<PlacedText> CFlashNok::socket_numbers(const Canvas& picture) const {
    double x1 = 0, y1 = 0, xc = 0, yc = 0;
    get_coordinates(1, x1, y1);
    get_coordinates(count_, xc, yc);
    if (!column())
        return {{"1", x1 - 0.5 * pitch_x_, y1}, {number_print_form(count_), xc - 0.5 * pitch_x_, yc + 1.3 * pitch_y_}};
    // Beside its socket, clear of the socket's box; the bare digits, as the print form's blanks
    // would only push the number away from its socket.
    std::vector<PlacedText> numbers;
    for (const auto& [text, x, y] :
         {std::tuple{std::string("1"), x1, y1}, std::tuple{std::to_string(count_), xc, yc}}) {
        double width = 0, height = 0;
        picture.text_extent(text, width, height);
        numbers.push_back({text, x - half_width() - 0.2 - width, y + height / 2});
    }
    return numbers;
}
