#pragma once
#include <cstdint>

// The durable flushes this process has made so far: every fsync and fdatasync, the program's
// own and the database engine's, is counted on its way to the kernel. A program that uses this
// count gets the counting calls linked in.
uint64_t durable_flushes();
