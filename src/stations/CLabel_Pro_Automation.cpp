#include "stations/CLabel_Pro_Automation.h"

#include "core/Machine.h"
#include "core/NotBuiltYet.h"
#include "stations/ShuttleAxis.h"

int16_t CLabel_Pro_Automation::mark_chip() {
    NOT_BUILT_YET();
    return 0;
}

void CLabel_Pro_Automation::RefreshIndicators() { NOT_BUILT_YET(); }

int16_t CLabel_Pro_Automation::LaserPerform_home() { return shuttle_axis::LaserPerform_home(shuttle_); }
int16_t CLabel_Pro_Automation::MoveRelative(double distance) { return shuttle_axis::MoveRelative(m, shuttle_, distance); }
int16_t CLabel_Pro_Automation::moveto(double position) { return shuttle_axis::moveto(m, shuttle_, position); }
int16_t CLabel_Pro_Automation::move(double position) { return shuttle_axis::move(shuttle_, position); }
