#include "core/MachineCore.h"

#include <iostream>

MachineCore::MachineCore(MachineEnv env)
    : clock(env.clock), pump(env.pump), op(env.op), program_dir(std::move(env.program_dir)) {
    diag = [](const std::string& s) { std::cerr << s << '\n'; };
}

MachineCore::~MachineCore() = default;

void MachineCore::note_not_built(const char* routine) {
    if (not_built_.insert(routine).second && diag) diag(std::string("not built yet: ") + routine);
}
