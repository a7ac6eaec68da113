#pragma once
#include <functional>

struct DeviceBackends;
class Machine;
struct Options;

// The whole program: reads its command line, starts the machine on the program directory with
// its windows, runs until one of its ways out and returns the exit code. started, when given,
// is called once the start window shows, before the event loop runs; the shipped program
// passes none.
int run_program(int argc, char** argv, const std::function<void()>& started = {});

// Hands the command line's device choices to the machine as the program does before its windows
// show: hardware simulation, the I/O board's and the motion card's backends, and the computer's
// serial lines. options and devices outlive the machine.
void connect_devices(Machine& m, Options& options, DeviceBackends& devices);
