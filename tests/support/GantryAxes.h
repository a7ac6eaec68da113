#pragma once
#include <memory>

#include "machine/Machine.h"
#include "motion_io/Cservor.h"

// The gantry's four axes as the machine objects' creation configures them, over a package
// table with sample values of the axis records (filled in by fill_axis_records).
namespace gantry_axes {

enum Which { X, Y, Z, R };

// Sample axis records: counts per inch, home point, speeds, homing speeds, travel limits.
void fill_axis_records(Machine& m);
// A new axis of the gantry as the machine creates it, with this simulated move overhead.
std::unique_ptr<Cservor> make(Machine& m, Which which, int32_t overhead_ms = 30);
// All four into m.axis_x .. m.axis_r (records filled first).
void create_all(Machine& m);

}  // namespace gantry_axes
