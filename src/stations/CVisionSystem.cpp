#include "stations/CVisionSystem.h"

#include "core/Machine.h"
#include "core/NotBuiltYet.h"

int16_t CVisionSystem::ASIGN_Ref_WorldPosition(int16_t, double) {
    NOT_BUILT_YET();
    return 0;
}

double CVisionSystem::ThetaOffset() const {
    NOT_BUILT_YET();
    return 0.0;
}

void CVisionSystem::ThetaOffset(double) { NOT_BUILT_YET(); }

std::string CVisionSystem::ProjectFile() const {
    NOT_BUILT_YET();
    return {};
}

void CVisionSystem::ProjectFile(const std::string&) { NOT_BUILT_YET(); }

void CVisionSystem::load_project(const std::string&) { NOT_BUILT_YET(); }
