/*
 * Passes the arguments on and returns the program's exit code.
 */
#include "app/RunProgram.h"

int main(int argc, char** argv) { return run_program(argc, argv); }
