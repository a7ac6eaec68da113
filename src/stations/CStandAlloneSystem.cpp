#include "stations/CStandAlloneSystem.h"

#include "core/Machine.h"
#include "core/NotBuiltYet.h"

vbool CStandAlloneSystem::UnitUsed() {
    NOT_BUILT_YET();
    return VB_FALSE;
}
