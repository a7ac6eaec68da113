/*
 * Derives machine values from the package records and reads sensors as numbered I/O points.
 * PackageFiles calls update_package_globals after reading or writing a package, so that the copies
 * in m.core follow the table. The sensor readers go through read_point, which asks Mquibo for the
 * line level; a few first consult settings or machine state to pick the point or to answer without
 * reading.
 */
#include "motion_io/Mglobals.h"

#include "motion_io/MachineMotionIo.h"
#include "core/PackageRecords.h"

namespace mod {

bool Mglobals::update_package_globals() {
    const auto& t = m.PackageTable;
    auto& c = m.core;
    c.park_x = t[rec::park.x] / 1000.0;
    c.park_y = t[rec::park.y] / 1000.0;
    c.travel_height = t[rec::park.z_drop] / 1000.0;
    c.default_rotation = 0;
    // The product is formed in 64 bits, so 70000 x 70000 gives 4900000000 and is refused instead
    // of wrapping. Park position, travel height and rotation are already stored by then.
    int64_t positions = int64_t{t[rec::tray_columns]} * t[rec::tray_rows];
    if (positions < INT32_MIN || positions > INT32_MAX) return false;
    c.tray_positions = static_cast<int32_t>(positions);
    c.tube_pitch = t[rec::tube_lane_pitch] / 10000.0;
    c.device_size_x = t[rec::device_size_x] / 1000.0;
    c.device_size_y = t[rec::device_size_y] / 1000.0;
    c.simulated_programming_time = 1;
    return true;
}

// The last decimal digit is the bit and the rest is the port: 35 reads port 3, bit 5.
int16_t Mglobals::read_point(int16_t number) {
    return m.Mquibo.port_bit(static_cast<int16_t>(number / 10), static_cast<int16_t>(number % 10), 2);
}

int16_t Mglobals::sensor_cup_vacuum() { return read_point(10); }
int16_t Mglobals::sensor_opener_up() { return read_point(11); }
int16_t Mglobals::sensor_opener_down() { return read_point(12); }
int16_t Mglobals::sensor_tray1_found() { return read_point(13); }
int16_t Mglobals::sensor_tray2_found() { return read_point(14); }
int16_t Mglobals::sensor_tray3_found() { return read_point(15); }
int16_t Mglobals::sensor_safety_contacts() { return read_point(16); }

bool Mglobals::door_stops_units() {
    const bool door_open = sensor_safety_contacts() == 1;
    // The card's flag is 1, not -1: it is combined with the record bit by bit.
    return door_open && (m.PackageTable[rec::door_contacts] & m.core.motion_card_present) != 0;
}
int16_t Mglobals::sensor_tray_stack_found() { return read_point(20); }
int16_t Mglobals::sensor_transfer_home() { return read_point(21); }
int16_t Mglobals::sensor_transfer_pos1() { return read_point(22); }
int16_t Mglobals::sensor_transfer_pos2() { return read_point(23); }
int16_t Mglobals::sensor_labeler_up() { return read_point(30); }
int16_t Mglobals::sensor_labeler_down() { return read_point(31); }
int16_t Mglobals::sensor_labeler_vacuum() { return read_point(32); }
int16_t Mglobals::sensor_labeler_door() { return read_point(33); }
int16_t Mglobals::sensor_labeling_done() { return read_point(34); }

int16_t Mglobals::sensor_mark_done() { return read_point(m.settings.SwitchMarkDoneBit ? 17 : 47); }

int16_t Mglobals::sensor_shuttle_cup_vacuum(int16_t cup) {
    if (m.settings.IgnoreLaserCupVacuum || (cup != 1 && cup != 2)) return 0;
    const bool flipped = m.settings.FlipLaserCupVacuum != 0;
    // Cup 1 unflipped and cup 2 flipped both compare true and read point 27; the other two cases
    // read 25.
    return read_point((cup == 1) != flipped ? 27 : 25);
}

vbool Mglobals::sensor_output_shutter() {
    if (m.core.hardware_simulation || !m.setup.cached_options.is_laser_marker) return VB_FALSE;
    const int16_t line = read_point(35);
    // Without the flip a low line (0) means open, with it a high line (1).
    return vb(line == (m.settings.FlipOutputShutter ? 1 : 0));
}

}  // namespace mod
