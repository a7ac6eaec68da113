#pragma once
#include <memory>

class Machine;
class QSocketNotifier;

// Carries out a shutdown with the end of the program, asked for by a step machine or the start
// window (Morvel.request_shut_down) or by SIGTERM or SIGINT: the request ends every event loop,
// and once all of them have returned, finish() shuts the machine down, so that nothing runs on
// in the objects the shutdown releases. Nothing is polled: an idle program is never woken for it.
class ShutdownWatch {
public:
    explicit ShutdownWatch(Machine& m);
    ~ShutdownWatch();
    ShutdownWatch(const ShutdownWatch&) = delete;
    ShutdownWatch& operator=(const ShutdownWatch&) = delete;

    // Call after the application's event loop has returned.
    void finish();

private:
    Machine& m;
    std::unique_ptr<QSocketNotifier> signals_;
};
