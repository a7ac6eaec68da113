/*
 * Builds a machine on its environment with a first job object, and reports routines not built yet.
 */
#include "core/Machine.h"

#include <iostream>

#include "areas/CArray.h"
#include "areas/CTrayLoader.h"
#include "areas/CTrayUnLoader.h"
#include "areas/CTubes.h"
#include "areas/ProgrammerSite.h"
#include "jobs/CStdJob.h"
#include "motion_io/Cgantry.h"
#include "motion_io/Cservor.h"
#include "programmers/CProgrammer.h"
#include "stations/CLaserLoader.h"
#include "stations/CStandAlloneSystem.h"
#include "stations/CVisionSystem.h"

Machine::Machine(MachineEnv env)
    : clock(env.clock), pump(env.pump), op(env.op), program_dir(std::move(env.program_dir)) {
    diag = [](const std::string& s) { std::cerr << s << '\n'; };
    new_job();
    Mrunning.register_hooks();
}

void Machine::new_job() {
    // Frees the old job first, so that two never coexist.
    CStdJob.reset();
    CStdJob = std::make_unique<::CStdJob>(*this);
}

// Needs the complete types that the unique_ptr members hold.
Machine::~Machine() = default;

void Machine::note_not_built(const char* routine) {
    // Only a name's first insert succeeds, so repeats stay silent.
    if (not_built_.insert(routine).second && diag) diag(std::string("not built yet: ") + routine);
}
