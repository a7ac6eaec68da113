/*
 * Writes sample lift records into the machine's package table and, as a separate step, has the
 * machine create its tray loader and unloader.
 */
#include "TrayStacks.h"

#include <utility>

namespace tray_stacks {

// Positions are in thousandths of an inch: 9000 in record 76 is the unloader's lift-up at 9.0 in.
// Speeds are in steps per second: 20000 in record 80 over the 4000 steps per inch in record 78
// gives 5 in/s.
void fill_records(Machine& m) {
    auto& t = m.PackageTable;
    t.set(73, 200);
    // Unloader: lift positions, thickness, axis records.
    for (auto [n, v] : {std::pair{74, 500},
                        {75, 5000},
                        {76, 9000},
                        {77, 250},
                        {78, 4000},
                        {79, 200000},
                        {80, 20000},
                        {81, 1},
                        {82, 1},
                        {83, 10000},
                        {84, -200},
                        {85, 0}})
        t.set(n, v);
    // Loader: axis records, lift positions.
    for (auto [n, v] : {std::pair{88, 4000},
                        {89, 200000},
                        {90, 20000},
                        {91, 1},
                        {92, 1},
                        {93, 8000},
                        {94, -200},
                        {95, 0},
                        {96, 500},
                        {97, 3000},
                        {98, 6000}})
        t.set(n, v);
    // Shared homing acceleration and velocity.
    t.set(241, 100000);
    t.set(242, 20000);
}

// Writes no records itself, so a test that wants the sample values must call fill_records too.
void create(Machine& m) { m.machine_objects.create_tray_loaders(); }

}  // namespace tray_stacks
