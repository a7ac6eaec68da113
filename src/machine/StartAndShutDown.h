#pragma once
#include "core/Types.h"

class Machine;

namespace mod {

// The machine brought up and taken down, and the program's end.
class StartAndShutDown {
public:
    explicit StartAndShutDown(Machine& m) : m(m) {}

    // Brings the machine up (Start on the start window): lot and package files, motion card and
    // I/O board or else hardware simulation, machine objects, status image, programmers, vision.
    // Each step shows its text in core.start_status_text. False when the package file cannot be
    // read or the machine objects cannot be created.
    vbool initialize_system();
    // Takes the machine down: releases the machine objects, optionally quits the programmers,
    // switches the I/O board off; ends the program or leaves it ready for a new start.
    void shut_down(vbool with_programmers, vbool end_program);
    // Performs the shut-down asked for, once; the machine status image first when the request
    // asks for it. False when there was nothing to perform.
    bool run_requested_shut_down();
    // The program ends (its event loop has returned): the shut-down asked for, or without one
    // the orderly shut-down of the program's end.
    void end_program();
    // Keeps the lot under way for the next Run to continue it (Exit, an end by a signal): its
    // done and failed counts in the lot file and, with image_copy, the lot's copy of the machine
    // status image as it stands on disk.
    void keep_lot(bool image_copy);
    // SIGTERM or SIGINT: the orderly shut-down of the program's end asked for, with the machine
    // status image saved when the machine was started; logged as that shut-down begins.
    void on_termination_signal(int signal_number);

private:
    Machine& m;
    // The end by a signal, in the event log once.
    void log_signal();
};

}  // namespace mod
