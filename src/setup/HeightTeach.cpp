/*
 * Lowers the gantry's cup in small steps and takes Z-axis lag, an axis error or, in the probe, the
 * vacuum sensor as the sign that it met something. Both searches go through step_to, which repeats
 * the move call and processes window messages in between, so a handler can clear the running flag
 * meanwhile. That flag is read after a step, not within one. The approach leaves the cup where it
 * stopped; the probe lifts it again.
 */
#include "setup/HeightTeach.h"

#include "core/PackageRecords.h"
#include "machine/Machine.h"
#include "devices/Cgantry.h"
#include "motion_io/Cservor.h"
#include "motion_io/IoPointMap.h"
#include "setup/TeachHand.h"
#include "setup/TeachSteps.h"

// True means that the move ended or the lag was reached, without telling which, so both callers
// read GetDelta again after their pause. If the axis already lags that much on entry, no move is
// issued.
bool HeightTeach::step_to(const TeachPosition& p, double z, double travel, double lag) {
    Cservor& z_axis = *m.axis_z;
    int16_t result = 0;
    const int32_t deadline = Clock::after(m.get_tick(), teach::kMoveLimitMs);
    while (z_axis.GetDelta(VB_FALSE) < lag && result == 0) {
        if (m.core.program_ending()) return false;
        result = m.gantry->move(p.x, p.y, z, travel, p.rotation, p.rotation);
        if (result == Cgantry::kMoveStopped || Clock::reached(deadline, m.get_tick())) return false;
        if (result == 0) m.pump.process_pending();
    }
    return true;
}

void HeightTeach::approach(double limit) {
    if (!m.gantry || !m.axis_z || !hand.may_lower_cup()) return;
    Cservor& z_axis = *m.axis_z;
    const TeachPosition at = hand.edited();
    const double travel = m.core.travel_height;
    // A height beyond the axis's travel: the steps end at its limit.
    const double end = m.gantry->within_limits(Cgantry::Z, limit);
    double z = travel;
    for (;;) {
        // The limit is tested after the step, so the last target can lie just below it: from 1.0
        // towards 0.98 the targets are 0.991, 0.982 and 0.973.
        z -= kApproachStep;
        if (!step_to(at, z, travel, kApproachLag)) return;
        teach::wait(m, kApproachPauseMs);
        if (z_axis.TheError() != 0 || z <= end || !running || m.core.program_ending() ||
            z_axis.GetDelta(VB_TRUE) >= kApproachLag)
            break;
    }
}

void HeightTeach::approach_drop_height() { approach(hand.edited().z_drop); }
void HeightTeach::approach_pick_height() { approach(hand.edited().z_pick); }

double HeightTeach::probe() {
    const double travel = m.core.travel_height;
    teach::io(m, io::kSocketOpener, false);
    teach::io(m, io::kCupVacuum, false);
    teach::io(m, io::kCupBlowOff, false);
    if (!m.gantry || !m.axis_z || !hand.may_lower_cup()) return travel;
    const TeachPosition at = hand.edited();
    for (int i = 0; i < 2; ++i)
        if (!teach::move_gantry(m, at.x, at.y, travel, at.rotation, false)) return travel;
    if (teach::contains(m.setup.teach_place_name, "PROGRAMMER_") && m.PackageTable[rec::vacuum_before_descent] == 0)
        teach::io(m, io::kSocketOpener, true);
    teach::io(m, io::kCupVacuum, true);
    Cservor& z_axis = *m.axis_z;
    // The axis clamps a target below its lower limit: the probe ends there instead of stepping on.
    const double lower = m.PackageTable[23] / 1000.0;
    double z = travel;
    for (;;) {
        z -= kProbeStep;
        const bool stuck = !step_to(at, z, travel, kProbeLag);
        teach::wait(m, kProbePauseMs);
        // A vacuum sensor reading of 0 means that the cup holds.
        if (stuck || z_axis.TheError() != 0 || m.Mglobals.sensor_cup_vacuum() == 0 || !running ||
            m.core.program_ending() || z_axis.GetDelta(VB_TRUE) >= kProbeLag || z <= lower)
            break;
    }
    teach::io(m, io::kCupVacuum, false);
    teach::io(m, io::kCupBlowOff, true);
    teach::wait(m, 100);
    teach::io(m, io::kCupBlowOff, false);
    teach::move_gantry(m, at.x, at.y, travel, at.rotation, false);
    teach::io(m, io::kSocketOpener, false);
    // This is the last commanded target, not a measured height.
    return z;
}

std::optional<double> HeightTeach::find_surface() {
    const double found = probe();
    // A probe cut short by the program's end found nothing.
    if (m.PackageTable[23] / 1000.0 < found && running && !m.core.program_ending() && found < m.core.travel_height)
        return found;
    return std::nullopt;
}
