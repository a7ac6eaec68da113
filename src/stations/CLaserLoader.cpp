#include "stations/CLaserLoader.h"

#include "core/Machine.h"
#include "core/NotBuiltYet.h"

double CLaserLoader::LaserCurrentPosition() {
    NOT_BUILT_YET();
    return 0.0;
}

double CLaserLoader::Cup1_MarkPosition() {
    NOT_BUILT_YET();
    return 0.0;
}

double CLaserLoader::Cup2_MarkPosition() {
    NOT_BUILT_YET();
    return 0.0;
}

double CLaserLoader::Cup1_GetchipPosition() {
    NOT_BUILT_YET();
    return 0.0;
}

double CLaserLoader::Cup2_GetchipPosition() {
    NOT_BUILT_YET();
    return 0.0;
}

int16_t CLaserLoader::moveto(double) {
    NOT_BUILT_YET();
    return 0;
}

vbool CLaserLoader::stopShuttle() {
    NOT_BUILT_YET();
    return VB_FALSE;
}

void CLaserLoader::resumeAfterStop() { NOT_BUILT_YET(); }

void CLaserLoader::SetMarkerType(int32_t) { NOT_BUILT_YET(); }
