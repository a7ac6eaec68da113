#include "GantryAxes.h"

namespace gantry_axes {

void fill_axis_records(Machine& m) {
    auto& t = m.PackageTable;
    // X: 8000 counts/inch, home point 0.5 in, travel -0.5 .. 20 in.
    for (auto [n, v] :
         {std::pair{1, 8000}, {2, 500}, {3, 400000}, {4, 80000}, {5, 20000}, {6, 1000}, {7, 20000}, {8, -500}})
        t.set(n, v);
    // Y: the same gear, travel -0.5 .. 16 in.
    for (auto [n, v] :
         {std::pair{9, 8000}, {10, 500}, {11, 400000}, {12, 80000}, {13, 20000}, {14, 1000}, {15, 16000}, {16, -500}})
        t.set(n, v);
    // Z: 20000 counts/inch, home point 0, travel -0.1 .. 1.5 in.
    for (auto [n, v] :
         {std::pair{17, 20000}, {18, 500000}, {19, 100000}, {20, 20000}, {21, 2000}, {22, 1500}, {23, -100}, {33, 0}})
        t.set(n, v);
    // R: 2000 counts per turn, travel -1 .. 1 turn.
    for (auto [n, v] :
         {std::pair{24, 2000}, {25, 50000}, {26, 10000}, {27, 5000}, {28, 500}, {29, 1000}, {30, -1000}, {35, 0}})
        t.set(n, v);
    t.set(63, 1);  // the machine has its rotation axis
}

std::unique_ptr<Cservor> make(Machine& m, Which which, int32_t overhead_ms) {
    auto a = m.machine_objects.new_gantry_axis(static_cast<int16_t>(which));
    a->SimulatedMovementOverheadTime(overhead_ms);
    return a;
}

void create_all(Machine& m) {
    fill_axis_records(m);
    m.axis_x = make(m, X);
    m.axis_y = make(m, Y);
    m.axis_z = make(m, Z);
    m.axis_r = make(m, R);
}

}  // namespace gantry_axes
