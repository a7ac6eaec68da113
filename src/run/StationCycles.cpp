#include "core/Machine.h"
#include "core/NotBuiltYet.h"
#include "run/Mrunning.h"

namespace mod {

int16_t Mrunning::marker_shuttle_cycle(Canvas& /*picture*/) {
    NOT_BUILT_YET();
    return 0;
}

int16_t Mrunning::labeler_cycle(Canvas& /*picture*/) {
    NOT_BUILT_YET();
    return 0;
}

}  // namespace mod
