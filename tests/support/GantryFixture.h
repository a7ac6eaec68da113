#pragma once
#include <memory>

#include "AxisFixture.h"
#include "core/PackageRecords.h"
#include "motion_io/Cgantry.h"

// A machine with the gantry and its four axes, Z and R driven, the cup's travel height at
// 0.2 in and the crash zone's corner at (5, 4). The gantry homes to (0.5, 8), above the zone.
class GantryTest : public AxisTest {
protected:
    static constexpr double kHomeX = 0.5, kHomeY = 8.0, kTravel = 0.2;
    static constexpr double kCrashX = 5.0, kCrashY = 4.0;

    // The gantry and its axes as the machine objects' creation makes them.
    void create() {
        gantry_axes::create_all(m());
        auto& t = m().PackageTable;
        t.set(rec::axis_y.zero_offset, 8000);
        t.set(rec::z_and_r_driven, 1);
        t.set(46, 200);  // travel height
        t.set(rec::crash_x, 5000);
        t.set(rec::crash_y, 4000);
        m().Mglobals.update_package_globals();
        m().gantry = std::make_unique<Cgantry>(m());
    }
    void create_in_simulation() {
        in_simulation();
        create();
    }
    void create_on_card() {
        on_card();
        create();
        card.forget_calls();
    }
    Cgantry& g() { return *m().gantry; }
    Cservor& ax() { return *m().axis_x; }
    Cservor& ay() { return *m().axis_y; }
    Cservor& az() { return *m().axis_z; }
    Cservor& ar() { return *m().axis_r; }

    // The whole move, as the run loop calls it; the number of calls, -1 when it never ended.
    int move(double x, double y, double z, double r, int max_calls = 200000) {
        return run([&] { return g().move(x, y, z, z, r, r); }, max_calls);
    }
    int home() {
        return run([&] { return g().perform_home(); });
    }

    // Inches of an axis as the card reports them.
    double card_inches(const Cservor& a) {
        const auto& c = a.config();
        return card.actual(c.MeiAxisNumber) / (c.MechanicalDirection * m().PackageTable[c.GearRatioRecipePtr]);
    }
};
