/*
 * Builds the test's machine over the fixture's own clock, pump, operator and directory, and at
 * tear-down turns whatever the test left unanswered or unclaimed into failures.
 */
#include "TestMachine.h"

#include <algorithm>

MachineTest::MachineTest() { restart(); }

void MachineTest::restart() {
    // The old machine is destroyed first; assignment alone would construct the new one while the
    // old still existed on the same pump and directory.
    machine.reset();
    machine = std::make_unique<Machine>(MachineEnv{clock, pump, op, dir.path()});
    machine->diag = [this](const std::string& line) { diags.push_back(line); };
}

void MachineTest::TearDown() {
    // ADD_FAILURE does not stop the function, so one run reports every leftover.
    for (const auto& p : op.unexpected) ADD_FAILURE() << "unexpected prompt: [" << p.caption << "] " << p.text;
    for (const auto& p : op.stuck) ADD_FAILURE() << "prompt left open: [" << p.caption << "] " << p.text;
    for (const auto& s : op.script) ADD_FAILURE() << "expected prompt never came: " << s.expect;
    if (!op.door_script.empty()) ADD_FAILURE() << op.door_script.size() << " expected close-door dialog(s) never came";
    for (const auto& line : diags) {
        const bool claimed = std::any_of(diag_claims.begin(), diag_claims.end(),
                                         [&](const std::string& part) { return line.find(part) != std::string::npos; });
        if (!claimed) ADD_FAILURE() << "diagnostic not claimed: " << line;
    }
}
