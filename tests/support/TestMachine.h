#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TempFiles.h"
#include "machine/Machine.h"
#include "ScriptedOperator.h"
#include "platform/Clock.h"
#include "platform/Pump.h"

// A machine on a virtual clock, with a scripted operator, in an empty program directory.
// A test fails on a prompt it did not expect, on a scripted prompt or close-door answer left
// unused, and on a diagnostic line it did not claim.
class MachineTest : public ::testing::Test {
protected:
    MachineTest();
    void TearDown() override;

    // A new machine in the same environment (as after a restart of the program).
    void restart();

    // Claims every diagnostic line that contains part, written before or after the claim.
    void claim_diag(std::string part) { diag_claims.push_back(std::move(part)); }
    // The diagnostic lines written so far, claimed or not.
    std::vector<std::string> diags;
    std::vector<std::string> diag_claims;

    TempDir dir;
    VirtualClock clock;
    Pump pump{clock};
    ScriptedOperator op;
    std::unique_ptr<Machine> machine;
    Machine& m() { return *machine; }
};
