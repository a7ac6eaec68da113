#pragma once

// SIGTERM and SIGINT, caught so that the program can end through its orderly shut-down. The
// handler only notes the signal; the program's one thread takes it from there.
namespace termination_signals {

// Catches both signals from now on.
void install();
// The signal caught since the last take (the last one, if several came), 0 when none.
int take();
// Becomes readable when a signal has been caught (the reading end of a pipe the handler
// writes to), so that an event loop wakes for it without polling; -1 before install().
int wake_fd();
// Empties the pipe behind wake_fd().
void drain();

}  // namespace termination_signals
