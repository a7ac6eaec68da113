#pragma once
// What every benchmark needs: a machine on a virtual clock in a temporary program directory,
// and counts of the system calls a path makes.
#include <cstdint>

#include "TempFiles.h"
#include "machine/Machine.h"
#include "ScriptedOperator.h"
#include "platform/Clock.h"
#include "platform/FileCalls.h"
#include "platform/Pump.h"

// The read and write system calls this process has made so far (/proc/self/io).
struct IoCalls {
    uint64_t reads = 0, writes = 0;
};
IoCalls io_calls();
