#include "stations/CStandAlloneSystem.h"

#include "core/Machine.h"
#include "core/NotBuiltYet.h"

CStandAlloneSystem::CStandAlloneSystem(Machine& m) : UnitUsed(m.settings.TapeOutputInstalled), m(m) {}

std::string CStandAlloneSystem::getErrorDesc() {
    NOT_BUILT_YET();
    return {};
}

std::string CStandAlloneSystem::sendCommand(const std::string&) {
    NOT_BUILT_YET();
    return {};
}
