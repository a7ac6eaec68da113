#pragma once
#include <QTimer>

class Machine;

// Carries out a shutdown with the end of the program, asked for by a step machine or the start
// window (Morvel.request_shut_down) or by SIGTERM or SIGINT: it ends every event loop, and once
// all of them have returned, finish() shuts the machine down, so that nothing runs on in the
// objects the shutdown releases.
class ShutdownWatch {
public:
    explicit ShutdownWatch(Machine& m);
    ShutdownWatch(const ShutdownWatch&) = delete;
    ShutdownWatch& operator=(const ShutdownWatch&) = delete;

    // Call after the application's event loop has returned.
    void finish();

    static constexpr int kIntervalMs = 50;

private:
    Machine& m;
    QTimer timer_;
};
