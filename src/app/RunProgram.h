#pragma once
#include <functional>

// The whole program: reads its command line, starts the machine on the program directory with
// its windows, runs until one of its ways out and returns the exit code. started, when given,
// is called once the start window shows, before the event loop runs; the shipped program
// passes none.
int run_program(int argc, char** argv, const std::function<void()>& started = {});
