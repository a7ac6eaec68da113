#include "stations/CLabel_MR.h"

#include "stations/ShuttleAxis.h"

int16_t CLabel_MR::LaserPerform_home() { return shuttle_axis::LaserPerform_home(shuttle_); }
int16_t CLabel_MR::MoveRelative(double distance) { return shuttle_axis::MoveRelative(m, shuttle_, distance); }
int16_t CLabel_MR::moveto(double position) { return shuttle_axis::moveto(m, shuttle_, position); }
int16_t CLabel_MR::move(double position) { return shuttle_axis::move(shuttle_, position); }
