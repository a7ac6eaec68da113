#include "core/Machine.h"
#include "core/NotBuiltYet.h"
#include "run/Mrunning.h"

// Stand-in until the chip accounting lands; that work replaces this file.
namespace mod {

int32_t Mrunning::count_chips_in_process() { NOT_BUILT_YET(); return 0; }

}  // namespace mod
