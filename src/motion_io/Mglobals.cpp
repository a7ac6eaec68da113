#include "motion_io/Mglobals.h"

#include "core/Machine.h"
#include "core/NotBuiltYet.h"

namespace mod {

int16_t Mglobals::sensor_tray1_found() {
    NOT_BUILT_YET();
    return 0;
}

int16_t Mglobals::sensor_tray2_found() {
    NOT_BUILT_YET();
    return 0;
}

int16_t Mglobals::sensor_tray3_found() {
    NOT_BUILT_YET();
    return 0;
}

int16_t Mglobals::sensor_labeler_up() {
    NOT_BUILT_YET();
    return 0;
}

}  // namespace mod
