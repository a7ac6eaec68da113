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

vbool Mrunning::mode_trays_to_trays() { return vb(m.PackageTable[rec::io_mode] == 0); }

}  // namespace mod
