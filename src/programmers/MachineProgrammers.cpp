/*
 * The constructor and destructor stand here because unique_ptr needs CProgrammer complete.
 */
#include "programmers/MachineProgrammers.h"

#include "programmers/CProgrammer.h"

MachineProgrammers::MachineProgrammers(MachineEnv env) : MachineAreas(std::move(env)) {}

MachineProgrammers::~MachineProgrammers() = default;
