#pragma once
#include <memory>

#include "core/MachineCore.h"
#include "jobs/MReport.h"

class CStdJob;

// The jobs' floor of the machine: the job object and the order report on the machine's core.
struct MachineJobs : MachineCore {
    explicit MachineJobs(MachineEnv env);
    ~MachineJobs();

    // The job object; the start window replaces it each time it loads (new_job). Never null.
    std::unique_ptr<::CStdJob> CStdJob;
    void new_job();
    mod::MReport MReport{*this};
};
