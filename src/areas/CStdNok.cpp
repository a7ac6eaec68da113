#include "areas/CStdNok.h"

#include "areas/AreaTypes.h"

// Only socket 1 holds the clock; the state still drops, so no time is shown while it runs on.
bool CStdNok::stop_blocked() const { return status_at(1) == PROGRAMMING; }

void CStdNok::outline_a(double& left, double& right, double& lower, double& upper) const {
    double x = 0, y = 0;
    get_coordinates(1, x, y);
    left = x - 2.25, right = x + 1.9, lower = y - 1.25, upper = y + 1.3;
}

// A grid like a tray's.
void CStdNok::socket_place(int k, double& x, double& y) const { grid_place(k, x, y); }
