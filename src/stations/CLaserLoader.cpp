/*
 * Owns the shuttle axis and the marker driver that works with it. The constructor sets up the axis
 * and works out the cup positions from the package table, and SetMarkerType puts the driver for a
 * marker code in place. Jobs, marking and moves are handed to that driver, with marking first
 * passing the fume filter check; stopping and position reading go straight to the axis. The
 * position tests compare a fresh axis reading with the stored positions.
 */
#include "stations/CLaserLoader.h"
#include "core/MarkerSystem.h"

#include <cmath>

#include "stations/MachineStations.h"
#include "core/PackageRecords.h"
#include "motion_io/Cservor.h"
#include "motion_io/IoPointMap.h"
#include "stations/CLabel_Brady_Apollo.h"
#include "stations/CLabel_MR.h"
#include "stations/CLabel_Pro_Automation.h"
#include "stations/CLaser_Lasermark.h"
#include "stations/CLaser_RofinSinar.h"
#include "stations/CLaser_Synrad.h"

namespace {
constexpr int16_t kShuttleAxis = 6;
}  // namespace

CLaserLoader::CLaserLoader(MachineStations& m) : m(m) {
    const auto& t = m.PackageTable;
    const auto& r = rec::shuttle;
    // Set up completely as a local object and handed to the member only at the end.
    auto a = std::make_unique<Cservor>(m);
    a->MeiAxisNumber(kShuttleAxis);
    a->MechanicalDirection(1);
    // The RecipePtr calls pass the number of a table record; the Axis calls further down pass the
    // value that stands in the record now.
    a->GearRatioRecipePtr(static_cast<int16_t>(r.gear_ratio));
    a->HomeDirection(-1);
    a->HomeSensorActiveState(0);
    a->ZeroOffsetRecipePtr(static_cast<int16_t>(r.zero_offset));
    a->NominalAccelRecipePtr(static_cast<int16_t>(r.acceleration));
    a->NominalVelocRecipePtr(static_cast<int16_t>(r.velocity));
    a->HomingAccelRecipePtr(static_cast<int16_t>(r.homing_acceleration));
    a->HomingVelocRecipePtr(static_cast<int16_t>(r.homing_velocity));
    a->MaximumInchesRecipePtr(static_cast<int16_t>(r.upper_limit));
    a->MinimumInchesRecipePtr(static_cast<int16_t>(r.lower_limit));
    a->SetIsStepper(VB_TRUE);
    a->set_homed(0);
    a->set_current_position(-1.0);
    a->AxisVelocity(static_cast<double>(t[r.velocity]));
    a->AxisAcceleration(static_cast<double>(t[r.acceleration]));
    a->AxisSpi(static_cast<double>(t[r.gear_ratio]));
    a->AxisEStopRate(600000.0);
    a->AxisStopRate(600000.0);
    a->AxisHomingVelocity(static_cast<double>(t[r.homing_velocity]));
    a->AxisHomingAcceleration(static_cast<double>(t[r.homing_acceleration]));
    a->AxisHomingStage1VelocityScaleFactor(55.0);
    a->AxisHomingStage1AccelerationScaleFactor(6.0);
    a->AxisHomingStage2VelocityScaleFactor(15.0);
    a->AxisHomingStage2AccelerationScaleFactor(4.0);
    a->AxisHomingStage3VelocityScaleFactor(0.2);
    a->AxisHomingStage3AccelerationScaleFactor(0.2);
    a->AxisNeedsHomed(VB_TRUE);
    a->VerifySocketOpenerUpBeforeHoming(VB_FALSE);
    LaserLoader_Motor = std::move(a);

    // These records hold thousandths, so 12500 becomes 12.5; dividing by 1000.0 rather than 1000
    // keeps the fraction.
    park_ = t[rec::shuttle_park] / 1000.0;
    cup1_mark_ = t[rec::shuttle_cup1_mark] / 1000.0;
    cup2_mark_ = t[rec::shuttle_cup2_mark] / 1000.0;
    // The label sensor positions have no records of their own: they follow the mark positions at a
    // fixed offset.
    cup1_label_sens_ = cup1_mark_ + kLabelSensorOffset;
    cup2_label_sens_ = cup2_mark_ + kLabelSensorOffset;
    cup1_get_chip_ = t[rec::shuttle_cup1_get_chip] / 1000.0;
    cup2_get_chip_ = t[rec::shuttle_cup2_get_chip] / 1000.0;
    // Cup 2 sends its chip from the park position, so a change of that record moves both.
    cup2_send_chip_ = t[rec::shuttle_park] / 1000.0;
    // This record is in ten-thousandths, unlike the positions above, and its sign is dropped. With
    // 15000 here and a park record of 2000, the distance is 1.5 and cup 1 sends at 2.0 + 1.5 =
    // 3.5.
    cup_distance_ = std::fabs(t[rec::shuttle_cup_distance] / 10000.0);
    cup1_send_chip_ = cup2_send_chip_ + cup_distance_;
    current_ = -1.0;
}

// Members go in reverse order of declaration: the driver before the axis it moves.
CLaserLoader::~CLaserLoader() = default;

void CLaserLoader::SetMarkerType(int32_t code) {
    // The old driver goes first, so a code without a driver leaves none in place rather than the
    // previous one.
    LaserSystem.reset();
    switch (marker_system_info(code).driver) {
        case MarkerDriverKind::MR: LaserSystem.emplace<CLabel_MR>(m, *this); break;
        case MarkerDriverKind::BradyApollo: LaserSystem.emplace<CLabel_Brady_Apollo>(m, *this); break;
        case MarkerDriverKind::Lasermark: LaserSystem.emplace<CLaser_Lasermark>(m, *this); break;
        case MarkerDriverKind::Synrad: LaserSystem.emplace<CLaser_Synrad>(m, *this); break;
        case MarkerDriverKind::RofinSinar: LaserSystem.emplace<CLaser_RofinSinar>(m, *this); break;
        case MarkerDriverKind::ProAutomation: LaserSystem.emplace<CLabel_Pro_Automation>(m, *this); break;
        case MarkerDriverKind::None: break;
    }
}

int16_t CLaserLoader::load_job(const std::string& job_name) { return LaserSystem.load_job(job_name); }

int16_t CLaserLoader::mark_chip_done() { return LaserSystem.mark_chip_done(); }

// A setting of 0 turns the check off, and hardware simulation passes it. Otherwise marking needs
// an allowance of 1, which comes from air flow or from the operator's answer to the message.
bool CLaserLoader::filter_allows_marking() {
    const int16_t every = m.settings.LaserFilterSensor;
    const bool simulated = m.core.hardware_simulation != 0;
    // With a message box open the sensor is not read, and the allowance already held decides.
    if (!m.core.message_box_open && every > 0 && !simulated) {
        // Input 4.1 reads 0 while air flows through the laser's fume filter.
        if (m.Mquibo.port_bit(4, 1, io::kRead) == 1) {
            // Widened to 64 bits before subtracting, so the difference cannot overflow.
            const int64_t since = int64_t{m.lot.chips_done} - filter_prompt_count_;
            // A prompt is due at once when none is recorded, and then whenever the chips done
            // since the last one are a multiple of the setting, 0 included. With a setting of 50
            // and a prompt at 120, the next count that is due is 170.
            if (filter_prompt_count_ == 0 || since % every == 0) {
                filter_prompt_count_ = m.lot.chips_done;
                filter_allowance_ = m.MWzAdds.message_box(m.MWzAdds.res_text(632), MB_STYLE_OK, m.MWzAdds.res_text(1));
            }
        } else {
            filter_allowance_ = 1;
            // Flow clears the record, so the next loss of air prompts at once instead of waiting
            // for the interval.
            filter_prompt_count_ = 0;
        }
    }
    return (filter_allowance_ == 1 && every > 0) || every == 0 || simulated;
}

// A hold by the filter returns 0 without calling the driver, so its cycle stays at its present
// step. filter_held_ tells this 0 from one the driver returns itself.
int16_t CLaserLoader::mark_chip() {
    filter_held_ = !filter_allows_marking();
    if (filter_held_) return 0;
    const int16_t result = LaserSystem.mark_chip();
    // An allowance covers one call of the driver; the next call must gain it again from the sensor
    // or the operator.
    filter_allowance_ = 0;
    return result;
}

vbool CLaserLoader::stopShuttle() {
    // The axis is stopped before anything is logged, so the log entry cannot delay the stop.
    LaserLoader_Motor->emergency_stop();
    m.event_log.log_event(m.clock.now(), m.core.run_number, m.MWzAdds.res_text(334), "Unknown");
    return VB_TRUE;
}

void CLaserLoader::resumeAfterStop() {
    // A card that never reports the shuttle at rest ends the wait with a message.
    LaserLoader_Motor->wait_resume_from_emo();
    // Written after the wait, so the entry carries the time at which the wait ended.
    m.event_log.log_event(m.clock.now(), m.core.run_number, m.MWzAdds.res_text(335), "OK");
}

// Homing and the moves go through the marker driver and not directly to the axis, so the driver
// has its part in each of them.
int16_t CLaserLoader::LaserPerform_home() { return LaserSystem.LaserPerform_home(); }
int16_t CLaserLoader::MoveRelative(double distance) { return LaserSystem.MoveRelative(distance); }
int16_t CLaserLoader::moveto(double position) { return LaserSystem.moveto(position); }
int16_t CLaserLoader::move(double position) { return LaserSystem.move(position); }

int16_t CLaserLoader::HomeSensor() { return LaserLoader_Motor->HomeSensor(); }

// Asks the axis each time and keeps the reading in current_, which holds -1 until the first one.
double CLaserLoader::LaserCurrentPosition() {
    current_ = LaserLoader_Motor->Current_Position();
    return current_;
}

// A move that ends inside the axis's dead band is there: the axis does not move any closer.
bool CLaserLoader::stands_at(double position) {
    // The limit itself is outside: a distance of exactly kDeadBand does not count as there.
    return std::fabs(LaserCurrentPosition() - position) < Cservor::kDeadBand;
}

// Cup 2 is compared only when cup 1 does not match, and with a new reading, so on a moving shuttle
// the two tests may see different positions.
vbool CLaserLoader::IsAtAnyGetChipPosition() { return vb(stands_at(cup1_get_chip_) || stands_at(cup2_get_chip_)); }

vbool CLaserLoader::IsAtCup1GetChipPosition() { return vb(stands_at(cup1_get_chip_)); }

vbool CLaserLoader::IsAtCup2GetChipPosition() { return vb(stands_at(cup2_get_chip_)); }
