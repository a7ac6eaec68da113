#include "areas/CStdNok.h"

#include <algorithm>
#include <cmath>

#include "areas/AreaTypes.h"

// Only socket 1 holds the clock; the state still drops, so no time is shown while it runs on.
bool CStdNok::stop_blocked() const { return status_at(1) == PROGRAMMING; }

void CStdNok::outline_a(double& left, double& right, double& lower, double& upper) const {
    double x = 0, y = 0;
    get_coordinates(1, x, y);
    left = x - 2.25, right = x + 1.9, lower = y - 1.25, upper = y + 1.3;
}

// A grid like a tray's.
void CStdNok::socket_place(int k, double& x, double& y) const {
    const int c = static_cast<int>(std::floor(static_cast<double>(k - 1) / std::max<int>(rows_, 1)));
    const int r = (k - 1) - rows_ * c;
    x = ref_x_ + r * step_x_;
    y = ref_y_ - (columns_ - 1 - c) * step_y_;
}
