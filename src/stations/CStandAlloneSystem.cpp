#include "stations/CStandAlloneSystem.h"

#include "core/Machine.h"

CStandAlloneSystem::CStandAlloneSystem(Machine& m) : UnitUsed(m.settings.TapeOutputInstalled), m(m) {}
