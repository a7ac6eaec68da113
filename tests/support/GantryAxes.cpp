#include "GantryAxes.h"

namespace gantry_axes {

namespace {
struct Row {
    int16_t axis, direction, gear, offset, accel, veloc, homing_accel, homing_veloc, max, min;
    double stop_rate, e_stop_rate;
    double s1v, s1a, s2v, s2a, s3v, s3a;
    bool jerk, needs_homed, verify_opener;
};
constexpr Row kRows[] = {
    {0, -1, 1, 2, 3, 4, 5, 6, 7, 8, 600000.0, 600000.0, 30.0, 4.0, 10.0, 2.0, 0.25, 0.25, true, true, true},
    {1, -1, 9, 10, 11, 12, 13, 14, 15, 16, 900000.0, 900000.0, 40.0, 4.0, 15.0, 2.0, 0.2, 0.2, true, true, true},
    {2, 1, 17, 33, 18, 19, 20, 21, 22, 23, 600000.0, 600000.0, 5.0, 1.0, 3.0, 1.0, 0.2, 0.5, false, true, false},
    {3, 1, 24, 35, 25, 26, 27, 28, 29, 30, 60000.0, 60000.0, 30.0, 4.0, 10.0, 2.0, 1.0, 1.0, false, false, false},
};
}  // namespace

void fill_axis_records(Machine& m) {
    auto& t = m.PackageTable;
    // X: 8000 counts/inch, home point 0.5 in, travel -0.5 .. 20 in.
    for (auto [n, v] : {std::pair{1, 8000}, {2, 500}, {3, 400000}, {4, 80000}, {5, 20000}, {6, 1000}, {7, 20000}, {8, -500}})
        t.set(n, v);
    // Y: the same gear, travel -0.5 .. 16 in.
    for (auto [n, v] : {std::pair{9, 8000}, {10, 500}, {11, 400000}, {12, 80000}, {13, 20000}, {14, 1000}, {15, 16000}, {16, -500}})
        t.set(n, v);
    // Z: 20000 counts/inch, home point 0, travel -0.1 .. 1.5 in.
    for (auto [n, v] : {std::pair{17, 20000}, {18, 500000}, {19, 100000}, {20, 20000}, {21, 2000}, {22, 1500}, {23, -100}, {33, 0}})
        t.set(n, v);
    // R: 2000 counts per turn, travel -1 .. 1 turn.
    for (auto [n, v] : {std::pair{24, 2000}, {25, 50000}, {26, 10000}, {27, 5000}, {28, 500}, {29, 1000}, {30, -1000}, {35, 0}})
        t.set(n, v);
    t.set(63, 1);  // the machine has its rotation axis
}

std::unique_ptr<Cservor> make(Machine& m, Which which, int32_t overhead_ms) {
    const Row& r = kRows[which];
    auto a = std::make_unique<Cservor>(m);
    const auto rec = [&](int n) { return static_cast<double>(m.PackageTable[n]); };
    a->MeiAxisNumber(r.axis);
    a->MechanicalDirection(r.direction);
    a->GearRatioRecipePtr(r.gear);
    a->HomeDirection(1);
    a->HomeSensorActiveState(0);
    a->ZeroOffsetRecipePtr(r.offset);
    a->NominalAccelRecipePtr(r.accel);
    a->NominalVelocRecipePtr(r.veloc);
    a->HomingAccelRecipePtr(r.homing_accel);
    a->HomingVelocRecipePtr(r.homing_veloc);
    a->MaximumInchesRecipePtr(r.max);
    a->MinimumInchesRecipePtr(r.min);
    a->AxisVelocity(rec(r.veloc));
    a->AxisAcceleration(rec(r.accel));
    a->AxisSpi(rec(r.gear));
    if (r.jerk) a->AxisJerk(4 * a->AxisAcceleration() * a->AxisAcceleration() / a->AxisVelocity());
    a->AxisEStopRate(r.e_stop_rate);
    a->AxisStopRate(r.stop_rate);
    a->AxisHomingVelocity(rec(r.homing_veloc));
    a->AxisHomingAcceleration(rec(r.homing_accel));
    a->AxisHomingStage1VelocityScaleFactor(r.s1v);
    a->AxisHomingStage1AccelerationScaleFactor(r.s1a);
    a->AxisHomingStage2VelocityScaleFactor(r.s2v);
    a->AxisHomingStage2AccelerationScaleFactor(r.s2a);
    a->AxisHomingStage3VelocityScaleFactor(r.s3v);
    a->AxisHomingStage3AccelerationScaleFactor(r.s3a);
    a->AxisNeedsHomed(vb(r.needs_homed));
    a->VerifySocketOpenerUpBeforeHoming(vb(r.verify_opener));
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
