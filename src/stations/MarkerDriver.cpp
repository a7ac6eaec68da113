/*
 * Gives marker drivers their common behaviour: axis moves go to the shuttle_axis functions, and
 * optional members a driver does not override throw through no_member. MarkerDriverSlot uses the
 * same exception type with another number, so a caller can tell an empty slot from a missing
 * member.
 */
#include "stations/MarkerDriver.h"

#include "stations/CLaserLoader.h"
#include "stations/ShuttleAxis.h"

int16_t MarkerDriver::LaserPerform_home() { return shuttle_axis::LaserPerform_home(shuttle_); }
int16_t MarkerDriver::MoveRelative(double distance) { return shuttle_axis::MoveRelative(m, shuttle_, distance); }
int16_t MarkerDriver::moveto(double position) { return shuttle_axis::moveto(m, shuttle_, position); }
int16_t MarkerDriver::move(double position) { return shuttle_axis::move(shuttle_, position); }

// It never returns, which is why the int16_t members below need no return statement.
void MarkerDriver::no_member(const char* member) const {
    throw MarkerDriverError(MarkerDriverError::kNoSuchMember, Name() + " has no member " + member);
}

int16_t MarkerDriver::load_job(const std::string&) { no_member("load_job"); }
int16_t MarkerDriver::mark_chip() { no_member("mark_chip"); }
int16_t MarkerDriver::mark_chip_done() { no_member("mark_chip_done"); }
int16_t MarkerDriver::Max_LabelRetries() const { no_member("Max_LabelRetries"); }
void MarkerDriver::Max_LabelRetries(int16_t) { no_member("Max_LabelRetries"); }
int16_t MarkerDriver::run_label_system() { no_member("run_label_system"); }
int16_t MarkerDriver::label_run_cycle() { no_member("label_run_cycle"); }
void MarkerDriver::RefreshIndicators() { no_member("RefreshIndicators"); }

MarkingStep MarkerDriver::shuttle_marking() {
    MarkingStep step;
    step.result = shuttle_.mark_chip();
    // Read after mark_chip so that it belongs to this step. marked stays false here; a driver that
    // counts the chip as marked must set it itself.
    step.held = shuttle_.filter_held();
    return step;
}

MarkerDriver& MarkerDriverSlot::driver(const char* member) {
    if (!held_)
        throw MarkerDriverError(MarkerDriverError::kNoObject,
                                std::string("LaserSystem is nothing: no marker driver for ") + member);
    return *held_;
}
