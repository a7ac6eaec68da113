#include "stations/CVisionSystem.h"

#include "core/Machine.h"
#include "core/NotBuiltYet.h"

void CVisionSystem::VisionTransform(double&, double&, double&, double) { NOT_BUILT_YET(); }

std::string CVisionSystem::VisionInspection(vbool&, double&, double&, double&, double) {
    NOT_BUILT_YET();
    return "";
}
