#include "stations/CLaserLoader.h"

#include "core/Machine.h"
#include "core/NotBuiltYet.h"

double CLaserLoader::LaserCurrentPosition() {
    NOT_BUILT_YET();
    return 0.0;
}
