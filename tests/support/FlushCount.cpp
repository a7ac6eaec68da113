#include "FlushCount.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

namespace {
std::atomic<uint64_t> g_flushes{0};
}

uint64_t durable_flushes() { return g_flushes.load(); }

// Found before the C library's by the program and by the shared libraries it loads.
extern "C" int fsync(int fd) {
    ++g_flushes;
    return static_cast<int>(syscall(SYS_fsync, fd));
}
extern "C" int fdatasync(int fd) {
    ++g_flushes;
    return static_cast<int>(syscall(SYS_fdatasync, fd));
}
