#include "machine/Machine.h"

Machine::Machine(MachineEnv env) : MachineRun(std::move(env)) {
    show_close_door_dialog = [this] { DoorClose.show_modal(); };
    Mrunning.register_hooks();
    check_hooks();
}

Machine::~Machine() = default;

namespace mod {

MorvelMachine::MorvelMachine(Machine& m) : MorvelDevices(m), m(m) {}

}  // namespace mod
