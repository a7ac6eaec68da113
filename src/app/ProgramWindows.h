#pragma once

class Machine;

// The program's windows over the machine: every window that the logic opens through a hook of
// the machine is installed here, once, for the program's routine and for the test of its wiring.
void install_windows(Machine& m);
// Takes down the windows that the hooks hold (the start and set-up windows) while the machine
// they show is still whole.
void release_windows(Machine& m);
