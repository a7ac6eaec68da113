#include "platform/TerminationSignals.h"

#include <csignal>

namespace termination_signals {

namespace {
// A signal handler can reach nothing but a flag of this kind.
volatile std::sig_atomic_t caught = 0;

extern "C" void note_signal(int signal_number) { caught = signal_number; }
}  // namespace

void install() {
    struct sigaction action{};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    // Interrupted waits go on: the flag is read on the next pass of the pump.
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

int take() {
    const int signal_number = caught;
    caught = 0;
    return signal_number;
}

}  // namespace termination_signals
