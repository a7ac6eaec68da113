#include "run/Mrunning.h"

#include "core/Machine.h"
#include "core/NotBuiltYet.h"
#include "core/PackageRecords.h"

namespace mod {

vbool Mrunning::door_interlock() {
    NOT_BUILT_YET();
    return VB_FALSE;
}

vbool Mrunning::trays_used() {
    const int32_t mode = m.PackageTable[rec::io_mode];
    return vb(mode == 0 || mode == 2 || mode == 4 || mode == 5);
}

vbool Mrunning::is_label_system() {
    NOT_BUILT_YET();
    return VB_FALSE;
}

vbool Mrunning::is_laser_marker() {
    NOT_BUILT_YET();
    return VB_FALSE;
}

vbool Mrunning::has_shuttle() {
    NOT_BUILT_YET();
    return VB_FALSE;
}

}  // namespace mod
