/*
 * Takes a snapshot of the kernel's I/O counters for this process; benchmarks subtract two
 * snapshots to count calls.
 */
#include "BenchSupport.h"

#include <fstream>
#include <string>

IoCalls io_calls() {
    IoCalls c;
    std::ifstream in("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (in >> key >> value) {
        if (key == "syscr:") c.reads = value;
        if (key == "syscw:") c.writes = value;
    }
    return c;
}
