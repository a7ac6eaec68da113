#include "motion_io/Mglobals.h"

#include "core/Machine.h"
#include "core/PackageRecords.h"

namespace mod {

bool Mglobals::update_package_globals() {
    const auto& t = m.PackageTable;
    auto& c = m.core;
    c.park_x = t[rec::park.x] / 1000.0;
    c.park_y = t[rec::park.y] / 1000.0;
    c.travel_height = t[rec::park.z_drop] / 1000.0;
    c.default_rotation = 0;
    int64_t positions = int64_t{t[rec::tray_columns]} * t[rec::tray_rows];
    if (positions < INT32_MIN || positions > INT32_MAX) return false;
    c.tray_positions = static_cast<int32_t>(positions);
    c.tube_pitch = t[rec::tube_lane_pitch] / 10000.0;
    c.device_size_x = t[rec::device_size_x] / 1000.0;
    c.device_size_y = t[rec::device_size_y] / 1000.0;
    c.simulated_programming_time = 1;
    return true;
}

}  // namespace mod
