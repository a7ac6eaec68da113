#include "platform/TerminationSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace termination_signals {

namespace {
// A signal handler can reach nothing but a flag of this kind.
volatile std::sig_atomic_t caught = 0;
int pipe_fds[2] = {-1, -1};

extern "C" void note_signal(int signal_number) {
    caught = signal_number;
    const int saved = errno;
    if (pipe_fds[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(pipe_fds[1], &byte, 1);
    }
    errno = saved;
}
}  // namespace

void install() {
    if (pipe_fds[0] < 0 && ::pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0) pipe_fds[0] = pipe_fds[1] = -1;
    struct sigaction action {};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    // Interrupted waits go on: the flag is read on the next pass of the pump.
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

int wake_fd() { return pipe_fds[0]; }

void drain() {
    char buffer[64];
    while (pipe_fds[0] >= 0 && ::read(pipe_fds[0], buffer, sizeof buffer) > 0) {
    }
}

int take() {
    const int signal_number = caught;
    caught = 0;
    return signal_number;
}

}  // namespace termination_signals
