#include "stations/CLabel_Brady_Apollo.h"

#include "core/Machine.h"
#include "core/NotBuiltYet.h"
#include "stations/ShuttleAxis.h"

int16_t CLabel_Brady_Apollo::load_job(const std::string&) {
    NOT_BUILT_YET();
    return 0;
}

int16_t CLabel_Brady_Apollo::run_label_system() {
    NOT_BUILT_YET();
    return 0;
}

int32_t CLabel_Brady_Apollo::ApplyLabelTimeBrady(int16_t) {
    NOT_BUILT_YET();
    return 0;
}

int16_t CLabel_Brady_Apollo::label_run_cycle() {
    NOT_BUILT_YET();
    return 0;
}

int16_t CLabel_Brady_Apollo::LaserPerform_home() { return shuttle_axis::LaserPerform_home(shuttle_); }
int16_t CLabel_Brady_Apollo::MoveRelative(double distance) { return shuttle_axis::MoveRelative(m, shuttle_, distance); }
int16_t CLabel_Brady_Apollo::moveto(double position) { return shuttle_axis::moveto(m, shuttle_, position); }
int16_t CLabel_Brady_Apollo::move(double position) { return shuttle_axis::move(shuttle_, position); }
