#include "stations/CLaserLoader.h"

#include "core/Machine.h"
#include "core/NotBuiltYet.h"

double CLaserLoader::LaserCurrentPosition() {
    NOT_BUILT_YET();
    return 0.0;
}

vbool CLaserLoader::stopShuttle() {
    NOT_BUILT_YET();
    return VB_FALSE;
}

void CLaserLoader::resumeAfterStop() { NOT_BUILT_YET(); }
