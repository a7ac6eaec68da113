#pragma once
#include <cstdint>

#include "core/Types.h"

struct MachineMotionIo;

namespace mod {

// Shared values and the named sensor readers. A plain reader returns the line as read:
// 0 while the sensor is active (line low), 1 while it is not; 0 in simulation.
class Mglobals {
public:
    explicit Mglobals(MachineMotionIo& m) : m(m) {}

    // Recomputes the values derived from the PackageTable. False when rows x columns of the
    // trays overflows 32 bits: the values after it in the order are then left as they were.
    bool update_package_globals();

    int16_t sensor_cup_vacuum();
    int16_t sensor_opener_up();
    int16_t sensor_opener_down();
    int16_t sensor_tray1_found();
    int16_t sensor_tray2_found();
    int16_t sensor_tray3_found();
    int16_t sensor_safety_contacts();  // 0 while the door contacts are closed
    // A door is open and its contacts stop the units: switched on for the package, with the
    // motion card present.
    bool door_stops_units();
    int16_t sensor_tray_stack_found();
    int16_t sensor_transfer_home();
    int16_t sensor_transfer_pos1();
    int16_t sensor_transfer_pos2();
    int16_t sensor_labeler_up();
    int16_t sensor_labeler_down();
    int16_t sensor_labeler_vacuum();
    int16_t sensor_labeler_door();
    int16_t sensor_labeling_done();

    // Marking busy/done: point 17 with SwitchMarkDoneBit, else 47.
    int16_t sensor_mark_done();
    // Vacuum of shuttle cup 1 or 2 (points 27 and 25, swapped by FlipLaserCupVacuum);
    // 0 without reading when IgnoreLaserCupVacuum is set or for any other cup.
    int16_t sensor_shuttle_cup_vacuum(int16_t cup);
    // The laser marker station's output shutter (point 35) is open.
    vbool sensor_output_shutter();

private:
    int16_t read_point(int16_t number);

    MachineMotionIo& m;
};

}  // namespace mod
