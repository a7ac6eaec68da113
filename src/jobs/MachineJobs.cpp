/*
 * Builds the job object during construction; new_job destroys the old one before making its
 * replacement.
 */
#include "jobs/MachineJobs.h"

#include "jobs/CStdJob.h"

MachineJobs::MachineJobs(MachineEnv env) : MachineCore(std::move(env)) { new_job(); }

MachineJobs::~MachineJobs() = default;

void MachineJobs::new_job() {
    CStdJob.reset();
    CStdJob = std::make_unique<::CStdJob>(*this);
}
