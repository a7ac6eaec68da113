#pragma once
#include "core/Types.h"

class Machine;

// The tape output unit.
class CStandAlloneSystem {
public:
    explicit CStandAlloneSystem(Machine& m) : m(m) {}

    // True while the job uses the tape output unit.
    vbool UnitUsed();

private:
    Machine& m;
};
