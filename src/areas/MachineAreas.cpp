/*
 * Defines constructor and destructor where the classes that the owning pointers delete are
 * complete.
 */
#include "areas/MachineAreas.h"

#include "areas/CArray.h"
#include "areas/CTrayLoader.h"
#include "areas/CTrayUnLoader.h"
#include "areas/CTubes.h"
#include "areas/ProgrammerSite.h"

MachineAreas::MachineAreas(MachineEnv env) : MachineStations(std::move(env)) {}

MachineAreas::~MachineAreas() = default;
