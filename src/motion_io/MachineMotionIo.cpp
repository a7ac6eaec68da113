/*
 * Builds and destroys the machine where Cservor is a complete type, as its unique_ptr axes
 * require.
 */
#include "motion_io/MachineMotionIo.h"

#include "motion_io/Cservor.h"

MachineMotionIo::MachineMotionIo(MachineEnv env) : MachineJobs(std::move(env)) {}

MachineMotionIo::~MachineMotionIo() = default;
