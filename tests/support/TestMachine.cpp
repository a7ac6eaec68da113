#include "TestMachine.h"

MachineTest::MachineTest() { restart(); }

void MachineTest::restart() {
    machine.reset();
    machine = std::make_unique<Machine>(MachineEnv{clock, pump, op, dir.path()});
    machine->diag = [](const std::string&) {};
}

void MachineTest::TearDown() {
    for (const auto& p : op.unexpected) ADD_FAILURE() << "unexpected prompt: [" << p.caption << "] " << p.text;
    for (const auto& p : op.stuck) ADD_FAILURE() << "prompt left open: [" << p.caption << "] " << p.text;
}
