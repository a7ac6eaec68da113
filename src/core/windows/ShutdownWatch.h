#pragma once

class Machine;

// Carries out a shutdown that a step machine asked for (Morvel.request_shut_down) with the
// end of the program: the request ends every event loop, and once all of them have returned,
// finish() shuts the machine down, so that nothing runs on in the objects the shutdown
// releases. Nothing is polled: an idle program is never woken for it.
class ShutdownWatch {
public:
    explicit ShutdownWatch(Machine& m);
    ~ShutdownWatch();
    ShutdownWatch(const ShutdownWatch&) = delete;
    ShutdownWatch& operator=(const ShutdownWatch&) = delete;

    // Call after the application's event loop has returned.
    void finish();

    // The longest a request waits before the loops are told to end.
    static constexpr int kIntervalMs = 50;

private:
    Machine& m;
};
