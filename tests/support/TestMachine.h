#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "TempFiles.h"
#include "core/Machine.h"
#include "core/ScriptedOperator.h"
#include "platform/Clock.h"
#include "platform/Pump.h"

// A machine on a virtual clock, with a scripted operator, in an empty program directory.
class MachineTest : public ::testing::Test {
protected:
    MachineTest();
    void TearDown() override;

    // A new machine in the same environment (as after a restart of the program).
    void restart();

    TempDir dir;
    VirtualClock clock;
    Pump pump{clock};
    ScriptedOperator op;
    std::unique_ptr<Machine> machine;
    Machine& m() { return *machine; }
};
