#include "run/Mrunning.h"

#include "core/Machine.h"
#include "core/NotBuiltYet.h"

namespace mod {

vbool Mrunning::door_interlock() {
    NOT_BUILT_YET();
    return VB_FALSE;
}

vbool Mrunning::mode_trays_to_trays() {
    NOT_BUILT_YET();
    return VB_FALSE;
}

}  // namespace mod
