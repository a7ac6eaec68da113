#include "areas/TrayLift.h"

#include "areas/MachineAreas.h"
#include "core/PackageRecords.h"
#include "motion_io/Cservor.h"
#include "motion_io/IoPointMap.h"

namespace {}  // namespace

TrayLift::TrayLift(MachineAreas& m, const Records& r) : m(m) {
    const auto& t = m.PackageTable;
    auto a = std::make_unique<Cservor>(m);
    a->MeiAxisNumber(r.axis);
    a->MechanicalDirection(1);
    a->GearRatioRecipePtr(r.gear_ratio);
    a->HomeDirection(-1);
    a->HomeSensorActiveState(0);
    a->ZeroOffsetRecipePtr(r.zero_offset);
    a->NominalAccelRecipePtr(r.acceleration);
    a->NominalVelocRecipePtr(r.velocity);
    a->HomingAccelRecipePtr(r.homing_acceleration);
    a->HomingVelocRecipePtr(r.homing_velocity);
    a->MaximumInchesRecipePtr(r.upper_limit);
    a->MinimumInchesRecipePtr(r.lower_limit);
    a->SetIsStepper(VB_TRUE);
    a->AxisVelocity(static_cast<double>(t[r.velocity]));
    a->AxisAcceleration(static_cast<double>(t[r.acceleration]));
    a->AxisSpi(static_cast<double>(t[r.gear_ratio]));

    park_ = t[r.park] / 1000.0;
    hold_ = t[r.hold] / 1000.0;
    lift_up_ = t[r.lift_up] / 1000.0;

    // Both lifts home with the shared homing records: fast onto the sensor's edge, slowly
    // off it again.
    a->AxisEStopRate(600000.0);
    a->AxisStopRate(600000.0);
    a->AxisHomingVelocity(static_cast<double>(t[rec::loader_lift.homing_velocity]));
    a->AxisHomingAcceleration(static_cast<double>(t[rec::loader_lift.homing_acceleration]));
    a->AxisHomingStage1VelocityScaleFactor(15.0);
    a->AxisHomingStage1AccelerationScaleFactor(1.0);
    a->AxisHomingStage2VelocityScaleFactor(0.1);
    a->AxisHomingStage2AccelerationScaleFactor(1.0);
    a->AxisHomingStage3VelocityScaleFactor(1.0 / 15.0);
    a->AxisHomingStage3AccelerationScaleFactor(1.0);
    a->AxisNeedsHomed(VB_TRUE);
    a->VerifySocketOpenerUpBeforeHoming(VB_FALSE);
    TrayLoader_Motor = std::move(a);
}

TrayLift::~TrayLift() = default;

int16_t TrayLift::AutoloaderPerform_home() {
    if (TrayLoader_Motor->Get_Homed() == 1) TrayLoader_Motor->set_homed(0);
    return TrayLoader_Motor->perform_home();
}

int16_t TrayLift::moveto(double position) {
    // The program's end leaves the move where it stands: the shutdown takes the lift down.
    while (!m.core.program_ending()) {
        if (!m.run_hooks.door_interlock() && TrayLoader_Motor->move_inches(position) != 0) return 0;
        // A wait that lets no window message in: the lift's move is all that happens.
        m.clock.idle(1);
    }
    return 0;
}

int16_t TrayLift::MoveRelative(double distance) { return moveto(TrayLoader_Motor->Current_Position() + distance); }

int16_t TrayLift::HomeSensor() { return TrayLoader_Motor->HomeSensor(); }

double TrayLift::TrayCurrentPosition() const { return TrayLoader_Motor->Current_Position(); }

void TrayLift::stop_lift() {
    TrayLoader_Motor->emergency_stop();
    m.event_log.log_event(m.clock.now(), m.core.run_number, m.MWzAdds.res_text(334), "Unknown");
}

void TrayLift::resume_lift() {
    // A card that never reports the lift at rest ends the wait with a message.
    TrayLoader_Motor->wait_resume_from_emo();
    m.event_log.log_event(m.clock.now(), m.core.run_number, m.MWzAdds.res_text(335), "OK");
}

bool TrayLift::settled(int32_t since) const {
    return Clock::elapsed(since, m.get_tick()) > m.PackageTable[rec::loader_settle_time];
}

void TrayLift::output(int16_t point, bool on) { m.Mquibo.io_bit(point, on ? io::kOn : io::kOff); }
