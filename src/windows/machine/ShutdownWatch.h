#pragma once
#include <memory>

class Machine;
class QSocketNotifier;

// Carries out a shutdown with the end of the program, asked for by a step machine or the start
// window (core.request_shut_down) or by SIGTERM or SIGINT: the request ends every event loop,
// and once all of them have returned, finish() shuts the machine down, so that nothing runs on
// in the objects the shutdown releases. Nothing is polled: an idle program is never woken for it.
class ShutdownWatch {
public:
    explicit ShutdownWatch(Machine& m);
    ~ShutdownWatch();
    ShutdownWatch(const ShutdownWatch&) = delete;
    ShutdownWatch& operator=(const ShutdownWatch&) = delete;

    // Runs the application's event loop, unless the program is to end already: a request made
    // before the loop began (a signal while a start-up message was open) may have been taken by
    // a wait that processed events, and the loop would never hear of it.
    int exec();
    // Call after the application's event loop has returned.
    void finish();

private:
    Machine& m;
    std::unique_ptr<QSocketNotifier> signals_;
};
